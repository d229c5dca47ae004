#pragma once

// The persistent manager's two-way map between instance ids of file objects
// and (stream, local id), with the block of ids a level file gets instead of
// map entries. Only the persistent manager includes this.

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

// The objects read (or produced) but not yet integrated, by instance id, with
// the object table's hashing and open-addressing rules.
class LoadingQueue
    : public google::dense_hash_map<int32_t, LoadingObject, InstanceIDHash, std::equal_to<int32_t>,
                                    stl_allocator<std::pair<const int32_t, LoadingObject>, kMemSerialization>>
{
public:
    LoadingQueue()
    {
        set_empty_key(InstanceIDToObjectMap::kEmptyKey);
        set_deleted_key(InstanceIDToObjectMap::kDeletedKey);
    }
};
