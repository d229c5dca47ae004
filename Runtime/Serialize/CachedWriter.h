#pragma once

#include <cstdint>
#include <cstring>

class CacheWriterBase;

// Writes a byte stream through a CacheWriterBase one locked block at a time.
class CachedWriter
{
public:
    CachedWriter() : m_Current(nullptr), m_Begin(nullptr), m_End(nullptr), m_Block(-1), m_Cacher(nullptr) {}

    void Init(CacheWriterBase* cacher);
    void Write(const void* data, size_t size)
    {
        if (m_Current + size < m_End)
        {
            std::memcpy(m_Current, data, size);
            m_Current += size;
            return;
        }
        WriteChunked(data, size);
    }
    void WriteUInt8(uint8_t value) { Write(&value, 1); }
    void WriteSlow(const void* data, size_t size);
    void Align();
    uint64_t GetPosition() const;
    // Unlocks the block and tells the cacher the final length; false when the
    // cacher could not keep it.
    bool Complete();

private:
    void WriteChunked(const void* data, size_t size);
    void Lock(int32_t block);

    uint8_t* m_Current;
    uint8_t* m_Begin;
    uint8_t* m_End;
    int32_t m_Block;
    CacheWriterBase* m_Cacher;
};
