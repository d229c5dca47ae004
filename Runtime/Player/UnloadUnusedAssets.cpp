#include "Runtime/Player/UnloadUnusedAssets.h"

#include <algorithm>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

using Vantu::GameObject;

namespace
{
const int32_t kEmptyKey = -1;
const int32_t kDeletedKey = -2;
const uint32_t kMinimumBuckets = 32;

uint32_t BucketsFor(uint32_t count)
{
    uint32_t buckets = kMinimumBuckets;
    while (buckets < count * 2)
        buckets <<= 1;
    return buckets;
}
}  // namespace

InstanceIDToIndexMap::InstanceIDToIndexMap(uint32_t expectedCount)
    : m_Buckets(nullptr), m_BucketCount(0), m_Size(0), m_Deleted(0)
{
    // Room for twice the expected entries without growing.
    Rehash(BucketsFor((uint32_t)std::min<uint64_t>((uint64_t)expectedCount * 2, 1u << 29)));
}

InstanceIDToIndexMap::~InstanceIDToIndexMap()
{
    FreeWithLabel(m_Buckets, kMemTempAlloc);
}

uint32_t InstanceIDToIndexMap::Hash(int32_t instanceID)
{
    uint32_t a = (uint32_t)instanceID;
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

void InstanceIDToIndexMap::Rehash(uint32_t bucketCount)
{
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(
        AllocateWithLabel(sizeof(Bucket) * bucketCount, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    m_BucketCount = bucketCount;
    m_Size = 0;
    m_Deleted = 0;
    for (uint32_t i = 0; i < bucketCount; ++i)
        m_Buckets[i].key = kEmptyKey;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key != kEmptyKey && old[i].key != kDeletedKey)
            Insert(old[i].key, old[i].index);
    }
    if (old != nullptr)
        FreeWithLabel(old, kMemTempAlloc);
}

void InstanceIDToIndexMap::Insert(int32_t instanceID, uint32_t index)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return;
    if ((m_Size + m_Deleted + 1) * 2 > m_BucketCount)
        Rehash((m_Size + 1) * 2 > m_BucketCount ? m_BucketCount * 2 : m_BucketCount);
    const uint32_t mask = m_BucketCount - 1;
    uint32_t position = Hash(instanceID) & mask;
    int64_t firstDeleted = -1;
    for (uint32_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[position];
        if (bucket.key == instanceID)
        {
            bucket.index = index;
            return;
        }
        if (bucket.key == kDeletedKey && firstDeleted < 0)
            firstDeleted = position;
        if (bucket.key == kEmptyKey)
        {
            Bucket& target = firstDeleted >= 0 ? m_Buckets[firstDeleted] : bucket;
            if (firstDeleted >= 0)
                --m_Deleted;
            target.key = instanceID;
            target.index = index;
            ++m_Size;
            return;
        }
        position = (position + step) & mask;
    }
}

int64_t InstanceIDToIndexMap::Find(int32_t instanceID) const
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return -1;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t position = Hash(instanceID) & mask;
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[position];
        if (bucket.key == instanceID)
            return bucket.index;
        if (bucket.key == kEmptyKey)
            return -1;
        position = (position + step) & mask;
    }
    return -1;
}

bool InstanceIDToIndexMap::Erase(int32_t instanceID)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return false;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t position = Hash(instanceID) & mask;
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        Bucket& bucket = m_Buckets[position];
        if (bucket.key == instanceID)
        {
            bucket.key = kDeletedKey;
            --m_Size;
            ++m_Deleted;
            if (m_BucketCount > kMinimumBuckets && m_Size * 5 < m_BucketCount)
                Rehash(std::max(kMinimumBuckets, BucketsFor(m_Size)));
            return true;
        }
        if (bucket.key == kEmptyKey)
            return false;
        position = (position + step) & mask;
    }
    return false;
}

// ---------------------------------------------------------------------------

namespace
{
enum : uint32_t
{
    kClassIDMask = (1u << 29) - 1,
    kMarkedBit = 1u << 29,
    kPersistentBit = 1u << 30,
    kKeepBit = 1u << 31,
    kKeepHideFlag = 32,
};

struct CollectorEntry
{
    Object* object;
    uint32_t bits;
};

bool IsLeafClass(int classID)
{
    switch (classID)
    {
        case 27:
        case 28:
        case 43:
        case 78:
        case 84:
        case 89:
        case 115:
        case 117:
        case 142:
        case 147:
        case 149:
        case 150:
        case 158:
        case 171:
            return true;
        default:
            return false;
    }
}

double MillisecondsSince(uint64_t startTicks)
{
    return (double)TicksToNanoseconds(GetMonotonicTicks() - startTicks) / 1.0e6;
}

// The visitor of an object's reference-remapping transfer, and the marking
// state of one collection.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    GenericSlowGarbageCollector(dynamic_array<CollectorEntry>& table, InstanceIDToIndexMap& map)
        : m_Table(table), m_Map(map), m_Stack(kMemDynamicArray), m_Transfer(0, false)
    {
        m_Transfer.SetGenerateIDFunctor(this);
    }

    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        Mark(instanceID);
        return instanceID;
    }

    void Mark(int32_t instanceID)
    {
        if (instanceID == 0)
            return;
        const int64_t index = m_Map.Find(instanceID);
        if (index < 0)
            return;
        CollectorEntry& entry = m_Table[(size_t)index];
        if ((entry.bits & kMarkedBit) != 0)
            return;
        entry.bits |= kMarkedBit;
        if (!IsLeafClass((int)(entry.bits & kClassIDMask)))
            m_Stack.push_back((uint32_t)index);
    }

    void Mark(const Object* object)
    {
        if (object != nullptr)
            Mark(object->GetInstanceID());
    }

    bool HasWork() const { return !m_Stack.empty(); }

    void Drain(ScriptingLivenessState* liveness)
    {
        while (!m_Stack.empty())
        {
            const uint32_t index = m_Stack.back();
            m_Stack.pop_back();
            Trace(m_Table[index], liveness);
        }
    }

    void Trace(const CollectorEntry& entry, ScriptingLivenessState* liveness)
    {
        Object* object = entry.object;
        const bool persistent = (entry.bits & kPersistentBit) != 0;
        switch (entry.bits & kClassIDMask)
        {
            case ClassID(GameObject):
            {
                if (!persistent)
                    return;
                GameObject& gameObject = static_cast<GameObject&>(*object);
                for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                    Mark(gameObject.GetComponentPtrAtIndex(i));
                return;
            }
            case ClassID(Transform):
            {
                Transform& transform = static_cast<Transform&>(*object);
                if (persistent)
                    Mark(transform.GetGameObject());
                for (int i = 0; i < transform.GetChildrenCount(); ++i)
                    Mark(&transform.GetChild(i));
                Mark(transform.GetParent());
                return;
            }
            case ClassID(ScriptBehaviour):
            {
                ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(*object);
                if (persistent)
                    Mark(behaviour.GetGameObject());
                Mark(behaviour.GetScriptInstanceID());
                if (liveness == nullptr)
                    return;
                if (ScriptingObject* instance = behaviour.GetInstance())
                    ScriptingLivenessFromRoot(instance, liveness);
                CoroutineLinks& head = behaviour.GetCoroutineList();
                if (head.IsEmptyHead())
                    return;
                for (CoroutineLinks* link = head.next; link != &head; link = link->next)
                {
                    CoroutineRecord* record = static_cast<CoroutineRecord*>(link);
                    if (record->m_Enumerator != nullptr)
                        ScriptingLivenessFromRoot(record->m_Enumerator, liveness);
                }
                return;
            }
            default:
                // Every reference the object serializes.
                object->VirtualTransferRemapPPtrs(m_Transfer);
                return;
        }
    }

private:
    dynamic_array<CollectorEntry>& m_Table;
    InstanceIDToIndexMap& m_Map;
    dynamic_array<uint32_t> m_Stack;
    RemapPPtrTransfer m_Transfer;
};

void MarkReportedScriptObjects(ScriptingObject** objects, int count, void* userData)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(userData);
    for (int i = 0; i < count; ++i)
        collector.Mark(GetInstanceIDFromScriptingWrapper(objects[i]));
}

ScriptingClass* EngineObjectClass()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().engineObject : nullptr;
}
}  // namespace

void UnloadUnusedAssets()
{
    const uint64_t start = GetMonotonicTicks();

    // Find live objects.
    dynamic_array<Object*> live(kMemTempAlloc);
    const size_t liveCount = Object::FindAllDerivedObjectsArray(ClassID(Object), &live, false);
    dynamic_array<CollectorEntry> table(kMemDynamicArray);
    table.resize_uninitialized(liveCount);
    for (size_t i = 0; i < liveCount; ++i)
    {
        Object* object = live[i];
        uint32_t bits = (uint32_t)object->GetCachedClassID() & kClassIDMask;
        if (object->IsPersistent())
            bits |= kPersistentBit;
        if ((object->GetHideFlags() & kKeepHideFlag) != 0)
            bits |= kKeepBit;
        table[i] = CollectorEntry{object, bits};
    }
    live.clear();
    live.shrink_to_fit();
    const double findTime = MillisecondsSince(start);

    // Roots and candidates.
    dynamic_array<uint32_t> roots(kMemDynamicArray);
    for (size_t i = 0; i < table.size();)
    {
        CollectorEntry& entry = table[i];
        const int classID = (int)(entry.bits & kClassIDMask);
        const bool persistent = (entry.bits & kPersistentBit) != 0;
        bool remove = false;
        bool root = false;
        if (!persistent && (classID == ClassID(GameObject) || classID == ClassID(Transform)))
            remove = true;
        else if (classID == ClassID(AssetBundle))
            remove = true;
        else if (!persistent && classID == ClassID(ScriptBehaviour))
            root = static_cast<ScriptBehaviour*>(entry.object)->GetGameObject() != nullptr;
        else if (!persistent && Object::IsDerivedFrom(classID, ClassID(Component)))
            root = true;
        if (!remove && !root && (entry.bits & kKeepBit) != 0)
            root = true;
        if (remove)
        {
            // The last entry takes its place and is examined next.
            entry = table.back();
            table.pop_back();
            continue;
        }
        if (root)
        {
            entry.bits |= kMarkedBit;
            if (!IsLeafClass(classID))
                roots.push_back((uint32_t)i);
        }
        ++i;
    }

    // Object mapping.
    const uint64_t mappingStart = GetMonotonicTicks();
    InstanceIDToIndexMap map((uint32_t)table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        if ((table[i].bits & kMarkedBit) == 0)
            map.Insert(table[i].object->GetInstanceID(), (uint32_t)i);
    }
    const double mappingTime = MillisecondsSince(mappingStart);

    // Mark.
    const uint64_t markStart = GetMonotonicTicks();
    GenericSlowGarbageCollector collector(table, map);
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        Object* manager = GetManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        const int64_t index = map.Find(manager->GetInstanceID());
        if (index < 0)
            continue;
        CollectorEntry& entry = table[(size_t)index];
        entry.bits |= kMarkedBit;
        if (!IsLeafClass((int)(entry.bits & kClassIDMask)))
            roots.push_back((uint32_t)index);
    }
    // The walk reports script objects in batches, the last ones when it
    // ends; what those reach natively may hold script objects again, so
    // another walk follows while the work stack is not empty.
    ScriptingClass* filter = EngineObjectClass();
    const int reportLimit = std::max(1, (int)table.size());
    ScriptingLivenessState* liveness = nullptr;
    if (filter != nullptr)
    {
        liveness = ScriptingLivenessBegin(filter, reportLimit, MarkReportedScriptObjects, &collector);
        ScriptingLivenessFromStatics(liveness);
    }
    volatile int32_t remainingRoots = (int32_t)roots.size();
    for (;;)
    {
        const int32_t next = AtomicAdd(&remainingRoots, -1);
        if (next < 0)
            break;
        collector.Trace(table[roots[(size_t)next]], liveness);
        collector.Drain(liveness);
    }
    while (liveness != nullptr)
    {
        ScriptingLivenessEnd(liveness);
        liveness = nullptr;
        if (collector.HasWork())
        {
            liveness = ScriptingLivenessBegin(filter, reportLimit, MarkReportedScriptObjects, &collector);
            collector.Drain(liveness);
        }
    }
    collector.Drain(nullptr);
    const double markTime = MillisecondsSince(markStart);

    if (Object::FindAllDerivedObjects(ClassID(Object), nullptr, false) != liveCount)
        ErrorString(
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
            "crashes.");

    // Delete.
    const uint64_t deleteStart = GetMonotonicTicks();
    dynamic_array<int32_t> unused(kMemTempAlloc);
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    for (const CollectorEntry& entry : table)
    {
        if ((entry.bits & kMarkedBit) != 0)
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if ((entry.bits & kClassIDMask) == (uint32_t)ClassID(ScriptBehaviour))
            behaviours.push_back(entry.object->GetInstanceID());
    }
    for (int32_t id : behaviours)
    {
        if (Object* behaviour = Object::IDToPointer(id))
            static_cast<ScriptBehaviour*>(behaviour)->WillDestroyComponent();
    }
    BatchDeleteObjectsByID(unused.data(), unused.size());
    const double deleteTime = MillisecondsSince(deleteStart);

    const size_t liveNow = Object::FindAllDerivedObjects(ClassID(Object), nullptr, false);
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 (int)liveCount - (int)liveNow, (int)liveNow);
    PrintConsole(
        "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
        "DeleteObjects: %f ms)\n\n",
        MillisecondsSince(start), findTime, mappingTime, markTime, deleteTime);
}
