#include "Runtime/GameObjects/CloneObject.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
struct SourceLess
{
    bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const { return a.first < b.first; }
    bool operator()(const std::pair<int, int>& a, int id) const { return a.first < id; }
};

// Maps the ids of copied objects to their clones; every other id stays.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        // An unset reference (most of them) is never a copied object.
        if (instanceID == 0)
            return 0;
        const std::pair<int, int>* found = std::lower_bound(m_Table.begin(), m_Table.end(), instanceID, SourceLess());
        if (found != m_Table.end() && found->first == instanceID)
            return found->second;
        return instanceID;
    }

private:
    const TempRemapTable& m_Table;
};

// The factories of the classes met so far: a hierarchy holds few classes
// and many objects of each.
class FactoryCache
{
public:
    FactoryCache() { std::fill(m_Records, m_Records + kClassIDCount, nullptr); }
    const ClassRecord* Find(int classID)
    {
        if ((unsigned)classID >= (unsigned)kClassIDCount)
            return nullptr;
        if (m_Records[classID] == nullptr)
            m_Records[classID] = Object::FindClassRecord(classID);
        return m_Records[classID];
    }

private:
    const ClassRecord* m_Records[kClassIDCount];
};

// A source and its clone, kept with their pointers while the copy runs.
struct CloneEntry
{
    int sourceID;
    int cloneID;
    Object* source;
    Object* clone;
};
typedef dynamic_array<CloneEntry> CloneEntries;

// Produces the clone of one object: same class, the next run-time id (the
// caller holds the object-table lock, which is recursive).
Object* ProduceClone(Object& source, CloneEntries& table, FactoryCache& factories)
{
    // The factory's allocation and construction take long enough to hide
    // most of the table's miss on the clone's id.
    Object::PrefetchNextRuntimeSlot();
    const ClassRecord* record = factories.Find(source.GetCachedClassID());
    Object* clone = record != nullptr && record->factory != nullptr
                        ? record->factory(kMemBaseObject, kCreateObjectDefaultNoLock)
                        : nullptr;
    if (clone == nullptr)
        return nullptr;
    Object::AllocateAndAssignInstanceIDUnlocked(clone);
    if (source.IsDerivedFromClassID(ClassID(ScriptBehaviour)))
    {
        if (IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>())
            scripting->SetClonedScript(clone, &source);
    }
    table.push_back(CloneEntry{source.GetInstanceID(), clone->GetInstanceID(), &source, clone});
    return clone;
}

// A game object still to be cloned, and the transform its clone hangs under.
struct PendingGameObject
{
    GameObject* source;
    Transform* cloneFather;
};

// Clones the game object's hierarchy: a parent before its children, siblings
// in order; each game object's components in order.
GameObject* CloneHierarchy(GameObject& root, CloneEntries& table, FactoryCache& factories)
{
    GameObject* rootClone = nullptr;
    dynamic_array<PendingGameObject> stack(kMemTempAlloc);
    stack.push_back(PendingGameObject{&root, nullptr});
    while (!stack.empty())
    {
        PendingGameObject pending = stack.back();
        stack.pop_back();
        GameObject& source = *pending.source;
        GameObject* clone = static_cast<GameObject*>(ProduceClone(source, table, factories));
        if (clone == nullptr)
            continue;
        if (rootClone == nullptr)
            rootClone = clone;
        clone->CopyStateForClone(source);

        Transform* sourceTransform = source.GetTransform();
        Transform* cloneTransform = nullptr;
        for (int i = 0; i < source.GetComponentCount(); ++i)
        {
            Component* component = source.GetComponentPtrAtIndex(i);
            if (component == nullptr)
                continue;
            Component* componentClone = static_cast<Component*>(ProduceClone(*component, table, factories));
            if (componentClone == nullptr)
                continue;
            clone->AddComponentSilently(componentClone);
            if (component == sourceTransform)
                cloneTransform = static_cast<Transform*>(componentClone);
        }
        if (sourceTransform == nullptr || cloneTransform == nullptr)
            continue;
        cloneTransform->CopyLocalTRS(*sourceTransform);
        cloneTransform->ReserveClonedChildren(sourceTransform->GetChildrenCount());
        if (pending.cloneFather != nullptr)
            pending.cloneFather->AttachClonedChild(*cloneTransform);
        // Reversed, so that the children are cloned, and appended to the
        // clone's child list, in sibling order.
        for (int i = sourceTransform->GetChildrenCount(); i-- > 0;)
        {
            if (GameObject* child = sourceTransform->GetChild(i).GetGameObject())
                stack.push_back(PendingGameObject{child, cloneTransform});
        }
    }
    // New names, components and father links: announced once for the
    // hierarchy, before any walk or path lookup can reach it.
    if (rootClone != nullptr)
        Transform::NoteClonedLinks();
    return rootClone;
}

Object* FindClone(const TempRemapTable& table, int sourceID)
{
    const std::pair<int, int>* found = std::lower_bound(table.begin(), table.end(), sourceID, SourceLess());
    if (found == table.end() || found->first != sourceID)
        return nullptr;
    return Object::IDToPointer(found->second);
}

// The copy's own stream: one piece of memory, reused for every object of the
// copy (each starts again at its beginning) and grown to the largest. Written
// a block at a time as any stream is; a block's bytes may move when a later
// block grows the memory, which the writer never minds: it holds only the
// block it writes. Read back in place through CloneStreamReader.
class CloneStream : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 4096
    };

    CloneStream() = default;
    ~CloneStream() override { FreeWithLabel(m_Bytes, kMemTempAlloc); }
    CloneStream(const CloneStream&) = delete;
    CloneStream& operator=(const CloneStream&) = delete;

    bool SetWrittenLength(uint64_t length) override
    {
        m_Length = length;
        return true;
    }
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override
    {
        const size_t needed = ((size_t)block + 1) * kBlockSize;
        if (needed > m_Capacity && !Grow(needed))
        {
            begin = end = nullptr;
            return false;
        }
        begin = m_Bytes + (size_t)block * kBlockSize;
        end = begin + kBlockSize;
        return true;
    }
    void UnlockBlock(uint64_t) override {}
    uint64_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileSize() const override { return m_Length; }
    uint8_t* GetAddressOfMemory() override { return m_Bytes; }

    const uint8_t* Bytes() const { return m_Bytes; }

private:
    bool Grow(size_t needed)
    {
        const size_t capacity = std::max(needed, m_Capacity * 2);
        void* bytes = ReallocateWithLabel(m_Bytes, capacity, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory,
                                          "", __LINE__);
        if (bytes == nullptr)
            return false;
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Capacity = capacity;
        return true;
    }

    uint8_t* m_Bytes = nullptr;
    size_t m_Capacity = 0;
    uint64_t m_Length = 0;
};

// Reads what a CloneStream holds: every range lies in one piece of memory, so
// the cached reader reads it in place without locking blocks.
class CloneStreamReader : public CacheReaderBase
{
public:
    CloneStreamReader(const uint8_t* bytes, uint64_t length) : m_Bytes(bytes), m_Length(length) {}
    // The stream's memory may have moved since the last object was written.
    void Reset(const uint8_t* bytes, uint64_t length)
    {
        m_Bytes = bytes;
        m_Length = length;
    }

    bool DirectRead(uint8_t* buffer, uint64_t position, uint64_t size) override
    {
        if (position > m_Length || size > m_Length - position)
            return false;
        std::memcpy(buffer, m_Bytes + position, (size_t)size);
        return true;
    }
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override
    {
        const uint64_t start = block * CloneStream::kBlockSize;
        if (m_Bytes == nullptr || start > m_Length)
        {
            begin = end = nullptr;
            return false;
        }
        begin = const_cast<uint8_t*>(m_Bytes) + start;
        end = begin + std::min<uint64_t>(CloneStream::kBlockSize, m_Length - start);
        return true;
    }
    void UnlockBlock(uint64_t) override {}
    uint64_t GetBlockSize() const override { return CloneStream::kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileSize() const override { return m_Length; }
    uint8_t* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Bytes); }
    const uint8_t* HeldBytes(uint64_t start, uint64_t size) const override
    {
        if (m_Bytes == nullptr || start > m_Length || size > m_Length - start)
            return nullptr;
        return m_Bytes + start;
    }

private:
    const uint8_t* m_Bytes;
    uint64_t m_Length;
};

// Copies the state of every cloned object that is not a game object or a
// plain transform: its own transfer into the stream and back into the clone,
// then its references redirected through the table.
void CopyClonedState(const CloneEntries& entries, const TempRemapTable& table)
{
    // One stream, writer, reader and remapper for the whole operation: each
    // object starts again at the stream's beginning, and the reader anew
    // (its range, its error, the version its class declares) for each.
    CloneStream stream;
    RemapFunctorTempRemapTable functor(table);
    StreamWriteTransfer write(TransferOption::CloneLinks);
    RemapPPtrTransfer remap(TransferOption::CloneLinks, true);
    remap.SetGenerateIDFunctor(&functor);
    CloneStreamReader written(nullptr, 0);
    // A reader for the clones' label: remade only for a clone of another.
    std::optional<StreamReadTransfer> read;
    MemLabelIdentifier readLabel = kMemBaseObject;
    for (const CloneEntry& entry : entries)
    {
        Object* source = entry.source;
        Object* clone = entry.clone;
        int classID = source->GetCachedClassID();
        if (classID == ClassID(GameObject) || classID == ClassID(Transform))
            continue;

        write.SetVersion(1);
        write.GetCachedWriter().Init(&stream);
        source->VirtualTransferStreamWrite(write);
        uint64_t length = write.GetCachedWriter().GetPosition();
        write.GetCachedWriter().Complete();

        written.Reset(stream.Bytes(), length);
        const MemLabelIdentifier label = clone->GetMemoryLabel();
        if (!read || label != readLabel)
        {
            read.emplace(TransferOption::CloneLinks | TransferOption::CloneRead, label);
            readLabel = label;
        }
        read->SetVersion(1);
        read->GetCachedReader().ClearResourceImageSlot();
        read->GetCachedReader().Init(&written, 0, length);
        clone->VirtualTransferStreamRead(*read);
        read->GetCachedReader().End();

        clone->VirtualTransferRemapPPtrs(remap);
    }
}

// Clears the hide flags and runs the after-load hooks, in table order.
void AwakeClones(const CloneEntries& clones)
{
    // A hierarchy holds few classes and many objects of each: each class's
    // bucket is found once, and each bucket takes room for just its share.
    signed char bucketOfClass[kClassIDCount];
    std::fill(bucketOfClass, bucketOfClass + kClassIDCount, (signed char)-1);
    dynamic_array<unsigned char> buckets(kMemTempAlloc);
    buckets.resize_uninitialized(clones.size());
    size_t counts[AfterLoadQueue::kBucketCount] = {};
    for (size_t i = 0; i < clones.size(); ++i)
    {
        const int classID = clones[i].clone->GetCachedClassID();
        int bucket;
        if ((unsigned)classID < (unsigned)kClassIDCount)
        {
            if (bucketOfClass[classID] < 0)
                bucketOfClass[classID] = (signed char)AfterLoadQueue::GetBucketForClassID(classID);
            bucket = bucketOfClass[classID];
        }
        else
            bucket = AfterLoadQueue::GetBucketForClassID(classID);
        buckets[i] = (unsigned char)bucket;
        ++counts[bucket];
    }
    AfterLoadQueue queue(kMemTempAlloc);
    for (int bucket = 0; bucket < AfterLoadQueue::kBucketCount; ++bucket)
    {
        if (counts[bucket] != 0)
            queue.ReserveBucket(bucket, counts[bucket]);
    }
    for (size_t i = 0; i < clones.size(); ++i)
    {
        Object* clone = clones[i].clone;
        if (clone->GetHideFlags() != 0)
            clone->SetHideFlags(0);
        queue.AddToBucket(buckets[i], AfterLoadQueue::Entry{clone, clone->GetInstanceID(), clone->GetCachedClassID()});
    }
    // Every clone is live and listed under its id (nothing but the engine's
    // own handlers has run since each was made or found).
    queue.NoteEntriesListed(GetObjectDestroyCount());
    queue.AwakeInOrder(kAfterLoadCreatedAtRuntime, false);
    queue.ClearAll();
}

void AppendCloneToName(Object& clone)
{
    std::string name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}

// Sorts the entries by source id (each id appears once). The sort moves
// 8-byte keys, each the id above the entry's index, and the entries are moved
// once into their places. Many keys are sorted by their ids' digits, a byte
// at a time, least significant first, a digit all keys share skipped: the
// ids of one hierarchy lie close together, so often one or two passes.
void SortBySourceID(CloneEntries& entries)
{
    const size_t count = entries.size();
    dynamic_array<uint64_t> keys(kMemTempAlloc);
    keys.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        keys[i] = ((uint64_t)((uint32_t)entries[i].sourceID ^ 0x80000000u) << 32) | (uint32_t)i;
    if (count < 64)
        std::sort(keys.begin(), keys.end());
    else
    {
        // The four digits' counts in one pass over the keys.
        uint32_t starts[4][256] = {};
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t id = (uint32_t)(keys[i] >> 32);
            ++starts[0][id & 255];
            ++starts[1][(id >> 8) & 255];
            ++starts[2][(id >> 16) & 255];
            ++starts[3][id >> 24];
        }
        dynamic_array<uint64_t> scratch(kMemTempAlloc);
        scratch.resize_uninitialized(count);
        uint64_t* from = keys.data();
        uint64_t* to = scratch.data();
        for (int digit = 0; digit < 4; ++digit)
        {
            const int shift = 32 + 8 * digit;
            uint32_t* digitStarts = starts[digit];
            if (digitStarts[(from[0] >> shift) & 255] == count)
                continue;
            uint32_t at = 0;
            for (int d = 0; d < 256; ++d)
            {
                const uint32_t n = digitStarts[d];
                digitStarts[d] = at;
                at += n;
            }
            for (size_t i = 0; i < count; ++i)
                to[digitStarts[(from[i] >> shift) & 255]++] = from[i];
            std::swap(from, to);
        }
        if (from != keys.data())
            keys.swap(scratch);
    }
    CloneEntries sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = entries[(uint32_t)keys[i]];
    entries.swap(sorted);
}

Object* CloneWithEntries(Object& source, TempRemapTable& table, CloneEntries& entries)
{
    GameObject* island = nullptr;
    if (source.IsDerivedFromClassID(ClassID(GameObject)))
        island = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFromClassID(ClassID(Component)))
        island = static_cast<Component&>(source).GetGameObject();

    // Ids are handed out under the lock, in one run; no transfer runs under it.
    FactoryCache factories;
    entries.reserve(table.capacity());
    LockObjectTable();
    if (island != nullptr)
        CloneHierarchy(*island, entries, factories);
    else
        ProduceClone(source, entries, factories);
    UnlockObjectTable();

    SortBySourceID(entries);
    size_t first = table.size();
    table.resize_uninitialized(first + entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        table[first + i] = std::make_pair(entries[i].sourceID, entries[i].cloneID);
    // A table that held pairs already is kept sorted as a whole.
    if (first > 0)
        std::sort(table.begin(), table.end(), SourceLess());
    CopyClonedState(entries, table);
    return FindClone(table, source.GetInstanceID());
}

// Renames the clone and places its transform in world space.
void RenameAndPlace(Object& clone, const Vector3f& position, const Quaternionf& rotation)
{
    AppendCloneToName(clone);
    Transform* transform = nullptr;
    if (clone.IsDerivedFromClassID(ClassID(Component)))
    {
        GameObject* gameObject = static_cast<Component&>(clone).GetGameObject();
        transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    else if (clone.IsDerivedFromClassID(ClassID(GameObject)))
        transform = static_cast<GameObject&>(clone).GetTransform();
    if (transform == nullptr)
        return;
    if (transform->IsDerivedFromClassID(ClassID(RectTransform)))
        transform->OnAfterLoad(kAfterLoadDefault);
    transform->SetPosition(position);
    transform->SetRotationSafe(rotation);
}
}  // namespace

TempRemapTable MakeTempRemapTable()
{
    TempRemapTable table(kMemTempAlloc);
    table.reserve(64);
    return table;
}

Object* CloneObjectImpl(Object& source, TempRemapTable& table)
{
    CloneEntries entries(kMemTempAlloc);
    return CloneWithEntries(source, table, entries);
}

Object* CloneObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table)
{
    Object* clone = CloneObjectImpl(source, table);
    if (clone != nullptr)
        RenameAndPlace(*clone, position, rotation);
    return clone;
}

// The two entries below awaken the clones they made themselves: nothing but
// the engine's own handlers ran since, so the pointers are still those of
// the table's clones.
Object* Instantiate(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table = MakeTempRemapTable();
    CloneEntries entries(kMemTempAlloc);
    Object* clone = CloneWithEntries(source, table, entries);
    if (clone != nullptr)
        RenameAndPlace(*clone, position, rotation);
    AwakeClones(entries);
    return clone;
}

Object* CloneObject(Object& source)
{
    TempRemapTable table = MakeTempRemapTable();
    CloneEntries entries(kMemTempAlloc);
    Object* clone = CloneWithEntries(source, table, entries);
    if (clone != nullptr)
        AppendCloneToName(*clone);
    AwakeClones(entries);
    return clone;
}

void AwakeAndActivateClonedObjects(TempRemapTable& table)
{
    CloneEntries clones(kMemTempAlloc);
    clones.reserve(table.size());
    for (const std::pair<int, int>& pair : table)
    {
        if (Object* clone = Object::IDToPointer(pair.second))
            clones.push_back(CloneEntry{pair.first, pair.second, nullptr, clone});
    }
    AwakeClones(clones);
}
