/*
 * Creates and frees the records that one animator is evaluated with. The avatar is bound first,
 * because the controller's memory and workspace hang off the avatar's memory and workspace. Both
 * bind functions allocate through a tracking wrapper, test once for failure after the builds, and
 * on failure unbind everything. AnimatorRecords is the shared state, and unbinding resets it to
 * its defaults.
 */
#include "Runtime/AnimationRuntime/AnimatorBinding.h"

#include "Runtime/AnimationRuntime/AvatarEvaluation.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kinemot
{
namespace
{
const char* const kOutOfMemory = "The animator could not allocate its evaluation records";

// Frees what is owned by the controller side and clears the pointers, so the avatar workspace
// released afterwards holds no dangling pointer to its controller workspace.
void ReleaseControllerRecords(AnimatorRecords& records, memory::Allocator& allocator)
{
    ReleaseAnimationSetMemory(records.m_AnimationSetMemory, allocator);
    records.m_AnimationSetMemory = nullptr;
    if (records.m_AvatarWorkspace != nullptr)
    {
        ReleaseControllerWorkspace(records.m_AvatarWorkspace->m_ControllerWorkspace, allocator);
        records.m_AvatarWorkspace->m_ControllerWorkspace = nullptr;
    }
}
}  // namespace

bool BindAvatarRecords(AnimatorRecords& records, const AvatarConstant* avatar, bool hasTransformHierarchy,
                       const xform& avatarX, memory::Allocator& allocator)
{
    // Collects failures from all the builds below, so one test after them replaces a check per
    // record.
    FailureTrackingAllocator tracking(allocator);
    if (avatar == nullptr)
    {
        // Kept as owned so that UnbindRecords frees it. An avatar passed in by the caller is only
        // referenced and is never freed here.
        records.m_OwnedAvatarConstant =
            BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), tracking);
        avatar = records.m_OwnedAvatarConstant;
    }
    records.m_AvatarConstant = avatar;
    // The avatar is null here only when building the empty one failed. The failure test that
    // follows then leaves before the records are dereferenced.
    if (avatar != nullptr)
    {
        records.m_AvatarMemory = BuildAvatarMemory(*avatar, tracking);
        records.m_AvatarInput = BuildAvatarInput(*avatar, tracking);
        records.m_AvatarWorkspace = BuildAvatarWorkspace(*avatar, tracking);
        records.m_AvatarOutput = BuildAvatarOutput(*avatar, hasTransformHierarchy, tracking);
    }
    if (tracking.Failed())
    {
        ErrorString(kOutOfMemory);
        UnbindRecords(records, allocator);
        return false;
    }
    records.m_AvatarMemory->m_AvatarX = avatarX;
    // The fourth scale component is forced to 1, whatever the caller's transform carried.
    records.m_AvatarMemory->m_AvatarX.s.w = 1.0f;
    // The humanoid passes index the body's bones without testing them, so
    // an avatar that lacks one is animated as generic rather than read out
    // of bounds.
    if (HasHumanPresent(*avatar) && records.m_AvatarWorkspace->m_HumanPoseA != nullptr)
    {
        std::string problem = CheckHumanoidAvatar(*avatar);
        // An empty string means that the check found no problem.
        records.m_AvatarWorkspace->m_HumanoidEvaluation = problem.empty();
        if (!problem.empty())
            WarningString(Format("The humanoid avatar is animated as a generic avatar: %s", problem.c_str()));
    }
    return true;
}

bool BindControllerRecords(AnimatorRecords& records, const ControllerConstant& controller,
                           const AnimationSet& animationSet, const ValueArrayConstant& dynamicConstant,
                           const ValueArray* defaultValues, bool useBindingCounts, memory::Allocator& allocator)
{
    // The code below writes into the avatar's memory, workspace, input and output, so they have to
    // exist already.
    if (records.m_AvatarMemory == nullptr || records.m_AvatarConstant == nullptr)
    {
        ErrorString("The animator binds a controller before its avatar");
        return false;
    }
    FailureTrackingAllocator tracking(allocator);
    const AvatarConstant& avatar = *records.m_AvatarConstant;
    // One decision is passed to both the controller memory and the workspace and also decides
    // whether a motion output is built, so the three agree.
    bool rootMotion = IsRootMotionNeeded(avatar, &animationSet);
    records.m_ControllerConstant = &controller;
    records.m_AnimationSet = &animationSet;
    ControllerMemory* memory =
        BuildControllerMemory(controller, avatar, &animationSet, dynamicConstant, rootMotion, tracking);
    records.m_AvatarMemory->m_ControllerMemory.Set(memory);
    // This controller memory was allocated separately from the avatar memory, so UnbindRecords
    // must release it by itself.
    records.m_AvatarMemoryRestored = false;
    records.m_AnimationSetMemory = BuildAnimationSetMemory(animationSet, useBindingCounts, tracking);
    records.m_AvatarWorkspace->m_ControllerWorkspace =
        BuildControllerWorkspace(controller, avatar, animationSet, dynamicConstant, rootMotion, tracking);
    AvatarOutput& output = *records.m_AvatarOutput;
    if (rootMotion)
        output.m_MotionOutput = BuildMotionOutput(tracking);
    output.m_DynamicValuesOutput = BuildValueArray(dynamicConstant, tracking);
    uint32_t layers = controller.m_LayerArray.m_Count;
    // One request slot per controller layer.
    records.m_AvatarInput->m_GotoStateInfos = tracking.ConstructArray<GotoStateRequest>(layers);
    if (tracking.Failed())
    {
        ErrorString(kOutOfMemory);
        // This drops the avatar's records as well as the controller's. After a failure the caller
        // has to bind the avatar again before it retries the controller.
        UnbindRecords(records, allocator);
        return false;
    }
    if (defaultValues != nullptr)
    {
        CopyValues(*defaultValues, *output.m_DynamicValuesOutput);
        // Each layer's blending values start from the same defaults as the output. This runs after
        // the failure test because it follows pointers that the builds above may have left null.
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
            CopyValues(*defaultValues, *memory->m_BlendingStateArray[i].m_DynamicValuesBlending);
    }
    return true;
}

void UnbindRecords(AnimatorRecords& records, memory::Allocator& allocator)
{
    // Goes first because the controller workspace is reached through the avatar workspace, which
    // is released further down.
    ReleaseControllerRecords(records, allocator);
    ReleaseAvatarOutput(records.m_AvatarOutput, allocator);
    ReleaseAvatarInput(records.m_AvatarInput, allocator);
    // Must precede ReleaseAvatarMemory, since the pointer is stored in the avatar memory. A
    // restored avatar memory contains the controller memory in its own block, so a separate
    // release would free part of that block.
    if (records.m_AvatarMemory != nullptr && !records.m_AvatarMemoryRestored)
        ReleaseControllerMemory(records.m_AvatarMemory->m_ControllerMemory.Get(), allocator);
    ReleaseAvatarMemory(records.m_AvatarMemory, allocator);
    ReleaseAvatarWorkspace(records.m_AvatarWorkspace, allocator);
    if (records.m_OwnedAvatarConstant != nullptr)
        ReleaseAvatarConstant(records.m_OwnedAvatarConstant, allocator);
    // With every pointer null again, a second unbind has nothing left to release and the records
    // can be bound anew.
    records = AnimatorRecords();
}
}  // namespace Kinemot
