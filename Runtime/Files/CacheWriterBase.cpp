/*
 * Keeps written data in separately allocated blocks that LockBlock adds on demand,
 * SetWrittenLength trims to the final length and the destructor frees.
 */
#include "Runtime/Files/CacheWriterBase.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelIdentifier label)
    : m_Length(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

// Only the list of pointers may move when it grows, so addresses handed out by LockBlock stay
// valid until their block is cut off.
bool BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        FreeWithLabel(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
    {
        void* block = AllocateWithLabel(kBlockSize, 16, m_Label, kAllocateOptionNone, "", __LINE__);
        if (block == nullptr)
            return false;
        m_Blocks.push_back(static_cast<uint8_t*>(block));
    }
    return true;
}

bool BlockMemoryCacheWriter::SetWrittenLength(uint64_t length)
{
    m_Length = length;
    // Lengths 0 and 255 keep 1 block and 256 keeps 2, so block 0 exists even for an empty stream.
    return ResizeBlocks((size_t)(length / kBlockSize + 1));
}

bool BlockMemoryCacheWriter::LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end)
{
    // Locking block 5 of an empty writer allocates blocks 0 to 5.
    if (m_Blocks.size() < block + 1 && !ResizeBlocks((size_t)block + 1))
    {
        begin = end = nullptr;
        return false;
    }
    begin = m_Blocks[(size_t)block];
    end = begin + kBlockSize;
    ++m_LockCount;
    return true;
}
