#include "Runtime/BaseClasses/Object.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/IPersistentManager.h"
#include "Runtime/BaseClasses/IScriptingObjects.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FixedBlockAllocator.h"

struct Object::EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

namespace
{
InstanceIDToObjectMap* g_ObjectTable = nullptr;
// Changed under the object-table lock, except by Produce in mode 2 whose caller holds it.
int32_t g_RuntimeInstanceIDCounter = -10;
bool g_ImmediateDestroyForbidden = false;
FixedBlockAllocator* g_EventPool = nullptr;

// Made on first use and never destroyed: objects may be locked and destroyed
// by code that runs during static destruction of other files.
Mutex& ObjectTableMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void InitializeObjectModule()
{
    InitializeClassRegistryStorage();
    g_ObjectTable = VANTU_NEW(InstanceIDToObjectMap, kMemSTL);
}

void CleanupObjectModule()
{
    VANTU_DELETE(g_ObjectTable, kMemSTL);
    g_ObjectTable = nullptr;
    CleanupClassRegistryStorage();
}

void InitializeEventManager()
{
    g_EventPool = VANTU_NEW(FixedBlockAllocator, kMemPoolAlloc, false, "EventManager", 24, 4096, kMemPoolAlloc, 16);
}

void CleanupEventManager()
{
    VANTU_DELETE(g_EventPool, kMemPoolAlloc);
    g_EventPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ObjectModuleRegistration(InitializeObjectModule, CleanupObjectModule);
RegisterRuntimeInitializeAndCleanup s_EventManagerRegistration(InitializeEventManager, CleanupEventManager);

// Inserting keeps an entry that is present; ids that cannot be keys are never stored.
// True when the table lists this object under its id afterwards: an id
// already taken keeps the object it names.
bool InsertUnlocked(Object* object)
{
    int id = object->GetInstanceID();
    if (g_ObjectTable == nullptr || !InstanceIDToObjectMap::IsStorableKey(id))
        return false;
    return g_ObjectTable->insert(InstanceIDToObjectMap::value_type(id, object)).first->second == object;
}

// The bucket the next run-time id probes first, for PrefetchNextRuntimeSlot.
// Only a hint, read without the lock.
const void* g_NextRuntimeSlot = nullptr;

// Under the table's lock, after a run-time id was taken.
void NoteNextRuntimeSlot()
{
    InstanceIDToObjectMap* table = g_ObjectTable;
    if (table == nullptr)
        return;
    const size_t bucket = InstanceIDHash()(g_RuntimeInstanceIDCounter - 2) & (table->bucket_count() - 1);
    AtomicStore<kAtomicRelaxed>(&g_NextRuntimeSlot, &*table->begin(bucket));
}

Object* FindUnlocked(int instanceID)
{
    InstanceIDToObjectMap* table = g_ObjectTable;
    // Ids that are never stored (0 above all: an unset reference) would only
    // probe the table to miss.
    if (table == nullptr || !InstanceIDToObjectMap::IsStorableKey(instanceID))
        return nullptr;
    InstanceIDToObjectMap::const_iterator found = table->find(instanceID);
    return found == table->end() ? nullptr : found->second;
}

template <class Output, class Take>
size_t CollectDerived(int classID, Output* output, bool sort, Take take)
{
    if (g_ObjectTable == nullptr)
        return 0;
    size_t first = output != nullptr ? output->size() : 0;
    size_t count = 0;
    for (InstanceIDToObjectMap::const_iterator i = g_ObjectTable->begin(); i != g_ObjectTable->end(); ++i)
    {
        if (!Object::IsDerivedFrom(i->second->GetCachedClassID(), classID))
            continue;
        ++count;
        if (output != nullptr)
            output->push_back(take(*i));
    }
    if (output != nullptr && sort)
        std::sort(output->begin() + first, output->end(),
                  [](const auto& a, const auto& b)
                  {
                      if constexpr (std::is_pointer_v<std::decay_t<decltype(a)>>)
                          return a->GetInstanceID() < b->GetInstanceID();
                      else
                          return a < b;
                  });
    return count;
}
}  // namespace

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0),
      m_Bits((uint32_t)label & kLabelMask),
      m_EventList(nullptr),
      m_ScriptingHandle(0),
      m_ScriptingObject(nullptr)
{
}

Object::~Object()
{
    // Objects deleted without the preparation steps still give their
    // subscriptions back to the pool.
    ReleaseEvents();
}

void Object::CleanupBeforeDestroy() {}
void Object::OnAfterLoad(int) {}
void Object::OnAfterLoadThreaded() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::PostReset() {}
const char* Object::GetName() const
{
    return "";
}
void Object::SetName(const char*) {}
bool Object::ClassFlagQuery() const
{
    return false;
}
void Object::SetHideFlags(int flags)
{
    m_Bits = (m_Bits & ~(63u << kHideFlagsShift)) | (((uint32_t)flags & 63u) << kHideFlagsShift);
}
size_t Object::GetMemorySize() const
{
    return 0;
}
int Object::GetClassID() const
{
    return kClassID;
}
bool Object::ScriptInstanceQuery() const
{
    return false;
}

void Object::SetCachedScriptingObject(ScriptingObject* wrapper)
{
    if (wrapper == m_ScriptingObject)
        return;
    // A wrapper that is replaced is released like one that is dropped, so its
    // handle does not keep it alive for ever.
    IScriptingObjects* scripting = GetModuleInterface<IScriptingObjects>();
    if (m_ScriptingObject != nullptr)
    {
        if (scripting != nullptr)
        {
            scripting->SetWrapperNativeObject(m_ScriptingObject, nullptr);
            scripting->FreeHandle(m_ScriptingHandle);
        }
        m_ScriptingHandle = 0;
        m_ScriptingObject = nullptr;
    }
    if (wrapper != nullptr)
    {
        m_ScriptingHandle = scripting != nullptr ? scripting->CreateStrongHandle(wrapper) : 0;
        m_ScriptingObject = wrapper;
    }
}

const char* Object::GetClassName() const
{
    return ClassIDToString(GetCachedClassID());
}

void Object::RegisterClassRecord()
{
    RegisterClass(kClassID, CLASS_Undefined, GetClassStringStatic(), (int)sizeof(Object), nullptr, true);
}

Object* Object::Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->SetCachedClassIDBits(object->GetClassID());
        if (mode == kCreateObjectDefaultNoLock)
            InsertUnlocked(object);
        else if (mode != kCreateObjectFromNonMainThread)
            InsertIntoTableLocked(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        AllocateAndAssignInstanceIDUnlocked(object);
    }
    else
    {
        AllocateAndAssignInstanceID(object);
    }
    return object;
}

void Object::AllocateAndAssignInstanceID(Object* object)
{
    ScopedMutexLock lock(ObjectTableMutex());
    AllocateAndAssignInstanceIDUnlocked(object);
}

void Object::AllocateAndAssignInstanceIDUnlocked(Object* object)
{
    g_RuntimeInstanceIDCounter -= 2;
    object->m_InstanceID = g_RuntimeInstanceIDCounter;
    object->SetCachedClassIDBits(object->GetClassID());
    InsertUnlocked(object);
    NoteNextRuntimeSlot();
}

void Object::PrefetchNextRuntimeSlot()
{
    // A stale address (the table rehashed or went since) is harmless: a
    // prefetch never faults.
    const char* slot = static_cast<const char*>(AtomicLoad<kAtomicRelaxed>(&g_NextRuntimeSlot));
    if (slot == nullptr)
        return;
    // The probe goes on in the buckets that follow, often on the next line.
    __builtin_prefetch(slot, 1, 3);
    __builtin_prefetch(slot + 64, 1, 3);
}

void Object::PrefetchInstanceIDSlot(int instanceID)
{
    const InstanceIDToObjectMap* table = g_ObjectTable;
    if (table == nullptr || !InstanceIDToObjectMap::IsStorableKey(instanceID))
        return;
    const size_t bucket = InstanceIDHash()(instanceID) & (table->bucket_count() - 1);
    __builtin_prefetch(&*table->begin(bucket), 0, 3);
}

void Object::ReserveRuntimeInstanceIDs()
{
    ScopedMutexLock lock(ObjectTableMutex());
    if (g_RuntimeInstanceIDCounter >= -9999)
        g_RuntimeInstanceIDCounter = -10000;
    NoteNextRuntimeSlot();
}

void Object::InsertIntoTable(Object* object)
{
    InsertUnlocked(object);
}

void Object::InsertIntoTableLocked(Object* object)
{
    ScopedMutexLock lock(ObjectTableMutex());
    InsertUnlocked(object);
}

bool Object::SetCachedClassIDAndInsert(Object* object)
{
    // A produced object carries its class already, and a loading thread may
    // be reading it for a reference's type test as the main thread
    // integrates the object: the bits are written only when they differ.
    const int classID = object->GetClassID();
    if (object->GetCachedClassID() != classID)
        object->SetCachedClassIDBits(classID);
    return InsertUnlocked(object);
}

void Object::SetCachedClassID(Object* object)
{
    object->SetCachedClassIDBits(object->GetClassID());
}

Object* Object::IDToPointer(int instanceID)
{
    return FindUnlocked(instanceID);
}

bool IsObjectStillListed(int instanceID, const Object* object, uint32_t destroyCountBefore)
{
    // Only a destruction takes an entry out of the table, and every one counts.
    if (g_ObjectTable != nullptr && InstanceIDToObjectMap::IsStorableKey(instanceID) &&
        GetObjectDestroyCount() == destroyCountBefore)
        return true;
    return FindUnlocked(instanceID) == object;
}

Object* LoadObjectByInstanceID(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentManagerOrNone().LoadObjectOnDemand(instanceID);
}

Object* ResolveInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindUnlocked(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* Object::ReadObjectByInstanceID(int instanceID, bool threaded)
{
    if (!threaded)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    return GetPersistentManagerOrNone().GetOrProduceObjectThreaded(instanceID);
}

Object* Object::FindObjectThreadSafe(int instanceID, int flags)
{
    if ((flags & 1) == 0)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    {
        ScopedMutexLock lock(ObjectTableMutex());
        if (Object* object = FindUnlocked(instanceID))
            return object;
    }
    // Asked after the table lock is released: the persistent manager takes its
    // own mutexes, which come before the table's in the lock order.
    return GetPersistentManagerOrNone().FindCompletedLoadingObject(instanceID);
}

bool Object::IsObjectAvailable(int instanceID)
{
    if (instanceID == 0)
        return false;
    if (FindUnlocked(instanceID) != nullptr)
        return true;
    return GetPersistentManagerOrNone().IsObjectLoadable(instanceID);
}

void Object::ClearLoadedInstanceIDs(int* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (instanceIDs[i] != 0 && FindUnlocked(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

size_t Object::FindAllDerivedObjects(int classID, std::vector<Object*>* output, bool sort)
{
    return CollectDerived(classID, output, sort, [](const InstanceIDToObjectMap::value_type& v) { return v.second; });
}

size_t Object::FindAllDerivedObjectIDs(int classID, std::vector<int>* output, bool sort)
{
    return CollectDerived(classID, output, sort, [](const InstanceIDToObjectMap::value_type& v) { return v.first; });
}

size_t Object::FindAllDerivedObjectsArray(int classID, dynamic_array<Object*>* output, bool sort)
{
    return CollectDerived(classID, output, sort, [](const InstanceIDToObjectMap::value_type& v) { return v.second; });
}

FileObjectReference InstanceIDToLocalIdentifierInFile(int instanceID)
{
    return GetPersistentManagerOrNone().MakeFileReference(instanceID);
}

int LocalIdentifierInFileToInstanceID(const FileObjectReference& reference)
{
    return GetPersistentManagerOrNone().ResolveFileReference(reference);
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    static_assert(sizeof(EventEntry) == 24, "event entries come from a pool of 24-byte blocks");
    if (g_EventPool == nullptr)
        return;
    // The pool reports a block it cannot give; the subscription is then not made.
    EventEntry* entry = static_cast<EventEntry*>(g_EventPool->Allocate(sizeof(EventEntry)));
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->next = m_EventList;
    entry->callback = callback;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    for (EventEntry** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            g_EventPool->Deallocate(entry);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventType)
{
    EventEntry* entry = m_EventList;
    while (entry != nullptr)
    {
        // Read before the call: a callback may remove its own subscription.
        EventEntry* next = entry->next;
        entry->callback(entry->userData, this, eventType);
        entry = next;
    }
}

void Object::ReleaseEvents()
{
    EventEntry* entry = m_EventList;
    m_EventList = nullptr;
    while (entry != nullptr)
    {
        EventEntry* next = entry->next;
        if (g_EventPool != nullptr)
            g_EventPool->Deallocate(entry);
        entry = next;
    }
}

namespace
{
// Deletion batches prepare their objects on the thread that submits them.
volatile uint32_t g_ObjectDestroyCount = 0;
}  // namespace

uint32_t GetObjectDestroyCount()
{
    return AtomicLoad<kAtomicRelaxed>(&g_ObjectDestroyCount);
}

void Object::PrepareForDelete(Object* object)
{
    AtomicAdd<kAtomicRelaxed>(&g_ObjectDestroyCount, 1u);
    if (object->m_EventList != nullptr)
    {
        object->InvokeEvent(kWillDestroyObjectEvent);
        object->ReleaseEvents();
    }
    if (g_ObjectTable != nullptr && InstanceIDToObjectMap::IsStorableKey(object->m_InstanceID))
    {
        // Only the entry that holds this object goes: an id that another
        // object took over stays with it.
        InstanceIDToObjectMap::iterator found = g_ObjectTable->find(object->m_InstanceID);
        if (found != g_ObjectTable->end() && found->second == object)
            g_ObjectTable->erase(found);
    }
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    // The wrapper keeps its instance id: script code still compares dead
    // wrappers by it and reads it back; only its native pointer goes.
    if (object->m_ScriptingObject != nullptr)
        object->SetCachedScriptingObject(nullptr);
}

void Object::DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    PrepareForDelete(object);
    DeleteWithoutCleanup(object);
}

void Object::DeleteWithoutCleanup(Object* object)
{
    if (object == nullptr)
        return;
    MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void LockObjectTable()
{
    ObjectTableMutex().Lock();
}

void UnlockObjectTable()
{
    ObjectTableMutex().Unlock();
}

void DetachDestroyedObjectFromFile(Object& object)
{
    if (object.IsPersistent())
        GetPersistentManagerOrNone().DetachFromFile(object.GetInstanceID(), 1);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager's mutex comes before the table's.
    DetachDestroyedObjectFromFile(*object);
    ScopedMutexLock lock(ObjectTableMutex());
    Object::DeleteObject(object);
}

void DestroyObjectByInstanceID(int instanceID)
{
    if (instanceID == 0)
        return;
    GetPersistentManagerOrNone().DetachFromFile(instanceID, 0);
    ScopedMutexLock lock(ObjectTableMutex());
    Object::DeleteObject(FindUnlocked(instanceID));
}

void ReserveObjectTableUnlocked(size_t count)
{
    if (g_ObjectTable != nullptr && count > 0)
        g_ObjectTable->ReserveForInsertions(count);
}

ObjectTableHeadroom GetObjectTableHeadroom()
{
    ScopedMutexLock lock(ObjectTableMutex());
    if (g_ObjectTable == nullptr)
        return ObjectTableHeadroom{SIZE_MAX, 0};
    return ObjectTableHeadroom{g_ObjectTable->InsertsBeforeRehash(), g_ObjectTable->bucket_count()};
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    g_ImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return g_ImmediateDestroyForbidden;
}
