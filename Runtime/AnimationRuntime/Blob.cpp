/*
 * Implements the allocators that blobs are built in. The chained one moves a bump pointer through
 * its tail block and appends a block when a request does not fit; its memory goes back only in
 * ReleaseAll, which the destructor also calls. The other two forward to the memory manager or
 * carve up a caller's buffer.
 */
#include "Runtime/AnimationRuntime/Blob.h"

#include "Runtime/Memory/MemoryManager.h"

namespace Kinemot
{
namespace memory
{
namespace
{
// The header rounded up so that every block's data starts 16-byte aligned.
constexpr uint64_t kHeaderSize = 32;

// The alignment must be a power of two: with 16, address 0x1003 becomes 0x1010.
inline uint8_t* AlignUp(uint8_t* pointer, size_t alignment)
{
    return (uint8_t*)(((uintptr_t)pointer + (alignment - 1)) & ~(uintptr_t)(alignment - 1));
}
}  // namespace

ChainedAllocator::ChainedAllocator(uint64_t blockSize)
    : m_Head(nullptr), m_Tail(nullptr), m_Bump(nullptr), m_BlockSize(blockSize)
{
}

ChainedAllocator::~ChainedAllocator()
{
    ReleaseAll();
}

void ChainedAllocator::AppendBlock(uint64_t capacity)
{
    // Without the may-fail option: running out of memory is reported by the
    // memory manager and not survived.
    void* storage =
        AllocateWithLabel((size_t)(kHeaderSize + capacity), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    Block* block = static_cast<Block*>(storage);
    block->next = nullptr;
    block->dataStart = (uint8_t*)storage + kHeaderSize;
    block->capacity = capacity;
    if (m_Tail != nullptr)
        m_Tail->next = block;
    else
        m_Head = block;
    m_Tail = block;
    m_Bump = block->dataStart;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Head == nullptr)
        AppendBlock(m_BlockSize);
    // Counts the worst padding, so the aligned result surely fits: 100 bytes at alignment 16 ask
    // for 115.
    uint64_t needed = (uint64_t)size + alignment - 1;
    // What is left of the old tail is never used again, since allocation looks only at the tail.
    // An oversized request gets a block of its own size.
    if ((uint64_t)(m_Bump - m_Tail->dataStart) + needed > m_Tail->capacity)
        AppendBlock(needed > m_BlockSize ? needed : m_BlockSize);
    uint8_t* result = AlignUp(m_Bump, alignment);
    m_Bump = result + size;
    return result;
}

void ChainedAllocator::Reserve(uint64_t bytes)
{
    if (bytes == 0)
        return;
    if (m_Head == nullptr)
        AppendBlock(bytes);
    else
        AppendBlock(bytes > m_BlockSize ? bytes : m_BlockSize);
}

void ChainedAllocator::ReleaseAll()
{
    for (Block* block = m_Head; block != nullptr;)
    {
        // The link lives inside the block, so it must be read before the block is freed.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    // Back to the empty state, so the next Allocate starts a new chain.
    m_Head = m_Tail = nullptr;
    m_Bump = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

uint64_t ChainedAllocator::GetTailCapacity() const
{
    return m_Tail != nullptr ? m_Tail->capacity : 0;
}

uint64_t ChainedAllocator::GetTailRemaining() const
{
    return m_Tail != nullptr ? m_Tail->capacity - (uint64_t)(m_Bump - m_Tail->dataStart) : 0;
}

void* KinemotAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, (int)alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void KinemotAllocator::Deallocate(void* pointer)
{
    FreeWithLabel(pointer, m_Label);
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uint8_t* result = AlignUp(m_Position, alignment);
    uintptr_t end = (uintptr_t)m_Buffer + m_Size;
    // Alignment alone can pass the end, so that is tested first; otherwise the subtraction would
    // wrap. A refused request leaves the position unchanged, and a smaller one may still fit.
    if ((uintptr_t)result > end || size > end - (uintptr_t)result)
        return nullptr;
    m_Position = result + size;
    return result;
}
}  // namespace memory
}  // namespace Kinemot
