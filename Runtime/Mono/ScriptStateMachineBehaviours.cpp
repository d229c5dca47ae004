#include "Runtime/Mono/ScriptStateMachineBehaviours.h"

#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
using Kinemot::IStateMachineBehaviourInvoker;

ScriptBehaviour* ResolveBehaviour(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
        return nullptr;
    return static_cast<ScriptBehaviour*>(object);
}

class ScriptStateMachineBehaviourInvoker final : public IStateMachineBehaviourInvoker
{
public:
    bool IsBehaviourActive(int32_t behaviourInstanceID) override
    {
        ScriptBehaviour* behaviour = ResolveBehaviour(behaviourInstanceID);
        return behaviour != nullptr && behaviour->GetInstance() != nullptr && behaviour->GetEnabled();
    }

    Outcome InvokeBehaviourMethod(int32_t behaviourInstanceID, int methodSlot,
                                  const Kinemot::StateMachineBehaviourArguments& arguments) override
    {
        ScriptBehaviour* behaviour = ResolveBehaviour(behaviourInstanceID);
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || methodSlot < kStateEnterEntry ||
            methodSlot > kStateMachineExitEntry)
            return kNotInvoked;
        ScriptingMethod method = behaviour->GetMethod(methodSlot);
        if (method.method == nullptr)
            return kNotInvoked;

        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.objectInstanceIDContextForException = behaviourInstanceID;
        invocation.arguments.AddObject(ScriptingWrapperFor(arguments.m_Animator));
        // The script gets a copy: what it does to its record never reaches
        // the animator's.
        Kinemot::AnimatorStateInfo stateInfo;
        if (arguments.m_StateInfo != nullptr)
        {
            stateInfo = *arguments.m_StateInfo;
            invocation.arguments.AddStruct(&stateInfo);
            invocation.arguments.AddInt(arguments.m_LayerIndex);
        }
        else
            invocation.arguments.AddInt(arguments.m_StateMachinePathHash);
        ScriptingException* exception = nullptr;
        invocation.Invoke(&exception);
        return exception != nullptr ? kThrew : kCompleted;
    }
};

ScriptStateMachineBehaviourInvoker s_Invoker;
}  // namespace

void InstallStateMachineBehaviourInvoker()
{
    SetModuleInterface<IStateMachineBehaviourInvoker>(&s_Invoker);
}

void RemoveStateMachineBehaviourInvoker()
{
    ClearModuleInterface<IStateMachineBehaviourInvoker>(&s_Invoker);
}
