#pragma once

// The process-wide table from instance id to live object. Only the object code,
// the after-load queue, the loading queue's integration and their tests include
// this: the hash table template is heavy and most code reaches objects through
// Object::IDToPointer.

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
//
// A rehash copies every entry into a new bucket array, and for a table of a
// hundred thousand buckets that is milliseconds of one insertion: the table
// tells how many insertions it takes before the next one rehashes, so that
// time-sliced work can let that insertion begin a slice. Its entries stay where
// the plain table puts them: nothing here resizes or reorders, and the one
// reserve (a batch about to be inserted whole) is the plain table's own. All
// insertions, erasures and that reserve go through the members below, which
// keep count of what the table's own thresholds depend on; the other ways to
// change the table are withheld.
class InstanceIDToObjectMap : public google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                                                            ObjectTableAllocator<std::pair<const int32_t, Object*>>>
{
    typedef google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                                   ObjectTableAllocator<std::pair<const int32_t, Object*>>>
        Base;

public:
    enum
    {
        kEmptyKey = -1,
        kDeletedKey = -2,
        // The table starts with this many buckets.
        kInitialBucketCount = 131072,
        // Erasures never shrink it below this many.
        kMinBucketCount = 32,
    };

    InstanceIDToObjectMap()
        // The constructor takes the number of elements to hold below the grow
        // threshold of one half, so half the bucket count less one.
        : Base(kInitialBucketCount / 2 - 1)
    {
        set_empty_key(kEmptyKey);
        set_deleted_key(kDeletedKey);
    }

    static bool IsStorableKey(int32_t key) { return key != 0 && key != kEmptyKey && key != kDeletedKey; }

    std::pair<iterator, bool> insert(const value_type& value)
    {
        const size_type buckets = bucket_count();
        std::pair<iterator, bool> result = Base::insert(value);
        // Every insertion weighs the shrink that erasures asked for, present
        // key or not, and a rehash drops the erased buckets.
        m_ShrinkPending = false;
        if (bucket_count() != buckets)
            m_ErasedSinceRehash = 0;
        return result;
    }

    // Room for count more insertions made at once: a level's objects,
    // inserted one by one into a table shrunk since the last level, would
    // otherwise rehash it at every doubling on the way back up. The table
    // weighs the shrink an insertion would, then rehashes at most once.
    void ReserveForInsertions(size_type count)
    {
        const value_type* buckets = &*begin((size_type)0);
        Base::resize(size() + count);
        m_ShrinkPending = false;
        if (&*begin((size_type)0) != buckets)
            m_ErasedSinceRehash = 0;
    }

    size_type erase(const key_type& key)
    {
        const size_type erased = Base::erase(key);
        NoteErased(erased);
        return erased;
    }

    void erase(iterator position)
    {
        NoteErased(position != end() ? 1 : 0);
        Base::erase(position);
    }

    void erase(iterator first, iterator last) = delete;
    data_type& operator[](const key_type& key) = delete;
    void swap(InstanceIDToObjectMap& other) = delete;
    void resize(size_type hint) = delete;
    void rehash(size_type hint) = delete;

    // How many more insertions the table takes before one of them rehashes
    // it: 0 when the next one grows it, or shrinks it after erasures. Never
    // more than the truth, so that a caller stopping that many insertions
    // short is sure to stop before the rehash; exact except after erasures
    // whose buckets insertions have since taken again (or that a rehash to the
    // same size dropped), and exact whenever it answers 0. The caller holds
    // the table's lock.
    size_type InsertsBeforeRehash()
    {
        const size_type buckets = bucket_count();
        if (m_ShrinkPending && buckets > kMinBucketCount && size() < (size_type)(buckets * min_load_factor()))
            return 0;
        // Erased buckets count towards the grow threshold until a rehash.
        const size_type threshold = (size_type)(buckets * max_load_factor());
        if (size() + m_ErasedSinceRehash >= threshold && m_ErasedSinceRehash > 0)
            m_ErasedSinceRehash = CountDeletedBuckets();
        const size_type occupied = size() + m_ErasedSinceRehash;
        return occupied < threshold ? threshold - occupied : 0;
    }

private:
    void NoteErased(size_type count)
    {
        m_ErasedSinceRehash += count;
        if (count != 0)
            m_ShrinkPending = true;
    }

    // An insertion may take an erased bucket instead of an empty one, so the
    // erasures only bound the erased buckets from above; this is the count.
    size_type CountDeletedBuckets()
    {
        size_type deleted = 0;
        for (size_type i = 0, count = bucket_count(); i < count; ++i)
            deleted += begin(i)->first == kDeletedKey ? 1 : 0;
        return deleted;
    }

    size_type m_ErasedSinceRehash = 0;
    bool m_ShrinkPending = false;
};

// How far the live object table is from its next rehash (see
// InstanceIDToObjectMap::InsertsBeforeRehash) and how many buckets it has;
// taken under the table's lock.
struct ObjectTableHeadroom
{
    size_t insertsBeforeRehash;
    size_t bucketCount;
};
ObjectTableHeadroom GetObjectTableHeadroom();

// Makes room in the live object table for count objects about to be inserted
// together (see InstanceIDToObjectMap::ReserveForInsertions); the caller holds
// the table's lock.
void ReserveObjectTableUnlocked(size_t count);
