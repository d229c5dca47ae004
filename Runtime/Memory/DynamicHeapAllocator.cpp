#include "Runtime/Memory/DynamicHeapAllocator.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
int FloorLog2(size_t v)
{
    return 63 - __builtin_clzll((unsigned long long)v);
}

void CountBlock(void*, size_t, bool, void*) {}
}  // namespace

DynamicHeapAllocator::DynamicHeapAllocator(uint32_t poolSize, size_t splitLimit, bool useLocking, int, const char* name)
    : BaseAllocator(name),
      m_SplitLimit(splitLimit),
      m_UseLocking(useLocking),
      m_PoolSize(poolSize),
      m_LargeAllocations(nullptr)
{
    memset(&m_SmallPools, 0, sizeof(m_SmallPools));
    memset(&m_LargePools, 0, sizeof(m_LargePools));
    m_SmallPools.prev = m_SmallPools.next = &m_SmallPools;
    m_LargePools.prev = m_LargePools.next = &m_LargePools;
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    ScopedMutexLock lock(m_Mutex);
    for (PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->next != list)
        {
            PoolElement* pool = list->next;
            Unlink(pool);
            LowLevelAllocator::Free(pool->memory, pool->size);
            LowLevelAllocator::Free(pool, sizeof(PoolElement));
        }
    }
}

size_t DynamicHeapAllocator::RoundedRequestSize(size_t size, int align)
{
    size_t rounded = HeapBlock::AlignUp(size, align);
    if (rounded > 32)
    {
        size_t granule = (size_t)1 << (FloorLog2(rounded) - 5);
        rounded = (rounded + granule - 1) & ~(granule - 1);
    }
    return rounded;
}

void DynamicHeapAllocator::Unlink(PoolElement* pool)
{
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    pool->prev = pool->next = pool;
}

void DynamicHeapAllocator::PushFront(PoolElement& list, PoolElement* pool)
{
    pool->prev = &list;
    pool->next = list.next;
    list.next->prev = pool;
    list.next = pool;
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::CreatePool(PoolElement& list, size_t size)
{
    size_t poolSize = m_PoolSize;
    void* memory = LowLevelAllocator::Malloc(poolSize);
    while (memory == nullptr && poolSize / 2 > 2 * size && poolSize / 2 >= TlsfMinimumPoolSize())
    {
        poolSize /= 2;
        memory = LowLevelAllocator::Malloc(poolSize);
    }
    if (memory == nullptr)
        return nullptr;
    tlsf_t tlsf = TlsfCreateWithPool(memory, poolSize);
    PoolElement* pool = static_cast<PoolElement*>(LowLevelAllocator::Calloc(1, sizeof(PoolElement)));
    if (tlsf == nullptr || pool == nullptr)
    {
        LowLevelAllocator::Free(pool, sizeof(PoolElement));
        LowLevelAllocator::Free(memory, poolSize);
        return nullptr;
    }
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = (uint32_t)poolSize;
    m_TotalReservedBytes += poolSize;
    PushFront(list, pool);
    return pool;
}

void* DynamicHeapAllocator::AllocateFromPools(PoolElement& list, size_t size, size_t rounded, int align)
{
    // The most recently successful pool is tried first: it is the likeliest to have room.
    if (size < m_PoolSize && list.next != &list)
    {
        PoolElement* pool = list.next;
        if (void* p = TlsfMemalign(pool->tlsf, align, rounded))
        {
            pool->allocationCount++;
            return p;
        }
    }
    if (size >= m_PoolSize / 4)
        return nullptr;

    for (PoolElement* pool = list.prev; pool != &list; pool = pool->prev)
    {
        if (void* p = TlsfMemalign(pool->tlsf, align, rounded))
        {
            pool->allocationCount++;
            Unlink(pool);
            PushFront(list, pool);
            return p;
        }
    }

    PoolElement* pool = CreatePool(list, size);
    if (pool == nullptr)
        return nullptr;
    void* p = TlsfMemalign(pool->tlsf, align, rounded);
    if (p != nullptr)
        pool->allocationCount++;
    return p;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, int align)
{
    if (HeapBlock::SystemSizeOverflows(size, align))
        return nullptr;
    LargeAllocation* large = static_cast<LargeAllocation*>(LowLevelAllocator::Malloc(sizeof(LargeAllocation)));
    size_t total = HeapBlock::SystemSize(size, align);
    void* block = large != nullptr ? LowLevelAllocator::Malloc(total) : nullptr;
    if (block == nullptr)
    {
        MemoryPrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation");
        LowLevelAllocator::Free(large, sizeof(LargeAllocation));
        return nullptr;
    }
    m_TotalReservedBytes += size;
    large->block = block;
    large->user = HeapBlock::Write(block, size, align);
    large->totalSize = total;
    large->size = size;
    large->next = m_LargeAllocations;
    m_LargeAllocations = large;
    m_TotalAllocatedBytes += size;
    m_BookKeepingMemoryUsage += total - size;
    return large->user;
}

void* DynamicHeapAllocator::Allocate(size_t size, int align)
{
    OptionalLock lock(*this, m_UseLocking);
    size_t rounded = RoundedRequestSize(size, align);
    if (rounded < size)
        return nullptr;  // the rounding wrapped: no block can be that large
    void* p = AllocateFromPools(PoolListFor(rounded), size, rounded, align);
    if (p != nullptr)
        m_TotalAllocatedBytes += TlsfBlockSize(p);
    else if ((p = AllocateLarge(size, align)) == nullptr)
        return nullptr;
    RaisePeak();
    m_NumAllocations++;
    return p;
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::FindPoolContaining(const void* p) const
{
    for (const PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* pool = list->next; pool != list; pool = pool->next)
        {
            if (p >= pool->memory && p < (char*)pool->memory + pool->size)
                return pool;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* p) const
{
    for (LargeAllocation* large = m_LargeAllocations; large != nullptr; large = large->next)
    {
        if (large->user == p)
            return large;
    }
    return nullptr;
}

void DynamicHeapAllocator::FreePoolBlock(PoolElement* pool, void* p)
{
    m_TotalAllocatedBytes -= TlsfBlockSize(p);
    m_NumAllocations--;
    pool->allocationCount--;
    TlsfFree(pool->tlsf, p);
    if (pool->allocationCount == 0)
    {
        Unlink(pool);
        m_TotalReservedBytes -= pool->size;
        LowLevelAllocator::Free(pool->memory, pool->size);
        LowLevelAllocator::Free(pool, sizeof(PoolElement));
    }
}

void DynamicHeapAllocator::FreeLarge(LargeAllocation* large)
{
    m_TotalAllocatedBytes -= large->size;
    m_BookKeepingMemoryUsage -= large->totalSize - large->size;
    m_NumAllocations--;
    LargeAllocation** link = &m_LargeAllocations;
    while (*link != large)
        link = &(*link)->next;
    *link = large->next;
    m_TotalReservedBytes -= large->size;
    LowLevelAllocator::Free(large->block, large->totalSize);
    LowLevelAllocator::Free(large, sizeof(LargeAllocation));
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    OptionalLock lock(*this, m_UseLocking);
    if (PoolElement* pool = FindPoolContaining(p))
    {
        FreePoolBlock(pool, p);
        return true;
    }
    if (LargeAllocation* large = FindLarge(p))
    {
        FreeLarge(large);
        return true;
    }
    return false;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }

    size_t oldSize;
    {
        OptionalLock lock(*this, m_UseLocking);
        PoolElement* pool = FindPoolContaining(p);
        if (pool != nullptr)
        {
            oldSize = TlsfBlockSize(p);
            size_t rounded = HeapBlock::AlignUp(size, align);
            void* moved = rounded >= size ? TlsfReallocAligned(pool->tlsf, p, align, rounded) : nullptr;
            if (moved != nullptr)
            {
                m_TotalAllocatedBytes += TlsfBlockSize(moved);
                RaisePeak();
                m_TotalAllocatedBytes -= oldSize;
                return moved;
            }
        }
        else if (LargeAllocation* large = FindLarge(p))
            oldSize = large->size;
        else
            return nullptr;  // not ours: the caller's block stays as it was
    }

    return ReallocateByCopy(p, oldSize, size, align);
}

bool DynamicHeapAllocator::Contains(const void* p)
{
    OptionalLock lock(*this, m_UseLocking || !IsMainThread());
    return FindPoolContaining(p) != nullptr || FindLarge(p) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    OptionalLock lock(*this, m_UseLocking || !IsMainThread());
    if (FindPoolContaining(p) != nullptr)
        return TlsfBlockSize(p);
    return HeapBlock::Size(p);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    ScopedMutexLock lock(m_Mutex);
    bool sound = true;
    for (PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* pool = list->next; pool != list; pool = pool->next)
        {
            sound = TlsfCheck(pool->tlsf) && sound;
            TlsfWalkPool(pool->tlsf, CountBlock, nullptr);
        }
    }
    return sound;
}

int DynamicHeapAllocator::GetPoolCount() const
{
    ScopedMutexLock lock(m_Mutex);
    int count = 0;
    for (const PoolElement* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* pool = list->next; pool != list; pool = pool->next)
            count++;
    }
    return count;
}
