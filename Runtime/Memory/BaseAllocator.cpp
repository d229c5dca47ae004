#include "Runtime/Memory/BaseAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Threads/AtomicOps.h"

namespace
{
int32_t s_NextAllocatorIdentifier = 0;
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(AtomicAdd(&s_NextAllocatorIdentifier, 1))
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void* BaseAllocator::ReallocateByCopy(void* p, size_t oldSize, size_t size, int align)
{
    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr;
    memcpy(fresh, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return fresh;
}

void* LowLevelAllocator::Malloc(size_t size)
{
    return malloc(size);
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    return calloc(count, size);
}

void* LowLevelAllocator::Realloc(void* p, size_t size, size_t)
{
    return realloc(p, size);
}

void LowLevelAllocator::Free(void* p, size_t)
{
    free(p);
}
