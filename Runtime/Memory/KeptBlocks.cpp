#include "Runtime/Memory/KeptBlocks.h"

#include "Runtime/Memory/BaseAllocator.h"

namespace
{
BaseAllocator* s_Live[KeptBlocks::kLiveSlots];
}  // namespace

namespace KeptBlocks
{
int ClaimLiveSlot(BaseAllocator* allocator)
{
    for (int slot = 0; slot < kLiveSlots; ++slot)
    {
        BaseAllocator* expected = nullptr;
        if (AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&s_Live[slot], allocator, expected))
            return slot;
    }
    return -1;
}

void ReleaseLiveSlot(int slot)
{
    if (slot >= 0)
        AtomicStore<kAtomicRelease>(&s_Live[slot], (BaseAllocator*)nullptr);
}

bool IsLive(const BaseAllocator* allocator, int32_t identifier)
{
    if (allocator == nullptr)
        return false;
    for (BaseAllocator*& slot : s_Live)
    {
        // The identifier tells a live allocator from an earlier one that
        // stood at the same address.
        if (AtomicLoad<kAtomicAcquire>(&slot) == allocator)
            return allocator->GetAllocatorIdentifier() == identifier;
    }
    return false;
}
}  // namespace KeptBlocks
