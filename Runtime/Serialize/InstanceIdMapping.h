#pragma once

// The persistent manager's two-way map between instance ids of file objects
// and (stream, local id), with the block of ids a level file gets instead of
// map entries. Only the persistent manager includes this.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Serialize/PersistentManager.h"

struct FileObjectKeyHash
{
    size_t operator()(const FileObjectKey& key) const
    {
        uint64_t a = (uint64_t)key.localID * 0x9E3779B97F4A7C15ull;
        a ^= (uint64_t)(uint32_t)key.streamIndex * 0xC2B2AE3D27D4EB4Full;
        return (size_t)(a ^ (a >> 29));
    }
};

class InstanceIdMapping
{
public:
    InstanceIdMapping() : m_HighestID(0), m_FirstPreallocated(0), m_LastPreallocated(0), m_PreallocatedStream(-1)
    {
        // Stream -1 is never mapped, and ids -1 and -2 are never given.
        m_KeyToID.set_empty_key(FileObjectKey{-1, -1});
        m_KeyToID.set_deleted_key(FileObjectKey{-1, -2});
        m_IDToKey.set_empty_key(-1);
        m_IDToKey.set_deleted_key(-2);
    }

    // 0 when absent and not created, or when the ids are used up.
    int32_t IDForKey(const FileObjectKey& key, bool create)
    {
        if (key.streamIndex == -1)
            return 0;
        // Only local ids inside the block map into it: any other local id of
        // that stream (a reference to an object the file lacks, say) would
        // land on an id of another object or outside the positive ids.
        if (key.streamIndex == m_PreallocatedStream && key.localID >= 0 &&
            key.localID <= ((int64_t)m_LastPreallocated - m_FirstPreallocated) / 2)
            return m_FirstPreallocated + 2 * (int32_t)key.localID;
        KeyMap::const_iterator found = m_KeyToID.find(key);
        if (found != m_KeyToID.end())
            return found->second;
        if (!create || m_HighestID > INT32_MAX - 2)
            return 0;
        m_HighestID += 2;
        m_KeyToID[key] = m_HighestID;
        m_IDToKey[m_HighestID] = key;
        return m_HighestID;
    }

    bool KeyForID(int32_t instanceID, FileObjectKey& key) const
    {
        if (m_PreallocatedStream != -1 && instanceID >= m_FirstPreallocated && instanceID <= m_LastPreallocated)
        {
            key = FileObjectKey{m_PreallocatedStream, (int64_t)(instanceID - m_FirstPreallocated) / 2};
            return true;
        }
        IDMap::const_iterator found = m_IDToKey.find(instanceID);
        if (found == m_IDToKey.end())
        {
            key = FileObjectKey{-1, 0};
            return false;
        }
        key = found->second;
        return true;
    }

    void Remove(int32_t instanceID)
    {
        IDMap::iterator found = m_IDToKey.find(instanceID);
        if (found == m_IDToKey.end())
            return;
        m_KeyToID.erase(found->second);
        m_IDToKey.erase(found);
    }

    // Whether a block of 2 x largestLocalID + 1 ids fits above the highest id.
    bool CanPreallocate(int64_t largestLocalID) const
    {
        return largestLocalID >= 0 && largestLocalID <= ((int64_t)INT32_MAX - 4 - m_HighestID) / 2;
    }
    // Returns the first id of the block.
    int32_t Preallocate(int streamIndex, int64_t largestLocalID)
    {
        m_FirstPreallocated = m_HighestID + 2;
        m_HighestID = m_FirstPreallocated + 2 * (int32_t)largestLocalID;
        m_LastPreallocated = m_HighestID;
        m_PreallocatedStream = streamIndex;
        return m_FirstPreallocated;
    }
    // The local id an id of the preallocated block stands for, or -1 for
    // any other id (odd offsets included: the block gives even ids only).
    int64_t PreallocatedLocalID(int32_t instanceID) const
    {
        if (m_PreallocatedStream == -1 || instanceID < m_FirstPreallocated || instanceID > m_LastPreallocated ||
            ((instanceID - m_FirstPreallocated) & 1) != 0)
            return -1;
        return (int64_t)(instanceID - m_FirstPreallocated) / 2;
    }
    int PreallocatedStream() const { return m_PreallocatedStream; }
    void DropPreallocated()
    {
        m_FirstPreallocated = 0;
        m_LastPreallocated = 0;
        m_PreallocatedStream = -1;
    }

    // Room for count more ids without growing the maps on the way.
    void Reserve(size_t count)
    {
        m_KeyToID.resize(m_KeyToID.size() + count);
        m_IDToKey.resize(m_IDToKey.size() + count);
    }

    int32_t GetHighestID() const { return m_HighestID; }
    void SetHighestID(int32_t highest) { m_HighestID = highest; }

private:
    typedef google::dense_hash_map<FileObjectKey, int32_t, FileObjectKeyHash, std::equal_to<FileObjectKey>,
                                   stl_allocator<std::pair<const FileObjectKey, int32_t>, kMemSerialization>>
        KeyMap;
    typedef google::dense_hash_map<int32_t, FileObjectKey, InstanceIDHash, std::equal_to<int32_t>,
                                   stl_allocator<std::pair<const int32_t, FileObjectKey>, kMemSerialization>>
        IDMap;

    KeyMap m_KeyToID;
    IDMap m_IDToKey;
    int32_t m_HighestID;
    int32_t m_FirstPreallocated;
    int32_t m_LastPreallocated;
    int32_t m_PreallocatedStream;
};

// The queue of a large level holds hundreds of thousands of entries probed
// at random, and on 4 KB pages nearly every probe then also misses the
// address-translation cache. Arrays of 2 MB and more are aligned to 2 MB and
// the kernel is asked to back them with 2 MB pages (advice only: where it is
// refused, the array works as before). Only the loading thread grows this
// queue, so a slow first touch of such a page never stalls a frame.
inline void* AllocateLoadingQueueArray(size_t bytes, int align)
{
    const size_t kLargePage = 2u << 20;
    if (bytes < kLargePage)
        return AllocateWithLabel(bytes, align, kMemSerialization, kAllocateOptionNone, "", __LINE__);
    void* p = AllocateWithLabel(bytes, (int)kLargePage, kMemSerialization, kAllocateOptionNone, "", __LINE__);
    if (p != nullptr)
        madvise(p, bytes & ~(kLargePage - 1), MADV_HUGEPAGE);
    return p;
}

// The loading queue's one kept bucket array. Each integration empties the
// queue back to its smallest size, and the next large load grows it to the
// size it had: the array freed by the first is kept and handed to the second
// when it asks for exactly that size, instead of having the system unmap it
// and fault fresh pages in again (a 100,000-object level's array is 8 MB).
struct LoadingQueueKeptBlock
{
    // Smaller arrays are cheap to get again and are not kept.
    static const size_t kSmallestKeptBytes = 256u << 10;

    void* block = nullptr;
    size_t bytes = 0;
    // The bucket array in use and its bucket count, for PrefetchSlot.
    void* live = nullptr;
    size_t liveCount = 0;

    LoadingQueueKeptBlock() = default;
    LoadingQueueKeptBlock(const LoadingQueueKeptBlock&) = delete;
    LoadingQueueKeptBlock& operator=(const LoadingQueueKeptBlock&) = delete;
    ~LoadingQueueKeptBlock()
    {
        if (block != nullptr)
            FreeWithLabel(block, kMemSerialization);
    }
};

// The queue's allocator: stl_allocator's label and alignment, with the kept
// block above. Copies share the block (the table copies its allocator when
// it resizes); a default-made one keeps nothing.
template <class T>
class LoadingQueueAllocator : public stl_allocator<T, kMemSerialization>
{
public:
    template <class U>
    struct rebind
    {
        typedef LoadingQueueAllocator<U> other;
    };

    LoadingQueueAllocator() noexcept = default;
    explicit LoadingQueueAllocator(LoadingQueueKeptBlock* kept) noexcept : m_Kept(kept) {}
    template <class U>
    LoadingQueueAllocator(const LoadingQueueAllocator<U>& other) noexcept : m_Kept(other.m_Kept)
    {
    }

    T* allocate(size_t count)
    {
        if (count > (size_t)-1 / sizeof(T))
            throw std::bad_array_new_length();
        void* p = nullptr;
        if (m_Kept != nullptr && m_Kept->block != nullptr && m_Kept->bytes == count * sizeof(T))
        {
            p = m_Kept->block;
            m_Kept->block = nullptr;
            m_Kept->bytes = 0;
        }
        else
            p = AllocateLoadingQueueArray(count * sizeof(T), alignof(T) > 16 ? (int)alignof(T) : 16);
        if (p == nullptr)
            throw std::bad_alloc();
        if (m_Kept != nullptr)
        {
            m_Kept->live = p;
            m_Kept->liveCount = count;
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t count) noexcept
    {
        if (m_Kept != nullptr && p == m_Kept->live)
        {
            m_Kept->live = nullptr;
            m_Kept->liveCount = 0;
        }
        if (m_Kept != nullptr && p != nullptr && count * sizeof(T) >= LoadingQueueKeptBlock::kSmallestKeptBytes)
        {
            if (m_Kept->block != nullptr)
                FreeWithLabel(m_Kept->block, kMemSerialization);
            m_Kept->block = p;
            m_Kept->bytes = count * sizeof(T);
            return;
        }
        FreeWithLabel(p, kMemSerialization);
    }

    LoadingQueueKeptBlock* m_Kept = nullptr;
};

// The objects read (or produced) but not yet integrated, by instance id, with
// the object table's hashing and open-addressing rules. The kept block is a
// base so that it is made before the table and outlives it.
class LoadingQueue : private LoadingQueueKeptBlock,
                     public google::dense_hash_map<int32_t, LoadingObject, InstanceIDHash, std::equal_to<int32_t>,
                                                   LoadingQueueAllocator<std::pair<const int32_t, LoadingObject>>>
{
public:
    LoadingQueue() : dense_hash_map(0, hasher(), key_equal(), allocator_type(static_cast<LoadingQueueKeptBlock*>(this)))
    {
        set_empty_key(InstanceIDToObjectMap::kEmptyKey);
        set_deleted_key(InstanceIDToObjectMap::kDeletedKey);
    }
    // Starts fetching the bucket where a probe for the id begins. The table
    // probes a power-of-two array from hash & (buckets - 1); a batch load
    // knows ids well before it looks them up, and each first probe of a
    // large table is otherwise a miss to memory. Only a hint: it reads
    // nothing and changes nothing. Always inlined: as a call, the compiler
    // takes it for a function without effects and drops it.
    __attribute__((always_inline)) void PrefetchSlot(int32_t instanceID) const
    {
        if (live != nullptr)
            __builtin_prefetch(static_cast<const char*>(live) +
                               (InstanceIDHash()(instanceID) & (liveCount - 1)) * sizeof(value_type));
    }
    // The bucket array in use: an entry found while it is the same array
    // may still be where it was (a rehash always moves to a new array).
    const void* Mark() const { return live; }
    // The entry found for the id at mark, if the queue still holds it there:
    // the array is the one in use and the slot still carries the id (so an
    // erased entry, or one moved by a rehash whose array came back at the
    // same place, is not taken). Null otherwise: look the id up again.
    LoadingObject* StillAt(LoadingObject* entry, const void* mark, int32_t instanceID) const
    {
        if (entry == nullptr || mark == nullptr || mark != live)
            return nullptr;
        const value_type* slot =
            reinterpret_cast<const value_type*>(reinterpret_cast<const char*>(entry) - offsetof(value_type, second));
        return slot->first == instanceID ? entry : nullptr;
    }
};
