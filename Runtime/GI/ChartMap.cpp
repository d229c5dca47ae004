/*
 * Reads chart maps from a GI data stream and manages their memory. The stream hands out whole
 * items and reports the bytes left, which ChartMap::Read compares with the stored size before it
 * allocates. A map from Create goes back through Destroy, which frees the values and then the
 * struct.
 */
#include "Runtime/GI/ChartMap.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

size_t GIMemoryReadStream::Read(void* buffer, size_t itemSize, size_t itemCount)
{
    if (itemSize == 0)
        return 0;
    // Rounds down to whole items: with 10 bytes left and items of 4, two are delivered and the
    // last 2 bytes stay unread.
    const size_t available = (m_Size - m_Position) / itemSize;
    const size_t delivered = itemCount < available ? itemCount : available;
    // An empty stream may have no bytes at all: memcpy takes no null source.
    if (delivered == 0)
        return 0;
    std::memcpy(buffer, m_Bytes + m_Position, delivered * itemSize);
    m_Position += delivered * itemSize;
    return delivered;
}

ChartMap* ChartMap::Create(int32_t width, int32_t height)
{
    void* storage = VANTU_MALLOC(kMemGI, sizeof(ChartMap));
    ChartMap* map = new (storage) ChartMap();
    map->width = width;
    map->height = height;
    if (width > 0 && height > 0)
    {
        const size_t bytes = size_t(width) * size_t(height) * sizeof(int32_t);
        map->values = static_cast<int32_t*>(VANTU_MALLOC_ALIGNED(kMemGI, bytes, 16));
        std::memset(map->values, 0, bytes);
    }
    return map;
}

void ChartMap::Destroy(ChartMap* map)
{
    if (map == nullptr)
        return;
    VANTU_FREE(kMemGI, map->values);
    map->~ChartMap();
    VANTU_FREE(kMemGI, map);
}

bool ChartMap::Read(GIDataReadStream& stream)
{
    int32_t newWidth = 0, newHeight = 0;
    if (stream.Read(&newWidth, 4, 1) != 1 || stream.Read(&newHeight, 4, 1) != 1)
        return false;
    // Sizes come from the file: refuse a negative side, and a count the rest
    // of the file cannot hold, before allocating for it.
    if (newWidth < 0 || newHeight < 0)
        return false;
    // Multiplied in 64 bits, as two large int32 sides would overflow 32.
    const uint64_t count = uint64_t(newWidth) * uint64_t(newHeight);
    if (count == 0)
    {
        width = newWidth;
        height = newHeight;
        return true;
    }
    // A 10 x 10 map needs 400 more bytes in the stream.
    if (count > stream.GetBytesLeft() / 4)
        return false;
    // Filled before the old values are freed, so a failed read leaves the map as it was.
    int32_t* newValues = static_cast<int32_t*>(VANTU_MALLOC_ALIGNED(kMemGI, size_t(count) * 4, 16));
    if (stream.Read(newValues, 4, size_t(count)) != count)
    {
        VANTU_FREE(kMemGI, newValues);
        return false;
    }
    VANTU_FREE(kMemGI, values);
    values = newValues;
    width = newWidth;
    height = newHeight;
    return true;
}
