/*
 * A byte stream in memory that appends at m_Written and reads from m_ReadPosition, independently
 * of each other. It may start on borrowed bytes; m_Owns tells whether the block is its own to
 * free.
 */
#include "Runtime/Physics/MemoryStream.h"

#include <cstring>

#include "Runtime/Memory/MemoryManager.h"

MemoryStream::MemoryStream() : m_Block(nullptr), m_ReadPosition(0), m_Written(0), m_Size(0), m_Owns(true) {}

// The bytes must stay alive while they are read. The stream counts as full, so the first non-empty
// write moves to an owned block.
MemoryStream::MemoryStream(const void* bytes, uint32_t size)
    : m_Block(static_cast<uint8_t*>(const_cast<void*>(bytes))),
      m_ReadPosition(0),
      m_Written(size),
      m_Size(size),
      m_Owns(false)
{
}

MemoryStream::~MemoryStream()
{
    if (m_Owns && m_Block != nullptr)
        FreeWithLabel(m_Block, kMemPhysics);
}

uint32_t MemoryStream::write(const void* source, uint32_t count)
{
    if (count == 0)
        return 0;
    if ((uint64_t)m_Written + count >= m_Size)
    {
        // Computed in 64 bits so it can't wrap: from size 0, 10 bytes give 4096 and 5000 give
        // 10000. Failure returns 0 and leaves the stream unchanged.
        const uint64_t grown = (uint64_t)m_Size + (count > 4096 ? 2ull * count : 4096ull);
        if (grown > 0xFFFFFFFFull || (uint64_t)m_Written + count > grown)
            return 0;
        uint8_t* block = static_cast<uint8_t*>(
            AllocateWithLabel((size_t)grown, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__));
        if (block == nullptr)
            return 0;
        if (m_Written > 0)
            std::memcpy(block, m_Block, m_Written);
        if (m_Owns && m_Block != nullptr)
            FreeWithLabel(m_Block, kMemPhysics);
        m_Block = block;
        m_Size = (uint32_t)grown;
        m_Owns = true;
    }
    std::memcpy(m_Block + m_Written, source, count);
    m_Written += count;
    return count;
}

// Reads short at the end: with 2 bytes left, asking for 5 returns 2, then 0.
uint32_t MemoryStream::read(void* destination, uint32_t count)
{
    const uint32_t available = m_ReadPosition < m_Written ? m_Written - m_ReadPosition : 0;
    const uint32_t taken = count < available ? count : available;
    if (taken > 0)
        std::memcpy(destination, m_Block + m_ReadPosition, taken);
    m_ReadPosition += taken;
    return taken;
}
