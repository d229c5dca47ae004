#pragma once

#include <cstddef>
#include <cstdint>

// The GI data files are read through this: items of a fixed size, and how
// many bytes remain, so that a count read from the file is checked against
// what the file can hold before anything is allocated.
class GIDataReadStream
{
public:
    virtual ~GIDataReadStream() {}
    // Reads up to itemCount items of itemSize bytes; returns how many whole
    // items were delivered.
    virtual size_t Read(void* buffer, size_t itemSize, size_t itemCount) = 0;
    virtual uint64_t GetBytesLeft() const = 0;
};

// A stream over bytes in memory.
class GIMemoryReadStream final : public GIDataReadStream
{
public:
    GIMemoryReadStream(const void* bytes, size_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}
    size_t Read(void* buffer, size_t itemSize, size_t itemCount) override;
    uint64_t GetBytesLeft() const override { return m_Size - m_Position; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
};

// The chart id of every texel of a GI system's input texture.
struct ChartMap
{
    int32_t* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    static ChartMap* Create(int32_t width, int32_t height);
    static void Destroy(ChartMap* map);
    // The stored form: int32 width, int32 height, then width x height int32
    // ids, little-endian. A map of no texels reads as a success and keeps
    // its values; a short read fails.
    bool Read(GIDataReadStream& stream);
};
