#pragma once

// The process-wide table from instance id to live object. Only the object code,
// the after-load queue and their tests include this: the hash table template is
// heavy and most code reaches objects through Object::IDToPointer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <sparsehash/dense_hash_map>

#include "Runtime/Memory/MemoryManager.h"

class Object;

// Robert Jenkins' 32-bit integer hash (the six-step shift-and-add variant).
// The table's bucket order, and with it the order in which objects are
// enumerated, follows from it.
struct InstanceIDHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t a = (uint32_t)key;
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// The bucket memory of the table is counted under "STL".
template <class T>
class ObjectTableAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;

    template <class U>
    struct rebind
    {
        typedef ObjectTableAllocator<U> other;
    };

    ObjectTableAllocator() noexcept = default;
    template <class U>
    ObjectTableAllocator(const ObjectTableAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > max_size())
            throw std::bad_array_new_length();
        void* p = AllocateWithLabel(count * sizeof(T), 16, kMemSTL, kAllocateOptionNone, "", __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FreeWithLabel(p, kMemSTL); }
    size_t max_size() const noexcept { return std::numeric_limits<size_t>::max() / sizeof(T); }

    template <class U>
    bool operator==(const ObjectTableAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const ObjectTableAllocator<U>&) const noexcept
    {
        return false;
    }
};

// Empty key -1 and deleted key -2: neither can be a real id (run-time ids start
// at -12, file ids are positive). The default load factors apply: grow above
// one half, shrink below one fifth, never below 32 buckets. Insertion never
// replaces an entry that is present.
class InstanceIDToObjectMap : public google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                                                            ObjectTableAllocator<std::pair<const int32_t, Object*>>>
{
public:
    enum
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
        // The table starts with this many buckets.
        kInitialBucketCount = 131072,
    };

    InstanceIDToObjectMap()
        // The constructor takes the number of elements to hold below the grow
        // threshold of one half, so half the bucket count less one.
        : dense_hash_map(kInitialBucketCount / 2 - 1)
    {
        set_empty_key(kEmptyKey);
        set_deleted_key(kDeletedKey);
    }

    static bool IsStorableKey(int32_t key) { return key != 0 && key != kEmptyKey && key != kDeletedKey; }
};
