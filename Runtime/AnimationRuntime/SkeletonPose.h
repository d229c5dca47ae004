#pragma once

// Pose operations of the avatar evaluation: copies, local/global conversion
// of whole poses and of parent chains, and bone-axis alignment. Every
// conversion may take the same pose as source and destination. Nothing here
// allocates or checks its arguments: nodes and chains come from validated
// avatars.

#include "Runtime/AnimationRuntime/AvatarConstant.h"

namespace Kinemot
{
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, int32_t count,
                               const int32_t* indexes);
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stop);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t stop);
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t stop);
// Turns rotation so that its bone axis points where reference's does,
// keeping its twist; a node without axes keeps rotation as it is.
float4 SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
}  // namespace Kinemot
