#include "Runtime/Memory/IphoneNewLabelAllocator.h"

#include <cstring>

#include "Runtime/Memory/HeapBlock.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    if (HeapBlock::SystemSizeOverflows(size, align))
        return nullptr;
    void* block = LowLevelAllocator::Malloc(HeapBlock::SystemSize(size, align));
    if (block == nullptr)
        return nullptr;
    void* user = HeapBlock::Write(block, size, align);
    if (!m_Tracker.Add(user))
    {
        LowLevelAllocator::Free(block, 0);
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
    LowLevelAllocator::Free(HeapBlock::Start(p), 0);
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
    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr;
    size_t oldSize = HeapBlock::Size(p);
    memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    return m_Tracker.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    return HeapBlock::Size(p);
}
