#pragma once

// A humanoid leaf clip turned into a HumanPose and the leaf's root motion:
// the body's motion frame separated from the pose relative to it, the
// clip's bake and offset settings, loop blending, mirroring and the match
// target. The pose arithmetic here (from clip values, add, subtract, weight,
// mirror) also serves additive layers.

#include "Runtime/AnimationRuntime/ClipMotion.h"
#include "Runtime/AnimationRuntime/HumanPose.h"

namespace Kinemot
{
enum
{
    kCurveFirstMuscle = 42,
    kCurveFirstLeftFinger = 94,
    kCurveFirstRightFinger = 114,
};

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same mapping over the clip's start (stop clear) or stop values.
void HumanPoseFromDeltaValues(const ClipMuscleConstant& constant, bool stop, HumanPose& pose);
inline void HumanPoseFromStartValues(const ClipMuscleConstant& constant, HumanPose& pose)
{
    HumanPoseFromDeltaValues(constant, false, pose);
}
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& destination, const HumanPose& pose, float weight);
void HumanPoseMirror(HumanPose& pose);
float4 MirrorRotation(const float4& q);

void EvaluateHumanClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                       MotionOutput& motion, HumanPose& pose, ClipMemory& memory);
}  // namespace Kinemot
