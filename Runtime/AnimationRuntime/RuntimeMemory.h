#pragma once

// The records one animator plays in: inputs written before each evaluation,
// memories kept from frame to frame, workspaces reused by every evaluation
// and outputs read afterwards. Everything is built from the shared constants
// when the animator binds, from the allocator it passes, so that evaluating
// allocates nothing. Every builder returns null when its own record cannot
// be allocated and leaves a part it could not allocate empty; every release
// accepts null.

#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/HumanPose.h"

namespace Kinemot
{
struct AnimationSet;
struct BehaviourMessageContext;
struct ControllerWorkspace;

// A play request of one layer; all zero while idle. State id 0 keeps the
// current state and only places its time.
struct GotoStateRequest
{
    int32_t m_StateID = 0;
    float m_NormalizedTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionTime = 0;
    float m_TimeInSeconds = 0;
};

struct AvatarInput
{
    GotoStateRequest* m_GotoStateInfos = nullptr;
    float m_DeltaTime = 0;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1;
    float m_FeetPivotWeight = 1;
    bool m_LinearVelocityBlending = false;
    BehaviourMessageContext* m_MessageContext = nullptr;
};

struct alignas(16) MotionOutput
{
    float m_DeltaTime = 0;
    float4 m_Velocity{0, 0, 0, 0};
    float4 m_AngularVelocity{0, 0, 0, 0};
    xform m_PrevMotionX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_PrevRootX;
    xform m_PrevLeftFootX;
    xform m_PrevRightFootX;
    xform m_TargetX;
    float m_GravityWeight = 0;
    float m_PivotXZWeight = 0;
};

struct BlendingState
{
    OffsetPtr<ValueArray> m_DynamicValuesBlending;
    OffsetPtr<ValueArrayMask> m_DynamicValuesBlendingMask;
    OffsetPtr<MotionOutput> m_MotionBlending;
    OffsetPtr<HumanPose> m_HumanPoseBlending;
    float m_BlendFactor = 0;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0;
    float m_NextStatePreviousTime = 0;
    float m_CurrentStateDuration = 0;
    float m_NextStateDuration = 0;
    float m_ExitStateDuration = 0;
    float m_TransitionStartTime = 0;
    float m_TransitionTime = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
    OffsetPtr<BlendingState> m_BlendingStateArray;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 before the first update with time, 1 during it, 2 afterwards.
    int32_t m_FirstEval = 0;
};

struct alignas(16) AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory;
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot{0, 0, 0, 0};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_HumanPoseA = nullptr;
    SkeletonPose* m_HumanPoseB = nullptr;
    SkeletonPose* m_HumanPoseC = nullptr;
    SkeletonPose* m_RootPoseA = nullptr;
    SkeletonPose* m_RootPoseB = nullptr;
    HumanPose* m_HumanPose = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;
    bool m_IKOnFeet = false;
    // Set at binding when the avatar's human skeleton holds every bone the
    // humanoid passes read; otherwise the avatar is evaluated as generic.
    bool m_HumanoidEvaluation = false;
};

struct AvatarOutput
{
    ValueArray* m_DynamicValuesOutput = nullptr;
    SkeletonPose* m_SkeletonPoseOutput = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPoseBaseOutput = nullptr;
    HumanPose* m_HumanPoseOutput = nullptr;
};

// True when the avatar has a human whose skeleton has at least one node.
bool HasHumanPresent(const AvatarConstant& avatar);
// Root motion is wanted when the avatar has a human, a root-motion bone, or
// a clip of the set moves its root.
bool IsRootMotionNeeded(const AvatarConstant& avatar, const AnimationSet* animationSet);

AvatarInput* BuildAvatarInput(const AvatarConstant& avatar, memory::Allocator& allocator);
void ReleaseAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* BuildAvatarMemory(const AvatarConstant& avatar, memory::Allocator& allocator);
void ReleaseAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* BuildAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator);
void ReleaseAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* BuildAvatarOutput(const AvatarConstant& avatar, bool hasTransformHierarchy, memory::Allocator& allocator);
void ReleaseAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

ControllerMemory* BuildControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar,
                                        const AnimationSet* animationSet, const ValueArrayConstant& dynamicConstant,
                                        bool rootMotionNeeded, memory::Allocator& allocator);
void ReleaseControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
StateMachineMemory* BuildStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator);
void ReleaseStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);

SkeletonPose* BuildSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator);
void ReleaseSkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
MotionOutput* BuildMotionOutput(memory::Allocator& allocator);
HumanPose* BuildHumanPose(memory::Allocator& allocator);

// Passes every request to another allocator and remembers whether one of
// them failed, so that a binding can tell a complete set of records from
// one with parts left empty.
class FailureTrackingAllocator : public memory::Allocator
{
public:
    explicit FailureTrackingAllocator(memory::Allocator& target) : m_Target(target) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = m_Target.Allocate(size, alignment);
        m_Failed = m_Failed || pointer == nullptr;
        return pointer;
    }
    void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
    bool Failed() const { return m_Failed; }

private:
    memory::Allocator& m_Target;
    bool m_Failed = false;
};

// Typed release of one record allocated with Construct; null does nothing.
template <class T>
void ReleaseRecord(T* record, memory::Allocator& allocator)
{
    if (record != nullptr)
        allocator.Deallocate(record);
}
}  // namespace Kinemot
