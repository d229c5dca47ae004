#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/TransferOptions.h"

class CacheReaderBase;

// Reads a byte range of a stream through a CacheReaderBase one locked block at
// a time. Every access is bounded by the range and the stream length; the
// first access outside them reports the file as corrupted once and from then
// on reads yield zeros, so a damaged object reads as zeros past the damage
// rather than as bytes of its neighbours.
class CachedReader
{
public:
    CachedReader();
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    void Init(CacheReaderBase* cacher, uint64_t start, uint64_t size);
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const { return m_BlockStart + (uint64_t)(m_Current - m_Begin); }
    // Bytes of the range after the current position (0 once past its end).
    uint64_t GetRemaining() const
    {
        uint64_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    // Exchanges the two readers' whole state, the locked block included: a
    // transfer of another kind can read on where this reader stands and hand
    // the reader back, with one block locked at a time.
    void Swap(CachedReader& other);

    void Read(void* buffer, size_t size)
    {
        if (m_Current + size <= m_End)
        {
            std::memcpy(buffer, m_Current, size);
            m_Current += size;
            return;
        }
        ReadLarge(buffer, size);
    }
    // One arithmetic value, stored into it as its own type, which cannot
    // change the reader's position: the next field need not load it again.
    template <class T>
    void ReadValue(T& data)
    {
        if (m_Current + sizeof(T) <= m_End)
        {
            T value;
            std::memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
            data = value;
            return;
        }
        ReadLarge(&data, sizeof(T));
    }
    uint8_t ReadUInt8()
    {
        uint8_t value;
        Read(&value, 1);
        return value;
    }
    // Reads at an absolute stream position, leaving the reader after the value.
    void ReadAt(void* buffer, size_t size, uint64_t position)
    {
        int64_t offset = (int64_t)position - (int64_t)m_BlockStart;
        if ((m_Block >= 0 || m_InMemory) && offset >= 0 && (uint64_t)offset + size <= (uint64_t)(m_End - m_Begin))
        {
            m_Current = m_Begin + offset;
            std::memcpy(buffer, m_Current, size);
            m_Current += size;
            return;
        }
        SetPosition(position);
        ReadSlow(buffer, size);
    }
    uint8_t ReadUInt8At(uint64_t position) { return ReadValueAt<uint8_t>(position); }
    uint16_t ReadUInt16At(uint64_t position) { return ReadValueAt<uint16_t>(position); }
    int16_t ReadSInt16At(uint64_t position) { return ReadValueAt<int16_t>(position); }
    int32_t ReadSInt32At(uint64_t position) { return ReadValueAt<int32_t>(position); }
    uint32_t ReadUInt32At(uint64_t position) { return ReadValueAt<uint32_t>(position); }
    int64_t ReadSInt64At(uint64_t position) { return ReadValueAt<int64_t>(position); }
    float ReadFloatAt(uint64_t position) { return ReadValueAt<float>(position); }
    bool ReadBoolAt(uint64_t position) { return ReadValueAt<uint8_t>(position) != 0; }

    void ReadSlow(void* buffer, size_t size);
    void Skip(uint64_t size);
    // Aligns the stream position, which a block start need not be after a
    // large read left the reader between blocks.
    void Align() { m_Current += (size_t)(0u - GetPosition()) & 3u; }
    uint64_t End();

    // Reports an out-of-bounds access unless the range holds size bytes at
    // position; false on error (reported once per reader).
    bool CheckBounds(uint64_t position, uint64_t size);
    bool HasError() const { return m_Error; }
    // Fails the read for a reason the class body found in the data itself
    // (the body reports the reason).
    void MarkError() { m_Error = true; }

    // The resource image (a pointer to offset inside the loaded image) or null
    // with an error when the image is missing or the bytes lie outside it.
    const uint8_t* FetchResourceImageData(uint64_t offset, uint64_t size);
    void SetResourceImageRecord(const ResourceImageRecord* record) { m_ResourceImageRecord = record; }
    // Bytes of the loaded resource image; 0 without one.
    uint64_t GetResourceImageSize() const
    {
        return m_ResourceImageRecord != nullptr && m_ResourceImageRecord->base != nullptr ? m_ResourceImageRecord->size
                                                                                          : 0;
    }
    // Armed by a class body before an array kept in the resource image; the
    // next array or string read takes its bytes from the image.
    void ArmResourceImage() { m_ResourceImageSlot = true; }
    bool IsResourceImageArmed() const { return m_ResourceImageSlot; }
    void ClearResourceImageSlot() { m_ResourceImageSlot = false; }
    const char* GetPathName() const;

private:
    template <class T>
    T ReadValueAt(uint64_t position)
    {
        T value;
        ReadAt(&value, sizeof(T), position);
        return value;
    }
    void ReadLarge(void* buffer, size_t size);
    void LockBlock(int32_t block);
    // Leaves the reader at position with no block locked; the next access
    // locks the block it needs.
    void Park(uint64_t position);
    void ReportOutOfBounds();

    uint8_t* m_Current;
    uint8_t* m_Begin;
    uint8_t* m_End;
    CacheReaderBase* m_Cacher;
    // The block locked, or -1 when none is.
    int32_t m_Block;
    // The stream position of m_Begin.
    uint64_t m_BlockStart;
    uint64_t m_BlockSize;
    uint64_t m_RangeStart;
    uint64_t m_RangeEnd;
    bool m_Error;
    // The whole range lies in the cacher's memory: m_Begin is the range's
    // first byte, m_End its end, and no block is ever locked.
    bool m_InMemory;
    bool m_ResourceImageSlot;
    const ResourceImageRecord* m_ResourceImageRecord;
};
