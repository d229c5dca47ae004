#pragma once

// The per-frame order of a batch of animators until the animation classes
// run it themselves: each animator's input is written, then one worker job
// per animator runs its state-machine pass, its layer pass and the root
// motion applied to its world transform; the calling thread waits for all
// of them. Each job touches only its own animator's records, so results do
// not depend on the number of workers. Allocates nothing.

#include <cstdint>

#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/LayerEvaluation.h"

namespace Kinemot
{
struct AnimatorRecords;

AnimatorEvaluation MakeAnimatorEvaluation(AnimatorRecords& records, const EvaluationConstant& constant);

// Writes the frame's input: the delta time, and the first-evaluation step
// of the controller memory.
void BeginAnimatorFrame(AnimatorEvaluation& animator, float deltaTime);
// The job body of one animator: its state-machine pass when it runs in the
// job, EvaluateLayers, then IntegrateAvatarX when the animator has root
// motion.
void EvaluateAnimator(AnimatorEvaluation& animator);
// After the jobs: the first evaluation with time is over.
void EndAnimatorFrame(AnimatorEvaluation& animator);

// The whole order for count animators: input, main-thread state machines,
// one job per animator on the engine's workers, the wait, the frame's end.
void UpdateAnimatorBatch(AnimatorEvaluation* animators, uint32_t count, float deltaTime);
// The same, with the avatar passes on the same records after the controller
// jobs; ikCallback (may be null) is the main-thread IK step of each IK layer.
void UpdateAnimatorBatch(AnimatorEvaluation* animators, uint32_t count, float deltaTime, AvatarIKCallback ikCallback,
                         void* userData);
}  // namespace Kinemot
