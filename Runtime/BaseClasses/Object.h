#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NonCopyable.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryLabels.h"

class Object;
struct ClassRecord;

// The six transfer kinds. Each class body is instantiated for every one of
// them; the kinds themselves live with the transfer machinery.
class StreamWriteTransfer;
class StreamReadTransfer;
class RemapPPtrTransfer;
class TypeTreeTransfer;
class SwappedReadTransfer;
class SafeReadTransfer;

// The managed wrapper of an engine object. Its layout belongs to the script
// runtime; objects only hold the pointer and reach it through
// IScriptingObjects (Runtime/BaseClasses/IScriptingObjects.h).
struct ScriptingObject;

// How an object is being created.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,
    // Made on the loading thread: an object with a given id is not entered in
    // the object table; the persistent manager enters it when it integrates it.
    kCreateObjectFromNonMainThread = 1,
    // The caller holds the object-table lock: insert without taking it.
    kCreateObjectDefaultNoLock = 2,
};

// Event types passed to object event callbacks.
enum ObjectEventType
{
    kWillDestroyObjectEvent = 2,
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventType);
typedef Object* (*ObjectFactoryFunction)(MemLabelIdentifier label, ObjectCreationMode mode);
typedef void (*ClassRegisterFunction)();

// A reference into another serialized file as the transfer machinery stores it.
struct FileObjectReference
{
    int32_t fileID;
    int64_t pathID;
};

// Declares what every registered class needs: its id (by its registered name),
// its name, its factory and its register callback. The name's text and the
// abstract flag are given where the class is implemented
// (VANTU_IMPLEMENT_OBJECT_CLASS in Runtime/BaseClasses/ClassRegistration.h).
#define VANTU_DECLARE_OBJECT_CLASS(Type, BaseType, RegisteredName)             \
public:                                                                        \
    typedef BaseType Super;                                                    \
    static constexpr int kClassID = ClassID(RegisteredName);                   \
    static const char* GetClassStringStatic();                                 \
    static Object* Factory(MemLabelIdentifier label, ObjectCreationMode mode); \
    /* Registers the base first when it has no record yet, then this class. */ \
    static void RegisterClassRecord();                                         \
    int GetClassID() const override                                            \
    {                                                                          \
        return kClassID;                                                       \
    }                                                                          \
                                                                               \
private:

// Declares the six virtual transfer operations of a class with a Transfer
// body; VANTU_IMPLEMENT_VIRTUAL_TRANSFERS (Runtime/BaseClasses/VirtualTransfers.h)
// defines them where the body is instantiated.
#define VANTU_DECLARE_VIRTUAL_TRANSFERS()                                    \
    void VirtualTransferStreamWrite(StreamWriteTransfer& transfer) override; \
    void VirtualTransferStreamRead(StreamReadTransfer& transfer) override;   \
    void VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer) override;    \
    void VirtualTransferTypeTree(TypeTreeTransfer& transfer) override;       \
    void VirtualTransferSwappedRead(SwappedReadTransfer& transfer) override; \
    void VirtualTransferSafeRead(SafeReadTransfer& transfer) override;

// The base class of every engine object: its instance id, memory label,
// cached class id, hide flags and persistent bit, its destruction-event
// subscribers and its script wrapper.
//
// Instance ids: 0 is none; objects of serialized files get positive even ids
// from the persistent manager; objects made at run time get negative even ids
// from a counter that starts at -10 and is lowered by 2 before each use.
//
// Every live object is in one process-wide table. Lookups on the main thread
// take no lock; every insertion and erase, id assignment and whole destruction
// happens under the table's (recursive) lock, which comes after the persistent
// manager's mutexes in the lock order.
class Object : public NonCopyable
{
public:
    static constexpr int kClassID = ClassID(Object);
    typedef Object Super;

    explicit Object(MemLabelIdentifier label, ObjectCreationMode mode = kCreateObjectDefault);

    // The virtual operations, in the slot order every derived class shares.
    virtual ~Object();
    // Last clean-up, run by the destruction sequence before the destructor.
    virtual void CleanupBeforeDestroy();
    // After the object was created or loaded; the mode says by whom.
    virtual void OnAfterLoad(int mode);
    // The part of the after-load work that may run on the loading thread.
    virtual void OnAfterLoadThreaded();
    // Repairs inconsistent serialized state after loading.
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void PostReset();
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool ClassFlagQuery() const;
    virtual void SetHideFlags(int flags);
    // Bytes of extra memory the object holds.
    virtual size_t GetMemorySize() const;
    virtual int GetClassID() const;
    virtual void SetCachedScriptingObject(ScriptingObject* wrapper);
    virtual bool ScriptInstanceQuery() const;
    virtual void VirtualTransferStreamWrite(StreamWriteTransfer& transfer);
    virtual void VirtualTransferStreamRead(StreamReadTransfer& transfer);
    virtual void VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer);
    virtual void VirtualTransferTypeTree(TypeTreeTransfer& transfer);
    virtual void VirtualTransferSwappedRead(SwappedReadTransfer& transfer);
    virtual void VirtualTransferSafeRead(SafeReadTransfer& transfer);

    // The class body, instantiated for each transfer kind.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Identity and the packed header word.
    int GetInstanceID() const { return m_InstanceID; }
    // Only for code that assigns ids itself (the persistent manager, cloning).
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    MemLabelIdentifier GetMemoryLabel() const { return (MemLabelIdentifier)(m_Bits & kLabelMask); }
    int GetHideFlags() const { return (int)((m_Bits >> kHideFlagsShift) & 63u); }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    // Set and cleared only by the persistent manager.
    void SetIsPersistent(bool persistent)
    {
        m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~kPersistentBit);
    }
    // The class id written when the object entered the table; type tests use it.
    int GetCachedClassID() const { return (int)(m_Bits >> kClassIDShift); }
    const char* GetClassName() const;
    bool IsDerivedFromClassID(int classID) const { return IsDerivedFrom(GetCachedClassID(), classID); }
    int GetScriptingHandle() const { return m_ScriptingHandle; }
    ScriptingObject* GetCachedScriptingObject() const { return m_ScriptingObject; }

    // The register callback of Object itself; the first derived class that
    // registers calls it.
    static void RegisterClassRecord();
    static const char* GetClassStringStatic() { return "Object"; }

    // Creation. Produce returns null for an unknown class, a class without a
    // factory or a factory that yields nothing (abstract classes); it reports
    // nothing itself.
    static Object* Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode);
    static void AllocateAndAssignInstanceID(Object* object);
    // The same for a caller that holds the object-table lock already (a batch
    // of new objects made under one lock).
    static void AllocateAndAssignInstanceIDUnlocked(Object* object);
    // Run-time ids continue below -10000 once the global managers are loaded.
    static void ReserveRuntimeInstanceIDs();
    // A hint ahead of a Produce that will take the next run-time id: the
    // bucket of the object table that id probes first is asked into the cache
    // (each new id lands on a cold one). Changes nothing; any thread.
    static void PrefetchNextRuntimeSlot();
    // Asks the memory for the table bucket an id's lookup probes first, ahead
    // of a loop that resolves many ids.
    static void PrefetchInstanceIDSlot(int instanceID);
    static void InsertIntoTable(Object* object);
    static void InsertIntoTableLocked(Object* object);
    // True when the table lists the object under its id afterwards (false
    // for an id taken by another object, or one the table never stores).
    static bool SetCachedClassIDAndInsert(Object* object);
    static void SetCachedClassID(Object* object);

    // Lookup. IDToPointer searches the table without a lock (main thread);
    // FindObjectThreadSafe with flag bit 0 searches under the lock.
    static Object* IDToPointer(int instanceID);
    static Object* ReadObjectByInstanceID(int instanceID, bool threaded);
    static Object* FindObjectThreadSafe(int instanceID, int flags);
    static bool IsObjectAvailable(int instanceID);
    static void ClearLoadedInstanceIDs(int* instanceIDs, size_t count);

    // The live objects whose cached class id derives from classID; with sort
    // the found objects come in ascending instance id. A null output only
    // counts. The result is the number found.
    static size_t FindAllDerivedObjects(int classID, std::vector<Object*>* output, bool sort);
    static size_t FindAllDerivedObjectIDs(int classID, std::vector<int>* output, bool sort);
    static size_t FindAllDerivedObjectsArray(int classID, dynamic_array<Object*>* output, bool sort);

    // Destruction events, newest subscription first.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int eventType);

    // Destruction steps; callers hold the object-table lock.
    static void PrepareForDelete(Object* object);
    static void DeleteObject(Object* object);
    static void DeleteWithoutCleanup(Object* object);

    // The class registry (Runtime/BaseClasses/ClassRegistry.cpp).
    static void RegisterClass(int classID, int baseClassID, const char* name, int instanceSize,
                              ObjectFactoryFunction factory, bool isAbstract);
    static const ClassRecord* FindClassRecord(int classID);
    static bool IsDerivedFrom(int derivedClassID, int baseClassID);
    static void FindAllDerivedClasses(int baseClassID, std::vector<int>* output, bool onlyNonAbstract);
    static int StringToClassID(const char* name);
    static const char* ClassIDToString(int classID);
    static int GetSuperClassID(int classID);

private:
    struct EventEntry;

    enum : uint32_t
    {
        kLabelMask = 0xFFFu,
        kHideFlagsShift = 14,
        kPersistentBit = 1u << 20,
        kClassIDShift = 21,
    };

    void SetCachedClassIDBits(int classID)
    {
        m_Bits = (m_Bits & ((1u << kClassIDShift) - 1)) | ((uint32_t)classID << kClassIDShift);
    }
    void ReleaseEvents();

    int32_t m_InstanceID;
    // Bits 0-11 memory label, 12-13 zero, 14-19 hide flags, 20 persistent,
    // 21-31 cached class id.
    uint32_t m_Bits;
    EventEntry* m_EventList;
    int32_t m_ScriptingHandle;
    ScriptingObject* m_ScriptingObject;
};

// The derivation matrix as the class registry publishes it once the classes
// are initialised: bit (derived * kClassIDCount + base).
namespace ClassRegistryDetail
{
extern const uint32_t* g_DerivationWords;
}

inline bool Object::IsDerivedFrom(int derivedClassID, int baseClassID)
{
    // Ids outside the registry's range (a damaged class id, say) derive from nothing.
    if ((unsigned)derivedClassID >= (unsigned)kClassIDCount || (unsigned)baseClassID >= (unsigned)kClassIDCount)
        return false;
    const uint32_t* words = ClassRegistryDetail::g_DerivationWords;
    if (words == nullptr)
        return false;
    unsigned bit = (unsigned)derivedClassID * (unsigned)kClassIDCount + (unsigned)baseClassID;
    return ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
}

// The object with the id, loading it from its file when the id is positive
// and the object is not live. Null for 0, a dead run-time id or an id nobody
// can load.
Object* LoadObjectByInstanceID(int instanceID);
Object* ResolveInstanceID(int instanceID);

FileObjectReference InstanceIDToLocalIdentifierInFile(int instanceID);
int LocalIdentifierInFileToInstanceID(const FileObjectReference& reference);

// The object-table mutex for callers outside the object code.
void LockObjectTable();
void UnlockObjectTable();

// Null is ignored. A persistent object is detached from its file first, then
// destroyed under the object-table lock.
void DestroySingleObject(Object* object);
// The first step of that for objects deleted another way (in batches): a
// persistent object is recorded as destroyed in its file, so that the file
// does not produce it again. Call without the object-table lock.
void DetachDestroyedObjectFromFile(Object& object);
void DestroyObjectByInstanceID(int instanceID);

// Set while physics, animation and text code call out to handlers: immediate
// destruction of components is then refused by the script-level entry.
void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();
