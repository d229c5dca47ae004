#include <unordered_map>

#include "Runtime/Animation/AnimationClip.h"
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
    kObjectArgument,
    kUnsupportedSignature,
};

struct EventHandler
{
    ScriptingMethod method;
    EventArgument argument = kNoArgument;
};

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
    if (common.engineObject != nullptr &&
        (parameter == common.engineObject || ScriptingClassIsSubclassOf(parameter, common.engineObject)))
        return kObjectArgument;
    if (ScriptingClassIsEnum(parameter))
        return kIntArgument;
    return kUnsupportedSignature;
}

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
    return HandlerCache().emplace(std::move(key), handler).first->second;
}
}  // namespace

bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const Kinemot::AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const int gameObjectID = gameObject->GetInstanceID();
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
            {
                // A reference that no longer resolves is passed as null.
                Object* target = Object::IDToPointer(event.objectReferenceParameter.GetInstanceID());
                invocation.arguments.AddObject(target != nullptr ? ScriptingWrapperFor(target) : nullptr);
                break;
            }
            default:
                break;
        }
        // An exception is logged by the invocation and the dispatch goes on.
        ScriptingObject* result = invocation.InvokeNoOut();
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
