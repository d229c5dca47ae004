#include "Runtime/BaseClasses/AfterLoadQueue.h"

#include <algorithm>

#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
int ExecutionOrderOf(const AfterLoadQueue::Entry& entry)
{
    IScriptingObjects* scripting = GetModuleInterface<IScriptingObjects>();
    if (scripting == nullptr || !Object::IsDerivedFrom(entry.classID, ClassID(ScriptBehaviour)))
        return 0;
    Object* behaviour = ResolveInstanceID(entry.instanceID);
    return behaviour != nullptr ? scripting->GetScriptExecutionOrder(behaviour) : 0;
}

// How far ahead of the hook being run the next ids' table buckets are asked for.
const size_t kResolveAhead = 4;

bool IsValidBucket(int bucket)
{
    return bucket >= 0 && bucket < AfterLoadQueue::kBucketCount;
}

// Entries by ascending instance id. A batch taken from a hash table comes in
// hash order, and a comparison sort of a large level's objects cost more
// than everything else its integration did; a byte-wise radix sort (stable,
// skipping bytes all ids share) is linear.
void SortByInstanceID(dynamic_array<AfterLoadQueue::Entry>& entries)
{
    typedef AfterLoadQueue::Entry Entry;
    auto byInstanceID = [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; };
    const size_t count = entries.size();
    if (count < 256)
    {
        std::sort(entries.begin(), entries.end(), byInstanceID);
        return;
    }
    // The sign bit flipped, so that negative (run-time) ids sort first.
    auto keyOf = [](const Entry& entry) { return (uint32_t)entry.instanceID ^ 0x80000000u; };
    size_t histograms[4][256] = {};
    for (const Entry& entry : entries)
    {
        uint32_t key = keyOf(entry);
        for (int pass = 0; pass < 4; ++pass)
            ++histograms[pass][(key >> (8 * pass)) & 0xFF];
    }
    dynamic_array<Entry> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(count);
    Entry* from = entries.data();
    Entry* to = scratch.data();
    for (int pass = 0; pass < 4; ++pass)
    {
        size_t* histogram = histograms[pass];
        if (histogram[(keyOf(from[0]) >> (8 * pass)) & 0xFF] == count)
            continue;
        size_t offset = 0;
        for (int digit = 0; digit < 256; ++digit)
        {
            size_t here = histogram[digit];
            histogram[digit] = offset;
            offset += here;
        }
        for (size_t i = 0; i < count; ++i)
            to[histogram[(keyOf(from[i]) >> (8 * pass)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data())
        std::copy(from, from + count, entries.data());
}
}  // namespace

AfterLoadQueue::AfterLoadQueue(MemLabelIdentifier label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

int AfterLoadQueue::GetBucketForClassID(int classID)
{
    if (classID == ClassID(Animator))
        return 6;
    if (classID == ClassID(ScriptBehaviour))
        return 8;
    if (classID == ClassID(TerrainData))
        return 7;
    if (classID == ClassID(Rigidbody2D) || classID == ClassID(Rigidbody))
        return 2;
    if (Object::IsDerivedFrom(classID, ClassID(Collider2D)))
        return 3;
    if (classID == ClassID(GameObject))
        return 5;
    if (classID == ClassID(Canvas))
        return 4;
    if (Object::IsDerivedFrom(classID, ClassID(Component)))
        return 5;
    if (Object::IsDerivedFrom(classID, ClassID(GameManager)))
        return 0;
    return 1;
}

void AfterLoadQueue::Reserve(size_t n)
{
    for (int bucket = 1; bucket < kBucketCount; ++bucket)
        m_Buckets[bucket].reserve(n);
}

void AfterLoadQueue::Add(Object* object)
{
    Entry entry = {object, object->GetInstanceID(), object->GetCachedClassID()};
    m_Listed = false;
    m_Buckets[GetBucketForClassID(entry.classID)].push_back(entry);
}

void AfterLoadQueue::RegisterAll()
{
    // A batch taken from a hash table visits its objects in no memory order:
    // each is fetched a few entries ahead so that the misses overlap.
    const size_t kAhead = 8;
    size_t total = 0;
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        total += bucket.size();
    LockObjectTable();
    ReserveObjectTableUnlocked(total);
    // Every entry the table now lists under its id is vouched for, so the
    // awakening that follows need not look each id up again.
    bool listed = true;
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        const size_t count = bucket.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAhead < count)
                __builtin_prefetch(bucket[i + kAhead].object);
            const Entry& entry = bucket[i];
            if (!Object::SetCachedClassIDAndInsert(entry.object) || entry.object->GetInstanceID() != entry.instanceID)
                listed = false;
        }
    }
    if (listed)
        NoteEntriesListed(GetObjectDestroyCount());
    UnlockObjectTable();
}

void AfterLoadQueue::AwakeAll()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        AwakeBucket(bucket, 3);
}

void AfterLoadQueue::AwakeBucket(int bucket, int mode)
{
    if (!IsValidBucket(bucket))
        return;
    dynamic_array<Entry>& entries = m_Buckets[bucket];
    auto byInstanceID = [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; };
    // A file's objects usually arrive with ascending ids: one pass instead of a sort.
    if (!std::is_sorted(entries.begin(), entries.end(), byInstanceID))
        SortByInstanceID(entries);
    // By index and by id: a hook may destroy objects of the batch or add to
    // it. Vouched-for entries are taken as they are until anything is
    // destroyed; from then on each id is looked up again.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& entry = entries[i];
        Object* object;
        if (m_Listed && GetObjectDestroyCount() == m_ListedAt && InstanceIDToObjectMap::IsStorableKey(entry.instanceID))
            object = entry.object;
        else
            object = ResolveInstanceID(entry.instanceID);
        if (object != nullptr)
            object->OnAfterLoad(mode);
    }
}

void AfterLoadQueue::AwakeInOrder(int mode, bool checkConsistency)
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Entry>& entries = m_Buckets[bucket];
        if (bucket == kScriptBehaviourBucket)
        {
            struct Ordered
            {
                int order;
                Entry entry;
            };
            dynamic_array<Ordered> ordered(kMemTempAlloc);
            ordered.reserve(entries.size());
            for (const Entry& entry : entries)
                ordered.push_back(Ordered{ExecutionOrderOf(entry), entry});
            std::sort(ordered.begin(), ordered.end(),
                      [](const Ordered& a, const Ordered& b)
                      {
                          if (a.order != b.order)
                              return a.order < b.order;
                          return a.entry.instanceID > b.entry.instanceID;
                      });
            for (size_t i = 0; i < ordered.size(); ++i)
                entries[i] = ordered[i].entry;
        }
        if (checkConsistency)
        {
            for (size_t i = 0; i < entries.size(); ++i)
            {
                if (Object* object = ResolveInstanceID(entries[i].instanceID))
                    object->CheckConsistency();
            }
        }
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // A hook may destroy objects further on: once anything has been
            // destroyed since the entries were vouched for, each id is looked
            // up again, as it is for entries nobody vouched for.
            const Entry& entry = entries[i];
            Object* object;
            if (m_Listed && GetObjectDestroyCount() == m_ListedAt &&
                InstanceIDToObjectMap::IsStorableKey(entry.instanceID))
                object = entry.object;
            else
            {
                // The table's miss on an id a few entries on overlaps this hook.
                if (i + kResolveAhead < entries.size())
                    Object::PrefetchInstanceIDSlot(entries[i + kResolveAhead].instanceID);
                object = ResolveInstanceID(entry.instanceID);
            }
            if (object != nullptr)
                object->OnAfterLoad(mode);
        }
    }
}

void AfterLoadQueue::ClearBucket(int bucket)
{
    if (IsValidBucket(bucket))
        m_Buckets[bucket].ClearAndFree();
}

void AfterLoadQueue::ClearAll()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.ClearAndFree();
}
