// The loading half of the persistent manager: producing file objects, reading
// them through their files, and handing them to the object table and their
// after-load hooks. Objects wait in the loading queue between reading and
// integration.

#include <algorithm>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/IScriptBinding.h"
#include "Runtime/Serialize/InstanceIdMapping.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
void AdvanceProgress(LoadingProgress* progress)
{
    if (progress == nullptr)
        return;
    progress->doneCount = std::min(progress->doneCount + 1.0f, progress->totalCount);
    // The main thread reads the value while the loading thread writes it.
    if (progress->progress != nullptr)
        AtomicStore<kAtomicRelease>(
            progress->progress,
            progress->totalCount == 0.0f ? 1.0f : progress->doneCount * progress->scale / progress->totalCount);
}

void ReportProgressObject(LoadingProgress* progress, Object* object)
{
    if (progress != nullptr && progress->callback != nullptr && object != nullptr)
        progress->callback(object, progress->userData);
}

// Every erase from the loading queue goes through here (the integration
// mutex held), so that the count of entries not asked to be read stays true.
void EraseQueued(LoadingQueue& queue, LoadingQueue::iterator entry, size_t& unreadCount)
{
    if (!entry->second.readRequested)
        --unreadCount;
    queue.erase(entry);
}

const char* const kRecursiveLoadError =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See "
    "stacktrace.)";
}  // namespace

int32_t PersistentManager::ScriptIDOfEntry(const ScriptTypeReference& script, int streamIndex)
{
    if (script.pathID == 0)
        return 0;
    // The script reference is relative to the behaviour's own file.
    int targetStream = streamIndex;
    if (script.fileIndex != 0)
    {
        const FileIDMap& files = m_FileIDMaps[(size_t)streamIndex].fileIDToStream;
        FileIDMap::const_iterator found = files.find(script.fileIndex);
        targetStream = found != files.end() ? found->second : -1;
    }
    return targetStream >= 0 ? InstanceIDForKey(FileObjectKey{targetStream, script.pathID}, true) : 0;
}

Object* PersistentManager::CreateObjectShell(SerializedAssetFile& file, int streamIndex, int64_t localID,
                                             int32_t instanceID, bool& scriptPending)
{
    scriptPending = false;
    int classID;
    ScriptTypeReference script;
    MemLabelIdentifier label;
    if (!file.LookupObjectEntry(localID, &classID, &script, &label))
        return nullptr;
    Object* object = Object::Produce(classID, instanceID, label, kCreateObjectFromNonMainThread);
    VANTU_FAIL_IF(object == nullptr, nullptr, "Could not produce class with ID " + std::to_string(classID));
    if (Object::IsDerivedFrom(classID, ClassID(ScriptBehaviour)) && script.pathID != 0)
    {
        int32_t scriptID = ScriptIDOfEntry(script, streamIndex);
        // A queued script names the behaviour's script even unread; only a
        // read or live one gives it its class.
        Object* scriptObject = nullptr;
        bool scriptRead = false;
        if (scriptID != 0)
        {
            ScopedMutexLock lock(m_IntegrationMutex);
            LoadingQueue::const_iterator found = m_LoadingQueue->find(scriptID);
            if (found != m_LoadingQueue->end())
            {
                scriptObject = found->second.object;
                scriptRead = found->second.completed;
            }
        }
        if (scriptObject == nullptr && scriptID != 0)
        {
            LockObjectTable();
            scriptObject = Object::IDToPointer(scriptID);
            UnlockObjectTable();
            scriptRead = scriptObject != nullptr;
        }
        if (scriptObject != nullptr && !Object::IsDerivedFrom(scriptObject->GetCachedClassID(), ClassID(ScriptAsset)))
            scriptObject = nullptr;
        scriptPending = scriptID != 0 && !scriptRead;
        if (IScriptBinding* binding = GetModuleInterface<IScriptBinding>())
            binding->BindScript(object, scriptID, scriptObject);
    }
    return object;
}

bool PersistentManager::ReadPendingScript(int32_t instanceID, int streamIndex, int64_t localID)
{
    Object* behaviour;
    {
        ScopedMutexLock lock(m_IntegrationMutex);
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
        if (found == m_LoadingQueue->end() || !found->second.scriptPending)
            return false;
        found->second.scriptPending = 0;
        behaviour = found->second.object;
    }
    int classID;
    ScriptTypeReference script;
    MemLabelIdentifier label;
    SerializedAssetFile& file = *m_Streams[(size_t)streamIndex].file;
    if (!file.LookupObjectEntry(localID, &classID, &script, &label))
        return false;
    int32_t scriptID = ScriptIDOfEntry(script, streamIndex);
    if (scriptID == 0)
        return false;
    // A behaviour's fields are read into an instance of its script's class:
    // a script stored later in the file, or reached only through its
    // behaviours, is read first. The read is a whole one of its own, never
    // nested inside another object's.
    Object* scriptObject = FindCompletedLoadingObject(scriptID);
    if (scriptObject == nullptr)
    {
        LockObjectTable();
        scriptObject = Object::IDToPointer(scriptID);
        UnlockObjectTable();
    }
    if (scriptObject == nullptr)
    {
        // Only a script is read ahead: a reference to any other object,
        // a behaviour among them, would let the data chain reads ahead
        // through each other as deep as it likes.
        FileObjectKey key;
        int scriptClassID;
        if (!KeyForInstanceID(scriptID, key) || !IsAvailable(key) ||
            !m_Streams[(size_t)key.streamIndex].file->LookupObjectEntry(key.localID, &scriptClassID, &script, &label) ||
            !Object::IsDerivedFrom(scriptClassID, ClassID(ScriptAsset)))
            return false;
        scriptObject = LoadFromFile(scriptID);
    }
    if (scriptObject == nullptr || !Object::IsDerivedFrom(scriptObject->GetCachedClassID(), ClassID(ScriptAsset)))
        return false;
    IScriptBinding* binding = GetModuleInterface<IScriptBinding>();
    if (binding == nullptr)
        return false;
    binding->BindScript(behaviour, scriptID, scriptObject);
    return true;
}

void PersistentManager::RereadOnceScriptIsRead(int32_t behaviourInstanceID)
{
    // The reading thread holds the main mutex and re-enters it; any other
    // thread is not inside a read of this manager's.
    if (!m_Mutex.TryLock())
        return;
    if (m_UnboundBehaviours != nullptr)
        m_UnboundBehaviours->push_back(behaviourInstanceID);
    m_Mutex.Unlock();
}

void PersistentManager::ReadObjectData(SerializedAssetFile& file, int64_t localID, bool persistent, Object& object)
{
    // An object read on demand reaches others in the order of its
    // references, not of the file: a behaviour it names may be produced
    // before its script is read (a prefab reached from a manager, naming
    // another prefab's behaviour). Such a behaviour has no instance for the
    // field to point at, so its script is read once this read ends, as a
    // read of its own, and the object is read again. The second read names
    // the same objects, so it never asks for a third.
    dynamic_array<int32_t> unbound(kMemTempAlloc);
    dynamic_array<int32_t>* outer = m_UnboundBehaviours;
    m_UnboundBehaviours = &unbound;
    file.LoadObjectData(localID, 1, persistent, object);
    m_UnboundBehaviours = nullptr;
    bool bound = false;
    for (int32_t behaviour : unbound)
    {
        FileObjectKey key;
        if (KeyForInstanceID(behaviour, key) && ReadPendingScript(behaviour, key.streamIndex, key.localID))
            bound = true;
    }
    if (bound)
        file.LoadObjectData(localID, 1, persistent, object);
    m_UnboundBehaviours = outer;
}

bool PersistentManager::IsFreshBlockID(int32_t instanceID) const
{
    int64_t localID = m_Mapping->PreallocatedLocalID(instanceID);
    if (localID < 0 || (uint64_t)localID >= (uint64_t)m_BlockQueued.size() * 64)
        return false;
    return (m_BlockQueued[(size_t)(localID >> 6)] & ((uint64_t)1 << (localID & 63))) == 0;
}

void PersistentManager::StartBlockMarks(size_t objectCount, int64_t largestLocalID)
{
    // A block far larger than the file's object count (sparse local ids)
    // goes without marks rather than with bits mostly never used.
    m_BlockQueued.clear();
    if ((uint64_t)largestLocalID / 64 <= (uint64_t)objectCount + 1024)
        m_BlockQueued.ResizeFilled((size_t)(largestLocalID >> 6) + 1, 0);
}

LoadingObject* PersistentManager::FindOrQueueObject(SerializedAssetFile& file, int streamIndex, int64_t localID,
                                                    int32_t instanceID, bool readRequested, bool knownAbsent)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    return FindOrQueueObjectLocked(file, streamIndex, localID, instanceID, readRequested, knownAbsent);
}

LoadingObject* PersistentManager::FindOrQueueObjectLocked(SerializedAssetFile& file, int streamIndex, int64_t localID,
                                                          int32_t instanceID, bool readRequested, bool knownAbsent)
{
    if (!knownAbsent)
    {
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
        if (found != m_LoadingQueue->end())
        {
            if (readRequested && !found->second.readRequested)
            {
                found->second.readRequested = 1;
                --m_UnreadQueuedCount;
            }
            return &found->second;
        }
    }
    bool scriptPending;
    Object* object = CreateObjectShell(file, streamIndex, localID, instanceID, scriptPending);
    if (object == nullptr)
        return nullptr;
    LoadingObject& queued = (*m_LoadingQueue)[instanceID];
    queued = LoadingObject{object, (uint32_t)object->GetCachedClassID(), scriptPending ? 1u : 0u, 0,
                           readRequested ? 1u : 0u};
    if (!readRequested)
    {
        m_UnreadIDs.push_back(instanceID);
        ++m_UnreadQueuedCount;
    }
    int64_t blockLocalID = m_Mapping->PreallocatedLocalID(instanceID);
    if (blockLocalID >= 0 && (uint64_t)blockLocalID < (uint64_t)m_BlockQueued.size() * 64)
        m_BlockQueued[(size_t)(blockLocalID >> 6)] |= (uint64_t)1 << (blockLocalID & 63);
    return &queued;
}

void PersistentManager::ReadQueuedObject(SerializedAssetFile& file, int streamIndex, int64_t localID,
                                         int32_t instanceID, Object& object, bool persistent, bool fileHeld,
                                         bool stayLocked, LoadingObject* queued, const void* queueMark)
{
    int32_t previousStream = m_ActiveStream;
    m_ActiveStream = streamIndex;
    if (!fileHeld)
        file.Retain();
    ReadObjectData(file, localID, persistent, object);
    if (!fileHeld)
        file.Release();
    // The read may have queued more objects: unless the entry is known to
    // be where it was, it is found again.
    m_IntegrationMutex.Lock();
    object.OnAfterLoadThreaded();
    if (LoadingObject* entry = m_LoadingQueue->StillAt(queued, queueMark, instanceID))
        entry->completed = 1;
    else
    {
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
        if (found != m_LoadingQueue->end())
            found->second.completed = 1;
    }
    if (!stayLocked)
        m_IntegrationMutex.Unlock();
    m_ActiveStream = previousStream;
}

Object* PersistentManager::LoadFromFile(int32_t instanceID)
{
    ScopedMutexLock lock(m_Mutex);
    {
        ScopedMutexLock integrationLock(m_IntegrationMutex);
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
        if (found != m_LoadingQueue->end() && found->second.readRequested)
            return found->second.object;
    }
    FileObjectKey key;
    if (!KeyForInstanceID(instanceID, key) || !IsAvailable(key))
        return nullptr;
    SerializedAssetFile& file = *m_Streams[(size_t)key.streamIndex].file;
    LoadingObject* queued = FindOrQueueObject(file, key.streamIndex, key.localID, instanceID, true);
    if (queued == nullptr)
        return nullptr;
    Object* object = queued->object;
    if (queued->scriptPending)
        ReadPendingScript(instanceID, key.streamIndex, key.localID);
    ReadQueuedObject(file, key.streamIndex, key.localID, instanceID, *object, true);
    return object;
}

Object* PersistentManager::LoadObjectOnDemand(int32_t instanceID)
{
    m_IntegrationMutex.Lock();
    if (Object* integrated = IntegrateLoadedObject(instanceID))
        return integrated;

    ScopedMutexLock lock(m_Mutex);
    VANTU_FAIL_IF(m_ActiveStream != -1, nullptr, kRecursiveLoadError);
    Object* object = LoadFromFile(instanceID);
    if (object != nullptr)
        IntegrateAllLoadingObjects();
    return object;
}

Object* PersistentManager::GetOrProduceObjectThreaded(int32_t instanceID)
{
    // Only the thread running a whole-file load holds the main mutex while a
    // block is preallocated, and that thread is marked: it needs no lock here.
    // Any other thread finds no block, and goes the long way.
    if (t_WholeFileReader == this)
    {
        Object* produced = nullptr;
        bool fresh = IsFreshBlockID(instanceID);
        if (fresh)
        {
            // The file's entry for the object is looked up once, by the
            // shell's making: an object the file lacks gets no shell and
            // nothing is queued, as if IsAvailable had said no.
            FileObjectKey key;
            SerializedAssetFile* file = nullptr;
            if (KeyForInstanceID(instanceID, key) && (file = OpenedFile(key.streamIndex)) != nullptr &&
                !IsDestroyed(key.streamIndex, key.localID))
            {
                LoadingObject* queued = FindOrQueueObject(*file, key.streamIndex, key.localID, instanceID, false, true);
                produced = queued != nullptr ? queued->object : nullptr;
            }
        }
        if (fresh)
            return produced;
    }
    LockObjectTable();
    Object* live = Object::IDToPointer(instanceID);
    UnlockObjectTable();
    if (live != nullptr)
        return live;
    if (Object* queued = FindLoadingObject(instanceID))
        return queued;

    ScopedMutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!KeyForInstanceID(instanceID, key) || !IsAvailable(key))
        return nullptr;
    LoadingObject* queued =
        FindOrQueueObject(*m_Streams[(size_t)key.streamIndex].file, key.streamIndex, key.localID, instanceID, false);
    return queued != nullptr ? queued->object : nullptr;
}

Object* PersistentManager::FindLoadingObject(int32_t instanceID)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    LoadingQueue::const_iterator found = m_LoadingQueue->find(instanceID);
    return found != m_LoadingQueue->end() ? found->second.object : nullptr;
}

Object* PersistentManager::FindCompletedLoadingObject(int32_t instanceID)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    LoadingQueue::const_iterator found = m_LoadingQueue->find(instanceID);
    return found != m_LoadingQueue->end() && found->second.completed ? found->second.object : nullptr;
}

void PersistentManager::QueueLoadingIDs(dynamic_array<int32_t>& ids)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    for (const LoadingQueue::value_type& queued : *m_LoadingQueue)
        ids.push_back(queued.first);
}

void PersistentManager::DeleteUnreadQueuedObject(int32_t instanceID)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
    if (found == m_LoadingQueue->end())
        return;
    Object* object = found->second.object;
    EraseQueued(*m_LoadingQueue, found, m_UnreadQueuedCount);
    LockObjectTable();
    Object::DeleteObject(object);
    UnlockObjectTable();
}

bool PersistentManager::TakeNextUnreadID(int32_t& instanceID)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    while (m_UnreadQueuedCount > 0 && m_NextUnread < m_UnreadIDs.size())
    {
        // Most ids of the list are skipped at once (read since): the slots
        // are fetched further ahead than a read's worth of time.
        const size_t kPrefetchAhead = 32;
        if (m_NextUnread + kPrefetchAhead < m_UnreadIDs.size())
            m_LoadingQueue->PrefetchSlot(m_UnreadIDs[m_NextUnread + kPrefetchAhead]);
        instanceID = m_UnreadIDs[m_NextUnread++];
        LoadingQueue::const_iterator found = m_LoadingQueue->find(instanceID);
        if (found != m_LoadingQueue->end() && !found->second.readRequested)
            return true;
    }
    m_UnreadIDs.clear();
    m_NextUnread = 0;
    return false;
}

void PersistentManager::ReadUnreadQueuedObjects()
{
    ScopedMutexLock lock(m_Mutex);
    // Reading an object appends what it produced, so a chain of references
    // is read in one pass over the list.
    int32_t instanceID;
    while (TakeNextUnreadID(instanceID))
    {
        // An object whose file no longer holds it would stay unread for ever:
        // it goes, and its id loads again later if its file gets it back.
        if (LoadFromFile(instanceID) == nullptr)
            DeleteUnreadQueuedObject(instanceID);
    }
}

void PersistentManager::IntegrateAllLoadingObjects()
{
    ScopedMutexLock lock(m_Mutex);
    ScopedMutexLock integrationLock(m_IntegrationMutex);
    while (!m_LoadingQueue->empty())
    {
        ReadUnreadQueuedObjects();
        if (m_LoadingQueue->empty())
            break;
        AfterLoadQueue queue(kMemSerialization);
        // Objects of one class usually come in long runs: the bucket of the
        // last class is kept rather than asked again for each object.
        int lastClassID = -1;
        int lastBucket = 0;
        size_t counts[AfterLoadQueue::kBucketCount] = {};
        for (const LoadingQueue::value_type& queued : *m_LoadingQueue)
        {
            if ((int)queued.second.classID != lastClassID)
            {
                lastClassID = (int)queued.second.classID;
                lastBucket = AfterLoadQueue::GetBucketForClassID(lastClassID);
            }
            ++counts[lastBucket];
        }
        for (int bucket = 0; bucket < AfterLoadQueue::kBucketCount; ++bucket)
            queue.ReserveBucket(bucket, counts[bucket]);
        lastClassID = -1;
        for (const LoadingQueue::value_type& queued : *m_LoadingQueue)
        {
            const LoadingObject& entry = queued.second;
            if ((int)entry.classID != lastClassID)
            {
                lastClassID = (int)entry.classID;
                lastBucket = AfterLoadQueue::GetBucketForClassID(lastClassID);
            }
            queue.AddToBucket(lastBucket, AfterLoadQueue::Entry{entry.object, queued.first, lastClassID});
        }
        m_LoadingQueue->clear();
        m_UnreadQueuedCount = 0;
        queue.RegisterAll();
        queue.AwakeAll();
    }
}

void PersistentManager::IntegrateLoadingObjects(const int32_t* instanceIDs, int count, AfterLoadQueue& queue)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    for (int i = 0; i < count; ++i)
    {
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceIDs[i]);
        if (found == m_LoadingQueue->end())
            continue;
        queue.Add(found->second.object);
        EraseQueued(*m_LoadingQueue, found, m_UnreadQueuedCount);
    }
}

Object* PersistentManager::IntegrateLoadedObject(int32_t instanceID)
{
    LoadingQueue::iterator found = m_LoadingQueue->find(instanceID);
    if (found == m_LoadingQueue->end() || !found->second.completed)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = found->second.object;
    EraseQueued(*m_LoadingQueue, found, m_UnreadQueuedCount);
    LockObjectTable();
    Object::SetCachedClassIDAndInsert(object);
    UnlockObjectTable();
    m_IntegrationMutex.Unlock();
    object->OnAfterLoad(3);
    return object;
}

void PersistentManager::IntegrateLoadedObjects(const int32_t* instanceIDs, int count)
{
    VANTU_ASSERT(count <= kIntegrationRunLength);
    Object* objects[kIntegrationRunLength];
    int32_t ids[kIntegrationRunLength];
    int integrated = 0;
    for (int i = 0; i < count && integrated < kIntegrationRunLength; ++i)
    {
        LoadingQueue::iterator found = m_LoadingQueue->find(instanceIDs[i]);
        if (found == m_LoadingQueue->end() || !found->second.completed)
            continue;
        ids[integrated] = instanceIDs[i];
        objects[integrated++] = found->second.object;
        EraseQueued(*m_LoadingQueue, found, m_UnreadQueuedCount);
    }
    if (integrated > 0)
    {
        LockObjectTable();
        for (int i = 0; i < integrated; ++i)
            Object::SetCachedClassIDAndInsert(objects[i]);
        UnlockObjectTable();
    }
    m_IntegrationMutex.Unlock();
    for (int i = 0; i < integrated; ++i)
    {
        // An after-load step may destroy a later object of the run: each is
        // found again by its id.
        Object* object = i == 0 ? objects[0] : Object::IDToPointer(ids[i]);
        if (object != nullptr)
            object->OnAfterLoad(3);
    }
}

Object* PersistentManager::ReadObjectNow(int32_t instanceID)
{
    // The objects it references stay unread here: the batch load that
    // follows reads them, and chasing a chain of references one object at a
    // time would walk the whole loading queue for each.
    ScopedMutexLock lock(m_Mutex);
    return LoadFromFile(instanceID);
}

void PersistentManager::ListLoadedObjectIDs(dynamic_array<int32_t>& ids)
{
    ScopedMutexLock lock(m_IntegrationMutex);
    for (const LoadingQueue::value_type& queued : *m_LoadingQueue)
    {
        if (queued.second.completed)
            ids.push_back(queued.first);
    }
}

void PersistentManager::ClearQueuedAndLiveIDs(int32_t* instanceIDs, size_t count)
{
    {
        ScopedMutexLock lock(m_IntegrationMutex);
        dynamic_array<int32_t> queued(kMemTempAlloc);
        queued.reserve(m_LoadingQueue->size());
        for (const LoadingQueue::value_type& entry : *m_LoadingQueue)
            queued.push_back(entry.first);
        std::sort(queued.begin(), queued.end());
        for (size_t i = 0; i < count; ++i)
        {
            if (instanceIDs[i] != 0 && std::binary_search(queued.begin(), queued.end(), instanceIDs[i]))
                instanceIDs[i] = 0;
        }
    }
    LockObjectTable();
    Object::ClearLoadedInstanceIDs(instanceIDs, count);
    UnlockObjectTable();
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadingProgress* progress)
{
    ScopedMutexLock lock(m_Mutex);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.assign(instanceIDs, instanceIDs + std::max(count, 0));
    ClearQueuedAndLiveIDs(ids.data(), ids.size());
    for (int32_t instanceID : ids)
    {
        AdvanceProgress(progress);
        if (instanceID == 0)
            continue;
        ReportProgressObject(progress, LoadFromFile(instanceID));
    }
    ReadUnreadQueuedObjects();
}

int PersistentManager::LoadWholeFileThreaded(const std::string& path, const dynamic_array<int64_t>* localIDs,
                                             dynamic_array<int32_t>& instanceIDs, int options,
                                             LoadingProgress* progress)
{
    ScopedMutexLock lock(m_Mutex);
    // Restored on every return: a nested load on this thread keeps the mark.
    struct ReaderMark
    {
        explicit ReaderMark(const PersistentManager* manager) : previous(t_WholeFileReader)
        {
            t_WholeFileReader = manager;
        }
        ~ReaderMark() { t_WholeFileReader = previous; }
        const PersistentManager* previous;
    } mark(this);
    int streamIndex = IndexOfPath(path, true);
    if (streamIndex < 0)
        return kLoadFileNotFound;
    StreamEntry* entry = OpenStream(streamIndex);
    if (entry == nullptr || entry->file == nullptr)
        return kLoadFileNotFound;
    SerializedAssetFile* file = entry->file;
    file->Retain();

    dynamic_array<int64_t> loadable(kMemTempAlloc);
    if (localIDs == nullptr)
    {
        ListLoadableLocalIDs(path, loadable);
        localIDs = &loadable;
        if (progress != nullptr)
            progress->totalCount += (float)loadable.size();
    }
    const size_t count = localIDs->size();
    instanceIDs.resize_uninitialized(count);
    // A load of most of the file reads its object data in one go rather than
    // block by block through the read thread; a few objects of a large file
    // keep the block cache, which reads only what they need.
    const bool holdData = count > 0 && count * 2 >= file->GetObjectCount();
    if (holdData)
        file->HoldObjectData();
    {
        ScopedMutexLock integrationLock(m_IntegrationMutex);
        m_LoadingQueue->resize(m_LoadingQueue->size() + count);
    }

    const bool levelFile = (options & kLoadLevelFile) != 0;
    bool preallocated = false;
    if (levelFile && count > 0)
    {
        int64_t smallest = *std::min_element(localIDs->begin(), localIDs->end());
        int64_t largest = *std::max_element(localIDs->begin(), localIDs->end());
        // A block only when every local id has its place in it; otherwise the
        // objects get ids one by one.
        if (smallest >= 0 && m_Mapping->CanPreallocate(largest))
        {
            int32_t first = m_Mapping->Preallocate(streamIndex, largest);
            StartBlockMarks(count, largest);
            for (size_t i = 0; i < count; ++i)
                instanceIDs[i] = first + 2 * (int32_t)(*localIDs)[i];
            preallocated = true;
        }
    }
    if (!preallocated)
    {
        m_Mapping->Reserve(count);
        for (size_t i = 0; i < count; ++i)
            instanceIDs[i] = InstanceIDForKey(FileObjectKey{streamIndex, (*localIDs)[i]}, true);
        ClearQueuedAndLiveIDs(instanceIDs.data(), count);
    }

    int32_t previousStream = m_ActiveStream;
    m_ActiveStream = streamIndex;
    // How far ahead of its turn an id's queue slot is fetched: a few objects'
    // reads hide the miss, and the slot is still cached when it is used.
    const size_t kPrefetchAhead = 8;
    // Without a progress callback nothing runs between marking one object
    // read and looking up the next: the integration mutex is kept over that
    // gap, so the lookup re-enters it instead of taking it again. Reads and
    // callbacks never run with it held.
    const bool keepLocked = progress == nullptr || progress->callback == nullptr;
    bool locked = false;
    for (size_t i = 0; i < count && AtomicLoad<kAtomicRelaxed>(&m_AbortLoading) == 0; ++i)
    {
        if (i + kPrefetchAhead < count)
            m_LoadingQueue->PrefetchSlot(instanceIDs[i + kPrefetchAhead]);
        AdvanceProgress(progress);
        int32_t instanceID = instanceIDs[i];
        int64_t localID = (*localIDs)[i];
        if (instanceID == 0 || IsDestroyed(streamIndex, localID))
            continue;
        const bool fresh = preallocated && IsFreshBlockID(instanceID);
        LoadingObject* queued = locked ? FindOrQueueObjectLocked(*file, streamIndex, localID, instanceID, true, fresh)
                                       : FindOrQueueObject(*file, streamIndex, localID, instanceID, true, fresh);
        Object* object = queued != nullptr ? queued->object : nullptr;
        bool read = queued != nullptr && !queued->completed;
        bool scriptPending = read && queued->scriptPending;
        // Only while the mutex is held does the entry's place mean anything.
        const void* queueMark = locked ? m_LoadingQueue->Mark() : nullptr;
        if (locked)
        {
            m_IntegrationMutex.Unlock();
            locked = false;
        }
        if (queued == nullptr)
            continue;
        if (scriptPending)
            ReadPendingScript(instanceID, streamIndex, localID);
        if (read)
        {
            ReadQueuedObject(*file, streamIndex, localID, instanceID, *object, !levelFile, true, keepLocked, queued,
                             queueMark);
            locked = keepLocked;
        }
        ReportProgressObject(progress, object);
    }
    if (locked)
        m_IntegrationMutex.Unlock();
    m_ActiveStream = previousStream;
    ReadUnreadQueuedObjects();
    if (levelFile)
    {
        m_Mapping->DropPreallocated();
        m_BlockQueued.clear();
    }
    if (holdData)
        file->DropObjectData();
    file->Release();
    return kLoadSucceeded;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    ScopedMutexLock lock(m_Mutex);
    FileObjectKey key;
    VANTU_FAIL_IF(object == nullptr || !KeyForInstanceID(object->GetInstanceID(), key), false,
                  "Trying to reload asset from disk that is not stored on disk");
    VANTU_FAIL_IF(!IsAvailable(key), false, "Trying to reload asset but can't find object on disk");
    SerializedAssetFile* file = m_Streams[(size_t)key.streamIndex].file;
    file->Retain();
    int32_t previousStream = m_ActiveStream;
    m_ActiveStream = key.streamIndex;
    ReadObjectData(*file, key.localID, true, *object);
    object->OnAfterLoadThreaded();
    m_ActiveStream = previousStream;
    file->Release();
    object->OnAfterLoad(3);
    IntegrateAllLoadingObjects();
    return true;
}
