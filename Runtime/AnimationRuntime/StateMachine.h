#pragma once

// The state machine pass: before any clip is sampled, every state machine
// of an animator's controller moves its states' times on, honours play
// requests, tests its transitions, resolves sub-state-machine entries and
// exits, progresses a running transition and rebuilds the motion lists of
// its current and next state. Allocates nothing.

#include "Runtime/AnimationRuntime/BlendTree.h"

namespace Kinemot
{
struct BehaviourMessageContext;

// What one state machine's update works from.
struct StateMachinePass
{
    float m_DeltaTime = 0;
    ValueArray* m_Values = nullptr;
    const float* m_TimingWeights = nullptr;
    uint32_t m_TimingWeightCount = 0;
    GotoStateRequest* m_GotoRequest = nullptr;
    int32_t m_FirstEval = 0;
    BehaviourMessageContext* m_MessageContext = nullptr;
};

struct TransitionTest
{
    const ValueArray* m_Values = nullptr;
    float m_CurrentTime = 0;
    float m_PreviousTime = 0;
};

struct TransitionResult
{
    bool m_Fired = false;
    bool m_Passed = false;
    float m_Remainder = 0;
};

void UpdateStateMachines(const AvatarConstant* avatar, AvatarInput& input, AvatarOutput* output, AvatarMemory& memory,
                         AvatarWorkspace& workspace, const ControllerConstant* controller,
                         const AnimationSet* animationSet);

// False when a behaviour unbound the controller and nothing may be touched.
bool UpdateStateMachine(const StateMachineConstant& stateMachine, StateMachinePass& pass,
                        StateMachineWorkspace& workspace, StateMachineMemory& memory,
                        StateMachineEvaluationContext& context, const AnimationSet* animationSet);

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray& values);
// Fills result.m_Passed and m_Remainder; the conditions are tested only
// when the exit time (if any) was crossed.
void CheckTransition(const TransitionConstant& transition, const TransitionTest& test,
                     const ValueArrayConstant* parameters, TransitionResult& result);
int32_t FindStateByID(const StateMachineConstant& stateMachine, uint32_t id);
const TransitionConstant* ActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory);
}  // namespace Kinemot
