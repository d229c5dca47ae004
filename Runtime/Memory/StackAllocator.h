#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/AtomicOps.h"

// One thread's temporary memory: a private block reclaimed last-in-first-out,
// with no lock. Only the owning thread allocates and frees here. A request that
// does not fit spills into the "TempJobAlloc" allocator; FrameMaintenance then
// grows the block so that later frames stay on the stack.
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // Other threads sum these counters while the owner changes them.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;

    // Gives the stack a fresh block of blockSize bytes. Refused (false) while
    // blocks are live, since they would move; also false when the system has
    // no memory, and the old block stays.
    bool SetBlockSize(size_t blockSize);

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetOverflowBytesInUse() const { return m_OverflowBytes; }
    size_t GetPeakOverflowBytes() const { return m_PeakOverflowBytes; }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    char* m_Block;
    uint64_t m_BlockSize;
    // User pointer of the most recently allocated live block.
    char* m_Top;
    uint64_t m_OverflowBytes;
    uint64_t m_PeakOverflowBytes;

    // Sits just below every user pointer of the stack.
    struct Header
    {
        char* previous;         // user pointer of the block below, or null
        uint32_t sizeAndFreed;  // requested size << 1 | freed bit
        uint32_t unused;
    };
    // The header keeps the size in 31 bits; larger requests never go on the stack.
    static const size_t kMaxStackRequest = (size_t)1 << 31;

    static Header* HeaderOf(const void* p) { return (Header*)((char*)p - sizeof(Header)); }
    bool InBlock(const void* p) const { return (uintptr_t)p - (uintptr_t)m_Block < m_BlockSize; }

    // The counters have one writer, the owning thread, but other threads read
    // them for the summed figures: relaxed loads and stores keep that well
    // defined and cost nothing over plain ones.
    template <class T>
    static T Load(const T& value)
    {
        return AtomicLoad<kAtomicRelaxed>(&value);
    }
    template <class T, class U>
    static void Store(T& value, U newValue)
    {
        AtomicStore<kAtomicRelaxed>(&value, (T)newValue);
    }

    void* AllocateSlow(size_t size, int align);
    void* AllocateOverflow(size_t size, int align);
    bool TryDeallocateSlow(void* p);
    void Push(char* user, size_t size);
    void Pop();
};

// The hot paths are inline so that the thread-temporary allocator takes them
// without a further call: a pointer bump, and a pointer move to free the top.

inline void StackAllocator::Push(char* user, size_t size)
{
    Header* header = HeaderOf(user);
    header->previous = m_Top;
    header->sizeAndFreed = (uint32_t)size << 1;
    m_Top = user;

    uint64_t used = Load(m_TotalAllocatedBytes) + size;
    Store(m_TotalAllocatedBytes, used);
    if (used > Load(m_PeakAllocatedBytes))
        Store(m_PeakAllocatedBytes, used);
    Store(m_NumAllocations, Load(m_NumAllocations) + 1);
}

inline void* StackAllocator::Allocate(size_t size, int align)
{
    // The header below the user pointer must itself be aligned, so smaller
    // powers of two are served at the header's alignment (other alignments
    // take the slow path, which does the same).
    if (align > 0 && align < (int)alignof(Header) && (align & (align - 1)) == 0)
        align = (int)alignof(Header);
    uintptr_t mask = (uintptr_t)align - 1;
    if (align > 0 && ((uintptr_t)align & mask) == 0 && size < kMaxStackRequest)
    {
        uintptr_t start =
            m_Top != nullptr ? (uintptr_t)m_Top + (HeaderOf(m_Top)->sizeAndFreed >> 1) : (uintptr_t)m_Block;
        uintptr_t aligned = (start + mask) & ~mask;
        uintptr_t headerRoom = (sizeof(Header) + mask) & ~mask;
        uintptr_t needed = (size + headerRoom + mask) & ~mask;
        if (aligned + needed <= (uintptr_t)m_Block + m_BlockSize)
        {
            char* user = (char*)(aligned + headerRoom);
            Push(user, size);
            return user;
        }
    }
    return AllocateSlow(size, align);
}

inline bool StackAllocator::TryDeallocate(void* p)
{
    if (p == m_Top && p != nullptr)
    {
        Header* header = HeaderOf(p);
        Store(m_TotalAllocatedBytes, Load(m_TotalAllocatedBytes) - (header->sizeAndFreed >> 1));
        Store(m_NumAllocations, Load(m_NumAllocations) - 1);
        char* below = header->previous;
        if (below == nullptr || (HeaderOf(below)->sizeAndFreed & 1) == 0)
            m_Top = below;
        else
            Pop();
        return true;
    }
    return TryDeallocateSlow(p);
}
