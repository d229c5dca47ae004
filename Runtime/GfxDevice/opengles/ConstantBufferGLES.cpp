#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"

ConstantBufferSetGLES::ConstantBufferSetGLES() : m_Keys(kMemGfxDevice), m_Entries(kMemGfxDevice)
{
    std::memset(m_BoundBuffers, 0, sizeof(m_BoundBuffers));
}

ConstantBufferSetGLES::~ConstantBufferSetGLES()
{
    DestroyConstantBuffersGLES(*this);
}

void CreateConstantBufferGLES(ConstantBufferSetGLES& set, int nameId, int size)
{
    if (size <= 0)
        return;
    uint64_t key = ConstantBufferSetGLES::MakeKey(nameId, size);
    for (uint64_t existing : set.m_Keys)
    {
        if (existing == key)
            return;
    }
    ConstantBufferSetGLES::Entry entry;
    entry.copy = static_cast<uint8_t*>(VANTU_MALLOC(kMemGfxDevice, size_t(size)));
    std::memset(entry.copy, 0, size_t(size));
    entry.buffer = 0;
    gGles.glGenBuffers(1, &entry.buffer);
    gGles.glBindBuffer(GL_UNIFORM_BUFFER, entry.buffer);
    gGles.glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    entry.bindSlot = -1;
    entry.dirty = true;
    set.m_Entries.push_back(entry);
    set.m_Keys.push_back(key);
}

int FindConstantBufferGLES(ConstantBufferSetGLES& set, int nameId, int bindSlot, int size)
{
    uint64_t key = ConstantBufferSetGLES::MakeKey(nameId, size);
    for (size_t i = 0; i < set.m_Keys.size(); ++i)
    {
        if (set.m_Keys[i] != key)
            continue;
        if (bindSlot >= 0)
            set.m_Entries[i].bindSlot = int16_t(bindSlot);
        return int(i);
    }
    return -1;
}

void ResetConstantBufferBindSlotsGLES(ConstantBufferSetGLES& set)
{
    for (ConstantBufferSetGLES::Entry& entry : set.m_Entries)
        entry.bindSlot = -1;
}

void SetConstantBufferValueGLES(ConstantBufferSetGLES& set, int index, int offset, const void* data, int size)
{
    if (index < 0 || size_t(index) >= set.m_Entries.size() || offset < 0 || size <= 0)
        return;
    int bufferSize = set.GetEntrySize(size_t(index));
    if (offset > bufferSize || size > bufferSize - offset)
        return;
    ConstantBufferSetGLES::Entry& entry = set.m_Entries[size_t(index)];
    uint8_t* destination = entry.copy + offset;
    if (size == 4)
    {
        uint32_t word;
        std::memcpy(&word, data, 4);
        uint32_t current;
        std::memcpy(&current, destination, 4);
        if (current != word)
        {
            std::memcpy(destination, &word, 4);
            entry.dirty = true;
        }
        return;
    }
    if (std::memcmp(destination, data, size_t(size)) != 0)
    {
        std::memcpy(destination, data, size_t(size));
        entry.dirty = true;
    }
}

void UploadConstantBuffersGLES(ConstantBufferSetGLES& set)
{
    for (size_t i = 0; i < set.m_Entries.size(); ++i)
    {
        ConstantBufferSetGLES::Entry& entry = set.m_Entries[i];
        if (entry.dirty)
        {
            gGles.glBindBuffer(GL_UNIFORM_BUFFER, entry.buffer);
            gGles.glBufferData(GL_UNIFORM_BUFFER, set.GetEntrySize(i), entry.copy, GL_DYNAMIC_DRAW);
            gGles.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        }
        if (entry.bindSlot >= 0 && gGles.bindBufferBase != nullptr)
        {
            // A slot that already holds this buffer keeps it: a new upload
            // replaces the store, not the name.
            const bool tracked = entry.bindSlot < ConstantBufferSetGLES::kBindingPointCount;
            if (!tracked || set.m_BoundBuffers[entry.bindSlot] != entry.buffer)
            {
                gGles.bindBufferBase(GL_UNIFORM_BUFFER, GLuint(entry.bindSlot), entry.buffer);
                if (tracked)
                    set.m_BoundBuffers[entry.bindSlot] = entry.buffer;
            }
        }
        entry.dirty = false;
    }
}

void ForgetConstantBufferBindingsGLES(ConstantBufferSetGLES& set)
{
    std::memset(set.m_BoundBuffers, 0, sizeof(set.m_BoundBuffers));
}

void DestroyConstantBuffersGLES(ConstantBufferSetGLES& set)
{
    for (ConstantBufferSetGLES::Entry& entry : set.m_Entries)
    {
        VANTU_FREE(kMemGfxDevice, entry.copy);
        if (entry.buffer != 0)
            gGles.glDeleteBuffers(1, &entry.buffer);
    }
    set.m_Entries.clear();
    set.m_Keys.clear();
    std::memset(set.m_BoundBuffers, 0, sizeof(set.m_BoundBuffers));
}
