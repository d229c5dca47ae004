#pragma once

// The avatar passes of a batch of animators, run the way the animator's
// batch update runs them: one worker job per animator and pass with a wait
// after each pass, then, layer by layer, the main-thread IK callback of the
// humanoid animators whose layer has an IK pass, followed by passes 2 and 3
// again for those animators. The decisions live in each animator's
// controller workspace flags. Nothing is allocated; each job touches only
// its own animator, so the result does not depend on the number of workers.

#include "Runtime/AnimationRuntime/AnimatorBinding.h"
#include "Runtime/AnimationRuntime/AvatarEvaluation.h"

namespace Kinemot
{
// One animator's evaluation set as the passes receive it, and what its
// write-out reads besides.
struct AvatarEvaluationSet
{
    const AvatarConstant* m_AvatarConstant = nullptr;
    AvatarInput* m_AvatarInput = nullptr;
    AvatarOutput* m_AvatarOutput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    // Per avatar node, where the write-out finds its animated transform;
    // null keeps the default pose for the nodes the human does not drive.
    const SkeletonValueIndex* m_GenericValueIndexes = nullptr;
    bool m_HasTransformHierarchy = false;
};

// Called on the main thread for animator index (in the batch) and layer;
// it may set goals and look-at values in the animator's human pose B.
typedef void (*AvatarIKCallback)(void* userData, uint32_t animator, uint32_t layer);

AvatarEvaluationSet MakeAvatarEvaluationSet(const AnimatorRecords& records, bool hasTransformHierarchy);

void EvaluateAvatarPasses(AvatarEvaluationSet* sets, uint32_t count, AvatarIKCallback callback, void* userData);

// One animator's passes, as the jobs run them; the batch is made of these.
void AvatarPassHumanPose(AvatarEvaluationSet& set);
void AvatarPassIKAndRetarget(AvatarEvaluationSet& set);
void AvatarPassWriteOut(AvatarEvaluationSet& set);
}  // namespace Kinemot
