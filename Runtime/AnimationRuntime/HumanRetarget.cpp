/*
 * Measures where a humanoid's body is from its global bone positions, and uses that to lay a human
 * pose onto the human skeleton. The retarget first brings root and goals into the space of
 * avatarX, then turns muscles into local rotations on top of the default pose and builds the
 * global pose from them. The body frame is measured from that global pose, the hips are rewritten
 * relative to it, and node 0 receives the root. Each step reads what the one before wrote. Source
 * and second are only read, while destination serves as working storage as well as result.
 */
#include "Runtime/AnimationRuntime/HumanRetarget.h"

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanBones.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"

namespace Kinemot
{
namespace
{
const float kThird = 0.33333334f;

// Looks up a human bone's global position through m_HumanBoneIndex. The call operator does not
// test the index, so a bone that may be unmapped has to pass Has first: an index of -1 would read
// in front of the array.
struct BonePositions
{
    const Human& human;
    const xform* x;
    const float4& operator()(int32_t bone) const { return x[human.m_HumanBoneIndex[bone]].t; }
    bool Has(int32_t bone) const { return human.m_HumanBoneIndex[bone] >= 0; }
};

float4 Mean2(const float4& a, const float4& b)
{
    return math::Scale(math::Add(a, b), 0.5f);
}

float4 Mean3(const float4& a, const float4& b, const float4& c)
{
    return math::Scale(math::Add(math::Add(a, b), c), kThird);
}

float BodyMassSum(const Human& human)
{
    float sum = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        if (human.m_HumanBoneIndex[bone] >= 0)
            sum += human.m_HumanBoneMass[bone];
    return sum;
}

// The quaternion of the matrix with columns side, up and forward; the branch
// order decides the result for axes that are not quite orthogonal.
float4 QuaternionFromColumns(const float4& side, const float4& up, const float4& forward)
{
    const float m00 = side.x, m10 = side.y, m20 = side.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float4 q;
    // Each form has a leading term of 1 plus amounts its branch proves non-negative, so the vector
    // is never near zero when it is normalized. A half turn about y has the diagonal (-1, 1, -1):
    // m11 - m22 is 2, the third form gives (0, 4, 0, 0) and the result is (0, 1, 0, 0).
    if (m00 >= 0)
    {
        if (m11 + m22 >= 0)
            q = {m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22};
        else
            q = {1 + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
    }
    else
    {
        if (m11 - m22 >= 0)
            q = {m01 + m10, 1 - m00 + m11 - m22, m12 + m21, m02 - m20};
        else
            q = {m02 + m20, m12 + m21, 1 - m00 - m11 + m22, m10 - m01};
    }
    return math::NormalizeQuat(q);
}

void WriteMuscles(const Human& human, HumanPose& pose, SkeletonPose& local)
{
    // Muscles have to move off lacking bones before the conversion reads them. This edits pose
    // itself, which is why the retarget passes destination and leaves source alone.
    HumanFixMissingBones(human, pose);
    HumanPoseToSkeletonRotations(human, pose, local);
}
}  // namespace

float4 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    BonePositions pos{human, global.m_X.Get()};
    switch (bone)
    {
        case kHips:
            return Mean3(pos(kLeftUpperLeg), pos(kRightUpperLeg), pos(kSpine));
        case kLeftUpperLeg:
            return Mean2(pos(kLeftUpperLeg), pos(kLeftLowerLeg));
        case kRightUpperLeg:
            return Mean2(pos(kRightUpperLeg), pos(kRightLowerLeg));
        case kLeftLowerLeg:
            return Mean2(pos(kLeftLowerLeg), pos(kLeftFoot));
        case kRightLowerLeg:
            return Mean2(pos(kRightLowerLeg), pos(kRightFoot));
        case kSpine:
            if (pos.Has(kChest))
                return Mean2(pos(kSpine), pos(kChest));
            // The weights 0.1 + 0.45 + 0.45 add up to 1, so this is still a mean: it lies nine
            // tenths of the way from the spine to the midpoint of the upper arms.
            return math::Add(math::Scale(pos(kSpine), 0.1f),
                             math::Scale(math::Add(pos(kLeftUpperArm), pos(kRightUpperArm)), 0.45f));
        case kChest:
            if (pos.Has(kNeck) && pos.Has(kLeftShoulder) && pos.Has(kRightShoulder))
                return math::Scale(
                    math::Add(math::Add(math::Add(pos(kChest), pos(kNeck)), pos(kLeftShoulder)), pos(kRightShoulder)),
                    0.25f);
            return Mean3(pos(kChest), pos(kLeftUpperArm), pos(kRightUpperArm));
        case kNeck:
            return Mean2(pos(kNeck), pos(kHead));
        case kLeftShoulder:
            return Mean2(pos(kLeftShoulder), pos(kLeftUpperArm));
        case kRightShoulder:
            return Mean2(pos(kRightShoulder), pos(kRightUpperArm));
        case kLeftUpperArm:
            return Mean2(pos(kLeftUpperArm), pos(kLeftLowerArm));
        case kRightUpperArm:
            return Mean2(pos(kRightUpperArm), pos(kRightLowerArm));
        case kLeftLowerArm:
            // The upper arm and the hand, not the lower arm: the mass table
            // was fitted with this centre.
            return Mean2(pos(kLeftUpperArm), pos(kLeftHand));
        case kRightLowerArm:
            return Mean2(pos(kRightLowerArm), pos(kRightHand));
        default:
            return pos(bone);
    }
}

float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& global)
{
    BonePositions pos{human, global.m_X.Get()};
    float4 up = math::NormalizeVector(
        math::Sub(Mean2(pos(kLeftUpperArm), pos(kRightUpperArm)), Mean2(pos(kLeftUpperLeg), pos(kRightUpperLeg))));
    float4 right = math::NormalizeVector(math::Add(math::Sub(pos(kRightUpperLeg), pos(kLeftUpperLeg)),
                                                   math::Sub(pos(kRightUpperArm), pos(kLeftUpperArm))));
    // Up is kept as measured, and the other two axes are rebuilt from it. Side therefore ends up
    // perpendicular to up even when the hip and shoulder lines lean.
    float4 forward = math::Cross(right, up);
    float4 side = math::Cross(up, forward);
    float4 frame = QuaternionFromColumns(side, up, forward);
    // Taking the reference rotation off on the right makes a skeleton whose frame equals m_RootX.q
    // report the identity.
    return math::NormalizeQuat(math::QuatMul(frame, math::QuatConj(human.m_RootX.q)));
}

xform HumanComputeBodyX(const Human& human, const SkeletonPose& global)
{
    float4 sum{0, 0, 0, 0};
    float mass = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // An unmapped bone adds neither mass nor centre, so the mean stays correct for the bones
        // that exist.
        if (human.m_HumanBoneIndex[bone] < 0)
            continue;
        float boneMass = human.m_HumanBoneMass[bone];
        mass += boneMass;
        sum = math::Add(sum, math::Scale(HumanBoneCenter(human, global, bone), boneMass));
    }
    xform body;
    if (mass != 0)
        body.t = math::Scale(sum, 1.0f / mass);
    body.q = HumanComputeBodyRotation(human, global);
    return body;
}

void RetargetHumanPoseToHumanSkeleton(const Human& human, const HumanPose& source, const HumanPose* second,
                                      const xform& avatarX, HumanPose& destination, SkeletonPose& local,
                                      SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float scale = human.m_Scale;
    HumanPoseCopy(destination, source, false);

    destination.m_RootX.t = math::Scale(destination.m_RootX.t, scale);
    destination.m_RootX = math::Compose(avatarX, destination.m_RootX);

    const HumanPose& goals = second != nullptr ? *second : source;
    for (int goal = 0; goal < kGoalCount; ++goal)
    {
        xform x = goals.m_GoalArray[goal].m_X;
        // Scaling comes before the composition, so the translation of avatarX itself is not
        // scaled.
        x.t = math::Scale(x.t, scale);
        x = math::Compose(avatarX, x);
        if (goal < 2)
        {
            // A foot goal names the sole; the foot bone sits one foot length
            // back along the foot.
            int32_t node = human.m_HumanBoneIndex[goal == 0 ? kLeftFoot : kRightFoot];
            float length = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId].m_Length;
            x.t = math::Sub(x.t, math::Rotate(x.q, float4{x.s.x * length, 0, 0, 0}));
        }
        destination.m_GoalArray[goal].m_X = x;
    }

    // Starting from the default pose keeps the last frame's hips and root out of the body
    // measurement below.
    SkeletonPoseCopy(*human.m_SkeletonPose, local);
    WriteMuscles(human, destination, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    // The hips are expressed in the body frame of the default-placed
    // skeleton; the root then carries the pose's body transform. A human
    // whose bones weigh nothing has no body frame: its hips stay where the
    // default pose puts them rather than taking a NaN.
    if (BodyMassSum(human) != 0)
    {
        xform body = HumanComputeBodyX(human, global);
        const int32_t hips = human.m_HumanBoneIndex[kHips];
        const xform& hipsX = global.m_X[hips];
        // With identity rotations, a body at height 1.0 and hips at 0.9 give a local hips height
        // of -0.1. A root at height 1.2 then puts the hips at 1.1, and the mass centre at 1.2.
        float4 conj = math::QuatConj(body.q);
        xform& hipsLocal = local.m_X[hips];
        hipsLocal.t = math::Rotate(conj, math::Sub(hipsX.t, body.t));
        hipsLocal.q = math::NormalizeQuat(math::QuatMul(conj, hipsX.q));
        hipsLocal.s = hipsX.s;
    }

    if (second != nullptr)
    {
        // The hips have been placed from source's muscles by now. Passing true keeps the root and
        // goals prepared above.
        HumanPoseCopy(destination, *second, true);
        WriteMuscles(human, destination, local);
    }
    local.m_X[0] = destination.m_RootX;
}
}  // namespace Kinemot
