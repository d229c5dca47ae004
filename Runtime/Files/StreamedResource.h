#pragma once

#include <cstdint>
#include <string>

// A byte range of another file that an asset reads when it needs it (an
// audio clip's samples, for instance). The field names are part of the
// stored data.
struct StreamedResource
{
    std::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }

    // One body for every transfer kind: the text, padded to 4 bytes, then the
    // two 8-byte values. The record holds no object references.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kFieldMetaFlags);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", kFieldMetaFlags);
        transfer.Transfer(m_Size, "m_Size", kFieldMetaFlags);
    }

    static constexpr uint32_t kFieldMetaFlags = 0x1;
};
