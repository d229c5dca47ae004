#pragma once

// Delivery of state machine behaviour messages: which behaviours hear a
// message (by state, or state machine, and layer), in which order, and what
// stops the delivery. The animator is the sender; running the scripts
// themselves belongs to the script runtime, reached through the invoker
// interface it registers.

#include "Runtime/AnimationRuntime/ControllerConstant.h"

class Object;

namespace Kinemot
{
enum StateMachineBehaviourMessage
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
};

// The state a behaviour hears about, as scripts see it.
struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0;
    float m_Length = 0;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};

// The animator's references to its controller's behaviours, as instance ids.
struct StateMachineBehaviourList
{
    const int32_t* m_InstanceIDs = nullptr;
    uint32_t m_Count = 0;
};

class IStateMachineBehaviourSender
{
public:
    // True while the animator's avatar memory holds a controller memory.
    virtual bool HasBoundController() = 0;
    virtual StateMachineBehaviourList GetBehaviours() = 0;
    // Null without a controller.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() = 0;
    virtual Object* GetAnimator() = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

// The arguments of one message: (animator, state info, layer index) for the
// state messages, (animator, state machine full path hash) for the others.
struct StateMachineBehaviourArguments
{
    Object* m_Animator = nullptr;
    const AnimatorStateInfo* m_StateInfo = nullptr;
    int32_t m_LayerIndex = 0;
    int32_t m_StateMachinePathHash = 0;
};

// Registered by the script runtime's side. Both operations run on the main
// thread only.
class IStateMachineBehaviourInvoker
{
public:
    enum Outcome
    {
        kNotInvoked,
        kCompleted,
        kThrew,
    };
    // True when the reference resolves to a behaviour that has a script
    // instance and is enabled.
    virtual bool IsBehaviourActive(int32_t behaviourInstanceID) = 0;
    // Runs the method at the script's method-cache slot on a copy of the
    // arguments; kNotInvoked when the script has no such method. A thrown
    // exception is logged by the invoker, attributed to the behaviour.
    virtual Outcome InvokeBehaviourMethod(int32_t behaviourInstanceID, int methodSlot,
                                          const StateMachineBehaviourArguments& arguments) = 0;

protected:
    ~IStateMachineBehaviourInvoker() = default;
};

struct BehaviourMessageContext
{
    const StateMachineBehaviourVectorDescription* m_Description = nullptr;
    StateMachineBehaviourList m_Behaviours;
    IStateMachineBehaviourSender* m_Sender = nullptr;
};

// The method-cache slot of a message id; -1 for an id outside the table.
int StateMachineBehaviourMethodSlot(uint32_t messageId);

BehaviourMessageContext& BuildBehaviourMessageContext(BehaviourMessageContext& context,
                                                      IStateMachineBehaviourSender& sender);
bool SendStateMessage(const BehaviourMessageContext& context, const AnimatorStateInfo& stateInfo, int32_t layerIndex,
                      uint32_t messageId);
bool SendStateMachineMessage(const BehaviourMessageContext& context, uint32_t stateMachineFullPathHash,
                             uint32_t messageId);
// True when at least one behaviour ran the method without an exception.
bool DispatchBehaviourMessage(const BehaviourMessageContext& context, const StateKey& key,
                              const StateMachineBehaviourArguments& arguments, uint32_t messageId);
}  // namespace Kinemot
