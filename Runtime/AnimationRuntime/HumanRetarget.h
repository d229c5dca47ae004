#pragma once

// The body frame of a humanoid (its mass centre, turned like the hips and
// shoulders) and the retargeting of a human pose onto the local pose of the
// avatar's human skeleton, so that the skeleton's body frame lands on the
// pose's body transform.

#include "Runtime/AnimationRuntime/HumanPose.h"

namespace Kinemot
{
// The point of a bone that its mass is assigned to, from a global pose.
float4 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone);
// The hip-shoulder frame measured against the human's reference rotation.
float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& global);
// The mass centre with the body rotation; unit scale. A human whose bones
// weigh nothing has no mass centre: t is then 0.
xform HumanComputeBodyX(const Human& human, const SkeletonPose& global);

// Writes destination (source's muscles and body, goals from second when
// given, all in the animator space of avatarX) and the human skeleton's
// local pose; global holds the global form of local before the hips were
// placed. second may be null.
void RetargetHumanPoseToHumanSkeleton(const Human& human, const HumanPose& source, const HumanPose* second,
                                      const xform& avatarX, HumanPose& destination, SkeletonPose& local,
                                      SkeletonPose& global);
}  // namespace Kinemot
