#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

// Collects the objects of one batch (loaded, cloned or activated) and runs
// their after-load hooks bucket by bucket: managers first, then assets,
// physics bodies before colliders, canvases, game objects and components,
// animators, terrain data, and script behaviours last.
class AfterLoadQueue
{
public:
    enum
    {
        kBucketCount = 9,
        kManagerBucket = 0,
        kScriptBehaviourBucket = 8,
    };

    struct Entry
    {
        Object* object;
        int instanceID;
        int classID;
    };

    explicit AfterLoadQueue(MemLabelIdentifier label);

    // The bucket of a class; the first matching rule wins.
    static int GetBucketForClassID(int classID);

    // Room for n entries in buckets 1 to 8.
    void Reserve(size_t n);
    void ReserveBucket(int bucket, size_t n) { m_Buckets[bucket].reserve(n); }
    // Only existing objects are added.
    void Add(Object* object);
    // For a caller that already knows the object's id, cached class id and
    // bucket, and so need not touch the object.
    void AddToBucket(int bucket, const Entry& entry)
    {
        m_Listed = false;
        m_Buckets[bucket].push_back(entry);
    }
    // The caller vouches that every entry added so far is an object the
    // object table lists under the entry's id, as of destroy count
    // destroyCount (GetObjectDestroyCount). While nothing has been destroyed
    // since, AwakeInOrder takes the entries' objects as they are instead of
    // looking each id up; an addition withdraws the note.
    void NoteEntriesListed(uint32_t destroyCount)
    {
        m_Listed = true;
        m_ListedAt = destroyCount;
    }
    // Under the object-table lock: caches each object's class id and enters it in the table.
    void RegisterAll();
    // AwakeBucket (bucket, 3) for buckets 0 to 8.
    void AwakeAll();
    // Sorts the bucket by ascending instance id and calls OnAfterLoad (mode) on
    // every entry whose id still resolves to an object.
    void AwakeBucket(int bucket, int mode);
    // Buckets in order, insertion order except for the script behaviours,
    // which go by script execution order (IScriptingObjects; 0 without it),
    // ties by descending instance id; CheckConsistency for the whole bucket
    // first when asked.
    void AwakeInOrder(int mode, bool checkConsistency);
    void ClearBucket(int bucket);
    void ClearAll();

    size_t GetBucketSize(int bucket) const { return m_Buckets[bucket].size(); }
    const Entry& GetEntry(int bucket, size_t index) const { return m_Buckets[bucket][index]; }

private:
    dynamic_array<Entry> m_Buckets[kBucketCount];
    bool m_Listed = false;
    uint32_t m_ListedAt = 0;
};
