#include "Runtime/Memory/StackAllocator.h"

#include <numeric>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
const uint64_t kMiB = 1024 * 1024;

inline uintptr_t AlignUp(uintptr_t value, size_t align)
{
    if ((align & (align - 1)) == 0)
        return (value + align - 1) & ~(uintptr_t)(align - 1);
    return (value + align - 1) / align * align;
}

inline BaseAllocator* OverflowAllocator()
{
    return GetLabelledMemoryManager().GetAllocator(kMemTempJobAlloc);
}
}  // namespace

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(nullptr), m_BlockSize(0), m_Top(nullptr), m_OverflowBytes(0), m_PeakOverflowBytes(0)
{
    m_Block = (char*)LowLevelAllocator::Malloc(blockSize);
    // Without a block every request overflows, which still serves the thread.
    if (m_Block != nullptr)
        m_BlockSize = blockSize;
    Store(m_TotalReservedBytes, m_BlockSize);
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block, m_BlockSize);
}

// Alignments that are not a power of two, and requests that do not fit.
void* StackAllocator::AllocateSlow(size_t size, int align)
{
    // A multiple of the header's alignment too, so the header below the user
    // pointer stays aligned.
    size_t alignment = std::lcm(align > 0 ? (size_t)align : 1, alignof(Header));
    if (size < kMaxStackRequest)
    {
        uintptr_t start =
            m_Top != nullptr ? (uintptr_t)m_Top + (HeaderOf(m_Top)->sizeAndFreed >> 1) : (uintptr_t)m_Block;
        uintptr_t aligned = AlignUp(start, alignment);
        uintptr_t headerRoom = AlignUp(sizeof(Header), alignment);
        uintptr_t end = (uintptr_t)m_Block + m_BlockSize;
        if (aligned < end && end - aligned >= AlignUp(size + headerRoom, alignment))
        {
            char* user = (char*)(aligned + headerRoom);
            Push(user, size);
            return user;
        }
    }
    return AllocateOverflow(size, align);
}

void* StackAllocator::AllocateOverflow(size_t size, int align)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    int overflowAlign = align <= 16 ? 16 : (int)((((uint32_t)align - 1) | 15u) + 1);
    void* p = overflow->Allocate(size, overflowAlign);
    if (p == nullptr)
        return nullptr;
    m_OverflowBytes += overflow->GetPtrSize(p);
    if (m_OverflowBytes > m_PeakOverflowBytes)
        m_PeakOverflowBytes = m_OverflowBytes;
    return p;
}

void StackAllocator::Pop()
{
    char* top = HeaderOf(m_Top)->previous;
    // Blocks freed out of order below the top come back with it.
    while (top != nullptr && (HeaderOf(top)->sizeAndFreed & 1) != 0)
        top = HeaderOf(top)->previous;
    m_Top = top;
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

// Everything but the top: blocks freed out of order, and overflow blocks.
bool StackAllocator::TryDeallocateSlow(void* p)
{
    if (p == nullptr)
        return true;
    if (InBlock(p))
    {
        Header* header = HeaderOf(p);
        Store(m_TotalAllocatedBytes, Load(m_TotalAllocatedBytes) - (header->sizeAndFreed >> 1));
        Store(m_NumAllocations, Load(m_NumAllocations) - 1);
        // Its space comes back when every block above it has gone.
        header->sizeAndFreed |= 1;
        return true;
    }
    BaseAllocator* overflow = OverflowAllocator();
    if (overflow != nullptr && overflow->Contains(p))
    {
        m_OverflowBytes -= overflow->GetPtrSize(p);
        overflow->Deallocate(p);
        return true;
    }
    return false;
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);

    if (!InBlock(p))
    {
        BaseAllocator* overflow = OverflowAllocator();
        if (overflow == nullptr || !overflow->Contains(p))
            return nullptr;
        size_t oldSize = overflow->GetPtrSize(p);
        int overflowAlign = align <= 16 ? 16 : (int)((((uint32_t)align - 1) | 15u) + 1);
        void* moved = overflow->Reallocate(p, size, overflowAlign);
        if (moved == nullptr)
            return nullptr;
        m_OverflowBytes = m_OverflowBytes - oldSize + overflow->GetPtrSize(moved);
        if (m_OverflowBytes > m_PeakOverflowBytes)
            m_PeakOverflowBytes = m_OverflowBytes;
        return moved;
    }

    Header* header = HeaderOf(p);
    size_t oldSize = header->sizeAndFreed >> 1;
    size_t alignment = align > 0 ? (size_t)align : 1;
    bool aligned = (uintptr_t)p % alignment == 0;
    uintptr_t end = (uintptr_t)m_Block + m_BlockSize;
    bool fits =
        size <= oldSize || (p == m_Top && size < kMaxStackRequest && size - oldSize <= end - ((uintptr_t)p + oldSize));
    if (aligned && fits)
    {
        header->sizeAndFreed = ((uint32_t)size << 1) | (header->sizeAndFreed & 1);
        uint64_t used = Load(m_TotalAllocatedBytes) - oldSize + size;
        Store(m_TotalAllocatedBytes, used);
        if (used > Load(m_PeakAllocatedBytes))
            Store(m_PeakAllocatedBytes, used);
        return p;
    }

    return ReallocateByCopy(p, oldSize, size, align);
}

bool StackAllocator::Contains(const void* p)
{
    if (p == m_Top && p != nullptr)
        return true;
    if (m_Top != nullptr && InBlock(p))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return (HeaderOf(p)->sizeAndFreed >> 1);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_Top != nullptr || m_OverflowBytes != 0 || m_PeakOverflowBytes == 0)
        return;
    // Grow to hold what spilled: powers of two up to 1 MiB, then whole MiBs.
    uint64_t needed = m_PeakOverflowBytes + m_BlockSize;
    uint64_t newSize = 1;
    while (newSize < needed)
        newSize = newSize <= kMiB ? newSize * 2 : newSize + kMiB;
    if (SetBlockSize(newSize))
        m_PeakOverflowBytes = 0;
}

bool StackAllocator::SetBlockSize(size_t blockSize)
{
    if (m_Top != nullptr)
        return false;
    // Take the new block before giving up the old one, so that a refusal
    // leaves the stack as it was.
    char* block = (char*)LowLevelAllocator::Malloc(blockSize);
    if (block == nullptr)
        return false;
    LowLevelAllocator::Free(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = blockSize;
    Store(m_TotalReservedBytes, (uint64_t)blockSize);
    return true;
}

size_t StackAllocator::GetAllocatedMemorySize() const
{
    return Load(m_TotalAllocatedBytes);
}

size_t StackAllocator::GetReservedMemorySize() const
{
    return Load(m_TotalReservedBytes);
}

size_t StackAllocator::GetPeakAllocatedMemorySize() const
{
    return Load(m_PeakAllocatedBytes);
}

// One header per live allocation: counted from the allocations instead of
// kept, which saves the hot paths a store each.
size_t StackAllocator::GetBookKeepingMemorySize() const
{
    return (size_t)Load(m_NumAllocations) * sizeof(Header);
}

int StackAllocator::GetNumberOfAllocations() const
{
    return Load(m_NumAllocations);
}
