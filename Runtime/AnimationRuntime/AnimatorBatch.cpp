/*
 * Runs one frame for a set of animators in three ordered steps: begin, evaluate and end. Begin
 * runs for the whole batch on the calling thread, evaluation runs as one job per animator, and end
 * runs on the calling thread once the fence has been waited on. The steps share state through the
 * record pointers in AnimatorEvaluation, mainly the delta time in the avatar input and the
 * first-evaluation markers in the memories. A flag on the animator decides whether its state
 * machines run in the begin step or inside its job.
 */
#include "Runtime/AnimationRuntime/AnimatorBatch.h"

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/MotionBlending.h"
#include "Runtime/AnimationRuntime/StateMachine.h"
#include "Runtime/Jobs/JobScheduler.h"

namespace Kinemot
{
namespace
{
// m_AnimationSetMemory is filled when a controller is bound, so an animator with only its avatar
// bound fails this test. All three frame steps then skip it.
bool IsComplete(const AnimatorEvaluation& animator)
{
    return animator.m_AvatarConstant != nullptr && animator.m_AvatarInput != nullptr &&
           animator.m_AvatarOutput != nullptr && animator.m_AvatarMemory != nullptr &&
           animator.m_AvatarWorkspace != nullptr && animator.m_EvaluationConstant != nullptr &&
           animator.m_AnimationSetMemory != nullptr;
}

// Called once per frame for a complete animator, either from BeginAnimatorFrame or from
// EvaluateAnimator, depending on m_MultiThreadedStateMachine.
void UpdateAnimatorStateMachines(AnimatorEvaluation& animator)
{
    UpdateStateMachines(animator.m_AvatarConstant, *animator.m_AvatarInput, animator.m_AvatarOutput,
                        *animator.m_AvatarMemory, *animator.m_AvatarWorkspace, animator.m_ControllerConstant,
                        animator.m_EvaluationConstant->m_AnimationSet);
}

struct BatchJobs
{
    AnimatorEvaluation* animators;
};

void EvaluateAnimatorJob(void* userData, uint32_t index)
{
    EvaluateAnimator(static_cast<BatchJobs*>(userData)->animators[index]);
}
}  // namespace

AnimatorEvaluation MakeAnimatorEvaluation(AnimatorRecords& records, const EvaluationConstant& constant)
{
    AnimatorEvaluation animator = MakeAvatarEvaluation(records, false);
    // Only the address is kept, so the constant must outlive the evaluation.
    animator.m_EvaluationConstant = &constant;
    animator.m_AnimationSetMemory = records.m_AnimationSetMemory;
    return animator;
}

void BeginAnimatorFrame(AnimatorEvaluation& animator, float deltaTime)
{
    if (!IsComplete(animator))
        return;
    animator.m_AvatarInput->m_DeltaTime = deltaTime;
    ControllerMemory* memory = animator.m_AvatarMemory->m_ControllerMemory.Get();
    // The marker goes from 0 to 1 here and from 1 to 2 in EndAnimatorFrame, so exactly one frame
    // evaluates with the value 1. With deltas 0, 0.02 and 0.02 the evaluations see 0, 1 and 2.
    if (memory != nullptr && memory->m_FirstEval == 0 && deltaTime != 0.0f)
        memory->m_FirstEval = 1;
    if (!animator.m_MultiThreadedStateMachine)
        UpdateAnimatorStateMachines(animator);
}

void EvaluateAnimator(AnimatorEvaluation& animator)
{
    if (!IsComplete(animator))
        return;
    if (animator.m_MultiThreadedStateMachine)
    {
        // Behaviours hear nothing from a pass that runs off the main thread.
        BehaviourMessageContext* context = animator.m_AvatarInput->m_MessageContext;
        animator.m_AvatarInput->m_MessageContext = nullptr;
        UpdateAnimatorStateMachines(animator);
        // The input record lives on after this pass, so the pointer is put back for later readers.
        animator.m_AvatarInput->m_MessageContext = context;
    }
    // IsComplete does not cover these two, and the layer pass must not start without them.
    if (animator.m_AvatarMemory->m_ControllerMemory.IsNull() || animator.m_ControllerConstant == nullptr)
        return;
    EvaluateLayers(*animator.m_EvaluationConstant, *animator.m_AvatarInput, *animator.m_AvatarOutput,
                   *animator.m_AvatarMemory, *animator.m_AvatarWorkspace, *animator.m_AnimationSetMemory);
    // Comes after EvaluateLayers because it works from the output record that the layers were
    // evaluated into.
    if (GetEvaluationModes(*animator.m_EvaluationConstant).motion)
        IntegrateAvatarX(*animator.m_AvatarConstant, *animator.m_AvatarOutput, *animator.m_AvatarMemory);
}

void EndAnimatorFrame(AnimatorEvaluation& animator)
{
    if (!IsComplete(animator))
        return;
    ControllerMemory* memory = animator.m_AvatarMemory->m_ControllerMemory.Get();
    if (memory != nullptr && memory->m_FirstEval == 1)
        memory->m_FirstEval = 2;
    // A frame with zero delta leaves the flag set, so a paused start does not use up the first
    // evaluation.
    if (animator.m_AvatarInput->m_DeltaTime != 0.0f)
        animator.m_AvatarMemory->m_FirstEval = false;
}

namespace
{
void RunAnimatorBatch(AnimatorEvaluation* animators, uint32_t count, float deltaTime, bool avatarPasses,
                      AvatarIKCallback ikCallback, void* userData)
{
    // The whole batch is begun before the first job is scheduled, so state machines meant for the
    // calling thread never overlap a job of this batch.
    for (uint32_t i = 0; i < count; ++i)
        BeginAnimatorFrame(animators[i], deltaTime);
    // The jobs receive a pointer to this local, so it must stay in scope until SyncJobFence
    // returns.
    BatchJobs jobs{animators};
    if (GetJobScheduler() == nullptr)
        // Tools without workers evaluate in place.
        for (uint32_t i = 0; i < count; ++i)
            EvaluateAnimatorJob(&jobs, i);
    else
    {
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateAnimatorJob, &jobs, count);
        SyncJobFence(fence);
    }
    // The avatar passes (human pose, IK and retargeting, write-out) come
    // after the controller jobs and before the frame ends.
    if (avatarPasses)
        EvaluateAvatarPasses(animators, count, ikCallback, userData);
    for (uint32_t i = 0; i < count; ++i)
        EndAnimatorFrame(animators[i]);
}
}  // namespace

void UpdateAnimatorBatch(AnimatorEvaluation* animators, uint32_t count, float deltaTime)
{
    RunAnimatorBatch(animators, count, deltaTime, false, nullptr, nullptr);
}

void UpdateAnimatorBatch(AnimatorEvaluation* animators, uint32_t count, float deltaTime, AvatarIKCallback ikCallback,
                         void* userData)
{
    RunAnimatorBatch(animators, count, deltaTime, true, ikCallback, userData);
}
}  // namespace Kinemot
