/*
 * Fills one locked block at a time and moves to the next in order, starting from block 0 in Init.
 * Writes that would reach the end of the block go through WriteChunked, whose pieces of at most
 * one block let WriteSlow cross at most one boundary. Complete must come last, since it releases
 * the block and reports the length.
 */
#include "Runtime/Serialize/CachedWriter.h"

#include <algorithm>

#include "Runtime/Files/CacheWriterBase.h"

void CachedWriter::Lock(int32_t block)
{
    m_Block = block;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    m_Cacher->LockBlock((uint64_t)block, begin, end);
    m_Begin = begin;
    m_End = end;
    m_Current = begin;
}

void CachedWriter::Init(CacheWriterBase* cacher)
{
    m_Cacher = cacher;
    m_BlockSize = cacher->GetBlockSize();
    Lock(0);
}

void CachedWriter::WriteChunked(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t blockSize = (size_t)m_BlockSize;
    while (size > 0)
    {
        size_t chunk = std::min(size, blockSize);
        WriteSlow(bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
}

void CachedWriter::WriteSlow(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A block the cacher could not provide has no bytes; the data meant for it
    // is dropped and the cacher reports the failure itself.
    size_t room = m_Begin != nullptr ? (size_t)(m_End - m_Current) : 0;
    size_t first = std::min(room, size);
    if (first > 0)
        std::memcpy(m_Current, bytes, first);
    m_Current += first;
    // A write that fills the block exactly stops here, leaving the next block unlocked until more
    // data comes.
    if (first == size)
        return;
    m_Cacher->UnlockBlock((uint64_t)m_Block);
    Lock(m_Block + 1);
    size_t rest = size - first;
    if (m_Begin != nullptr && rest <= (size_t)(m_End - m_Begin))
    {
        std::memcpy(m_Current, bytes + first, rest);
        m_Current += rest;
    }
}

void CachedWriter::WritePadding(size_t size)
{
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    Write(kZeros, size);
}

bool CachedWriter::Complete()
{
    // Taken before m_Block becomes -1, because GetPosition multiplies by it.
    uint64_t position = GetPosition();
    m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Block = -1;
    return m_Cacher->SetWrittenLength(position);
}
