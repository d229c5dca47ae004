#pragma once

// The uniform buffers of programs with uniform blocks: one CPU copy and one
// GL buffer per (block name, size), uploaded only when a value changed.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

class ConstantBufferSetGLES
{
public:
    enum
    {
        kBindingPointCount = 16
    };
    struct Entry
    {
        uint8_t* copy;
        uint32_t buffer;
        int16_t bindSlot;
        bool dirty;
    };

    ConstantBufferSetGLES();
    ~ConstantBufferSetGLES();
    ConstantBufferSetGLES(const ConstantBufferSetGLES&) = delete;
    ConstantBufferSetGLES& operator=(const ConstantBufferSetGLES&) = delete;

    // The key keeps name and size whole: blocks of 64 KiB and more must not
    // share a key with a smaller block of another name.
    static uint64_t MakeKey(int nameId, int size)
    {
        return uint64_t(uint32_t(nameId)) | (uint64_t(uint32_t(size)) << 32);
    }

    size_t Size() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }
    int GetEntrySize(size_t index) const { return int(m_Keys[index] >> 32); }
    const uint32_t* GetBoundBuffers() const { return m_BoundBuffers; }

    dynamic_array<uint64_t> m_Keys;
    dynamic_array<Entry> m_Entries;
    uint32_t m_BoundBuffers[kBindingPointCount];
};

// One entry per name and size; a second request for the same pair does nothing.
void CreateConstantBufferGLES(ConstantBufferSetGLES& set, int nameId, int size);
// The entry's index, or -1; a found entry with bindSlot >= 0 takes that slot.
int FindConstantBufferGLES(ConstantBufferSetGLES& set, int nameId, int bindSlot, int size);
void ResetConstantBufferBindSlotsGLES(ConstantBufferSetGLES& set);
// Copies size bytes at offset; marks the entry dirty only when a byte changed.
// A range outside the buffer is ignored.
void SetConstantBufferValueGLES(ConstantBufferSetGLES& set, int index, int offset, const void* data, int size);
// Uploads the dirty entries and binds each entry that has a slot, unless the
// slot is known to hold it already.
void UploadConstantBuffersGLES(ConstantBufferSetGLES& set);
// Forgets what the binding points hold, after GL calls the set did not make
// (a plug-in, the skinning pass, a state reset): the next upload binds again.
void ForgetConstantBufferBindingsGLES(ConstantBufferSetGLES& set);
void DestroyConstantBuffersGLES(ConstantBufferSetGLES& set);
