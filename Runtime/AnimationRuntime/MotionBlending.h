#pragma once

// Resetting, copying and blending the two per-layer results that are not
// value arrays: the root motion of a frame (MotionOutput) and a humanoid
// pose, through a layer's body mask; and the root motion applied to the
// avatar's world transform, with the feet pivot of a humanoid. All of it
// works in place on preallocated records.

#include "Runtime/AnimationRuntime/RuntimeMemory.h"

namespace Kinemot
{
enum
{
    kMaskRootBit = 0,
    kMaskFirstMuscleBit = 1,
    kMaskFirstGoalBit = 53,
    kMaskLeftHandBit = 57,
    kMaskRightHandBit = 58,
};

inline bool MaskBit(const HumanPoseMask& mask, uint32_t bit)
{
    return ((bit < 32 ? mask.word0 >> bit : mask.word1 >> (bit - 32)) & 1u) != 0;
}
bool IsFullMask(const HumanPoseMask& mask);
HumanPoseMask FullHumanPoseMask();

void ResetMotion(MotionOutput& motion);
void CopyMotion(MotionOutput& destination, const MotionOutput& source, bool genericRoot, bool human,
                const HumanPoseMask& mask);
void BlendMotions(MotionOutput& destination, const MotionOutput* const* motions, const float* weights, uint32_t count,
                  bool genericRoot, bool human, const HumanPoseMask& mask);
void BlendMotionPair(MotionOutput& destination, const MotionOutput& source, bool genericRoot, bool human,
                     const HumanPoseMask& mask, float weight);
void BlendLayerMotion(const MotionOutput& layerMotion, uint32_t layerIndex, bool additive, MotionOutput& output,
                      bool genericRoot, bool human, const HumanPoseMask& mask, float weight);

void ResetHumanPose(HumanPose& pose);
void MaskedHumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void BlendHumanPoses(HumanPose& destination, const HumanPose* const* poses, const float* weights, uint32_t count);
void BlendHumanPoseOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void BlendHumanPoseAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void BlendLayerHumanPose(const Human& human, const HumanPose& layerPose, const HumanPoseMask& mask, uint32_t layerIndex,
                         bool additive, HumanPose& poseB, HumanPose& poseA, float weight);

float4 AngularVelocityRotation(const MotionOutput& motion);
xform MotionDeltaX(const MotionOutput& motion);
float4 DeltaPosition(const MotionOutput& motion);
void VelocityFromDelta(MotionOutput& motion, const float4& deltaPosition);
void IntegrateAvatarX(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory);
void IntegrateFeetPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output,
                        AvatarMemory& memory, AvatarWorkspace& workspace);
float4 GoalRotationOffset(int32_t goal);
}  // namespace Kinemot
