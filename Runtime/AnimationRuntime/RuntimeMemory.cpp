#include "Runtime/AnimationRuntime/RuntimeMemory.h"

#include "Runtime/AnimationRuntime/ControllerWorkspace.h"

namespace Kinemot
{
bool HasHumanPresent(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
}

bool IsRootMotionNeeded(const AvatarConstant& avatar, const AnimationSet* animationSet)
{
    return !avatar.m_Human.IsNull() || avatar.m_RootMotionBoneIndex != -1 ||
           (animationSet != nullptr && animationSet->m_HasRootMotion);
}

SkeletonPose* BuildSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    return CreateSkeletonPose(skeleton != nullptr ? skeleton->m_Count : 0, allocator);
}

void ReleaseSkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

MotionOutput* BuildMotionOutput(memory::Allocator& allocator)
{
    return allocator.Construct<MotionOutput>();
}

HumanPose* BuildHumanPose(memory::Allocator& allocator)
{
    return allocator.Construct<HumanPose>();
}

AvatarInput* BuildAvatarInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return allocator.Construct<AvatarInput>();
}

void ReleaseAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    if (input->m_GotoStateInfos != nullptr)
        allocator.Deallocate(input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

AvatarMemory* BuildAvatarMemory(const AvatarConstant&, memory::Allocator& allocator)
{
    return allocator.Construct<AvatarMemory>();
}

void ReleaseAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    ReleaseRecord(memory, allocator);
}

AvatarWorkspace* BuildAvatarWorkspace(const AvatarConstant& avatar, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = allocator.Construct<AvatarWorkspace>();
    if (workspace == nullptr)
        return nullptr;
    bool human = HasHumanPresent(avatar);
    if (human && !avatar.m_AvatarSkeleton.IsNull())
    {
        const Skeleton* humanSkeleton = avatar.m_Human->m_Skeleton.Get();
        workspace->m_HumanPoseA = BuildSkeletonPose(humanSkeleton, allocator);
        workspace->m_HumanPoseB = BuildSkeletonPose(humanSkeleton, allocator);
        workspace->m_HumanPoseC = BuildSkeletonPose(humanSkeleton, allocator);
        workspace->m_HumanPose = BuildHumanPose(allocator);
    }
    else if (!human && avatar.m_RootMotionBoneIndex != -1 && !avatar.m_RootMotionSkeleton.IsNull())
    {
        workspace->m_RootPoseA = BuildSkeletonPose(avatar.m_RootMotionSkeleton.Get(), allocator);
        workspace->m_RootPoseB = BuildSkeletonPose(avatar.m_RootMotionSkeleton.Get(), allocator);
    }
    return workspace;
}

void ReleaseAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    ReleaseSkeletonPose(workspace->m_HumanPoseA, allocator);
    ReleaseSkeletonPose(workspace->m_HumanPoseB, allocator);
    ReleaseSkeletonPose(workspace->m_HumanPoseC, allocator);
    ReleaseSkeletonPose(workspace->m_RootPoseA, allocator);
    ReleaseSkeletonPose(workspace->m_RootPoseB, allocator);
    ReleaseRecord(workspace->m_HumanPose, allocator);
    allocator.Deallocate(workspace);
}

AvatarOutput* BuildAvatarOutput(const AvatarConstant& avatar, bool hasTransformHierarchy, memory::Allocator& allocator)
{
    AvatarOutput* output = allocator.Construct<AvatarOutput>();
    if (output == nullptr)
        return nullptr;
    bool human = !avatar.m_Human.IsNull();
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if ((!hasTransformHierarchy || human) && skeleton != nullptr && skeleton->m_Count > 0)
        output->m_SkeletonPoseOutput = BuildSkeletonPose(skeleton, allocator);
    if (human)
    {
        output->m_HumanPoseBaseOutput = BuildHumanPose(allocator);
        output->m_HumanPoseOutput = BuildHumanPose(allocator);
    }
    return output;
}

void ReleaseAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    ReleaseValueArray(output->m_DynamicValuesOutput, allocator);
    ReleaseSkeletonPose(output->m_SkeletonPoseOutput, allocator);
    ReleaseRecord(output->m_MotionOutput, allocator);
    ReleaseRecord(output->m_HumanPoseBaseOutput, allocator);
    ReleaseRecord(output->m_HumanPoseOutput, allocator);
    allocator.Deallocate(output);
}

StateMachineMemory* BuildStateMachineMemory(const StateMachineConstant& stateMachine, memory::Allocator& allocator)
{
    StateMachineMemory* memory = allocator.Construct<StateMachineMemory>();
    if (memory == nullptr)
        return nullptr;
    // The weights are written by every pass before they are read.
    float* weights = stateMachine.m_MotionSetCount == 0
                         ? nullptr
                         : (float*)allocator.Allocate(sizeof(float) * stateMachine.m_MotionSetCount, alignof(float));
    memory->m_MotionSetCount = weights != nullptr ? stateMachine.m_MotionSetCount : 0;
    memory->m_MotionSetAutoWeightArray.Set(weights);
    memory->m_CurrentStateIndex = stateMachine.m_DefaultState;
    return memory;
}

void ReleaseStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

namespace
{
void BuildBlendingState(BlendingState& state, const ValueArrayConstant& dynamicConstant, bool rootMotionNeeded,
                        bool humanPresent, memory::Allocator& allocator)
{
    state.m_DynamicValuesBlending.Set(BuildValueArray(dynamicConstant, allocator));
    state.m_DynamicValuesBlendingMask.Set(BuildValueArrayMask(dynamicConstant, allocator));
    if (rootMotionNeeded)
        state.m_MotionBlending.Set(BuildMotionOutput(allocator));
    if (humanPresent)
        state.m_HumanPoseBlending.Set(BuildHumanPose(allocator));
}

void ReleaseBlendingState(BlendingState& state, memory::Allocator& allocator)
{
    ReleaseValueArray(state.m_DynamicValuesBlending.Get(), allocator);
    ReleaseValueArrayMask(state.m_DynamicValuesBlendingMask.Get(), allocator);
    ReleaseRecord(state.m_MotionBlending.Get(), allocator);
    ReleaseRecord(state.m_HumanPoseBlending.Get(), allocator);
}
}  // namespace

ControllerMemory* BuildControllerMemory(const ControllerConstant& controller, const AvatarConstant& avatar,
                                        const AnimationSet*, const ValueArrayConstant& dynamicConstant,
                                        bool rootMotionNeeded, memory::Allocator& allocator)
{
    ControllerMemory* memory = allocator.Construct<ControllerMemory>();
    if (memory == nullptr)
        return nullptr;
    uint32_t layers = controller.m_LayerArray.m_Count;
    uint32_t stateMachines = controller.m_StateMachineArray.m_Count;
    OffsetPtr<StateMachineMemory>* links = allocator.ConstructArray<OffsetPtr<StateMachineMemory>>(stateMachines);
    BlendingState* interrupted = allocator.ConstructArray<BlendingState>(layers);
    BlendingState* blending = allocator.ConstructArray<BlendingState>(layers);
    float* weights = allocator.ConstructArray<float>(layers);
    // A missing array leaves its count at 0, so nothing indexes it.
    memory->m_StateMachineCount = links != nullptr ? stateMachines : 0;
    memory->m_LayerCount = interrupted != nullptr && blending != nullptr && weights != nullptr ? layers : 0;
    memory->m_StateMachineMemory.Set(links);
    memory->m_InteruptedTransitionsBlendingStateArray.Set(interrupted);
    memory->m_BlendingStateArray.Set(blending);
    memory->m_LayerWeights.Set(weights);

    ValueArray* values = controller.m_Values.IsNull() ? nullptr : BuildValueArray(*controller.m_Values, allocator);
    if (values != nullptr && !controller.m_DefaultValues.IsNull())
        CopyValues(*controller.m_DefaultValues, *values);
    memory->m_Values.Set(values);

    bool humanPresent = HasHumanPresent(avatar);
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        weights[i] = controller.m_LayerArray[i]->m_DefaultWeight;
        BuildBlendingState(interrupted[i], dynamicConstant, rootMotionNeeded, humanPresent, allocator);
        BuildBlendingState(blending[i], dynamicConstant, rootMotionNeeded, humanPresent, allocator);
    }
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        links[i].Set(BuildStateMachineMemory(*controller.m_StateMachineArray[i], allocator));
    return memory;
}

void ReleaseControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        ReleaseStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        ReleaseBlendingState(memory->m_InteruptedTransitionsBlendingStateArray[i], allocator);
        ReleaseBlendingState(memory->m_BlendingStateArray[i], allocator);
    }
    ReleaseValueArray(memory->m_Values.Get(), allocator);
    ReleaseRecord(memory->m_StateMachineMemory.Get(), allocator);
    ReleaseRecord(memory->m_InteruptedTransitionsBlendingStateArray.Get(), allocator);
    ReleaseRecord(memory->m_BlendingStateArray.Get(), allocator);
    ReleaseRecord(memory->m_LayerWeights.Get(), allocator);
    allocator.Deallocate(memory);
}
}  // namespace Kinemot
