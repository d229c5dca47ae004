#include "Runtime/AnimationRuntime/HumanTwist.h"

#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanBones.h"
#include "Runtime/AnimationRuntime/HumanPose.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"

namespace Kinemot
{
namespace
{
const float kTwistThresholdDegrees = 0.05f;
const float kDegreesPerRadian = 57.29578f;

const Axes& NodeAxes(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
}

// The rotation that zero muscles give the node, whatever its axes type.
float4 ZeroMuscleRotation(const Axes& axes)
{
    return math::NormalizeQuat(math::QuatMul(axes.m_PreQ, math::QuatConj(axes.m_PostQ)));
}

// The rotations of parent ... child relative to parent's parent, the
// parent's rotation and the child's orientation in that frame, which the
// finish restores.
struct TwistChain
{
    int32_t parent;
    int32_t child;
    float4 parentRotation;
    float4 childOrientation;
};

TwistChain BeginTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, int32_t parent,
                      int32_t child)
{
    // A stored skeleton may put the parent bone at a root of its own.
    const int32_t above = skeleton.m_Node[parent].m_ParentId;
    if (above >= 0)
        scratch.m_X[above].q = float4{0, 0, 0, 1};
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, child, parent);
    return TwistChain{parent, child, local.m_X[parent].q, scratch.m_X[child].q};
}

void FinishTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, const TwistChain& chain)
{
    SkeletonAlignBoneAxis(skeleton, chain.parentRotation, local.m_X[chain.parent].q, chain.parent);
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, chain.child, chain.parent);
    scratch.m_X[chain.child].q = chain.childOrientation;
    SkeletonPoseComputeLocalRotationChain(skeleton, scratch, local, chain.child, chain.child);
}
}  // namespace

void TwistTransfer(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone, int32_t endBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t middle = human.m_HumanBoneIndex[middleBone];
    const int32_t end = human.m_HumanBoneIndex[endBone];
    TwistChain chain = BeginTwist(skeleton, local, scratch, middle, end);

    const Axes& endAxes = NodeAxes(skeleton, end);
    float4 u = math::NormalizeQuat(
        math::QuatMul(math::QuatMul(math::QuatConj(endAxes.m_PreQ), local.m_X[end].q), endAxes.m_PostQ));
    float w = u.w != 0 ? u.w : 1e-6f;
    float twist = std::fabs(2.0f * std::atan(u.x / w)) * kDegreesPerRadian;
    if (twist < kTwistThresholdDegrees)
        return;

    local.m_X[middle].q = ZeroMuscleRotation(NodeAxes(skeleton, middle));
    local.m_X[end].q = ZeroMuscleRotation(endAxes);
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, end, middle);
    const float4 zeroOrientation = scratch.m_X[end].q;
    // The middle bone alone would now carry the end bone to its orientation.
    local.m_X[middle].q = math::NormalizeQuat(
        math::QuatMul(math::QuatMul(chain.childOrientation, math::QuatConj(zeroOrientation)), local.m_X[middle].q));
    FinishTwist(skeleton, local, scratch, chain);
}

void TwistDistribute(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t parentBone,
                     int32_t childBone, float factor)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t parent = human.m_HumanBoneIndex[parentBone];
    const int32_t child = human.m_HumanBoneIndex[childBone];
    TwistChain chain = BeginTwist(skeleton, local, scratch, parent, child);
    float4 muscles = SkeletonRotationToMuscles(skeleton, local, parent);
    // x is the twist muscle of the bone's axes frame.
    muscles.x *= factor;
    SkeletonMusclesToRotation(skeleton, local, muscles, parent);
    FinishTwist(skeleton, local, scratch, chain);
}

void HumanTwistDistribution(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    // Lower bones first, so that twist an upper arm hands to its forearm is
    // not passed on to the hand in the same frame.
    TwistDistribute(human, local, scratch, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    TwistDistribute(human, local, scratch, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    TwistDistribute(human, local, scratch, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    TwistDistribute(human, local, scratch, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    TwistDistribute(human, local, scratch, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    TwistDistribute(human, local, scratch, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    TwistDistribute(human, local, scratch, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    TwistDistribute(human, local, scratch, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}
}  // namespace Kinemot
