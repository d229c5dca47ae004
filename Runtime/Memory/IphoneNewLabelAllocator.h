#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ConcurrentPointerTracker.h"
#include "Runtime/Threads/AtomicOps.h"

// The allocator behind the global operator new (label "NewDelete"): system
// heap blocks with a size header. It keeps its own record of the blocks it
// owns, because asking the system heap for the size of a pointer it did not
// hand out is undefined here, and it takes no lock: every thread of the
// process allocates through it. Its counters stay zero.
//
// Small blocks (16-byte aligned, up to KeptBlocks::kMaxSize) freed on a thread stay
// in that thread's cache by size class, still recorded as this allocator's,
// and serve the thread's next request of their class: no system call and no
// locked instruction on either side of the common pair.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator();
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, int align) final;
    void* Reallocate(void* p, size_t size, int align) final;
    void Deallocate(void* p) final;
    bool TryDeallocate(void* p) final;
    bool Contains(const void* p) final;
    size_t GetPtrSize(const void* p) const final;
    void ThreadCleanup() final;

    // The allocator of the engine's one memory manager while it is active,
    // else null: operator new and delete call it directly.
    static IphoneNewLabelAllocator* GetPrimary() { return AtomicLoad<kAtomicRelaxed>(&s_Primary); }
    static void SetPrimary(IphoneNewLabelAllocator* allocator);

private:
    static IphoneNewLabelAllocator* s_Primary;

    ConcurrentPointerTracker m_Tracker;
    int m_LiveSlot;

    friend struct NewLabelThreadCache;
    void ReleaseBlock(void* p);
};
