#pragma once

// The human IK solve: the spine, chest, neck, head and eyes turn toward the
// look-at target, each limb stretches and bends so that its end reaches its
// goal, turns its plane toward the hint, and the hand or foot turns toward
// the goal rotation. Every step is weighted and skipped at weight 0; the
// poses are updated in place and nothing is allocated.

#include "Runtime/AnimationRuntime/HumanPose.h"

namespace Kinemot
{
// The rotation that turns the look axis (of rotation r, looking from
// origin) at bone position toward target, its turn scaled by weight.
float4 LookAtDelta(const float4& bonePosition, const float4& origin, const float4& lookRotation, const float4& lookAxis,
                   const float4& target, float weight);
// Lengthens both segments of the limb when the target lies beyond 1 -
// stretch of its reach, by at most 1 + stretch.
void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 float stretch, SkeletonPose& local, SkeletonPose& global);
// Bends the middle joint and aims the top bone so that the end reaches goal.
void LimbSolve(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal, float weight,
               SkeletonPose& local, SkeletonPose& global);
// Turns the limb's plane about its top-end axis toward the hint; a nearly
// straight limb ignores it.
void LimbHintSolve(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint, float weight,
                   SkeletonPose& local, SkeletonPose& global, float thresholdFactor);
// Gives the goal's end bone the global rotation target and moves its twist
// into the middle bone.
void GoalRotationSolve(const Human& human, const float4& target, int32_t goal, SkeletonPose& local,
                       SkeletonPose& global, SkeletonPose& scratch);

// L and G are the local and global human skeleton poses (G the global form
// of L on entry); scratch is a third pose for the twist transfer.
void HumanIKSolve(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch);
}  // namespace Kinemot
