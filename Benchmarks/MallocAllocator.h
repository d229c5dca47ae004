#pragma once

#include <cstddef>
#include <cstdlib>

// A standard-library allocator over malloc: peers use it to measure what a
// program without the engine's memory manager would do (the global operator
// new of a benchmark program is the engine's).
template <class T>
struct MallocAllocator
{
    typedef T value_type;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(malloc(n * sizeof(T))); }
    void deallocate(T* p, size_t) { free(p); }
    bool operator==(const MallocAllocator&) const { return true; }
    bool operator!=(const MallocAllocator&) const { return false; }
};
