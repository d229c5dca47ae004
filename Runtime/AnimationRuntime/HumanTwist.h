#pragma once

// Moving twist about a limb's long axis between a bone and its child while
// the child keeps its orientation in space: the twist a goal rotation gave
// a hand or foot goes into the forearm or lower leg, and the limbs share
// their twist by the human's twist factors.

#include "Runtime/AnimationRuntime/AvatarConstant.h"

namespace Kinemot
{
// Puts the end bone's twist into the middle bone; twists below 0.05 degrees
// are left alone. scratch is a pose of the human skeleton.
void TwistTransfer(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone, int32_t endBone);
// Keeps factor of the parent bone's twist muscle and hands the rest to the
// child.
void TwistDistribute(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t parentBone,
                     int32_t childBone, float factor);
// The eight limb pairs, lower bones first.
void HumanTwistDistribution(const Human& human, SkeletonPose& local, SkeletonPose& scratch);
}  // namespace Kinemot
