/*
 * Carries a humanoid pose through three passes that hand their results on in the workspace's human
 * poses. The first retargets into pose A, the IK pass reads A as local transforms and uses B for
 * global ones, and the last copies A into B, distributes the twist there and writes the result
 * into the avatar's own skeleton pose. They must run in that order for one animator. Generic nodes
 * are filled separately from animated values or defaults. CheckHumanoidAvatar covers bones and
 * maps that the passes index without further tests.
 */
#include "Runtime/AnimationRuntime/AvatarEvaluation.h"

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanBones.h"
#include "Runtime/AnimationRuntime/HumanIK.h"
#include "Runtime/AnimationRuntime/HumanRetarget.h"
#include "Runtime/AnimationRuntime/HumanTwist.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kinemot
{
namespace
{
// The bones the passes read without testing; the limb bones carry the twist
// pairs and the goal rotations, so they need their axes too.
const int32_t kRequiredBones[] = {kSpine,         kHead,          kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg,
                                  kRightLowerLeg, kLeftFoot,      kRightFoot,    kLeftUpperArm,  kRightUpperArm,
                                  kLeftLowerArm,  kRightLowerArm, kLeftHand,     kRightHand};
// Each bone here also stands in kRequiredBones, so its node index is proven before its axes are
// looked up. The spine is required, but its axes are not tested.
const int32_t kBonesWithAxes[] = {kHead,          kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg,  kRightLowerLeg,
                                  kLeftFoot,      kRightFoot,    kLeftUpperArm,  kRightUpperArm, kLeftLowerArm,
                                  kRightLowerArm, kLeftHand,     kRightHand};

// Clears weights only. Goal transforms and hint positions stay, so a later round can raise a
// weight without setting the position anew.
void ResetIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0;
        goal.m_WeightR = 0;
        goal.m_HintWeightT = 0;
    }
    pose.m_LookAtWeight = float4{0, 0, 0, 0};
}

// Only strictly positive weights count. When there are none, the IK pass skips the solver and the
// global pose built for it.
bool AnyIKWeight(const HumanPose& pose)
{
    const float4& look = pose.m_LookAtWeight;
    if (look.x > 0 || look.y > 0 || look.z > 0 || look.w > 0)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
        if (goal.m_WeightT > 0 || goal.m_WeightR > 0 || goal.m_HintWeightT > 0)
            return true;
    return false;
}

uint32_t LayerCount(const ControllerConstant& controller)
{
    return controller.m_LayerArray.m_Count;
}
}  // namespace

// Tests run from the outside in and the first failure is returned, because later tests index data
// that earlier ones have proven. Moving the axes test ahead of the presence test, for example,
// would let a bone index of -1 reach m_Node.
std::string CheckHumanoidAvatar(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_SkeletonPose.IsNull())
        return "it has no human skeleton";
    const Skeleton& skeleton = *human->m_Skeleton;
    const uint32_t count = skeleton.m_Count;
    if (human->m_SkeletonPose->m_Count != count)
        return "its human skeleton pose does not match its human skeleton";
    // The count is tested first so that nodes 0 and 1 exist before their parents are read.
    if (count < 2 || skeleton.m_Node[0].m_ParentId != -1 || human->m_HumanBoneIndex[kHips] != 1 ||
        skeleton.m_Node[1].m_ParentId != 0)
        return "its hips are not node 1 under the root node 0";
    // Node 0 is the root that carries the body transform, never a bone.
    auto present = [&](int32_t bone)
    {
        int32_t node = human->m_HumanBoneIndex[bone];
        return node > 0 && (uint32_t)node < count;
    };
    auto hasAxes = [&](int32_t bone)
    {
        int32_t axes = skeleton.m_Node[human->m_HumanBoneIndex[bone]].m_AxesId;
        return axes >= 0 && (uint32_t)axes < skeleton.m_AxesCount;
    };
    for (int32_t bone : kRequiredBones)
        if (!present(bone))
            return Format("its human skeleton has no %s", GetHumanBoneName(bone));
    for (int32_t bone : kBonesWithAxes)
        if (!hasAxes(bone))
            return Format("its %s has no axes", GetHumanBoneName(bone));
    // Eyes are optional: an index of -1 passes. An index of 0, or one at or beyond the node count,
    // fails present and is reported with the same text as missing axes.
    for (int32_t bone : {kLeftEye, kRightEye})
        if (human->m_HumanBoneIndex[bone] >= 0 && (!present(bone) || !hasAxes(bone)))
            return Format("its %s has no axes", GetHumanBoneName(bone));
    const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    // The forward map needs one entry per human node and the reverse map one per avatar node: with
    // 25 human and 60 avatar nodes, the counts must be 25 and 60.
    if (avatarSkeleton == nullptr || avatar.m_AvatarSkeletonPose.IsNull() ||
        avatar.m_AvatarSkeletonPose->m_Count != avatarSkeleton->m_Count || avatar.m_HumanSkeletonIndexCount != count ||
        avatar.m_HumanSkeletonIndexArray.IsNull() || avatar.m_HumanSkeletonReverseIndexArray.IsNull() ||
        avatar.m_HumanSkeletonReverseIndexCount != avatarSkeleton->m_Count)
        return "its human skeleton is not mapped onto its avatar skeleton";
    // The retarget pass uses these entries as avatar node indices untested, so an unmatched node
    // (-1) has to be refused here.
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t node = avatar.m_HumanSkeletonIndexArray[i];
        if (node < 0 || (uint32_t)node >= avatarSkeleton->m_Count)
            return "a node of its human skeleton is missing from its avatar skeleton";
    }
    return std::string();
}

// Gate shared by the three humanoid passes, which dereference the human description only after it
// returns true.
bool IsHumanoidEvaluation(const AvatarConstant& avatar, const AvatarWorkspace& workspace)
{
    return workspace.m_HumanoidEvaluation && HasHumanPresent(avatar);
}

void ApplyFeetIKGoal(int32_t foot, const AvatarConstant& avatar, const AvatarMemory& memory, AvatarOutput& output)
{
    const Human& human = *avatar.m_Human;
    HumanGoal& goal = output.m_HumanPoseOutput->m_GoalArray[foot];
    goal.m_WeightT = 1;
    goal.m_WeightR = 1;
    float spacing = human.m_Scale * human.m_FeetSpacing;
    // The offset lies along the goal's own z axis, negative for the left foot and positive for the
    // right. With m_Scale 1 and m_FeetSpacing 0.1 it is -0.1 for foot 0 and +0.1 for foot 1,
    // before the avatar's scale is applied.
    float4 side = math::Rotate(goal.m_X.q, float4{0, 0, foot == 0 ? -spacing : spacing, 0});
    // Dropping the vertical part keeps the goal of a tilted foot at its height.
    side.y = 0;
    goal.m_X.t = math::Add(goal.m_X.t, math::Mul(memory.m_AvatarX.s, side));
}

void AvatarEvaluateHumanPose(const AvatarConstant& avatar, AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                             AvatarWorkspace& workspace, const ControllerConstant* controller)
{
    if (controller == nullptr || !IsHumanoidEvaluation(avatar, workspace))
        return;
    const Human& human = *avatar.m_Human;
    const xform avatarX = memory.m_AvatarX;
    HumanPose& poseB = *output.m_HumanPoseOutput;
    if (LayerCount(*controller) >= 2)
    {
        // The body is placed by the base layer's pose A, the limbs take the
        // pose of all layers.
        HumanPose second;
        // The same call also receives poseB, so the layered pose goes in as a separate copy.
        HumanPoseCopy(second, poseB, false);
        RetargetHumanPoseToHumanSkeleton(human, *output.m_HumanPoseBaseOutput, &second, avatarX, poseB,
                                         *workspace.m_HumanPoseA, *workspace.m_HumanPoseB);
    }
    else
        RetargetHumanPoseToHumanSkeleton(human, *output.m_HumanPoseBaseOutput, nullptr, avatarX, poseB,
                                         *workspace.m_HumanPoseA, *workspace.m_HumanPoseB);
    // Must come before the feet goals are applied, since it would set their weights back to zero.
    ResetIKWeights(poseB);
    if (workspace.m_IKOnFeet)
    {
        ApplyFeetIKGoal(0, avatar, memory, output);
        ApplyFeetIKGoal(1, avatar, memory, output);
    }
}

void AvatarEvaluateIK(const AvatarConstant& avatar, AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, const ControllerConstant* controller, bool firstPass)
{
    if (controller == nullptr || !IsHumanoidEvaluation(avatar, workspace))
        return;
    const Human& human = *avatar.m_Human;
    const Skeleton& skeleton = *human.m_Skeleton;
    HumanPose& pose = *output.m_HumanPoseOutput;
    SkeletonPose& local = *workspace.m_HumanPoseA;
    SkeletonPose& global = *workspace.m_HumanPoseB;
    // The root is taken from the human pose on every call, so it is current before any global
    // transform is built from it.
    local.m_X[0] = pose.m_RootX;
    if (AnyIKWeight(pose))
    {
        // The solver receives both forms of the pose, so the global one is first brought in line
        // with the local one.
        SkeletonPoseComputeGlobal(skeleton, local, global);
        HumanIKSolve(human, pose, local, global, *workspace.m_HumanPoseC);
    }
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    if (firstPass)
    {
        // Built again even after a solve: B holds no current global pose when the solve was
        // skipped, and the solver may have changed the local one. Hints then start at the present
        // position of each goal's middle joint. Later rounds leave them alone, so a hint set in
        // between survives.
        SkeletonPoseComputeGlobal(skeleton, local, global);
        for (int32_t goal = 0; goal < kGoalCount; ++goal)
            pose.m_GoalArray[goal].m_HintT = global.m_X[human.m_HumanBoneIndex[HumanGoalTable[goal].middleBone]].t;
    }
    // A weight lasts one solve: whoever wants IK again sets it again.
    ResetIKWeights(pose);
}

void AvatarRetargetToAvatarSkeleton(const AvatarConstant& avatar, AvatarInput&, AvatarOutput& output,
                                    AvatarMemory& memory, AvatarWorkspace& workspace, const ControllerConstant*)
{
    if (!IsHumanoidEvaluation(avatar, workspace) || output.m_SkeletonPoseOutput == nullptr)
        return;
    const Human& human = *avatar.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton;
    const int32_t* humanToAvatar = avatar.m_HumanSkeletonIndexArray.Get();
    const int32_t carrier = humanToAvatar[0];
    SkeletonPose& working = *workspace.m_HumanPoseB;
    SkeletonPose& pose = *output.m_SkeletonPoseOutput;

    // Twist is applied to a copy, so pose A stays untwisted and a further IK round can start from
    // it without distributing the twist twice.
    SkeletonPoseCopy(*workspace.m_HumanPoseA, working);
    HumanTwistDistribution(human, working, *workspace.m_HumanPoseC);

    // Every avatar node is reset first, so the nodes between the root and the carrier have defined
    // local transforms and nothing remains of an earlier round's output.
    SkeletonPoseCopy(*avatar.m_AvatarSkeletonPose, pose);
    pose.m_X[0] = memory.m_AvatarX;
    SkeletonPoseComputeGlobalChain(avatarSkeleton, pose, pose, carrier, 0);
    // The hips go to global space here and back to local under a new parent below. With
    // translations only, hips at height 1.0 over a carrier at height 0.4 end up with a local
    // height of 0.6.
    SkeletonPoseComputeGlobalChain(humanSkeleton, working, working, 1, 1);
    // The hips are placed under the avatar node that carries the human root,
    // so moving the animator moves the whole body.
    working.m_X[0] = pose.m_X[carrier];
    // Has to follow the line that takes the carrier's global transform, because it turns that
    // entry back to local in place.
    SkeletonPoseComputeLocalChain(avatarSkeleton, pose, pose, carrier, 0);
    SkeletonPoseComputeLocalChain(humanSkeleton, working, working, 1, 1);
    // Human node 0 is copied onto the carrier next, so it must hold the carrier's local transform
    // by then. A global one would apply the carrier's ancestors twice.
    working.m_X[0] = pose.m_X[carrier];
    SkeletonPoseCopyToIndices(working, pose, (int32_t)avatar.m_HumanSkeletonIndexCount, humanToAvatar);
}

void AvatarWriteGenericNodes(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray* values,
                             const SkeletonValueIndex* indexes, SkeletonPose& pose, const int32_t* reverseIndexes,
                             uint32_t firstNode)
{
    const xform* defaults = defaultPose.m_X.Get();
    xform* out = pose.m_X.Get();
    // An index outside its section keeps the default rather than reading
    // beyond the values.
    auto pick = [](int32_t index, uint32_t count, const OffsetPtr<float4>& section, const float4& fallback)
    { return index >= 0 && (uint32_t)index < count ? section[(uint32_t)index] : fallback; };
    // The smallest of the three counts bounds the loop, so poses of unequal length are not read or
    // written past their end. Nothing is written when firstNode reaches it.
    uint32_t count = skeleton.m_Count < pose.m_Count ? skeleton.m_Count : pose.m_Count;
    count = count < defaultPose.m_Count ? count : defaultPose.m_Count;
    for (uint32_t node = firstNode; node < count; ++node)
    {
        // Any entry other than -1 marks a node the human skeleton drives; it keeps what the
        // retarget pass wrote.
        if (reverseIndexes != nullptr && reverseIndexes[node] != -1)
            continue;
        const xform& fallback = defaults[node];
        if (values == nullptr || indexes == nullptr)
        {
            out[node] = fallback;
            continue;
        }
        const SkeletonValueIndex& index = indexes[node];
        // Each channel falls back on its own. With 3 stored positions, index 2 is read while -1 or
        // 3 gives the default position, and the rotation may still be animated.
        out[node].t = pick(index.m_Position, values->m_PositionCount, values->m_PositionValues, fallback.t);
        out[node].q = pick(index.m_Rotation, values->m_QuaternionCount, values->m_QuaternionValues, fallback.q);
        out[node].s = pick(index.m_Scale, values->m_ScaleCount, values->m_ScaleValues, fallback.s);
    }
}
}  // namespace Kinemot
