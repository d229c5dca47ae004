#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/IPersistentManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

using Vantu::Component;
using Vantu::GameObject;

namespace
{
const int kHideFlagNotFound = 4;

const CommonScriptingClasses* Common()
{
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool IsOrDerives(ScriptingClass* klass, ScriptingClass* parent)
{
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

// IsOrDerives for a component's script class against a query's class,
// remembered per thread: the runtime's answer walks the class's parents and
// interfaces, and the same few pairs are asked every frame (a graphic looks
// for its vertex modifiers at every rebuild). A class pointer stands for one
// class while the class table's generation holds; a new generation empties
// the table. The table is small because every thread's static storage comes
// out of its stack, and threads may ask for tiny ones: an entry is the class
// and the query's class with the answer in its lowest bit (classes are
// aligned).
struct ClassMatch
{
    ScriptingClass* klass;
    uintptr_t parentAndAnswer;
};
constexpr size_t kClassMatchSlots = 64;
thread_local ClassMatch t_ClassMatches[kClassMatchSlots];
thread_local uint64_t t_ClassMatchGeneration = 0;

bool CachedIsOrDerives(ScriptingClass* klass, ScriptingClass* parent, uint64_t generation)
{
    if (klass == nullptr || parent == nullptr)
        return false;
    if (klass == parent)
        return true;
    const uintptr_t a = reinterpret_cast<uintptr_t>(klass), b = reinterpret_cast<uintptr_t>(parent);
    if ((b & 1) != 0)
        return ScriptingClassIsSubclassOf(klass, parent);
    if (t_ClassMatchGeneration != generation)
    {
        for (ClassMatch& entry : t_ClassMatches)
            entry = ClassMatch{nullptr, 0};
        t_ClassMatchGeneration = generation;
    }
    ClassMatch& entry = t_ClassMatches[((a >> 4) ^ (a >> 12) ^ (b >> 3) ^ (b >> 11)) % kClassMatchSlots];
    if (entry.klass == klass && (entry.parentAndAnswer & ~uintptr_t(1)) == b)
        return (entry.parentAndAnswer & 1) != 0;
    const bool matches = ScriptingClassIsSubclassOf(klass, parent);
    entry = ClassMatch{klass, b | (matches ? 1 : 0)};
    return matches;
}

// What a component query matches: engine classes derived from an id, or
// script behaviours whose class is or derives from (implements) a class.
// Without a script manager there is no generation to key the remembered
// answers on (kUncachedGeneration): the runtime is asked each time.
constexpr uint64_t kUncachedGeneration = ~uint64_t(0);
struct ComponentMatcher
{
    int classID;
    ScriptingClass* klass;
    uint64_t generation = kUncachedGeneration;

    bool Matches(GameObject& gameObject, int index) const
    {
        // A loaded entry may name a component its file lacked: it holds none
        // and matches nothing.
        if (gameObject.GetComponentPtrAtIndex(index) == nullptr)
            return false;
        int componentClassID = gameObject.GetComponentClassIDAtIndex(index);
        if (classID >= 0)
            return Object::IsDerivedFrom(componentClassID, classID);
        if (!Object::IsDerivedFrom(componentClassID, ClassID(ScriptBehaviour)))
            return false;
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(gameObject.GetComponentAtIndex(index));
        if (generation == kUncachedGeneration)
            return IsOrDerives(behaviour.GetClass(), klass);
        return CachedIsOrDerives(behaviour.GetClass(), klass, generation);
    }
};

// Collects matches in query order; stops at the first one for a single result.
void CollectComponents(GameObject& gameObject, const GetComponentsQuery& query, const ComponentMatcher& matcher,
                       std::vector<Component*>& found)
{
    if (query.includeInactive || gameObject.IsActiveInHierarchy())
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!matcher.Matches(gameObject, i))
                continue;
            found.push_back(&gameObject.GetComponentAtIndex(i));
            if (query.singleResult)
                return;
        }
    }
    if (!query.recursive)
        return;
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    if (query.direction == 0)
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            GameObject* child = transform->GetChild(i).GetGameObject();
            if (child == nullptr)
                continue;
            CollectComponents(*child, query, matcher, found);
            if (query.singleResult && !found.empty())
                return;
        }
    }
    else if (Transform* parent = transform->GetParent())
    {
        if (GameObject* parentObject = parent->GetGameObject())
            CollectComponents(*parentObject, query, matcher, found);
    }
}

template <class T>
void WriteField(ScriptingObject* object, int offset, T value)
{
    // The runtime's collector neither moves objects nor needs a barrier for
    // stores into them.
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

template <class T>
T ReadField(ScriptingObject* object, int offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

ScriptBehaviour* NewScriptableObject()
{
    Object* object = Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<ScriptBehaviour*>(object);
}

// The list's fields differ between class libraries: their offsets are found
// by name, once per list class and thread, since component queries fill
// lists every frame. An entry holds under the class table it was found
// under: a restarted runtime's class may take an old one's address.
struct ListFields
{
    ScriptingClass* klass = nullptr;
    uint64_t generation = 0;
    int items = 0;
    int size = 0;
    int version = 0;
};

bool FieldsOfList(ScriptingClass* listClass, uint64_t generation, ListFields& out)
{
    constexpr int kCachedLists = 8;
    thread_local ListFields t_Lists[kCachedLists];
    thread_local int t_Next = 0;
    if (listClass == nullptr)
        return false;
    for (const ListFields& entry : t_Lists)
    {
        if (entry.klass == listClass && entry.generation == generation)
        {
            out = entry;
            return true;
        }
    }
    ScriptingField* items = ScriptingClassGetFieldByName(listClass, "_items");
    ScriptingField* size = ScriptingClassGetFieldByName(listClass, "_size");
    ScriptingField* version = ScriptingClassGetFieldByName(listClass, "_version");
    if (items == nullptr || size == nullptr || version == nullptr)
        return false;
    ListFields found;
    found.klass = listClass;
    found.generation = generation;
    found.items = ScriptingFieldGetOffset(items);
    found.size = ScriptingFieldGetOffset(size);
    found.version = ScriptingFieldGetOffset(version);
    t_Lists[t_Next] = found;
    t_Next = (t_Next + 1) % kCachedLists;
    out = found;
    return true;
}

// What a class maps to by name alone: -1 outside the engine's namespaces.
int ExactClassIDByName(ScriptingClass* klass)
{
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    if (std::strcmp(nameSpace, "VantuEngine") != 0 && std::strcmp(nameSpace, "VantuEngine.Audio") != 0)
        return -1;
    return Object::StringToClassID(ScriptingClassGetName(klass));
}

// Component queries ask for the same few classes every frame: what a class
// maps to under a manager's table (by name, then confirmed by the table,
// which alone says the class is the engine's) is kept per thread,
// direct-mapped on the class's address. The table changes only with its
// generation, which no other manager's table shares.
struct ExactClassIDEntry
{
    ScriptingClass* klass;
    uint64_t generation;
    int classID;
};
constexpr size_t kExactClassIDSlots = 64;
thread_local ExactClassIDEntry t_ExactClassIDs[kExactClassIDSlots];

// What the class maps to under the manager's table; -1 when it has none.
int ExactClassIDUnder(ScriptManager* manager, ScriptingClass* klass)
{
    if (manager == nullptr || klass == nullptr)
        return -1;
    const uint64_t generation = manager->GetClassTableGeneration();
    // Classes are at least 8-byte aligned and far larger than that.
    const uintptr_t address = reinterpret_cast<uintptr_t>(klass);
    ExactClassIDEntry& entry = t_ExactClassIDs[((address >> 4) ^ (address >> 10)) % kExactClassIDSlots];
    if (entry.klass != klass || entry.generation != generation)
    {
        int classID = ExactClassIDByName(klass);
        if (classID >= 0 && manager->GetCommonClass(classID) != klass)
            classID = -1;
        entry = {klass, generation, classID};
    }
    return entry.classID;
}

// The class a query's System.Type stands for, kept per thread. Only the
// runtime's own type objects are kept: the runtime holds one per type for
// its domain's life, so its address never comes to stand for another type.
// Other Type objects (builders, delegators) can be collected and their
// address reused; they are asked every time. An object's first header word
// is its class's table, one per class and domain: it tells the runtime's
// type objects apart without a call.
// The entry keeps the class's id under the table beside it: a query asks
// for both.
struct TypeClassEntry
{
    ScriptingObject* type;
    uint64_t generation;
    ScriptingClass* klass;
    int exactClassID;
};
constexpr size_t kTypeClassSlots = 64;
thread_local TypeClassEntry t_TypeClasses[kTypeClassSlots];
thread_local uint64_t t_RuntimeTypeGeneration = 0;
thread_local uintptr_t t_RuntimeTypeTable = 0;

uintptr_t HeaderTable(ScriptingObject* object)
{
    uintptr_t table;
    std::memcpy(&table, object, sizeof(table));
    return table;
}

TypeClassEntry& TypeClassSlot(ScriptingObject* type)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(type);
    return t_TypeClasses[((address >> 4) ^ (address >> 10)) % kTypeClassSlots];
}

// A type not kept yet: asked of the runtime, and kept when it is one of the
// runtime's own.
__attribute__((noinline)) ScriptingClass* ClassOfUnkeptQueryType(ScriptManager* manager, ScriptingObject* type,
                                                                 int& exactClassID)
{
    if (type == nullptr || manager == nullptr)
    {
        ScriptingClass* klass = ScriptingClassFromSystemType(type);
        exactClassID = ExactClassIDUnder(manager, klass);
        return klass;
    }
    const uint64_t generation = manager->GetClassTableGeneration();
    TypeClassEntry& entry = TypeClassSlot(type);
    if (t_RuntimeTypeGeneration != generation)
    {
        ScriptingClass* systemObject = manager->GetCommonClasses().systemObject;
        ScriptingObject* known = systemObject != nullptr ? ScriptingClassGetSystemType(systemObject) : nullptr;
        t_RuntimeTypeTable = known != nullptr ? HeaderTable(known) : 0;
        t_RuntimeTypeGeneration = generation;
    }
    ScriptingClass* klass = ScriptingClassFromSystemType(type);
    exactClassID = ExactClassIDUnder(manager, klass);
    if (klass != nullptr && t_RuntimeTypeTable != 0 && HeaderTable(type) == t_RuntimeTypeTable)
        entry = {type, generation, klass, exactClassID};
    return klass;
}

// The class of a query's type, and its id under the manager's table (-1
// when it has none).
inline ScriptingClass* ClassOfQueryType(ScriptManager* manager, ScriptingObject* type, int& exactClassID)
{
    if (type != nullptr && manager != nullptr)
    {
        const TypeClassEntry& entry = TypeClassSlot(type);
        if (entry.type == type && entry.generation == manager->GetClassTableGeneration())
        {
            exactClassID = entry.exactClassID;
            return entry.klass;
        }
    }
    return ClassOfUnkeptQueryType(manager, type, exactClassID);
}

// The matches of a query, in one buffer per thread that grows once. A query
// made while another one fills it (script code run from inside a query, a
// class's static constructor on making its first wrapper) gets a buffer of
// its own.
class ComponentBuffer
{
public:
    ComponentBuffer()
    {
        if (!t_InUse)
        {
            t_InUse = true;
            m_Shared = true;
            m_Found = &t_Buffer;
        }
        else
        {
            m_Found = &m_Own;
        }
    }
    ~ComponentBuffer()
    {
        if (!m_Shared)
            return;
        // One huge query does not keep its memory for the thread's life.
        constexpr size_t kKeptCapacity = 4096;
        if (t_Buffer.capacity() > kKeptCapacity)
            std::vector<Component*>().swap(t_Buffer);
        else
            t_Buffer.clear();
        t_InUse = false;
    }
    ComponentBuffer(const ComponentBuffer&) = delete;
    ComponentBuffer& operator=(const ComponentBuffer&) = delete;

    std::vector<Component*>& Found() { return *m_Found; }

private:
    static thread_local std::vector<Component*> t_Buffer;
    static thread_local bool t_InUse;
    std::vector<Component*>* m_Found;
    std::vector<Component*> m_Own;
    bool m_Shared = false;
};
thread_local std::vector<Component*> ComponentBuffer::t_Buffer;
thread_local bool ComponentBuffer::t_InUse = false;

// The thread attachment table.
struct AttachedThread
{
    ThreadId thread;
    ScriptingThread* attachment;
    int32_t count;
};
const int kAttachSlots = 4;
AttachedThread s_Attached[kAttachSlots];
Mutex s_AttachLock;
}  // namespace

// Searches and class ids.

bool ScriptingMethodMatchesFlags(int flags, bool isInstance, int parameterCount)
{
    if ((flags & kScriptingStaticMethodsOnly) && isInstance)
        return false;
    if ((flags & kScriptingInstanceMethodsOnly) && !isInstance)
        return false;
    if ((flags & kScriptingMethodsWithoutParameters) && parameterCount != 0)
        return false;
    return true;
}

ScriptingMethod FindScriptingMethod(ScriptingClass* klass, const char* name, int flags)
{
    if (klass == nullptr)
        return ScriptingMethod();
    return ScriptingClassFindMethod(klass, name, -1, flags);
}

int ScriptingClassToExactClassID(ScriptingClass* klass)
{
    return ExactClassIDUnder(GetScriptManagerPtr(), klass);
}

int ScriptingClassToClassID(ScriptingClass* klass)
{
    const CommonScriptingClasses* common = Common();
    if (common == nullptr)
        return -1;
    bool scriptClass = IsOrDerives(klass, common->scriptBehaviour) || IsOrDerives(klass, common->scriptableObject);
    for (; klass != nullptr && IsOrDerives(klass, common->engineObject); klass = ScriptingClassGetParent(klass))
    {
        const char* name = ScriptingClassGetName(klass);
        if (klass == common->scriptableObject)
            name = "ScriptBehaviour";
        int classID = Object::StringToClassID(name);
        if (classID < 0)
            continue;
        bool derivesFromScript = Object::IsDerivedFrom(classID, ClassID(ScriptBehaviour));
        if (derivesFromScript == scriptClass)
            return classID;
    }
    return -1;
}

// Component queries.

ScriptingObject* GetComponentsImplementation(const GetComponentsQuery& query)
{
    ScriptManager* manager = GetScriptManagerPtr();
    int exactClassID = -1;
    ScriptingClass* klass = ClassOfQueryType(manager, query.type, exactClassID);
    if (query.type == nullptr || klass == nullptr)
    {
        RaiseArgumentExceptionFormat("Type cannot be null.");
        return nullptr;
    }
    if (query.gameObject == nullptr)
        return nullptr;
    ComponentMatcher matcher{exactClassID, klass,
                             manager != nullptr ? manager->GetClassTableGeneration() : kUncachedGeneration};
    ComponentBuffer buffer;
    std::vector<Component*>& found = buffer.Found();
    CollectComponents(*query.gameObject, query, matcher, found);

    if (query.singleResult)
        return found.empty() ? nullptr : ScriptingWrapperFor(found[0]);

    ScriptingClass* elementClass =
        query.useSearchTypeAsArrayElementClass || manager == nullptr ? klass : manager->GetCommonClasses().component;
    if (query.resultList == nullptr)
    {
        ScriptingArray* array = ScriptingArrayNew(elementClass, sizeof(ScriptingObject*), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            SetScriptingArrayObjectElement(array, i, ScriptingWrapperFor(found[i]));
        return array;
    }

    ListFields fields;
    if (!FieldsOfList(ScriptingObjectGetClass(query.resultList),
                      manager != nullptr ? manager->GetClassTableGeneration() : 0, fields))
        return nullptr;
    ScriptingArray* items = ReadField<ScriptingArray*>(query.resultList, fields.items);
    int32_t oldSize = ReadField<int32_t>(query.resultList, fields.size);
    if (items == nullptr || GetScriptingArrayLength(items) < found.size())
    {
        items = ScriptingArrayNew(elementClass, sizeof(ScriptingObject*), found.size());
        WriteField(query.resultList, fields.items, items);
        oldSize = 0;
    }
    // A list keeps the slots past its count empty, so only the ones it used
    // beyond the new count need clearing.
    const uint32_t length = GetScriptingArrayLength(items);
    const uint32_t used = oldSize > 0 ? std::min<uint32_t>((uint32_t)oldSize, length) : 0;
    // A list refilled every frame mostly holds the same wrappers already.
    for (uint32_t i = 0; i < found.size(); ++i)
    {
        ScriptingObject* wrapper = ScriptingWrapperFor(found[i]);
        if (GetScriptingArrayObjectElement(items, i) != wrapper)
            SetScriptingArrayObjectElement(items, i, wrapper);
    }
    for (uint32_t i = (uint32_t)found.size(); i < used; ++i)
    {
        if (GetScriptingArrayObjectElement(items, i) != nullptr)
            SetScriptingArrayObjectElement(items, i, nullptr);
    }
    WriteField<int32_t>(query.resultList, fields.size, (int32_t)found.size());
    WriteField<int32_t>(query.resultList, fields.version, ReadField<int32_t>(query.resultList, fields.version) + 1);
    return nullptr;
}

ScriptingObject* GetComponentFastPath(GameObject& gameObject, ScriptingObject* type)
{
    ScriptManager* manager = GetScriptManagerPtr();
    int classID = -1;
    ScriptingClass* klass = ClassOfQueryType(manager, type, classID);
    if (classID >= 0)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && Object::IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
                return ScriptingWrapperFor(component);
        }
        return nullptr;
    }
    if (klass == nullptr)
        return GetFirstComponentOfType(&gameObject, type);
    // The full search's first match on the object itself, inactive or not,
    // without asking for the class a second time.
    const ComponentMatcher matcher{-1, klass,
                                   manager != nullptr ? manager->GetClassTableGeneration() : kUncachedGeneration};
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (matcher.Matches(gameObject, i))
            return ScriptingWrapperFor(&gameObject.GetComponentAtIndex(i));
    }
    return nullptr;
}

ScriptingObject* GetFirstComponentOfType(GameObject* gameObject, ScriptingObject* type)
{
    GetComponentsQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.singleResult = true;
    query.includeInactive = true;
    query.useSearchTypeAsArrayElementClass = true;
    return GetComponentsImplementation(query);
}

// Finding objects.

ScriptingArray* FindObjectsOfTypeImplementation(ScriptingObject* type)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    int classID = ScriptingClassToClassID(klass);
    if (classID < 0)
    {
        ErrorString(std::string("FindAllObjectsOfType: The type has to be derived from VantuEngine.Object. Type is ") +
                    ScriptingClassGetName(klass) + ".");
        return nullptr;
    }
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(classID, &objects, true);
    std::vector<ScriptingObject*> kept;
    for (Object* object : objects)
    {
        if ((object->GetHideFlags() & kHideFlagNotFound) != 0 || object->IsPersistent())
            continue;
        if (object->IsDerivedFromClassID(ClassID(GameObject)))
        {
            if (!static_cast<GameObject*>(object)->IsActiveInHierarchy())
                continue;
        }
        else if (object->IsDerivedFromClassID(ClassID(Component)))
        {
            GameObject* owner = static_cast<Component*>(object)->GetGameObject();
            bool scriptableObject =
                object->IsDerivedFromClassID(ClassID(ScriptBehaviour)) &&
                static_cast<ScriptBehaviour*>(object)->GetScriptKind() == kScriptKindScriptableObject;
            if (!scriptableObject && (owner == nullptr || !owner->IsActiveInHierarchy()))
                continue;
        }
        ScriptingObject* wrapper = ScriptingWrapperFor(object);
        if (wrapper != nullptr && IsOrDerives(ScriptingObjectGetClass(wrapper), klass))
            kept.push_back(wrapper);
    }
    ScriptingArray* array = ScriptingArrayNew(klass, sizeof(ScriptingObject*), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptingArrayObjectElement(array, i, kept[i]);
    return array;
}

// Destroying.

void DestroyObjectFromScript(int instanceID, float delay)
{
    if (!IsRuntimePlaying())
    {
        ErrorString(
            "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really "
            "want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        auto disableBehaviours = [](GameObject& gameObject)
        {
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component* component = gameObject.GetComponentPtrAtIndex(i);
                if (component != nullptr &&
                    Object::IsDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), ClassID(Behaviour)))
                    static_cast<Behaviour*>(component)->SetEnabled(false);
            }
        };
        if (object->IsDerivedFromClassID(ClassID(Behaviour)))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFromClassID(ClassID(GameObject)))
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            disableBehaviours(gameObject);
            if (Transform* transform = gameObject.GetTransform())
            {
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                {
                    if (GameObject* child = transform->GetChild(i).GetGameObject())
                        disableBehaviours(*child);
                }
            }
        }
    }
    DestroyObjectDelayed(object, delay);
}

void DestroyImmediateFromScript(Object* object, bool)
{
    DestroyObjectHighLevel(object, false);
}

// Scriptable objects.

void InitializeCreatedObject(Object* object)
{
    object->Reset();
    object->PostReset();
    object->OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

ScriptingObject* CreateScriptableObjectFromType(ScriptingObject* type)
{
    ScriptingClass* klass = ScriptingClassFromSystemType(type);
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* behaviour = NewScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScriptClass(klass);
    InitializeCreatedObject(behaviour);
    return behaviour->GetInstance();
}

ScriptingObject* CreateScriptableObjectByName(const char* className)
{
    ScriptManager* manager = GetScriptManagerPtr();
    ScriptAsset* script = manager != nullptr ? manager->FindScriptByClassName(className) : nullptr;
    if (script == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created because there is no script with that name.", className));
        return nullptr;
    }
    if (script->GetScriptKind() != kScriptKindScriptableObject)
    {
        ErrorString(
            Format("Instance of %s couldn't be created. The the script class needs to derive from "
                   "ScriptableObject.",
                   className));
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
        return nullptr;
    }
    ScriptBehaviour* behaviour = NewScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->SetScript(script->GetInstanceID());
    InitializeCreatedObject(behaviour);
    return behaviour->GetInstance();
}

void CreateScriptableObjectForManagedObject(ScriptingObject* self)
{
    if (self == nullptr || GetInstanceIDFromScriptingWrapper(self) != 0)
        return;
    ScriptingClass* klass = ScriptingObjectGetClass(self);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    WarningString(
        Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
               nameSpace, nameSpace[0] != '\0' ? "." : "", name, name));
    ScriptBehaviour* behaviour = NewScriptableObject();
    if (behaviour == nullptr)
        return;
    behaviour->SetScriptClass(klass, self);
    InitializeCreatedObject(behaviour);
}

// Wrappers by instance id.

ScriptingObject* ScriptingObjectForInstanceID(int instanceID, bool onlyLoaded)
{
    if (instanceID == 0)
        return nullptr;
    if (!onlyLoaded)
        return ScriptingWrapperFor(static_cast<Object*>(PPtr<Object>(instanceID)));
    return ScriptingWrapperFor(Object::FindObjectThreadSafe(instanceID, 1));
}

ScriptingObject* ScriptingObjectForStoredReference(int instanceID, uint32_t transferOptions, ScriptingClass* fieldClass,
                                                   const char* fieldName)
{
    ScriptingObject* wrapper = ScriptingObjectForInstanceID(instanceID, transferOptions != 0);
    // A file's objects are read one after another, so one stored later than
    // the script is not loaded yet. It is produced now, to be read later in
    // the same batch, and its wrapper is the one it keeps. A behaviour
    // produced before its script was read has no instance yet: it takes its
    // class now, and its own read fills that instance. When its script is
    // not read either, the field reads as null for now and the object being
    // read is read again once that script is.
    const uint32_t kFileRead = TransferOption::FromFile | TransferOption::LoadingThread;
    if (wrapper == nullptr && instanceID != 0 && (transferOptions & kFileRead) == kFileRead)
    {
        Object* object = Object::ReadObjectByInstanceID(instanceID, true);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ScriptBehaviour)) &&
            !static_cast<ScriptBehaviour*>(object)->BindScriptOnceRead())
            GetPersistentManagerOrNone().RereadOnceScriptIsRead(instanceID);
        wrapper = ScriptingWrapperFor(object);
    }
    if (wrapper == nullptr || fieldClass == nullptr)
        return wrapper;
    ScriptingClass* klass = ScriptingObjectGetClass(wrapper);
    if (klass == fieldClass || ScriptingClassIsSubclassOf(klass, fieldClass))
        return wrapper;
    WarningString(
        Format("The field '%s' refers to an object of class '%s', which is not a '%s'; the reference reads as null.",
               fieldName, ScriptingClassGetName(klass), ScriptingClassGetName(fieldClass))
            .c_str());
    return nullptr;
}

// Foreign threads.

ScriptingThread* ScriptingThreadAttach(ScriptingDomain* domain)
{
    ScopedMutexLock lock(s_AttachLock);
    ThreadId self = CurrentThreadID();
    for (AttachedThread& entry : s_Attached)
    {
        if (entry.count > 0 && entry.thread == self)
        {
            ++entry.count;
            return entry.attachment;
        }
    }
    for (AttachedThread& entry : s_Attached)
    {
        if (entry.count != 0)
            continue;
        entry.thread = self;
        entry.attachment = AttachCurrentThreadToScripting(domain);
        entry.count = 1;
        return entry.attachment;
    }
    return nullptr;
}

bool ScriptingThreadDetach()
{
    ScopedMutexLock lock(s_AttachLock);
    ThreadId self = CurrentThreadID();
    for (AttachedThread& entry : s_Attached)
    {
        if (entry.count == 0 || entry.thread != self)
            continue;
        if (--entry.count == 0)
        {
            DetachScriptingThread(entry.attachment);
            entry.attachment = nullptr;
            entry.thread = 0;
        }
        return true;
    }
    return false;
}

ScopedScriptingThreadAttach::ScopedScriptingThreadAttach() : m_CanRun(true), m_Attached(false)
{
    if (IsMainThread())
        return;
    m_Attached = ScriptingThreadAttach(GetScriptingDomain()) != nullptr;
    m_CanRun = m_Attached;
    if (!m_CanRun)
        LogMessageOnce(
            "A script callback was skipped: four other threads are attached to the script runtime, the most it "
            "allows at a time.",
            kLogModeWarning, 0);
}

ScopedScriptingThreadAttach::~ScopedScriptingThreadAttach()
{
    if (m_Attached)
        ScriptingThreadDetach();
}
