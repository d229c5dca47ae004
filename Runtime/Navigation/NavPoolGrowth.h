#pragma once

#include <cstddef>

#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

// The tile store's pools are arrays with a free list threaded through their
// free records. An empty free list grows the array to twice its records (4
// the first time, never past maxCapacity) and chains the new ones in index
// order, lowest first. False when it cannot grow.
template <typename Record, typename InitRecord>
bool GrowNavPool(Record*& records, int& capacity, int& freeList, int maxCapacity, InitRecord init)
{
    if (capacity >= maxCapacity)
        return false;
    const int grown = capacity == 0 ? 4 : (capacity > maxCapacity / 2 ? maxCapacity : capacity * 2);
    const size_t bytes = sizeof(Record) * size_t(grown);
    void* block = records == nullptr ? NavMeshTileAlloc(bytes) : NavMeshTileRealloc(records, bytes);
    if (block == nullptr)
        return false;
    records = static_cast<Record*>(block);
    for (int i = grown - 1; i >= capacity; --i)
    {
        init(records[i]);
        records[i].next = freeList;
        freeList = i;
    }
    capacity = grown;
    return true;
}

// Pops the head of a pool's free list, growing the pool first when the list
// is empty; -1 when it cannot grow.
template <typename Record, typename InitRecord>
int TakeNavPoolRecord(Record*& records, int& capacity, int& freeList, int maxCapacity, InitRecord init)
{
    if (freeList < 0 && !GrowNavPool(records, capacity, freeList, maxCapacity, init))
        return -1;
    const int index = freeList;
    freeList = records[index].next;
    return index;
}
