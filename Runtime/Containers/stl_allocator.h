#pragma once

#include <cstddef>
#include <new>

#include "Runtime/Memory/MemoryManager.h"

// Binds a standard container to a memory label and an alignment, so that its
// memory is counted and routed like every other engine allocation:
//   std::vector<int, stl_allocator<int, kMemSTL>> values;
// The label is named through its process-wide variable, never as a literal.
template <class T, const MemLabelIdentifier& Label = kMemSTL, int Align = 16>
class stl_allocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    // Older containers (sparsehash) still ask for these.
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    template <class U>
    struct rebind
    {
        typedef stl_allocator<U, Label, Align> other;
    };

    stl_allocator() noexcept = default;
    template <class U>
    stl_allocator(const stl_allocator<U, Label, Align>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > (size_t)-1 / sizeof(T))
            throw std::bad_array_new_length();
        int align = Align > (int)alignof(T) ? Align : (int)alignof(T);
        void* p = AllocateWithLabel(count * sizeof(T), align, Label, kAllocateOptionNone, "", 80);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t) noexcept { FreeWithLabel(p, Label); }

    size_t max_size() const noexcept { return (size_t)-1 / sizeof(T); }

    template <class U>
    bool operator==(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const stl_allocator<U, Label, Align>&) const noexcept
    {
        return false;
    }
};
