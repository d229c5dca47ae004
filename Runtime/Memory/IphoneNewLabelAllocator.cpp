#include "Runtime/Memory/IphoneNewLabelAllocator.h"

#include "Runtime/Memory/HeapBlock.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    void* user = HeapBlock::AllocateFromSystem(size, align);
    if (user != nullptr && !m_Tracker.Add(user))
    {
        HeapBlock::FreeToSystem(user);
        return nullptr;
    }
    return user;
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (!m_Tracker.Remove(p))
        return false;
    HeapBlock::FreeToSystem(p);
    return true;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    return ReallocateByCopy(p, HeapBlock::Size(p), size, align);
}

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    return m_Tracker.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    return HeapBlock::Size(p);
}
