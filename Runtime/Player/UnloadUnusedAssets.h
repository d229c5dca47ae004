#pragma once

#include <cstdint>

// The mark-and-sweep collection over every live native object: scene
// components, managers, objects flagged to stay and whatever script objects
// reference are kept; every other asset is deleted through the batch
// deletion. Main thread, while the loading thread waits.
void UnloadUnusedAssets();

// The collection's instance-id-to-entry map: open addressing over a power of
// two of buckets (at least 32), Jenkins' integer hash, quadratic probing; it
// never gets more than half full and shrinks below a fifth.
class InstanceIDToIndexMap
{
public:
    explicit InstanceIDToIndexMap(uint32_t expectedCount);
    ~InstanceIDToIndexMap();
    InstanceIDToIndexMap(const InstanceIDToIndexMap&) = delete;
    InstanceIDToIndexMap& operator=(const InstanceIDToIndexMap&) = delete;

    // The ids -1 and -2 mark empty and deleted buckets and cannot be keys.
    void Insert(int32_t instanceID, uint32_t index);
    bool Erase(int32_t instanceID);
    // -1 when absent.
    int64_t Find(int32_t instanceID) const;
    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetSize() const { return m_Size; }

    static uint32_t Hash(int32_t instanceID);

private:
    struct Bucket
    {
        int32_t key;
        uint32_t index;
    };
    void Rehash(uint32_t bucketCount);

    Bucket* m_Buckets;
    uint32_t m_BucketCount;
    uint32_t m_Size;
    uint32_t m_Deleted;
};
