#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;
struct MessageIdentifier;
struct ScriptNamedMethods;

// What a method takes, as a call with one argument checks it: the number of
// parameters and the first one's type code and class.
struct ScriptMethodParameters
{
    int count = 0;
    int firstTypeCode = 0;
    ScriptingClass* firstClass = nullptr;

    static ScriptMethodParameters Of(ScriptingMethodHandle* method);
};

// A method's native entry for a message sent by name, where the method's
// shape lets the sender call it directly: it takes the instance, its one
// reference argument if any and the exception slot, and returns its
// reference result if returnsReference. A null call means none.
struct ScriptMessageCall
{
    void* call = nullptr;
    bool returnsReference = false;
};

// What a script class is good for. Kinds 0 and 1 are usable.
enum ScriptKind
{
    kScriptKindBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindNotInitialized = -1,
    kScriptKindNotDerived = -2,
    kScriptKindDoesNotExist = -3,
    kScriptKindAbstract = -4,
    kScriptKindInterface = -5,
    kScriptKindGeneric = -6,
    kScriptKindClassMissing = -7,
};

// The fixed entries of a record's method table; registered engine messages
// follow from kScriptMessageEntryCount on, in message id order.
enum ScriptMessageEntry
{
    kUpdateEntry = 0,
    kLateUpdateEntry,
    kFixedUpdateEntry,
    kAwakeEntry,
    kStartEntry,
    kMainEntry,
    kRenderObjectEntry,
    kOnEnableEntry,
    kOnDisableEntry,
    kOnDisableInternalEntry,
    kCoroutineStartEntry,
    kCoroutineMainEntry,
    kRenderImageEntry,
    kDrawGizmosEntry,
    kGUIEntry,
    kValidateEntry,
    kSerializeNetViewEntry,
    kNetworkInstantiateEntry,
    kOnDestroyEntry,
    kAudioFilterReadEntry,
    kDidApplyAnimationPropertiesEntry,
    kStateEnterEntry,
    kStateExitEntry,
    kStateUpdateEntry,
    kStateMoveEntry,
    kStateIKEntry,
    kStateMachineEnterEntry,
    kStateMachineExitEntry,
    kScriptMessageEntryCount,
};

// The shared record of one script class: its kind and the message methods the
// engine calls, resolved and checked once, shared by reference between the
// script asset and every behaviour of the class. Records are found by the hash
// of their class key in one registry, which holds a reference of its own. The
// registry is locked: script assets build records on the loading thread while
// the main thread builds others.
struct ScriptAssetCache
{
    volatile int32_t referenceCount;
    // 1 while the registry holds this record; written under the registry's lock.
    volatile int32_t registered;
    ScriptingClass* klass;
    dynamic_array<ScriptingMethod> methods;
    int32_t kind;
    uint32_t keyHash;
    bool isStateMachineScript;
    bool sharedBetweenAnimators;
    // The script-field serialization cache of the class, installed once.
    void* serializationCache;
    // Instance methods looked up by name (messages sent by name), made on the
    // first such lookup.
    ScriptNamedMethods* namedMethods;
    // The game-object message mask the class's methods ask for, -1 until
    // a behaviour of the class first works it out.
    int32_t supportedMessages;
    // The native entry of the class's OnGUI, made on the main thread at the
    // first GUI pass: every pass calls it several times a frame, and a
    // runtime invoke costs far more than a direct call. Null while not made
    // or where the method's shape does not allow it (see guiEntryThunkMade).
    void* guiEntryThunk;
    bool guiEntryThunkMade;
    // The class's own parameterless constructor, found as the record is
    // built: every behaviour made of the class runs it, and finding it walks
    // the class's method list. Its native entry is made on the main thread at
    // the first instance made there (see constructorThunkMade), for the same
    // reason as the OnGUI entry.
    ScriptingMethod constructor;
    void* constructorThunk;
    bool constructorThunkMade;
    // The native entries of the fixed entries taking nothing and returning
    // nothing (Awake, OnEnable, the updates and the like), each made on the
    // main thread as it is first asked for (see GetEntryCall), for the same
    // reason as the OnGUI entry; a bit of entryCallsMade per entry.
    void* entryCalls[kScriptMessageEntryCount];
    uint32_t entryCallsMade;

    ScriptAssetCache();
    ~ScriptAssetCache();
    ScriptAssetCache(const ScriptAssetCache&) = delete;
    ScriptAssetCache& operator=(const ScriptAssetCache&) = delete;

    // The class's instance method of that name (any argument count), or
    // none: found once per name, then kept. With message, also the method's
    // native entry for a message.
    ScriptingMethod FindInstanceMethod(const char* name, ScriptMethodParameters* parameters,
                                       ScriptMessageCall* message = nullptr);

    ScriptingMethod GetMethod(int entry) const
    {
        return (size_t)entry < methods.size() ? methods[(size_t)entry] : ScriptingMethod();
    }
    // Main thread only: the native entry of a fixed entry (below
    // kScriptMessageEntryCount), null where it has none or its method takes
    // or returns something.
    void* GetEntryCall(int entry)
    {
        if ((entryCallsMade & (1u << entry)) == 0)
            MakeEntryCall(entry);
        return entryCalls[entry];
    }
    void MakeEntryCall(int entry);

    // The registered record of the class, or a new one (count 1, not yet
    // registered). The caller then calls AddReference. Script errors are
    // attributed to the requesting object.
    static ScriptAssetCache* Build(ScriptingClass* klass, Object* requester);
    // Increments; registers the record when none is registered under its key.
    static void AddReference(ScriptAssetCache* record);
    // Decrements; once only the registry's reference is left, the registry
    // drops it and the record is freed.
    static void Release(ScriptAssetCache* record);
    // Build and AddReference as one step under the registry's lock.
    static ScriptAssetCache* Acquire(ScriptingClass* klass, Object* requester);

    // The text that explains an unusable kind; empty for usable kinds.
    static std::string GetKindMessage(int kind, const char* className);
    // "%s:%s:%s" of image, namespace and class name; "ClassNotFound" for none.
    static std::string GetClassKey(ScriptingClass* klass);
    static uint32_t GetKeyHash(ScriptingClass* klass);

    // A state-machine message declared by the class or a base below
    // StateMachineBehaviour, searching each class on its own.
    static ScriptingMethod FindStateMachineMethod(ScriptingClass* klass, const char* name);
    // Checks a method against the parameter classes it must take; logs and
    // rejects a mismatch.
    static bool ValidateMethodParameters(ScriptingMethodHandle* method, ScriptingClass* const* expected, int count,
                                         const char* className, int requesterID);
    // Checks a method for a registered engine message; logs and rejects a mismatch.
    static bool CheckMessageMethod(const MessageIdentifier& message, ScriptingMethodHandle* method, int requesterID);
};

// Live records in the registry (for tests of sharing and release).
size_t GetScriptAssetCacheRegistrySize();
