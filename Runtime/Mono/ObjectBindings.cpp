// The internal calls behind the scripting API's objects, game objects and
// components: creating, naming, cloning, finding, activating, tagging and
// querying them.

#include <cstring>
#include <string>

#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"

using Vantu::Component;
using Vantu::GameObject;

// Ties a managed object to a native one that the caller tracks through handle, where 0 means that
// none exists yet. The caller keeps the handle and later gives it to
// ReleaseTrackedScriptingObject.
ScriptingObject* GetOrCreateTrackedScriptingObject(ScriptingClass* klass, void* native, uint32_t& handle)
{
    // An existing handle decides alone: klass and native are not looked at, so one handle must
    // stay with one native object.
    if (handle != 0)
        return ScriptingGCHandleGetTarget(handle);
    if (klass == nullptr || native == nullptr)
        return nullptr;
    ScriptingObject* reference = ScriptingObjectNew(klass);
    if (reference == nullptr)
        return nullptr;
    // The native pointer goes into the first bytes after the object header. The class must
    // therefore start with a pointer-sized field, which ReleaseTrackedScriptingObject and
    // GetTrackedReferencePtr address at the same offset.
    std::memcpy(reinterpret_cast<uint8_t*>(reference) + kScriptingObjectHeaderSize, &native, sizeof(native));
    // Stored only once the object is complete; after a failed creation the handle stays 0 and the
    // next call tries again.
    handle = ScriptingGCHandleNew(reference);
    return reference;
}

// Breaks the link from both sides; a handle of 0 is accepted and does nothing.
void ReleaseTrackedScriptingObject(uint32_t& handle)
{
    if (handle == 0)
        return;
    // Scripts may still hold the managed object after this, so its native pointer is cleared
    // first. GetTrackedReferencePtr then gives null for it instead of an address that may no
    // longer be valid.
    if (ScriptingObject* reference = ScriptingGCHandleGetTarget(handle))
    {
        void* none = nullptr;
        std::memcpy(reinterpret_cast<uint8_t*>(reference) + kScriptingObjectHeaderSize, &none, sizeof(none));
    }
    ScriptingGCHandleFree(handle);
    // Makes a second release harmless and lets GetOrCreateTrackedScriptingObject build a fresh
    // object for the same owner.
    handle = 0;
}

// Gives null both for a null reference and for an object that has already been released.
void* GetTrackedReferencePtr(ScriptingObject* reference)
{
    void* native = nullptr;
    if (reference != nullptr)
        std::memcpy(&native, reinterpret_cast<uint8_t*>(reference) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// Builds a managed array typed by the class registered for classID, holding the wrappers in the
// order of the input.
ScriptingArray* NewScriptingWrapperArray(int classID, Object* const* objects, size_t count)
{
    ScriptManager* manager = GetScriptManagerPtr();
    ScriptingClass* element = manager != nullptr ? manager->GetCommonClass(classID) : nullptr;
    // Null means that the script manager or the class is missing. A count of 0 with a known class
    // gives an array of length 0 instead.
    if (element == nullptr)
        return nullptr;
    ScriptingArray* array = ScriptingArrayNew(element, sizeof(ScriptingObject*), count);
    for (size_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(array, i, ScriptingWrapperFor(objects[i]));
    return array;
}

namespace
{
// The sender's receiver-less message; the option that asks for a receiver is 0.
const int kRequireReceiver = 0;

void SendMessageFromScript(GameObject& gameObject, ScriptingStringRef name, ScriptingObject* value, int options)
{
    const std::string methodName = name.ToUTF8();
    // Both names are copied before sending: the receiving script may rename or destroy the game
    // object, so the error text below must not read from it afterwards.
    const std::string objectName = gameObject.GetName();
    // The message goes out whatever the options say; they only decide whether a missing receiver
    // is an error. With options 1 the same failure stays silent.
    if (!SendScriptMessage(gameObject, methodName.c_str(), value) && options == kRequireReceiver)
        ErrorString(Format("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(),
                           methodName.c_str()));
}
}  // namespace

// Objects.

static ScriptingObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObject* data, Vector3f* position,
                                                                        Quaternionf* rotation)
{
    // ScriptingReceiver turns the managed wrapper into its native object. Every call here that
    // uses it gives up on null: getters return null, 0 or false, and setters do nothing.
    Object* original = ScriptingReceiver<Object>(data);
    if (original == nullptr)
        return nullptr;
    // Position and rotation are dereferenced without a test, so the managed side must pass both.
    // The script gets the wrapper of the clone, not of the original.
    return ScriptingWrapperFor(Instantiate(*original, *position, *rotation));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                             Object_INTERNAL_CALL_Internal_InstantiateSingle)

static ScriptingString* Object_get_name(ScriptingObject* self)
{
    Object* object = ScriptingReceiver<Object>(self);
    return object != nullptr ? ScriptingStringNew(object->GetName()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::get_name", Object_get_name)

static void Object_set_name(ScriptingObject* self, ScriptingStringRef name)
{
    if (Object* object = ScriptingReceiver<Object>(self))
        object->SetName(name.ToUTF8().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::set_name", Object_set_name)

static void Object_set_hideFlags(ScriptingObject* self, int32_t flags)
{
    if (Object* object = ScriptingReceiver<Object>(self))
        object->SetHideFlags(flags);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::set_hideFlags", Object_set_hideFlags)

static ScriptingString* Object_ToString(ScriptingObject* self)
{
    // Uses the cached pointer rather than ScriptingReceiver and has no early exit, so even a
    // wrapper without a native object gets its text from GetObjectDescription.
    return ScriptingStringNew(GetObjectDescription(GetCachedPtrFromScriptingWrapper(self)).c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::ToString", Object_ToString)

// Game objects.

static void GameObject_Internal_CreateGameObject(ScriptingObject* self, ScriptingStringRef name)
{
    // Holds the converted text for as long as the pointer passed below is in use.
    const std::string text = name.ToUTF8();
    // A null managed string is passed on as a null pointer, so creation can tell "no name given"
    // from a name that is empty.
    GameObject* gameObject = CreateGameObjectFromScript(name.IsNull() ? nullptr : text.c_str());
    // The managed object already exists at this point, so the new game object is bound to it
    // instead of getting a second wrapper.
    if (gameObject != nullptr && self != nullptr)
        BindScriptingWrapper(self, gameObject);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::Internal_CreateGameObject", GameObject_Internal_CreateGameObject)

static ScriptingObject* GameObject_GetComponent(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    return gameObject != nullptr ? GetFirstComponentOfType(gameObject, type) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::GetComponent", GameObject_GetComponent)

static ScriptingObject* GameObject_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    // The fast path takes a reference, so the null test has to come first.
    return gameObject != nullptr ? GetComponentFastPath(*gameObject, type) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::GetComponentFastPath", GameObject_GetComponentFastPath)

static ScriptingObject* GameObject_GetComponentsInternal(ScriptingObject* self, ScriptingObject* type,
                                                         bool useSearchTypeAsArrayReturnType, bool recursive,
                                                         bool includeInactive, bool reverse, ScriptingObject* list)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // The managed flags are spread over a query that Component's list call also uses; fields that
    // are not assigned keep their defaults.
    GetComponentsQuery query;
    query.gameObject = gameObject;
    query.type = type;
    query.resultList = list;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    // The flag becomes a number here: 1 for reverse order, 0 for forward.
    query.direction = reverse ? 1 : 0;
    query.useSearchTypeAsArrayElementClass = useSearchTypeAsArrayReturnType;
    return GetComponentsImplementation(query);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::GetComponentsInternal", GameObject_GetComponentsInternal)

static ScriptingObject* GameObject_get_transform(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    return gameObject != nullptr ? ScriptingWrapperFor(gameObject->GetTransform()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::get_transform", GameObject_get_transform)

static int32_t GameObject_get_layer(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    // The 0 for a missing receiver cannot be told apart from a game object that really is in layer
    // 0.
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::get_layer", GameObject_get_layer)

static void GameObject_set_layer(ScriptingObject* self, int32_t layer)
{
    if (GameObject* gameObject = ScriptingReceiver<GameObject>(self))
        gameObject->SetLayer(layer);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::set_layer", GameObject_set_layer)

static void GameObject_SetActive(ScriptingObject* self, bool value)
{
    if (GameObject* gameObject = ScriptingReceiver<GameObject>(self))
        gameObject->SetActive(value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::SetActive", GameObject_SetActive)

static bool GameObject_get_activeSelf(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    return gameObject != nullptr && gameObject->IsActive();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::get_activeSelf", GameObject_get_activeSelf)

static bool GameObject_get_activeInHierarchy(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::get_activeInHierarchy", GameObject_get_activeInHierarchy)

static ScriptingString* GameObject_get_tag(ScriptingObject* self)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // The slot is tested before GetTagManager is used, so that a script asking while no tag
    // manager is loaded does not reach for one.
    const char* name =
        HasManagerInSlot(kTagManagerSlot) ? GetTagManager().TagToString(gameObject->GetTag()).c_str() : "";
    if (name[0] == '\0')
    {
        // A tag number without a name is an error for the script, not an answer, so it raises a
        // managed exception.
        RaiseVantuException("GameObject has undefined tag!");
        return nullptr;
    }
    return ScriptingStringNew(name);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::get_tag", GameObject_get_tag)

static ScriptingArray* GameObject_FindGameObjectsWithTag(ScriptingStringRef tag)
{
    const std::string name = tag.ToUTF8();
    int number = TagFromScriptString(tag.IsNull() ? nullptr : name.c_str());
    // An unresolved tag gives null, whereas a valid tag that no object carries goes on and gives
    // an array of length 0.
    if (number == -1)
        return nullptr;
    // Temporary memory is enough, as the list is copied into the managed array before the function
    // returns.
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(number, found);
    // Reinterprets an array of GameObject pointers as Object pointers without adjusting them. That
    // holds only while the Object base sits at the very start of GameObject; a change to its base
    // classes could break it.
    return NewScriptingWrapperArray(ClassID(GameObject), reinterpret_cast<Object* const*>(found.data()), found.size());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::FindGameObjectsWithTag", GameObject_FindGameObjectsWithTag)

static void GameObject_SendMessage(ScriptingObject* self, ScriptingStringRef name, ScriptingObject* value,
                                   int32_t options)
{
    if (GameObject* gameObject = ScriptingReceiver<GameObject>(self))
        SendMessageFromScript(*gameObject, name, value, options);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::SendMessage", GameObject_SendMessage)

static ScriptingObject* GameObject_Internal_AddComponentWithType(ScriptingObject* self, ScriptingObject* type)
{
    GameObject* gameObject = ScriptingReceiver<GameObject>(self);
    if (gameObject == nullptr)
        return nullptr;
    // The managed type is first translated to its scripting class, which is what
    // AddComponentFromScript works with; the script gets the new component's wrapper.
    return ScriptingWrapperFor(AddComponentFromScript(*gameObject, ScriptingClassFromSystemType(type)));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GameObject::Internal_AddComponentWithType",
                             GameObject_Internal_AddComponentWithType)

// Components.

static ScriptingObject* Component_get_transform(ScriptingObject* self)
{
    Component* component = ScriptingReceiver<Component>(self);
    if (component == nullptr)
        return nullptr;
    GameObject* gameObject = component->GetGameObject();
    // A component can exist without a game object. Asking for its transform then raises a managed
    // exception, while the gameObject getter below raises none of its own.
    if (gameObject == nullptr)
    {
        RaiseVantuException("The component is not attached to any game object!");
        return nullptr;
    }
    return ScriptingWrapperFor(gameObject->GetTransform());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Component::get_transform", Component_get_transform)

static ScriptingObject* Component_get_gameObject(ScriptingObject* self)
{
    Component* component = ScriptingReceiver<Component>(self);
    return component != nullptr ? ScriptingWrapperFor(component->GetGameObject()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Component::get_gameObject", Component_get_gameObject)

static ScriptingObject* Component_GetComponentFastPath(ScriptingObject* self, ScriptingObject* type)
{
    Component* component = ScriptingReceiver<Component>(self);
    if (component == nullptr)
        return nullptr;
    GameObject* gameObject = component->GetGameObject();
    // A detached component has nothing to pass as the fast path's reference, so it takes the
    // general lookup, which accepts a null game object.
    return gameObject != nullptr ? GetComponentFastPath(*gameObject, type) : GetFirstComponentOfType(nullptr, type);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Component::GetComponentFastPath", Component_GetComponentFastPath)

static void Component_GetComponentsForListInternal(ScriptingObject* self, ScriptingObject* type, ScriptingObject* list)
{
    Component* component = ScriptingReceiver<Component>(self);
    if (component == nullptr)
        return;
    GetComponentsQuery query;
    // Handed on even when it is null: the decision about a detached component is left to
    // GetComponentsImplementation.
    query.gameObject = component->GetGameObject();
    query.type = type;
    query.resultList = list;
    // This call always asks for inactive components too, since its managed signature has no flag
    // for them; recursion and direction stay at their defaults.
    query.includeInactive = true;
    // The return value is dropped, because the script reads the components from the list it passed
    // in.
    GetComponentsImplementation(query);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Component::GetComponentsForListInternal",
                             Component_GetComponentsForListInternal)

static void Component_SendMessage(ScriptingObject* self, ScriptingStringRef name, ScriptingObject* value,
                                  int32_t options)
{
    Component* component = ScriptingReceiver<Component>(self);
    if (component == nullptr)
        return;
    // A detached component sends nothing and reports nothing, even when the options ask for a
    // receiver.
    if (GameObject* gameObject = component->GetGameObject())
        SendMessageFromScript(*gameObject, name, value, options);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Component::SendMessage", Component_SendMessage)
