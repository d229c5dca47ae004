#pragma once

// The avatar passes of a batch of animators, run the way the animator's
// batch update runs them: one worker job per animator for pass 1, a wait,
// one job per animator for passes 2 and 3, a wait, then, layer by layer, the
// main-thread IK callback of the humanoid animators whose layer has an IK
// pass, followed by passes 2 and 3 again for those animators. The decisions live in each animator's
// controller workspace flags. Nothing is allocated; each job touches only
// its own animator, so the result does not depend on the number of workers.

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/AvatarEvaluation.h"

namespace Kinemot
{
struct EvaluationConstant;
struct AnimationSetMemory;

// One animator's evaluation set: the six records the avatar passes receive,
// what the layer pass reads besides, and what the write-out reads. The
// controller jobs and the avatar passes of a batch share it.
struct AnimatorEvaluation
{
    const AvatarConstant* m_AvatarConstant = nullptr;
    AvatarInput* m_AvatarInput = nullptr;
    AvatarOutput* m_AvatarOutput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    // Null for an animator evaluated by the avatar passes alone.
    const EvaluationConstant* m_EvaluationConstant = nullptr;
    AnimationSetMemory* m_AnimationSetMemory = nullptr;
    // Per avatar node, where the write-out finds its animated transform;
    // null keeps the default pose for the nodes the human does not drive.
    const SkeletonValueIndex* m_GenericValueIndexes = nullptr;
    // Clear: the state-machine pass runs on the calling thread, before the
    // jobs, with the input's behaviour message context; set: inside the
    // job, without one.
    bool m_MultiThreadedStateMachine = true;
    bool m_HasTransformHierarchy = false;
};

// Called on the main thread for animator index (in the batch) and layer;
// it may set goals and look-at values in the animator's human pose B. A
// callback that releases the animator's records clears its entry of the
// batch's sets (to an empty AnimatorEvaluation), which the batch then skips.
typedef void (*AvatarIKCallback)(void* userData, uint32_t animator, uint32_t layer);

// The avatar passes' records of a bound animator, without a layer pass.
AnimatorEvaluation MakeAvatarEvaluation(const AnimatorRecords& records, bool hasTransformHierarchy);

void EvaluateAvatarPasses(AnimatorEvaluation* sets, uint32_t count, AvatarIKCallback callback, void* userData);

// One animator's passes, as the jobs run them; the batch is made of these.
// Passes 2 and 3 of one animator run in one job: no pass 3 reads another
// animator's pass 2, so the wait between them would only cost a wake-up of
// every worker.
void AvatarPassHumanPose(AnimatorEvaluation& set);
void AvatarPassIKAndRetarget(AnimatorEvaluation& set);
void AvatarPassWriteOut(AnimatorEvaluation& set);
void AvatarPassIKAndWriteOut(AnimatorEvaluation& set);
}  // namespace Kinemot
