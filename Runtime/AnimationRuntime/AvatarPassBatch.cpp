/*
 * Spreads the avatar passes of a batch over jobs and steers them with pending flags in each
 * animator's controller workspace. EvaluateAvatarPasses raises the flags on the calling thread,
 * and the passes clear them as they run. Every round covers the whole batch, so a set whose flags
 * are clear returns at once. Each round is waited for before flags are touched again, which keeps
 * the callback and the jobs from running at the same time.
 */
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"

#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"
#include "Runtime/Jobs/JobScheduler.h"

namespace Kinemot
{
namespace
{
// Lives on the stack of RunPass and is shared by all jobs of one round, so it must outlast them.
struct PassJob
{
    AnimatorEvaluation* sets;
    void (*pass)(AnimatorEvaluation& set);
};

void RunPassJob(void* userData, uint32_t index)
{
    PassJob& job = *(PassJob*)userData;
    job.pass(job.sets[index]);
}

void RunPass(AnimatorEvaluation* sets, uint32_t count, void (*pass)(AnimatorEvaluation& set))
{
    PassJob job{sets, pass};
    if (GetJobScheduler() == nullptr)
    {
        // Tools without workers evaluate in place.
        for (uint32_t i = 0; i < count; ++i)
            RunPassJob(&job, i);
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, RunPassJob, &job, count);
    // Returning before the jobs are done would leave them with a dangling PassJob, and the next
    // pass could start on unfinished poses.
    SyncJobFence(fence);
}

// Every record the passes dereference; an animator without them (unbound,
// or bound without a controller) has nothing to evaluate.
bool IsComplete(const AnimatorEvaluation& set)
{
    return set.m_AvatarConstant != nullptr && set.m_AvatarInput != nullptr && set.m_AvatarOutput != nullptr &&
           set.m_AvatarMemory != nullptr && set.m_AvatarWorkspace != nullptr;
}

// Null stands for a set to skip, either incomplete or without a controller workspace. Callers test
// it before reading any record.
ControllerWorkspace* FlagsOf(const AnimatorEvaluation& set)
{
    return IsComplete(set) ? set.m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
}

bool IsHumanoid(const AnimatorEvaluation& set)
{
    return IsComplete(set) && IsHumanoidEvaluation(*set.m_AvatarConstant, *set.m_AvatarWorkspace);
}

// Animators in a batch may differ in layer count, so the index is checked per animator: one with a
// single layer is passed over in rounds 1 and 2 of a three-layer batch.
bool LayerHasIKPass(const AnimatorEvaluation& set, uint32_t layer)
{
    const ControllerConstant* controller = set.m_ControllerConstant;
    return controller != nullptr && layer < controller->m_LayerArray.m_Count &&
           controller->m_LayerArray[layer]->m_IKPass;
}
}  // namespace

// The value indexes and the layer pass's records stay null, so the write-out uses default poses
// for generic nodes until a caller fills in the indexes.
AnimatorEvaluation MakeAvatarEvaluation(const AnimatorRecords& records, bool hasTransformHierarchy)
{
    AnimatorEvaluation set;
    set.m_AvatarConstant = records.m_AvatarConstant;
    set.m_AvatarInput = records.m_AvatarInput;
    set.m_AvatarOutput = records.m_AvatarOutput;
    set.m_AvatarMemory = records.m_AvatarMemory;
    set.m_AvatarWorkspace = records.m_AvatarWorkspace;
    set.m_ControllerConstant = records.m_ControllerConstant;
    set.m_HasTransformHierarchy = hasTransformHierarchy;
    return set;
}

// Tests no pending flag: it is scheduled once per batch evaluation, and the evaluation itself
// returns early for a generic avatar.
void AvatarPassHumanPose(AnimatorEvaluation& set)
{
    if (!IsComplete(set))
        return;
    AnimatorEvaluation& r = set;
    AvatarEvaluateHumanPose(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                            *r.m_AvatarWorkspace, r.m_ControllerConstant);
}

void AvatarPassIKAndRetarget(AnimatorEvaluation& set)
{
    ControllerWorkspace* flags = FlagsOf(set);
    if (flags == nullptr || !flags->m_IKPending)
        return;
    // Cleared before the work, so one raise gives one run and later rounds pass over this animator
    // unless it is raised again.
    flags->m_IKPending = false;
    AnimatorEvaluation& r = set;
    AvatarEvaluateIK(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory, *r.m_AvatarWorkspace,
                     r.m_ControllerConstant, flags->m_FirstIKPass);
    AvatarRetargetToAvatarSkeleton(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                                   *r.m_AvatarWorkspace, r.m_ControllerConstant);
}

void AvatarPassWriteOut(AnimatorEvaluation& set)
{
    ControllerWorkspace* flags = FlagsOf(set);
    if (flags == nullptr || !flags->m_WriteOutPending)
        return;
    flags->m_WriteOutPending = false;
    // With a transform hierarchy the animator writes the pose to its bound
    // transforms itself.
    if (set.m_HasTransformHierarchy)
        return;
    AnimatorEvaluation& r = set;
    SkeletonPose* pose = r.m_AvatarOutput->m_SkeletonPoseOutput;
    const AvatarConstant& avatar = *r.m_AvatarConstant;
    if (pose == nullptr || avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull())
        return;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    // The default pose is optional: an avatar without one (or with an empty
    // one) falls back to its skeleton pose.
    const SkeletonPose* stored = avatar.m_DefaultPose.Get();
    // The counts must match exactly: for a 40-node skeleton, a default pose of 0 or 39 nodes is
    // passed over in favour of the skeleton pose.
    const SkeletonPose& defaults =
        stored != nullptr && stored->m_Count == skeleton.m_Count ? *stored : *avatar.m_AvatarSkeletonPose;
    const bool humanoid = IsHumanoid(set);
    // Starts at node 1 because node 0 carries the animator's placement. The retarget pass has set
    // it for a humanoid; a generic avatar gets it just below.
    AvatarWriteGenericNodes(skeleton, defaults, r.m_AvatarOutput->m_DynamicValuesOutput, set.m_GenericValueIndexes,
                            *pose, humanoid ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr, 1);
    if (!humanoid)
        pose->m_X[0] = r.m_AvatarMemory->m_AvatarX;
    // Turns the pose from local to global in place, so it cannot serve as input to another
    // write-out. A further round is sound because the retarget pass first rebuilds the local pose.
    SkeletonPoseComputeGlobal(skeleton, *pose, *pose);
    r.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

// The order matters: the write-out completes the nodes around those the retarget has filled, then
// makes the whole pose global.
void AvatarPassIKAndWriteOut(AnimatorEvaluation& set)
{
    AvatarPassIKAndRetarget(set);
    AvatarPassWriteOut(set);
}

void EvaluateAvatarPasses(AnimatorEvaluation* sets, uint32_t count, AvatarIKCallback callback, void* userData)
{
    uint32_t layers = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ControllerWorkspace* flags = FlagsOf(sets[i]);
        if (flags == nullptr)
            continue;
        const bool humanoid = IsHumanoid(sets[i]);
        // A generic animator gets only the write-out flag, so it is written once in the first
        // round and left alone in the layer rounds.
        flags->m_FirstIKPass = humanoid;
        flags->m_IKPending = humanoid;
        flags->m_WriteOutPending = true;
        const ControllerConstant* controller = sets[i].m_ControllerConstant;
        // Keeps the largest layer count of the batch: animators with 1 and 3 layers give three
        // rounds.
        if (controller != nullptr && controller->m_LayerArray.m_Count > layers)
            layers = controller->m_LayerArray.m_Count;
    }
    RunPass(sets, count, AvatarPassHumanPose);
    RunPass(sets, count, AvatarPassIKAndWriteOut);

    for (uint32_t layer = 0; layer < layers; ++layer)
    {
        bool any = false;
        for (uint32_t i = 0; i < count; ++i)
        {
            ControllerWorkspace* flags = FlagsOf(sets[i]);
            if (flags == nullptr || !IsHumanoid(sets[i]) || !LayerHasIKPass(sets[i], layer))
                continue;
            if (callback != nullptr)
            {
                callback(userData, i, layer);
                // The callback may have released the animator's records and
                // cleared its set: nothing of it is touched any more.
                flags = FlagsOf(sets[i]);
                if (flags == nullptr)
                    continue;
            }
            // Keeps later rounds from overwriting the hint positions, which the callback may just
            // have set.
            flags->m_FirstIKPass = false;
            flags->m_IKPending = true;
            // Needed along with the IK flag, because the retarget resets the whole avatar pose and
            // so discards the earlier write-out.
            flags->m_WriteOutPending = true;
            any = true;
        }
        // Without a raised flag the round would wake the workers for nothing.
        if (!any)
            continue;
        RunPass(sets, count, AvatarPassIKAndWriteOut);
    }
}
}  // namespace Kinemot
