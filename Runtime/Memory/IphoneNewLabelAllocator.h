#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ConcurrentPointerTracker.h"

// The allocator behind the global operator new (label "NewDelete"): system
// heap blocks with a size header. It keeps its own record of the blocks it
// owns, because asking the system heap for the size of a pointer it did not
// hand out is undefined here, and it takes no lock: every thread of the
// process allocates through it. Its counters stay zero.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator();

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;

private:
    ConcurrentPointerTracker m_Tracker;
};
