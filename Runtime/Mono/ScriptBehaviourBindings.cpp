// The internal calls behind the scripting API's behaviours, coroutines,
// scriptable objects and object destruction.

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The script behaviour behind a receiver; null after raising the exception
// that names the misuse.
ScriptBehaviour* ScriptBehaviourReceiver(ScriptingObject* self, const char* message)
{
    // Two kinds of failure are told apart here: no native object behind the wrapper gives a null
    // reference, while an object of the wrong kind gives an argument exception with the caller's
    // text. Callers only have to test the result for null, since the exception is already raised
    // by then.
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    if (self == nullptr || object == nullptr)
    {
        RaiseNullReferenceException();
        return nullptr;
    }
    // The null test above has to come first, because this condition calls a method on the object.
    // An instance ID of 0 is refused even when the class would match.
    if (GetInstanceIDFromScriptingWrapper(self) == 0 || !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
    {
        // The text goes in as an argument to "%s", so a percent sign in it would not be read as a
        // format.
        RaiseArgumentExceptionFormat("%s", message);
        return nullptr;
    }
    // The class check above is what makes this unchecked downcast valid.
    return static_cast<ScriptBehaviour*>(object);
}

const char kStartMessage[] = "Coroutines can only be started from a ScriptBehaviour";
const char kStopMessage[] = "Coroutines can only be stopped on a ScriptBehaviour";
}  // namespace

static void ScriptBehaviour_InvokeRepeating(ScriptingObject* self, ScriptingString* name, float time, float rate)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    // A missing object and one of another class end in the same null reference exception here,
    // unlike in ScriptBehaviourReceiver.
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
    {
        RaiseNullReferenceException();
        return;
    }
    static_cast<ScriptBehaviour*>(object)->InvokeDelayed(name, time, rate);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptBehaviour::InvokeRepeating", ScriptBehaviour_InvokeRepeating)

static ScriptingObject* ScriptBehaviour_StartCoroutine_Auto(ScriptingObject* self, ScriptingObject* routine)
{
    // The routine is tested before the receiver, so when both are bad the script sees the
    // exception for the routine.
    if (routine == nullptr)
    {
        RaiseNullReferenceExceptionFormat("(null)");
        return nullptr;
    }
    ScriptBehaviour* behaviour = ScriptBehaviourReceiver(self, kStartMessage);
    return behaviour != nullptr ? behaviour->StartCoroutine(routine) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptBehaviour::StartCoroutine_Auto", ScriptBehaviour_StartCoroutine_Auto)

static void ScriptBehaviour_StopCoroutineViaEnumerator_Auto(ScriptingObject* self, ScriptingObject* routine)
{
    if (routine == nullptr)
    {
        RaiseNullReferenceExceptionFormat("(null)");
        return;
    }
    // The behaviour looks the coroutine up by its enumerator here, whereas
    // ScriptBehaviour_StopCoroutine_Auto hands it the record itself.
    if (ScriptBehaviour* behaviour = ScriptBehaviourReceiver(self, kStopMessage))
        behaviour->StopCoroutineByEnumerator(routine);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto",
                             ScriptBehaviour_StopCoroutineViaEnumerator_Auto)

static void ScriptBehaviour_StopCoroutine_Auto(ScriptingObject* self, ScriptingObject* routine)
{
    // The argument is a managed coroutine handle, not an enumerator. It is turned into its native
    // record first, and a null record raises before the receiver is looked at.
    CoroutineRecord* record = CoroutineRecord::FromHandle(routine);
    if (record == nullptr)
    {
        RaiseNullReferenceExceptionFormat("(null)");
        return;
    }
    if (ScriptBehaviour* behaviour = ScriptBehaviourReceiver(self, kStopMessage))
        behaviour->StopCoroutine(record);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptBehaviour::StopCoroutine_Auto", ScriptBehaviour_StopCoroutine_Auto)

static void Coroutine_ReleaseCoroutine(ScriptingObject* self)
{
    // Works from the handle alone: no behaviour is needed, and this function raises nothing
    // itself.
    CoroutineRecord::ReleaseHandle(CoroutineRecord::FromHandle(self));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine)

static void ScriptableObject_Internal_CreateScriptableObject(ScriptingObject* self)
{
    CreateScriptableObjectForManagedObject(self);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptableObject::Internal_CreateScriptableObject",
                             ScriptableObject_Internal_CreateScriptableObject)

static ScriptingObject* ScriptableObject_CreateInstance(ScriptingString* className)
{
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer from c_str() holds for the duration of the call and no longer.
    return CreateScriptableObjectByName(ScriptingStringToUTF8(className).c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptableObject::CreateInstance", ScriptableObject_CreateInstance)

static ScriptingObject* ScriptableObject_CreateInstanceFromType(ScriptingObject* type)
{
    return CreateScriptableObjectFromType(type);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ScriptableObject::CreateInstanceFromType",
                             ScriptableObject_CreateInstanceFromType)

static void Object_Destroy(ScriptingObject* object, float delay)
{
    // The object is passed on by instance ID, together with the delay, instead of by native
    // pointer.
    DestroyObjectFromScript(GetInstanceIDFromScriptingWrapper(object), delay);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::Destroy", Object_Destroy)

static void Object_DestroyImmediate(ScriptingObject* object, uint8_t allowDestroyingAssets)
{
    // Unlike Object_Destroy, this resolves the native pointer at once and takes no delay. Any
    // nonzero flag byte counts as true, so 1 and 2 both allow destroying assets.
    DestroyImmediateFromScript(GetCachedPtrFromScriptingWrapper(object), allowDestroyingAssets != 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::DestroyImmediate", Object_DestroyImmediate)

static ScriptingArray* Object_FindObjectsOfType(ScriptingObject* type)
{
    return FindObjectsOfTypeImplementation(type);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::FindObjectsOfType", Object_FindObjectsOfType)

static uint8_t Behaviour_get_enabled(ScriptingObject* self)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr)
    {
        RaiseNullReferenceException();
        return 0;
    }
    // Precondition: the native object is a Behaviour, as the cast checks nothing at run time. The
    // result is narrowed to exactly 1 or 0 for the byte-sized return.
    return static_cast<Behaviour*>(object)->GetEnabled() ? 1 : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Behaviour::get_enabled", Behaviour_get_enabled)

static void Behaviour_set_enabled(ScriptingObject* self, uint8_t enabled)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr)
    {
        RaiseNullReferenceException();
        return;
    }
    // The enabled byte is compared with 0, so every nonzero value enables the behaviour.
    static_cast<Behaviour*>(object)->SetEnabled(enabled != 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Behaviour::set_enabled", Behaviour_set_enabled)

static bool Behaviour_get_isActiveAndEnabled(ScriptingObject* self)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr)
    {
        RaiseNullReferenceException();
        return false;
    }
    // Answers from the behaviour's membership in its manager, not from the enabled flag that
    // Behaviour_get_enabled reads.
    return static_cast<Behaviour*>(object)->IsAddedToManager();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Behaviour::get_isActiveAndEnabled", Behaviour_get_isActiveAndEnabled)
