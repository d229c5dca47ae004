#include "Runtime/Mono/ScriptAssetCache.h"

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
typedef std::unordered_map<uint32_t, ScriptAssetCache*, std::hash<uint32_t>, std::equal_to<uint32_t>,
                           stl_allocator<std::pair<const uint32_t, ScriptAssetCache*>, kMemScriptManager>>
    CacheRegistry;

Mutex& RegistryMutex()
{
    static Mutex mutex;
    return mutex;
}

CacheRegistry& Registry()
{
    static CacheRegistry registry;
    return registry;
}

// The class acquired last and its record, which the registry holds until an
// erasure clears this: behaviours of one class are added and removed in runs.
// Read and written under the registry's mutex.
ScriptingClass* g_LastAcquiredClass = nullptr;
ScriptAssetCache* g_LastAcquiredRecord = nullptr;

const uint32_t kClassKeySeed = 0xD00DD00D;

// The key hash of each class met, by class: assemblies are never unloaded,
// so a class keeps its address, and a component added at run time is not
// worth a formatted key text. Read and written under the registry's mutex.
typedef std::unordered_map<ScriptingClass*, uint32_t, std::hash<ScriptingClass*>, std::equal_to<ScriptingClass*>,
                           stl_allocator<std::pair<ScriptingClass* const, uint32_t>, kMemScriptManager>>
    KeyHashesByClass;

uint32_t KeyHashLocked(ScriptingClass* klass)
{
    static KeyHashesByClass hashes;
    KeyHashesByClass::const_iterator found = hashes.find(klass);
    if (found != hashes.end())
        return found->second;
    const uint32_t hash = ScriptAssetCache::GetKeyHash(klass);
    hashes.emplace(klass, hash);
    return hash;
}

struct FixedEntry
{
    const char* name;
    // Entries with fixed parameter classes are validated against them.
    bool fixedParameters;
};

const FixedEntry kFixedEntries[kScriptMessageEntryCount] = {
    {"Update", false},
    {"LateUpdate", false},
    {"FixedUpdate", false},
    {"Awake", false},
    {"Start", false},
    {"Main", false},
    {"OnRenderObject", false},
    {"OnEnable", false},
    {"OnDisable", false},
    {"OnDisableINTERNAL", false},
    {"Start", false},
    {"Main", false},
    {"OnRenderImage", true},
    {"OnDrawGizmos", false},
    {"OnGUI", false},
    {"OnValidate", false},
    {"OnSerializeNetworkView", true},
    {"OnNetworkInstantiate", true},
    {"OnDestroy", false},
    {"OnAudioFilterRead", true},
    {"OnDidApplyAnimationProperties", false},
    {"OnStateEnter", true},
    {"OnStateExit", true},
    {"OnStateUpdate", true},
    {"OnStateMove", true},
    {"OnStateIK", true},
    {"OnStateMachineEnter", true},
    {"OnStateMachineExit", true},
};

void LogScriptError(const std::string& message, int requesterID)
{
    ScriptManager* manager = GetScriptManagerPtr();
    LogMessage(message, 0, "", 0, kLogModeErrorAtLogLevel, requesterID,
               manager != nullptr ? manager->GetInstanceID() : 0);
}

ScriptingClass* EngineClass(const char* name)
{
    return GetEngineScriptingClass(name, true);
}

// The engine class a managed class stands for: the class itself or its
// nearest base registered in the scripting manager's class-id table.
int ScriptingClassToClassID(ScriptingClass* klass)
{
    ScriptManager* manager = GetScriptManagerPtr();
    for (; manager != nullptr && klass != nullptr; klass = ScriptingClassGetParent(klass))
    {
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        if (std::strcmp(nameSpace, "VantuEngine") != 0)
            continue;
        int classID = Object::StringToClassID(ScriptingClassGetName(klass));
        if (classID > 0 && manager->GetCommonClass(classID) == klass)
            return classID;
    }
    return 0;
}

// The parameter classes of the fixed entries that take some.
int ExpectedParameters(int entry, ScriptingMethodHandle* method, ScriptingClass* expected[3])
{
    const CommonScriptingClasses* common = GetScriptManagerPtr() ? &GetScriptManager().GetCommonClasses() : nullptr;
    switch (entry)
    {
        case kRenderImageEntry:
            expected[0] = expected[1] = EngineClass("RenderTexture");
            return 2;
        case kSerializeNetViewEntry:
            expected[0] = EngineClass("BitStream");
            if (ScriptingMethodGetArgumentCount(method) == 1)
                return 1;
            expected[1] = EngineClass("NetworkMessageInfo");
            return 2;
        case kNetworkInstantiateEntry:
            expected[0] = EngineClass("NetworkMessageInfo");
            return 1;
        case kAudioFilterReadEntry:
            expected[0] = common ? ScriptingClassGetArrayClass(common->systemSingle) : nullptr;
            expected[1] = common ? common->systemInt32 : nullptr;
            return 2;
        case kStateMachineEnterEntry:
        case kStateMachineExitEntry:
            expected[0] = EngineClass("Animator");
            expected[1] = common ? common->systemInt32 : nullptr;
            return 2;
        default:
            expected[0] = EngineClass("Animator");
            expected[1] = EngineClass("AnimatorStateInfo");
            expected[2] = common ? common->systemInt32 : nullptr;
            return 3;
    }
}

bool ReturnsEnumerator(ScriptingMethodHandle* method)
{
    ScriptingType* returnType = ScriptingMethodGetReturnType(method);
    if (returnType == nullptr)
        return false;
    ScriptingClass* returnClass = ScriptingClassFromType(returnType);
    return std::strcmp(ScriptingClassGetName(returnClass), "IEnumerator") == 0 &&
           std::strcmp(ScriptingClassGetNamespace(returnClass), "System.Collections") == 0;
}

// The registered record for the key (registered then says so), or a new
// unregistered one. The caller holds the registry's lock.
ScriptAssetCache* BuildLocked(ScriptingClass* klass, Object* requester, bool* registered = nullptr);
void AddReferenceLocked(ScriptAssetCache* record);
}  // namespace

ScriptAssetCache::ScriptAssetCache()
    : referenceCount(1),
      registered(0),
      klass(nullptr),
      methods(kMemDynamicArray),
      kind(kScriptKindNotInitialized),
      keyHash(0),
      isStateMachineScript(false),
      sharedBetweenAnimators(false),
      serializationCache(nullptr),
      namedMethods(nullptr),
      supportedMessages(-1),
      guiEntryThunk(nullptr),
      guiEntryThunkMade(false),
      constructorThunk(nullptr),
      constructorThunkMade(false),
      entryCalls(),
      entryCallsMade(0)
{
    static_assert(kScriptMessageEntryCount <= 32, "one bit of entryCallsMade per fixed entry");
}

void ScriptAssetCache::MakeEntryCall(int entry)
{
    entryCallsMade |= 1u << entry;
    ScriptingMethod method = GetMethod(entry);
    if (method.IsNull() || !ScriptingMethodIsInstance(method.method) ||
        ScriptingMethodIsGenericDefinition(method.method) ||
        ScriptingClassIsValueType(ScriptingMethodGetClass(method.method)) ||
        ScriptingMethodGetArgumentCount(method.method) != 0 || ScriptingMethodGetReturnType(method.method) != nullptr)
        return;
    entryCalls[entry] = ScriptingMethodGetUnmanagedThunk(method);
}

// A class has few methods that messages name, so a short list searched by
// hash serves them; names past the limit (a script sending made-up names)
// are looked up each time rather than kept. Entries never change once in the
// list and are only ever put at its head, so finding one takes no lock: a
// message is sent every frame, often from many behaviours.
struct ScriptNamedMethods
{
    struct Entry
    {
        uint32_t hash;
        std::string name;
        ScriptingMethod method;
        ScriptMethodParameters parameters;
        ScriptMessageCall message;
        const Entry* next;
    };
    static const size_t kMaxEntries = 64;
    Mutex mutex;
    const Entry* volatile head = nullptr;
    size_t count = 0;

    ~ScriptNamedMethods()
    {
        for (const Entry* entry = head; entry != nullptr;)
        {
            const Entry* next = entry->next;
            VANTU_DELETE(const_cast<Entry*>(entry), kMemScriptManager);
            entry = next;
        }
    }

    const Entry* Find(uint32_t hash, const char* name) const
    {
        for (const Entry* entry = AtomicLoad<kAtomicAcquire>(&head); entry != nullptr; entry = entry->next)
        {
            if (entry->hash == hash && entry->name == name)
                return entry;
        }
        return nullptr;
    }
};

namespace
{
// The native entry for a method a message calls, where its shape lets the
// sender call it directly: an instance method (not an open generic one) of a
// reference type taking nothing or one reference (an object, a class instance
// or a string) and returning nothing or a reference.
ScriptMessageCall MakeMessageCall(ScriptingMethod method, const ScriptMethodParameters& parameters)
{
    ScriptMessageCall entry;
    if (method.IsNull() || !ScriptingMethodIsInstance(method.method) ||
        ScriptingMethodIsGenericDefinition(method.method) ||
        ScriptingClassIsValueType(ScriptingMethodGetClass(method.method)))
        return entry;
    auto isReference = [](int code)
    { return code == kScriptingTypeObject || code == kScriptingTypeClass || code == kScriptingTypeString; };
    if (parameters.count > 1 || (parameters.count == 1 && !isReference(parameters.firstTypeCode)))
        return entry;
    ScriptingType* returned = ScriptingMethodGetReturnType(method.method);
    if (returned != nullptr && !isReference(ScriptingTypeGetTypeCode(returned)))
        return entry;
    entry.call = ScriptingMethodGetCachedUnmanagedThunk(method);
    entry.returnsReference = returned != nullptr;
    return entry;
}
}  // namespace

ScriptAssetCache::~ScriptAssetCache()
{
    VANTU_DELETE(namedMethods, kMemScriptManager);
}

ScriptMethodParameters ScriptMethodParameters::Of(ScriptingMethodHandle* method)
{
    ScriptMethodParameters parameters;
    if (method == nullptr)
        return parameters;
    parameters.count = ScriptingMethodGetArgumentCount(method);
    if (parameters.count > 0)
    {
        ScriptingType* first = ScriptingMethodGetArgumentType(method, 0);
        parameters.firstTypeCode = ScriptingTypeGetTypeCode(first);
        parameters.firstClass = ScriptingClassFromType(first);
    }
    return parameters;
}

ScriptingMethod ScriptAssetCache::FindInstanceMethod(const char* name, ScriptMethodParameters* parameters,
                                                     ScriptMessageCall* message)
{
    if (message != nullptr)
        *message = ScriptMessageCall();
    if (klass == nullptr)
        return ScriptingMethod();
    ScriptNamedMethods* named = AtomicLoad<kAtomicAcquire>(&namedMethods);
    if (named == nullptr)
    {
        ScopedMutexLock lock(RegistryMutex());
        named = AtomicLoad<kAtomicAcquire>(&namedMethods);
        if (named == nullptr)
        {
            named = VANTU_NEW(ScriptNamedMethods, kMemScriptManager);
            AtomicStore<kAtomicRelease>(&namedMethods, named);
        }
    }
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
        hash = (hash ^ (uint8_t)*c) * 16777619u;
    const ScriptNamedMethods::Entry* entry = named->Find(hash, name);
    if (entry == nullptr)
    {
        // Found and prepared outside the lock: the runtime takes its own locks.
        ScriptingMethod method = ScriptingClassFindMethod(klass, name, -1, kScriptingInstanceMethodsOnly);
        ScriptMethodParameters found = ScriptMethodParameters::Of(method.method);
        ScriptMessageCall made = MakeMessageCall(method, found);
        ScopedMutexLock lock(named->mutex);
        // Another thread may have added the name meanwhile.
        entry = named->Find(hash, name);
        if (entry == nullptr)
        {
            if (named->count >= ScriptNamedMethods::kMaxEntries)
            {
                *parameters = found;
                if (message != nullptr)
                    *message = made;
                return method;
            }
            ScriptNamedMethods::Entry* added = VANTU_NEW(ScriptNamedMethods::Entry, kMemScriptManager);
            added->hash = hash;
            added->name = name;
            added->method = method;
            added->parameters = found;
            added->message = made;
            added->next = named->head;
            ++named->count;
            AtomicStore<kAtomicRelease>(&named->head, static_cast<const ScriptNamedMethods::Entry*>(added));
            entry = added;
        }
    }
    *parameters = entry->parameters;
    if (message != nullptr)
        *message = entry->message;
    return entry->method;
}

std::string ScriptAssetCache::GetClassKey(ScriptingClass* klass)
{
    if (klass == nullptr)
        return "ClassNotFound";
    return Format("%s:%s:%s", ScriptingClassGetAssemblyName(klass), ScriptingClassGetNamespace(klass),
                  ScriptingClassGetName(klass));
}

uint32_t ScriptAssetCache::GetKeyHash(ScriptingClass* klass)
{
    std::string key = GetClassKey(klass);
    return MurmurHash2(key.data(), key.size(), kClassKeySeed);
}

std::string ScriptAssetCache::GetKindMessage(int kind, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (kind)
    {
        case kScriptKindClassMissing:
            return "The referenced script on this Behaviour is missing!";
        case kScriptKindGeneric:
            return Format("The class named '%s' is generic. Generic ScriptBehaviours are not supported!", name);
        case kScriptKindInterface:
            return Format("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptKindAbstract:
            return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptKindDoesNotExist:
            return Format("The class named '%s' does not exist!", name);
        case kScriptKindNotDerived:
            return Format("The class named '%s' is not derived from ScriptBehaviour or ScriptableObject!", name);
        case kScriptKindNotInitialized:
            return Format("The class named '%s' is not yet initialized!", name);
        default:
            return std::string();
    }
}

ScriptingMethod ScriptAssetCache::FindStateMachineMethod(ScriptingClass* klass, const char* name)
{
    ScriptingClass* stop = EngineClass("StateMachineBehaviour");
    for (; klass != nullptr && klass != stop; klass = ScriptingClassGetParent(klass))
    {
        ScriptingMethod method = ScriptingClassFindMethod(klass, name, -1, kScriptingSearchThisClassOnly);
        if (!method.IsNull())
            return method;
    }
    return ScriptingMethod();
}

bool ScriptAssetCache::ValidateMethodParameters(ScriptingMethodHandle* method, ScriptingClass* const* expected,
                                                int count, const char* className, int requesterID)
{
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetArgumentCount(method) != count)
    {
        LogScriptError(Format("%sThe function must have exactly %i parameters.\n%s",
                              Format("Script error (%s): %s.\n", className, methodName).c_str(), count,
                              "The function will be ignored."),
                       requesterID);
        return false;
    }
    ScriptingClass* systemObject =
        GetScriptManagerPtr() != nullptr ? GetScriptManager().GetCommonClasses().systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClass* declared = ScriptingClassFromType(ScriptingMethodGetArgumentType(method, i));
        if (declared == systemObject)
            continue;
        if (expected[i] != nullptr && (expected[i] == declared || ScriptingClassIsSubclassOf(expected[i], declared)))
            continue;
        std::string names;
        for (int j = 0; j < count; ++j)
        {
            if (j != 0)
                names += " and ";
            names += expected[j] != nullptr ? ScriptingClassGetName(expected[j]) : "";
        }
        LogScriptError(Format("Script error(%s): %s.\n", className, methodName) +
                           "The function parameters have to be of type: " + names + "." + "\n" +
                           "The function will be ignored.",
                       requesterID);
        return false;
    }
    return true;
}

bool ScriptAssetCache::CheckMessageMethod(const MessageIdentifier& message, ScriptingMethodHandle* method,
                                          int requesterID)
{
    std::string prefix = Format("Script error: %s\n", message.messageName);
    const char* suffix = "The message will be ignored.";
    int parameters = ScriptingMethodGetArgumentCount(method);
    if (parameters >= 2)
    {
        LogScriptError(prefix + "The message must have 0 or 1 parameters.\n" + suffix, requesterID);
        return false;
    }
    if (parameters == 0)
        return true;
    int type = message.parameterType;
    if (type == MessageIdentifier::kNoParameter)
    {
        LogScriptError(prefix + "The message may not have any parameters.\n" + suffix, requesterID);
        return false;
    }

    ScriptingClass* parameter = ScriptingClassFromType(ScriptingMethodGetArgumentType(method, 0));
    const char* name = ScriptingClassGetName(parameter);
    const char* nameSpace = ScriptingClassGetNamespace(parameter);
    bool isSystem = std::strcmp(nameSpace, "System") == 0;
    if (message.parameterClassName != nullptr && parameter == EngineClass(message.parameterClassName))
        return true;
    if (isSystem && std::strcmp(name, "Object") == 0)
        return true;
    if (type == MessageIdentifier::kCollision2DParameter && parameter == EngineClass("Collision2D"))
        return true;
    if (type == MessageIdentifier::kCollisionParameter && parameter == EngineClass("Collision"))
        return true;
    bool isClassID = type > 0 && type < MessageIdentifier::kIntParameter;
    if (isClassID)
    {
        int parameterClassID = ScriptingClassToClassID(parameter);
        if (parameterClassID != 0 && Object::IsDerivedFrom(type, parameterClassID))
            return true;
    }
    if (type == MessageIdentifier::kScriptObjectParameter)
        return true;
    if (isSystem && std::strcmp(name, "Boolean") == 0 && type == MessageIdentifier::kBoolParameter)
        return true;
    if (isSystem && std::strcmp(name, "Int32") == 0 && type == MessageIdentifier::kIntParameter)
        return true;
    if (isSystem && std::strcmp(name, "Single") == 0 && type == MessageIdentifier::kFloatParameter)
        return true;

    std::string expected;
    if (type == MessageIdentifier::kCollision2DParameter)
        expected = "Collision2D";
    else if (type == MessageIdentifier::kCollisionParameter)
        expected = "Collision";
    else if (isClassID)
        expected = Object::ClassIDToString(type) ? Object::ClassIDToString(type) : "";
    else if (message.parameterClassName != nullptr)
        expected = message.parameterClassName;
    LogScriptError(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix, requesterID);
    return false;
}

namespace
{
void BuildMethodTable(ScriptAssetCache& record, Object* requester)
{
    ScriptingClass* klass = record.klass;
    const char* className = ScriptingClassGetName(klass);
    int requesterID = requester != nullptr ? requester->GetInstanceID() : 0;

    // The registered messages, by id.
    dynamic_array<const MessageIdentifier*> messages(kMemTempAlloc);
    for (const MessageIdentifier* message = GetMessageIdentifierRegistrationList().First(); message != nullptr;
         message = MessageIdentifierList::Next(*message))
    {
        if (message->messageID < 0)
            continue;
        if (messages.size() <= (size_t)message->messageID)
            messages.ResizeFilled((size_t)message->messageID + 1, nullptr);
        messages[(size_t)message->messageID] = message;
    }
    record.methods.ResizeFilled(kScriptMessageEntryCount + messages.size(), ScriptingMethod());

    // Every method from the class up to VantuEngine.Object, most derived
    // first; a derived method replaces a base one of the same name.
    ScriptingClass* root =
        GetScriptManagerPtr() != nullptr ? GetScriptManager().GetCommonClasses().engineObject : nullptr;
    dynamic_array<ScriptingMethodHandle*> all(kMemTempAlloc);
    for (ScriptingClass* current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, all);
        if (current == root)
            break;
    }
    typedef std::map<std::string, ScriptingMethodHandle*, std::less<std::string>,
                     stl_allocator<std::pair<const std::string, ScriptingMethodHandle*>, kMemTempAlloc>>
        MethodMap;
    MethodMap byName;
    for (size_t i = all.size(); i-- > 0;)
    {
        if (ScriptingMethodIsInstance(all[i]))
            byName[ScriptingMethodGetName(all[i])] = all[i];
    }

    for (int entry = 0; entry < kScriptMessageEntryCount; ++entry)
    {
        const FixedEntry& fixed = kFixedEntries[entry];
        ScriptingMethodHandle* method = nullptr;
        if (entry >= kStateEnterEntry)
        {
            method = ScriptAssetCache::FindStateMachineMethod(klass, fixed.name).method;
        }
        else
        {
            MethodMap::const_iterator found = byName.find(fixed.name);
            method = found != byName.end() ? found->second : nullptr;
        }
        if (method == nullptr)
            continue;

        if (fixed.fixedParameters)
        {
            ScriptingClass* expected[3] = {nullptr, nullptr, nullptr};
            int count = ExpectedParameters(entry, method, expected);
            if (ScriptAssetCache::ValidateMethodParameters(method, expected, count, className, requesterID))
                record.methods[(size_t)entry].method = method;
            continue;
        }
        if (ScriptingMethodGetArgumentCount(method) != 0)
        {
            LogScriptError(Format("Script error (%s): %s() can not take parameters.", className, fixed.name),
                           requesterID);
            continue;
        }
        if (ReturnsEnumerator(method))
        {
            if (entry == kCoroutineStartEntry || entry == kCoroutineMainEntry)
                record.methods[(size_t)entry].method = method;
            else if (entry != kStartEntry && entry != kMainEntry)
                LogScriptError(Format("Script error (%s): %s() can not be a coroutine.", className, fixed.name),
                               requesterID);
            continue;
        }
        record.methods[(size_t)entry].method = method;
    }

    for (size_t i = 0; i < messages.size(); ++i)
    {
        const MessageIdentifier* message = messages[i];
        if (message == nullptr || (message->options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        MethodMap::const_iterator found = byName.find(message->messageName);
        if (found == byName.end())
            continue;
        if (ScriptAssetCache::CheckMessageMethod(*message, found->second, requesterID))
            record.methods[kScriptMessageEntryCount + i].method = found->second;
    }
}

ScriptAssetCache* BuildLocked(ScriptingClass* klass, Object* requester, bool* registered)
{
    uint32_t keyHash = KeyHashLocked(klass);
    CacheRegistry::const_iterator found = Registry().find(keyHash);
    if (registered != nullptr)
        *registered = found != Registry().end();
    if (found != Registry().end())
        return found->second;

    ScriptAssetCache* record = VANTU_NEW(ScriptAssetCache, kMemScriptManager);
    record->klass = klass;
    record->keyHash = keyHash;
    if (klass == nullptr)
        record->kind = kScriptKindClassMissing;
    else if (ScriptingClassIsAbstract(klass))
        record->kind = kScriptKindAbstract;
    else if (ScriptingClassIsGeneric(klass))
        record->kind = kScriptKindGeneric;
    else if (ScriptingClassIsSubclassOf(klass, EngineClass("ScriptBehaviour")))
        record->kind = kScriptKindBehaviour;
    else if (ScriptingClassIsSubclassOf(klass, EngineClass("ScriptableObject")))
        record->kind = kScriptKindScriptableObject;
    else
        record->kind = kScriptKindNotDerived;
    if (record->kind != kScriptKindBehaviour && record->kind != kScriptKindScriptableObject)
        return record;

    BuildMethodTable(*record, requester);
    record->constructor =
        ScriptingClassFindMethod(klass, ".ctor", 0, kScriptingInstanceMethodsOnly | kScriptingSearchThisClassOnly);
    ScriptingClass* stateMachine = EngineClass("StateMachineBehaviour");
    record->isStateMachineScript = stateMachine != nullptr && ScriptingClassIsSubclassOf(klass, stateMachine);
    record->sharedBetweenAnimators = ScriptingClassHasAttribute(klass, EngineClass("SharedBetweenAnimatorsAttribute"));
    return record;
}

void AddReferenceLocked(ScriptAssetCache* record)
{
    AtomicAdd(&record->referenceCount, 1);
    // A registered record is met far more often than a new one, and emplace
    // would make (and drop) a node for it each time.
    if (Registry().try_emplace(record->keyHash, record).second)
        AtomicStore(&record->registered, 1);
}
}  // namespace

ScriptAssetCache* ScriptAssetCache::Build(ScriptingClass* klass, Object* requester)
{
    ScopedMutexLock lock(RegistryMutex());
    return BuildLocked(klass, requester);
}

void ScriptAssetCache::AddReference(ScriptAssetCache* record)
{
    ScopedMutexLock lock(RegistryMutex());
    AddReferenceLocked(record);
}

ScriptAssetCache* ScriptAssetCache::Acquire(ScriptingClass* klass, Object* requester)
{
    ScopedMutexLock lock(RegistryMutex());
    if (g_LastAcquiredRecord != nullptr && klass == g_LastAcquiredClass)
    {
        AtomicAdd(&g_LastAcquiredRecord->referenceCount, 1);
        return g_LastAcquiredRecord;
    }
    bool registered = false;
    ScriptAssetCache* record = BuildLocked(klass, requester, &registered);
    if (registered)
        AtomicAdd(&record->referenceCount, 1);
    else
        AddReferenceLocked(record);
    // A record built here was not registered under its key, so now it is.
    g_LastAcquiredClass = klass;
    g_LastAcquiredRecord = record;
    return record;
}

void ScriptAssetCache::Release(ScriptAssetCache* record)
{
    if (record == nullptr)
        return;
    // A registered record with two more references than this one (the
    // registry's and another user's) stays registered, and the locked path
    // below would only find it and return. The caller's reference keeps the
    // record registered while this is decided.
    int32_t count = AtomicLoad(&record->referenceCount);
    while (count >= 3 && AtomicLoad(&record->registered) != 0)
    {
        if (AtomicCompareExchangeOrLoad(&record->referenceCount, count - 1, count))
            return;
    }
    ScopedMutexLock lock(RegistryMutex());
    if (AtomicAdd(&record->referenceCount, -1) != 0)
    {
        // The last acquired record is the registered one of its key.
        if (record == g_LastAcquiredRecord && AtomicLoad(&record->referenceCount) > 1)
            return;
        // Only the registry's own reference left: drop it too.
        CacheRegistry::iterator registered = Registry().find(record->keyHash);
        if (registered == Registry().end() || AtomicLoad(&registered->second->referenceCount) > 1)
            return;
        record = registered->second;
        Registry().erase(registered);
        AtomicStore(&record->registered, 0);
        g_LastAcquiredClass = nullptr;
        g_LastAcquiredRecord = nullptr;
        if (AtomicAdd(&record->referenceCount, -1) != 0)
            return;
    }
    DestroyScriptSerializationCache(record);
    VANTU_DELETE(record, kMemScriptManager);
}

size_t GetScriptAssetCacheRegistrySize()
{
    ScopedMutexLock lock(RegistryMutex());
    return Registry().size();
}
