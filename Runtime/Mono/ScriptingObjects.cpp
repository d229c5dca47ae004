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

// What a component query matches: engine classes derived from an id, or
// script behaviours whose class is or derives from (implements) a class.
struct ComponentMatcher
{
    int classID;
    ScriptingClass* klass;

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
        return IsOrDerives(behaviour.GetClass(), klass);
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
void WriteField(ScriptingObject* object, ScriptingField* field, T value)
{
    // The runtime's collector neither moves objects nor needs a barrier for
    // stores into them.
    std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(T));
}

template <class T>
T ReadField(ScriptingObject* object, ScriptingField* field)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingFieldGetOffset(field), sizeof(T));
    return value;
}

ScriptBehaviour* NewScriptableObject()
{
    Object* object = Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<ScriptBehaviour*>(object);
}

// The list's fields differ between class libraries: found by name, once per
// list class and thread, since component queries fill lists every frame
// (classes are never unloaded).
struct ListFields
{
    ScriptingClass* klass = nullptr;
    ScriptingField* items = nullptr;
    ScriptingField* size = nullptr;
    ScriptingField* version = nullptr;
};

bool FieldsOfList(ScriptingClass* listClass, ListFields& out)
{
    constexpr int kCachedLists = 8;
    thread_local ListFields t_Lists[kCachedLists];
    thread_local int t_Next = 0;
    if (listClass == nullptr)
        return false;
    for (const ListFields& entry : t_Lists)
    {
        if (entry.klass == listClass)
        {
            out = entry;
            return true;
        }
    }
    ListFields found;
    found.klass = listClass;
    found.items = ScriptingClassGetFieldByName(listClass, "_items");
    found.size = ScriptingClassGetFieldByName(listClass, "_size");
    found.version = ScriptingClassGetFieldByName(listClass, "_version");
    if (found.items == nullptr || found.size == nullptr || found.version == nullptr)
        return false;
    t_Lists[t_Next] = found;
    t_Next = (t_Next + 1) % kCachedLists;
    out = found;
    return true;
}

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
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr || klass == nullptr)
        return -1;
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    if (std::strcmp(nameSpace, "VantuEngine") != 0 && std::strcmp(nameSpace, "VantuEngine.Audio") != 0)
        return -1;
    int classID = Object::StringToClassID(ScriptingClassGetName(klass));
    if (classID < 0 || manager->GetCommonClass(classID) != klass)
        return -1;
    return classID;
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
    ScriptingClass* klass = ScriptingClassFromSystemType(query.type);
    if (query.type == nullptr || klass == nullptr)
    {
        RaiseArgumentExceptionFormat("Type cannot be null.");
        return nullptr;
    }
    if (query.gameObject == nullptr)
        return nullptr;
    ComponentMatcher matcher{ScriptingClassToExactClassID(klass), klass};
    std::vector<Component*> found;
    CollectComponents(*query.gameObject, query, matcher, found);

    if (query.singleResult)
        return found.empty() ? nullptr : ScriptingWrapperFor(found[0]);

    const CommonScriptingClasses* common = Common();
    ScriptingClass* elementClass =
        query.useSearchTypeAsArrayElementClass || common == nullptr ? klass : common->component;
    if (query.resultList == nullptr)
    {
        ScriptingArray* array = ScriptingArrayNew(elementClass, sizeof(ScriptingObject*), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            SetScriptingArrayObjectElement(array, i, ScriptingWrapperFor(found[i]));
        return array;
    }

    ListFields fields;
    if (!FieldsOfList(ScriptingObjectGetClass(query.resultList), fields))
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
    for (uint32_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObjectElement(items, i, ScriptingWrapperFor(found[i]));
    for (uint32_t i = (uint32_t)found.size(); i < used; ++i)
        SetScriptingArrayObjectElement(items, i, nullptr);
    ScriptingField* versionField = fields.version;
    ScriptingField* sizeField = fields.size;
    WriteField<int32_t>(query.resultList, sizeField, (int32_t)found.size());
    WriteField<int32_t>(query.resultList, versionField, ReadField<int32_t>(query.resultList, versionField) + 1);
    return nullptr;
}

ScriptingObject* GetComponentFastPath(GameObject& gameObject, ScriptingObject* type)
{
    int classID = ScriptingClassToExactClassID(ScriptingClassFromSystemType(type));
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
    return GetFirstComponentOfType(&gameObject, type);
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
