/*
 * Calls the script functions named by animation events. For an event and a component, the
 * dispatcher walks the behaviours on that component's game object, looks up a method of the
 * event's name on each one's class, and invokes it with the one event parameter its signature asks
 * for. Lookups go through a process-wide cache keyed by class and name, which also remembers
 * misses. While a handler runs, the event temporarily carries the caller's state and clip
 * pointers, so that a handler taking the whole event can be given them in a managed copy.
 */
#include <cstring>
#include <unordered_map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScripting.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
enum EventArgument
{
    kNoArgument,
    kFloatArgument,
    kIntArgument,
    kStringArgument,
    kEventArgument,
    kObjectArgument,
    kUnsupportedSignature,
};

// A null method records that the class has no function of that name. The argument then stays
// kNoArgument and means nothing, so test the method first.
struct EventHandler
{
    ScriptingMethod method;
    EventArgument argument = kNoArgument;
};

// The class is compared by pointer and the name by content, so two classes with a function of the
// same name get separate entries. The hash below must use no field that the equality ignores, or
// equal keys could land in different buckets.
struct HandlerKey
{
    ScriptingClass* klass;
    std::string name;
    bool operator==(const HandlerKey& other) const { return klass == other.klass && name == other.name; }
};

struct HandlerKeyHash
{
    size_t operator()(const HandlerKey& key) const
    {
        return std::hash<std::string>()(key.name) ^ (std::hash<const void*>()(key.klass) * 31u);
    }
};

// Method and signature lookups, once per script class and function name:
// events fire every frame, class metadata never changes while it lives.
std::unordered_map<HandlerKey, EventHandler, HandlerKeyHash>& HandlerCache()
{
    static std::unordered_map<HandlerKey, EventHandler, HandlerKeyHash> cache;
    return cache;
}

// Sorts a method by its parameter list: none gives kNoArgument, a single Int32 gives kIntArgument,
// and two floats give kUnsupportedSignature because of the count alone. The primitive, string and
// event types must match exactly, while object parameters may also be of a class derived from the
// engine's object class.
EventArgument ArgumentFor(ScriptingMethod method)
{
    const int count = ScriptingMethodGetArgumentCount(method.method);
    if (count == 0)
        return kNoArgument;
    if (count > 1)
        return kUnsupportedSignature;
    ScriptingClass* parameter = ScriptingClassFromType(ScriptingMethodGetArgumentType(method.method, 0));
    const CommonScriptingClasses& common = GetScriptManager().GetCommonClasses();
    static ScriptingClass* const stringClass = ScriptingClassFromName(GetCorlibImage(), "System", "String");
    if (parameter == nullptr)
        return kUnsupportedSignature;
    if (parameter == common.systemSingle)
        return kFloatArgument;
    if (parameter == common.systemInt32)
        return kIntArgument;
    if (parameter == stringClass)
        return kStringArgument;
    if (common.animationEvent != nullptr && parameter == common.animationEvent)
        return kEventArgument;
    if (common.engineObject != nullptr &&
        (parameter == common.engineObject || ScriptingClassIsSubclassOf(parameter, common.engineObject)))
        return kObjectArgument;
    // Enum parameters share the integer path, so the handler receives the event's intParameter as
    // the enum value.
    if (ScriptingClassIsEnum(parameter))
        return kIntArgument;
    return kUnsupportedSignature;
}

// The returned reference points into the cache. It survives later insertions, since an
// unordered_map does not move its elements when it rehashes, but it would not survive erasing the
// entry.
const EventHandler& FindHandler(ScriptBehaviour& behaviour, const std::string& name)
{
    HandlerKey key{behaviour.GetClass(), name};
    auto found = HandlerCache().find(key);
    if (found != HandlerCache().end())
        return found->second;
    EventHandler handler;
    handler.method = behaviour.FindInstanceMethod(name.c_str());
    if (!handler.method.IsNull())
        handler.argument = ArgumentFor(handler.method);
    // Misses are stored as well, so a script without the function costs one search by name and
    // after that only a hash lookup per event.
    return HandlerCache().emplace(std::move(key), handler).first->second;
}

ScriptingObject* ReferencedWrapper(const PPtr<Object>& reference)
{
    // A reference that no longer resolves is passed as null.
    Object* target = Object::IDToPointer(reference.GetInstanceID());
    return target != nullptr ? ScriptingWrapperFor(target) : nullptr;
}

// Copies sizeof(T) raw bytes to the field's offset, with no conversion. T must therefore have
// exactly the managed field's width, which is why callers cast integers to int32_t. A name the
// class does not have is skipped silently.
template <class T>
void SetEventField(ScriptingObject* object, ScriptingClass* klass, const char* name, const T& value)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), &value, sizeof(value));
}

// The managed AnimationEvent a one-parameter handler of that class receives:
// a fresh object per call, so a handler that keeps or changes it touches
// nothing the clip owns.
ScriptingObject* BuildScriptEvent(const AnimationEvent& event)
{
    // Both records are copied whole into the managed object, so a native struct that grew would
    // overwrite the fields next to it.
    static_assert(sizeof(Kinemot::AnimatorStateInfo) == 28 && sizeof(AnimatorClipInfo) == 8,
                  "copied as the managed records stand");
    ScriptingClass* klass = GetScriptManager().GetCommonClasses().animationEvent;
    ScriptingObject* result = ScriptingObjectNew(klass);
    enum Source : int32_t
    {
        kNoSource = 0,
        kLegacySource = 1,
        kAnimatorSource = 2,
    };
    // A legacy state takes precedence: with a state set the source is 1 even if clip info is
    // present, with clip info alone it is 2, and with neither it is 0.
    const int32_t source =
        event.stateSender != nullptr ? kLegacySource : (event.clipInfo != nullptr ? kAnimatorSource : kNoSource);
    SetEventField(result, klass, "m_Time", event.time);
    SetEventField(result, klass, "m_FunctionName", ScriptingStringNew(event.functionName.c_str()));
    SetEventField(result, klass, "m_StringParameter", ScriptingStringNew(event.data.c_str()));
    SetEventField(result, klass, "m_ObjectReferenceParameter", ReferencedWrapper(event.objectReferenceParameter));
    SetEventField(result, klass, "m_FloatParameter", event.floatParameter);
    SetEventField(result, klass, "m_IntParameter", int32_t(event.intParameter));
    SetEventField(result, klass, "m_MessageOptions", int32_t(event.messageOptions));
    SetEventField(result, klass, "m_Source", source);
    if (event.stateSender != nullptr)
        SetEventField(result, klass, "m_StateSender", GetAnimationStateScriptingObject(event.stateSender));
    if (event.stateInfo != nullptr)
        SetEventField(result, klass, "m_AnimatorStateInfo", *event.stateInfo);
    if (event.clipInfo != nullptr)
    {
        // Works on a local copy, so clearing the ID of a clip that no longer resolves leaves the
        // caller's record unchanged.
        AnimatorClipInfo clip = *event.clipInfo;
        if (Object::IDToPointer(clip.clipInstanceID) == nullptr)
            clip.clipInstanceID = 0;
        SetEventField(result, klass, "m_AnimatorClipInfo", clip);
    }
    return result;
}
}  // namespace

// Calls every behaviour that has a matching function, not just the first. True means only that the
// game object was there and active; it is also returned when no script had the function or its
// signature was rejected.
bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const Kinemot::AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // Taken before any handler runs, because the ID can still be looked up after the object is
    // gone, while the pointer could not be used.
    const int gameObjectID = gameObject->GetInstanceID();
    // The count is read again on each pass, since a handler may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* candidate = gameObject->GetComponentPtrAtIndex(i);
        // The enabled state is not consulted: a disabled script still hears its events.
        if (candidate == nullptr || !candidate->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
            continue;
        ScriptBehaviour& behaviour = *static_cast<ScriptBehaviour*>(candidate);
        if (behaviour.GetInstance() == nullptr)
            continue;
        const EventHandler handler = FindHandler(behaviour, event.functionName);
        if (handler.method.IsNull())
            continue;
        // Logged each time the event reaches such a method; the remaining behaviours still get
        // their turn.
        if (handler.argument == kUnsupportedSignature)
        {
            ErrorStringObject(
                Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or "
                       "1 parameters and the parameter can only be: string, float, int, enum, Object "
                       "and AnimationEvent.",
                       ScriptingMethodGetName(handler.method.method), behaviour.GetScriptClassName().c_str()),
                behaviour.GetInstanceID());
            continue;
        }
        // Set anew for each handler because they are cleared after every call. BuildScriptEvent
        // reads them, so this must come before the arguments are built.
        event.stateSender = state;
        event.stateInfo = stateInfo;
        event.clipInfo = clipInfo;
        ScriptingInvocation invocation(handler.method);
        invocation.object = behaviour.GetInstance();
        invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
        switch (handler.argument)
        {
            case kFloatArgument:
                invocation.arguments.AddFloat(event.floatParameter);
                break;
            case kIntArgument:
                invocation.arguments.AddInt(event.intParameter);
                break;
            case kStringArgument:
                invocation.arguments.AddString(event.data.c_str());
                break;
            case kObjectArgument:
                invocation.arguments.AddObject(ReferencedWrapper(event.objectReferenceParameter));
                break;
            case kEventArgument:
                invocation.arguments.AddObject(BuildScriptEvent(event));
                break;
            // Reached by kNoArgument, which adds nothing; unsupported signatures were turned away
            // above.
            default:
                break;
        }
        // An exception is logged by the invocation and the dispatch goes on.
        // The clip and the animator are walking their lists: a handler may
        // only destroy later.
        const bool wasForbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        ScriptingObject* result = invocation.InvokeNoOut();
        // Puts back the earlier value rather than false, so a dispatch nested inside another
        // handler does not lift the outer one's ban.
        SetImmediateDestroyForbidden(wasForbidden);
        // The pointers are borrowed from the caller for this call only, and the event can outlive
        // what they point to. They are cleared before the early return below, so that path leaves
        // none behind either.
        event.stateSender = nullptr;
        event.stateInfo = nullptr;
        event.clipInfo = nullptr;
        // The handler may have destroyed its behaviour or the game object.
        if (Object::IDToPointer(gameObjectID) == nullptr)
            return true;
        if (Object::IDToPointer(behaviour.GetInstanceID()) == &behaviour)
            behaviour.StartCoroutineFromResult(handler.method, result);
    }
    return true;
}
