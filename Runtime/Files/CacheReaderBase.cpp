/*
 * Serves a caller's list of memory blocks as one stream, either block by block or as a copied
 * range that DirectRead assembles by locking one block after another.
 */
#include "Runtime/Files/CacheReaderBase.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, uint64_t length, uint64_t blockSize)
    : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end)
{
    // Only blocks that start inside the stream exist in the list (block 0
    // always does); indexing past them would read a pointer that is not there.
    if (m_Blocks == nullptr || m_BlockSize == 0 || (block != 0 && block >= (m_Length + m_BlockSize - 1) / m_BlockSize))
    {
        begin = end = nullptr;
        return false;
    }
    // With 600 bytes in 256-byte blocks, block 2 starts at 512 and has 88 valid bytes; block 3 was
    // refused above. An empty stream gives an empty range in block 0.
    uint64_t start = block * m_BlockSize;
    uint64_t valid = start < m_Length ? m_Length - start : 0;
    begin = m_Blocks[block];
    end = begin + (valid < m_BlockSize ? valid : m_BlockSize);
    return true;
}

bool MemoryCacherReadBlocks::DirectRead(uint8_t* buffer, uint64_t position, uint64_t size)
{
    // Subtracting after the first test avoids a sum of position and size that could wrap around.
    if (position > m_Length || m_Length - position < size)
        return false;
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize;
        uint8_t* begin;
        uint8_t* end;
        if (!LockBlock(block, begin, end))
            return false;
        // Reading 20 bytes at position 250 from 256-byte blocks copies 6 from block 0, then 14
        // from block 1.
        uint64_t offset = at - block * m_BlockSize;
        uint64_t count = (uint64_t)(end - begin) - offset;
        if (count > size - done)
            count = size - done;
        memcpy(buffer + done, begin + offset, count);
        UnlockBlock(block);
        done += count;
    }
    return true;
}
