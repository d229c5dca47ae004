#pragma once

#include <cstdint>
#include <cstring>

class CacheWriterBase;

// Writes a byte stream through a CacheWriterBase one locked block at a time.
class CachedWriter
{
public:
    CachedWriter()
        : m_Current(nullptr), m_Begin(nullptr), m_End(nullptr), m_Block(-1), m_Cacher(nullptr), m_BlockSize(0)
    {
    }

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
    // One arithmetic value, stored as its own type: a byte-wise copy could
    // change any object, the writer's own position included, so each would
    // make the next field load the position and the end again.
    template <class T>
    void WriteValue(const T& value)
    {
        if (m_Current + sizeof(T) < m_End)
        {
            reinterpret_cast<Unaligned<T>*>(m_Current)->value = value;
            m_Current += sizeof(T);
            return;
        }
        WriteChunked(&value, sizeof(T));
    }
    void WriteSlow(const void* data, size_t size);
    // Pads with zeros to the next multiple of 4 from the block start (blocks
    // are multiples of 4). Inline: called between fields, most often where
    // the position is aligned already.
    void Align()
    {
        const size_t misalign = (size_t)(m_Current - m_Begin) & 3u;
        if (misalign != 0)
            WritePadding(4 - misalign);
    }
    uint64_t GetPosition() const { return (uint64_t)m_Block * m_BlockSize + (uint64_t)(m_Current - m_Begin); }
    // Unlocks the block and tells the cacher the final length; false when the
    // cacher could not keep it.
    bool Complete();

private:
    template <class T>
    struct __attribute__((packed)) Unaligned
    {
        T value;
    };
    void WriteChunked(const void* data, size_t size);
    void WritePadding(size_t size);
    void Lock(int32_t block);

    uint8_t* m_Current;
    uint8_t* m_Begin;
    uint8_t* m_End;
    int32_t m_Block;
    CacheWriterBase* m_Cacher;
    // The cacher's block size, asked once per Init.
    uint64_t m_BlockSize;
};
