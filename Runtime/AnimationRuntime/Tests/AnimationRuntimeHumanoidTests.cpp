/*
 * Tests the humanoid half of avatar evaluation from single solvers up to the batched passes. The
 * first tests pose one human skeleton through BodyPoses, whose local pose is what retargeting,
 * twist and IK change and whose global pose has to be refreshed before it is read. The later ones
 * run whole animators through AvatarHarness, mostly with RunBatch, and look at pose B, the
 * workspace flags and the written-out skeleton pose. Tests that run the batch hold a
 * ScopedScheduler for its jobs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarEvaluation.h"
#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/HumanIK.h"
#include "Runtime/AnimationRuntime/HumanTwist.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

using namespace Kinemot;
using namespace Kinemot::memory;

namespace
{
// Leaves out w, which carries no meaning for positions and scales.
void ExpectNear3(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The absolute value makes a quaternion equal to its negative, as both are the same rotation. The
// dot is the cosine of half the angle between them, so a tolerance of 1e-4 still accepts about
// 0.028 rad and 1e-6 about 0.003 rad.
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(std::fabs(math::Dot(a, b)), 1.0f, tolerance);
}

// One tolerance serves two measures: a distance for position and scale, and a cosine error for the
// rotation.
void ExpectSameXform(const xform& a, const xform& b, float tolerance = 1e-4f)
{
    ExpectNear3(a.t, b.t, tolerance);
    ExpectSameRotation(a.q, b.q, tolerance);
    ExpectNear3(a.s, b.s, tolerance);
}

// Stricter than comparing values: 0 and -0 differ here, so a pass that rewrites a field with an
// equal number of another bit pattern is noticed.
template <class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SamePoses(const SkeletonPose& a, const SkeletonPose& b)
{
    // The count is compared first, so that memcmp stays inside both arrays.
    return a.m_Count == b.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(xform) * a.m_Count) == 0;
}

// A pose with every body muscle set, twists included.
void SetMuscles(HumanPose& pose, float amount)
{
    // The sine gives neighbouring muscles different sizes and signs, so mixed-up muscles or sides
    // change the pose. The values stay within amount, and the 0.3 keeps muscle 0 away from zero.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = amount * std::sin(1.7f * (float)i + 0.3f);
}

// The human skeleton of a body, with L, G and a scratch pose of it.
struct BodyPoses
{
    // The avatar and the three poses live in the allocator, which is declared first so that it is
    // ready before them and outlives every use of them. The local pose starts as a copy of the
    // skeleton's default pose.
    explicit BodyPoses(const HumanBodyOptions& options = {}) : allocator(1 << 16)
    {
        avatar = BuildHumanBody(allocator, options);
        human = avatar->m_Human.Get();
        local = BuildSkeletonPose(human->m_Skeleton.Get(), allocator);
        global = BuildSkeletonPose(human->m_Skeleton.Get(), allocator);
        scratch = BuildSkeletonPose(human->m_Skeleton.Get(), allocator);
        SkeletonPoseCopy(*human->m_SkeletonPose, *local);
        Refresh();
    }
    const Skeleton& Skel() const { return *human->m_Skeleton; }
    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
    // Retargets pose with the identity animator and brings G up to date.
    void Place(const HumanPose& pose)
    {
        HumanPose result;
        RetargetHumanPoseToHumanSkeleton(*human, pose, nullptr, xform(), result, *local, *global);
        SkeletonPoseComputeGlobal(Skel(), *local, *global);
    }
    // Needed after a direct write to the local pose and after a solver has changed it. Until then
    // the global pose still describes the bones as they were.
    void Refresh() { SkeletonPoseComputeGlobal(Skel(), *local, *global); }

    ChainedAllocator allocator;
    AvatarConstant* avatar;
    Human* human;
    SkeletonPose* local;
    SkeletonPose* global;
    // Working space handed to the twist and IK solvers. The tests don't read it.
    SkeletonPose* scratch;
};

// The scale keeps the default of xform, which these tests use as the identity.
xform Transform(const float4& t, const float4& q)
{
    xform x;
    x.t = t;
    x.q = q;
    return x;
}
}  // namespace

// --- Body frame and retargeting --------------------------------------------

TEST(AnimationRuntimeHumanRetarget, ZeroMusclesGiveTheDefaultPoseAndTheIdentityBodyFrame)
{
    BodyPoses body;
    HumanPose pose;
    body.Place(pose);
    const SkeletonPose& defaults = *body.human->m_SkeletonPose;
    // Starts at node 2 because node 0 is the root and node 1 the hips, whose place follows from
    // the body transform. The body frame check below covers them.
    for (uint32_t n = 2; n < body.local->m_Count; ++n)
        ExpectSameXform(body.local->m_X[n], defaults.m_X[n], 1e-5f);
    // With a tolerance of 0 the root has to stay the exact identity.
    ExpectSameXform(body.local->m_X[0], xform(), 0);
    xform frame = HumanComputeBodyX(*body.human, *body.global);
    ExpectSameXform(frame, xform(), 1e-5f);
}

// The skeleton's body frame lands on the pose's body transform in animator
// space; the human scale moves the body and the goals, never the bones.
TEST(AnimationRuntimeHumanRetarget, BodyFrameLandsOnTheScaledPoseRootInAnimatorSpace)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        BodyPoses body;
        // Only the human scale changes while the skeleton stays as built, so a bone that grew with
        // it would show in the length check below.
        body.human->m_Scale = scale;
        HumanPose source;
        SetMuscles(source, 0.4f);
        source.m_RootX = Transform({0.3f, 1.0f, -0.2f, 0}, TestAxisAngle(0.2f, 1, 0.1f, 0.7f));
        source.m_GoalArray[2].m_X = Transform({-0.5f, 1.2f, 0.3f, 0}, TestAxisAngle(1, 0, 0, 0.5f));
        const xform animator = Transform({1, 0, 2, 0}, TestAxisAngle(0, 1, 0, 1.1f));
        HumanPose result;
        RetargetHumanPoseToHumanSkeleton(*body.human, source, nullptr, animator, result, *body.local, *body.global);
        // The retarget result is taken from the local pose, so the global pose is derived anew
        // before the body frame is measured on it.
        body.Refresh();

        // The scale is applied before the animator transform and to positions only. At scale 2 a
        // body at height 1 goes to 2 and is then turned and moved, while the animator's own offset
        // is not scaled.
        xform scaledRoot = source.m_RootX;
        scaledRoot.t = math::Scale(scaledRoot.t, scale);
        const xform expectedRoot = math::Compose(animator, scaledRoot);
        ExpectSameXform(result.m_RootX, expectedRoot);
        // This goes the long way round: the frame is measured again from the posed bones, so it
        // gathers more rounding error and gets a wider tolerance than the value stored in the
        // result.
        ExpectSameXform(HumanComputeBodyX(*body.human, *body.global), expectedRoot, 2e-4f);
        xform scaledHand = source.m_GoalArray[2].m_X;
        scaledHand.t = math::Scale(scaledHand.t, scale);
        ExpectSameXform(result.m_GoalArray[2].m_X, math::Compose(animator, scaledHand));
        // Bone lengths are the skeleton's own.
        const SkeletonPose& defaults = *body.human->m_SkeletonPose;
        int32_t knee = body.Node(kLeftLowerLeg);
        // The length of a node's local offset is the length of the bone above it, here the thigh.
        EXPECT_NEAR(math::Length(body.local->m_X[knee].t), math::Length(defaults.m_X[knee].t), 1e-6f);
        for (int i = 0; i < kBodyMuscleCount; ++i)
            EXPECT_FLOAT_EQ(result.m_DoFArray[i], source.m_DoFArray[i]);
    }
}

TEST(AnimationRuntimeHumanRetarget, BoneCentresWithoutChestOrShoulders)
{
    struct Case
    {
        bool chest, shoulders;
    };
    // The fourth combination, with neither chest nor shoulders, is not covered.
    for (Case c : {Case{false, true}, Case{true, false}, Case{true, true}})
    {
        SCOPED_TRACE(c.chest * 10 + c.shoulders);
        HumanBodyOptions options;
        options.chest = c.chest;
        options.shoulders = c.shoulders;
        BodyPoses body(options);
        body.Refresh();
        auto pos = [&](int32_t bone) { return body.global->m_X[body.Node(bone)].t; };
        // This is the sum of both arm positions, not their mean. That is why it is scaled by 0.45
        // below: 0.1 + 0.45 + 0.45 makes 1.
        float4 arms = math::Add(pos(kLeftUpperArm), pos(kRightUpperArm));
        float4 spine = HumanBoneCenter(*body.human, *body.global, kSpine);
        if (!c.chest)
        {
            // Without a chest the spine reaches up to the arms, so its centre is pulled strongly
            // towards them.
            ExpectNear3(spine, math::Add(math::Scale(pos(kSpine), 0.1f), math::Scale(arms, 0.45f)), 1e-6f);
            // The chest centre checked further down needs a chest node, so this case ends here.
            continue;
        }
        ExpectNear3(spine, math::Scale(math::Add(pos(kSpine), pos(kChest)), 0.5f), 1e-6f);
        float4 chest = HumanBoneCenter(*body.human, *body.global, kChest);
        // With shoulders four points get a quarter each, without them three points get a third
        // each. The weights add up to 1 either way, as a centre requires.
        if (c.shoulders)
            ExpectNear3(chest,
                        math::Scale(math::Add(math::Add(pos(kChest), pos(kNeck)),
                                              math::Add(pos(kLeftShoulder), pos(kRightShoulder))),
                                    0.25f),
                        1e-6f);
        else
            ExpectNear3(chest, math::Scale(math::Add(pos(kChest), arms), 0.33333334f), 1e-6f);
        // The left lower arm's centre runs from the upper arm to the hand.
        ExpectNear3(HumanBoneCenter(*body.human, *body.global, kLeftLowerArm),
                    math::Scale(math::Add(pos(kLeftUpperArm), pos(kLeftHand)), 0.5f), 1e-6f);
    }
}

TEST(AnimationRuntimeHumanRetarget, FootGoalsMoveBackAlongTheFootAndGoalsComeFromTheSecondPose)
{
    BodyPoses body;
    HumanPose source, second, result;
    SetMuscles(second, -0.3f);
    second.m_GoalArray[3].m_X.t = {0.4f, 1.1f, 0.2f, 0};
    // A position far from the one in the second pose, so that a goal taken from the wrong pose
    // can't pass by chance.
    source.m_GoalArray[3].m_X.t = {9, 9, 9, 0};
    source.m_RootX.t = {0, 0.9f, 0, 0};
    // Without a second pose, goals and muscles come from the source. Its foot goals were left at
    // the origin without rotation, so the result shows the bare shift: minus the foot's axes
    // length along the goal's x.
    RetargetHumanPoseToHumanSkeleton(*body.human, source, nullptr, xform(), result, *body.local, *body.global);
    for (int foot = 0; foot < 2; ++foot)
    {
        int32_t node = body.Node(foot == 0 ? kLeftFoot : kRightFoot);
        float length = body.Skel().m_AxesArray[body.Skel().m_Node[node].m_AxesId].m_Length;
        ExpectNear3(result.m_GoalArray[foot].m_X.t, float4{-length, 0, 0, 0}, 1e-6f);
    }
    // With a second pose the sources are mixed: the body transform still comes from the first
    // pose, while the goals and limb muscles come from the second.
    RetargetHumanPoseToHumanSkeleton(*body.human, source, &second, xform(), result, *body.local, *body.global);
    ExpectNear3(result.m_GoalArray[3].m_X.t, second.m_GoalArray[3].m_X.t, 1e-6f);
    ExpectNear3(result.m_RootX.t, source.m_RootX.t, 1e-6f);
    EXPECT_FLOAT_EQ(result.m_DoFArray[20], second.m_DoFArray[20]);
    // The limbs take the second pose's muscles.
    BodyPoses alone;
    HumanPose ignored;
    // Retargets the second pose by itself on another body, to give a reference for the elbow.
    RetargetHumanPoseToHumanSkeleton(*alone.human, second, nullptr, xform(), ignored, *alone.local, *alone.global);
    int32_t elbow = body.Node(kLeftLowerArm);
    ExpectSameRotation(body.local->m_X[elbow].q, alone.local->m_X[elbow].q, 1e-6f);
}

TEST(AnimationRuntimeHumanRetarget, WeightlessBonesKeepTheDefaultHips)
{
    BodyPoses body;
    // Taken by reference, since a copy would leave the masses as they were.
    for (float& mass : body.human->m_HumanBoneMass)
        mass = 0;
    HumanPose pose;
    SetMuscles(pose, 0.5f);
    body.Place(pose);
    // A centre weighted by mass has a total weight of zero here, and dividing by it would give
    // NaN. The hips have to keep their default transform to the last bit, even though the muscles
    // are set.
    const xform& hips = body.local->m_X[1];
    ExpectSameXform(hips, body.human->m_SkeletonPose->m_X[1], 0);
    EXPECT_FALSE(std::isnan(HumanComputeBodyX(*body.human, *body.global).t.x));
}

// --- Twist transfer and distribution ---------------------------------------

namespace
{
// The child's orientation relative to the parent's parent.
float4 ChainOrientation(const Skeleton& skeleton, const SkeletonPose& local, int32_t parent, int32_t child)
{
    // Multiplies local rotations from the child up to and including the parent. Twist moved from
    // one of these bones to another leaves the product unchanged, which makes it the measure for
    // the twist tests. It reads the local pose alone, so no refresh is needed.
    float4 q{0, 0, 0, 1};
    // The child has to lie below the parent. On another branch the walk would miss its end and run
    // past the root.
    for (int32_t n = child; n != skeleton.m_Node[parent].m_ParentId; n = skeleton.m_Node[n].m_ParentId)
        q = math::NormalizeQuat(math::QuatMul(local.m_X[n].q, q));
    return q;
}
}  // namespace

TEST(AnimationRuntimeHumanTwist, DistributeMovesTheParentsTwistAndKeepsTheChild)
{
    struct Pair
    {
        int32_t parent, child;
    };
    for (Pair pair : {Pair{kLeftLowerArm, kLeftHand}, Pair{kRightUpperLeg, kRightLowerLeg}})
        for (float factor : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << pair.parent << " factor " << factor);
            BodyPoses body;
            HumanPose pose;
            SetMuscles(pose, 0.6f);
            body.Place(pose);
            const int32_t parent = body.Node(pair.parent), child = body.Node(pair.child);
            // A reference, so reads after TwistDistribute see the changed pose. The rotations
            // needed for comparison are copied out below for that reason.
            const SkeletonPose& L = *body.local;
            const float4 before = ChainOrientation(body.Skel(), L, parent, child);
            const float4 parentBefore = L.m_X[parent].q, childBefore = L.m_X[child].q;
            const float twistBefore = SkeletonRotationToMuscles(body.Skel(), L, parent).x;
            // The check further down allows an error of a tenth of the twist. With a twist near
            // zero it would say nothing, so the setup has to supply a real one.
            ASSERT_GT(std::fabs(twistBefore), 0.2f);
            TwistDistribute(*body.human, *body.local, *body.scratch, pair.parent, pair.child, factor);
            // Whatever the factor, the child must end up oriented as before, because it takes on
            // the twist that its parent gave up.
            ExpectSameRotation(ChainOrientation(body.Skel(), L, parent, child), before);
            // The factor is the share that the parent keeps. At 1 nothing moves, at 0.5 a twist of
            // 0.6 leaves about 0.3 in the parent, and at 0 the child gets all of it.
            if (factor == 1.0f)
            {
                ExpectSameRotation(L.m_X[parent].q, parentBefore);
                ExpectSameRotation(L.m_X[child].q, childBefore);
            }
            else
            {
                // Re-aiming the bone along its former axis moves the muscle a
                // little off the kept fraction.
                EXPECT_NEAR(SkeletonRotationToMuscles(body.Skel(), L, parent).x, factor * twistBefore,
                            0.1f * std::fabs(twistBefore));
                // Shows that the twist really went into the child and did not simply vanish from
                // the parent.
                EXPECT_LT(std::fabs(math::Dot(L.m_X[child].q, childBefore)), 0.99999f);
            }
        }
}

TEST(AnimationRuntimeHumanTwist, TransferMovesTheEndTwistIntoTheMiddleBone)
{
    BodyPoses body;
    HumanPose pose;
    body.Place(pose);
    const int32_t elbow = body.Node(kLeftLowerArm), hand = body.Node(kLeftHand);
    SkeletonPose& L = *body.local;
    // Below the threshold nothing moves.
    SkeletonMusclesToRotation(body.Skel(), L, float4{0.0001f, 0, 0, 0}, hand);
    xform savedElbow = L.m_X[elbow], savedHand = L.m_X[hand];
    TwistTransfer(*body.human, L, *body.scratch, kLeftLowerArm, kLeftHand);
    // Compared as bytes, because below the threshold the bones must not even be normalized again.
    EXPECT_EQ(std::memcmp(&savedElbow, &L.m_X[elbow], sizeof(xform)), 0);
    EXPECT_EQ(std::memcmp(&savedHand, &L.m_X[hand], sizeof(xform)), 0);

    // The swings are not zero, so the transfer has to separate the twist from them instead of
    // passing on the whole rotation.
    SkeletonMusclesToRotation(body.Skel(), L, float4{0.7f, 0.2f, -0.3f, 0}, hand);
    const float4 before = ChainOrientation(body.Skel(), L, elbow, hand);
    TwistTransfer(*body.human, L, *body.scratch, kLeftLowerArm, kLeftHand);
    ExpectSameRotation(ChainOrientation(body.Skel(), L, elbow, hand), before);
    // The hand loses its twist and the elbow gains it, while the chain's orientation above stays
    // the same. All three are needed: a transfer that only dropped the twist would pass the first
    // of these two checks.
    EXPECT_NEAR(SkeletonRotationToMuscles(body.Skel(), L, hand).x, 0.0f, 0.05f);
    EXPECT_GT(std::fabs(SkeletonRotationToMuscles(body.Skel(), L, elbow).x), 0.2f);
}

// Every limb pair shares its twist: the upper bones keep their factor of
// it, the hands and feet absorb what the lower bones give up, and the hands
// and feet stay where they were.
TEST(AnimationRuntimeHumanTwist, DistributionSharesEveryLimbsTwistAndKeepsHandsAndFeet)
{
    BodyPoses body;
    HumanPose pose;
    SetMuscles(pose, 0.5f);
    // The sine alone could leave some of these muscles close to zero. They are set to 0.7 and -0.6
    // by turns, so every limb has a clear twist and both signs occur.
    const int twistMuscles[] = {20, 28, 22, 30, 38, 47, 40, 49};
    for (int i = 0; i < 8; ++i)
        pose.m_DoFArray[twistMuscles[i]] = i % 2 ? -0.6f : 0.7f;
    body.Place(pose);
    // Both forms are saved: the global copy shows that hands and feet stay in place, the local one
    // that their own rotation had to change for it.
    SkeletonPose* before = BuildSkeletonPose(&body.Skel(), body.allocator);
    SkeletonPoseCopy(*body.global, *before);
    SkeletonPose* localBefore = BuildSkeletonPose(&body.Skel(), body.allocator);
    SkeletonPoseCopy(*body.local, *localBefore);
    HumanTwistDistribution(*body.human, *body.local, *body.scratch);
    for (int32_t bone : {kLeftUpperArm, kRightUpperArm, kLeftUpperLeg, kRightUpperLeg})
    {
        SCOPED_TRACE(bone);
        float twist = SkeletonRotationToMuscles(body.Skel(), *localBefore, body.Node(bone)).x;
        // The upper bones keep half of their twist, so a twist of 0.7 has to end within 0.07 of
        // 0.35.
        EXPECT_NEAR(SkeletonRotationToMuscles(body.Skel(), *body.local, body.Node(bone)).x, 0.5f * twist,
                    0.1f * std::fabs(twist));
    }
    // The distribution works on the local pose, so the global pose is still the old one until this
    // call.
    body.Refresh();
    for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
    {
        SCOPED_TRACE(bone);
        const int32_t node = body.Node(bone);
        ExpectSameXform(body.global->m_X[node], before->m_X[node], 1e-4f);
        // The counterpart to the check above: the global transform is the same although the local
        // rotation is not, so the end bones did absorb the twist.
        EXPECT_LT(std::fabs(math::Dot(body.local->m_X[node].q, localBefore->m_X[node].q)), 0.9999f);
    }
}

// --- Human IK ----------------------------------------------------------------

TEST(AnimationRuntimeHumanIK, ReachableGoalsPutTheEndBoneOnTheGoal)
{
    const float4 offsets[kGoalCount] = {
        {0.05f, 0.2f, 0.15f, 0}, {-0.03f, 0.25f, -0.1f, 0}, {0.2f, -0.1f, 0.15f, 0}, {-0.15f, 0.1f, 0.2f, 0}};
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        SCOPED_TRACE(goal);
        // A new body for each goal, so that a limb solved earlier can't shift the next one.
        BodyPoses body;
        HumanPose pose;
        SetMuscles(pose, 0.2f);
        body.Place(pose);
        const int32_t end = body.Node(HumanGoalTable[goal].endBone);
        // The goal is set off a little from where the end bone already is. That keeps it within
        // reach of the limb, so an exact solution is possible.
        pose.m_GoalArray[goal].m_X.t = math::Add(body.global->m_X[end].t, offsets[goal]);
        pose.m_GoalArray[goal].m_WeightT = 1;
        HumanIKSolve(*body.human, pose, *body.local, *body.global, *body.scratch);
        // The solver leaves its result in the local pose, and end positions can be read only after
        // this.
        body.Refresh();
        EXPECT_LT(math::Length(math::Sub(body.global->m_X[end].t, pose.m_GoalArray[goal].m_X.t)), 1e-3f);
    }
}

TEST(AnimationRuntimeHumanIK, HalfWeightBlendsTheMiddleJointHalfway)
{
    // Two bodies get the same pose, one for the full and one for the half solve. Solving twice on
    // one body would start the second from the bent limb.
    BodyPoses full, half;
    HumanPose pose;
    SetMuscles(pose, 0.2f);
    full.Place(pose);
    half.Place(pose);
    const int32_t top = full.Node(kLeftUpperArm), middle = full.Node(kLeftLowerArm), end = full.Node(kLeftHand);
    const float4 start = full.global->m_X[end].t;
    const float4 goal = math::Add(start, float4{0.2f, -0.1f, 0.15f, 0});
    const float4 middleBefore = full.local->m_X[middle].q;
    LimbSolve(full.Skel(), top, middle, end, goal, 1.0f, *full.local, *full.global);
    LimbSolve(half.Skel(), top, middle, end, goal, 0.5f, *half.local, *half.global);
    float4 bent = full.local->m_X[middle].q;
    // Both signs describe the same rotation, but a blend between opposite signs would take the
    // long way round. The sign is matched first so that the expected value is on the short path.
    if (math::Dot(bent, middleBefore) < 0)
        bent = math::Scale(bent, -1);
    // The weight blends the joint's rotation and not the end position, so the middle joint is
    // halfway while the hand need not be.
    ExpectSameRotation(half.local->m_X[middle].q,
                       math::NormalizeQuat(math::Add(middleBefore, math::Scale(math::Sub(bent, middleBefore), 0.5f))),
                       1e-6f);
    half.Refresh();
    const float reached = math::Length(math::Sub(half.global->m_X[end].t, goal));
    // The hand starts about 0.27 from the goal. At half weight it has to come closer without
    // arriving.
    EXPECT_GT(reached, 1e-3f);
    EXPECT_LT(reached, math::Length(math::Sub(start, goal)));
}

TEST(AnimationRuntimeHumanIK, StretchGrowsBothSegmentsUpToTheCap)
{
    struct Case
    {
        float ratio, factor;
    };
    // Stretch 0.05: nothing up to 0.95 of the reach, then 1 + s u^2 with u
    // reaching 1 at 1.05.
    for (Case c : {Case{0.9f, 1.0f}, Case{1.0f, 1.0125f}, Case{1.05f, 1.05f}, Case{3.0f, 1.05f}})
    {
        // At ratio 1 the target is exactly at full reach: u = (1 - 0.95) / (1.05 - 0.95) = 0.5, so
        // the factor is 1 + 0.05 * 0.25 = 1.0125. At ratio 3 u is held at 1, and the limb grows by
        // 5 percent at most.
        SCOPED_TRACE(c.ratio);
        BodyPoses body;
        body.Refresh();
        const int32_t top = body.Node(kRightUpperLeg), middle = body.Node(kRightLowerLeg), end = body.Node(kRightFoot);
        const xform* g = body.global->m_X.Get();
        // The reach is the sum of both segment lengths, the distance from hip to foot of a
        // straight leg.
        float reach = math::Length(math::Sub(g[middle].t, g[top].t)) + math::Length(math::Sub(g[end].t, g[middle].t));
        float4 target = math::Add(g[top].t, float4{0, -reach * c.ratio, 0, 0});
        const float4 middleBefore = body.local->m_X[middle].t, endBefore = body.local->m_X[end].t;
        LimbStretch(body.Skel(), top, middle, end, target, 0.05f, *body.local, *body.global);
        // Stretching scales the local offsets of the knee and the foot by the same factor, so the
        // proportions of the leg and the direction of each offset stay the same.
        ExpectNear3(body.local->m_X[middle].t, math::Scale(middleBefore, c.factor), 1e-5f);
        ExpectNear3(body.local->m_X[end].t, math::Scale(endBefore, c.factor), 1e-5f);
    }
}

TEST(AnimationRuntimeHumanIK, HintTurnsABentLimbAndLeavesAStraightOneAlone)
{
    BodyPoses body;
    body.Refresh();
    const int32_t top = body.Node(kLeftUpperLeg), middle = body.Node(kLeftLowerLeg), end = body.Node(kLeftFoot);
    // This points into the global pose itself, which Refresh fills in place, so the same pointer
    // shows the solved leg later on. The hint below is computed as a value and stays where the
    // knee was.
    const xform* g = body.global->m_X.Get();
    // A hint out to the side: the knee plane turns toward it.
    float4 hint = math::Add(g[middle].t, float4{-0.5f, 0, 0, 0});
    SkeletonPose* saved = BuildSkeletonPose(&body.Skel(), body.allocator);
    SkeletonPoseCopy(*body.local, *saved);
    LimbHintSolve(body.Skel(), top, middle, end, hint, 1.0f, *body.local, *body.global, 0.05f);
    body.Refresh();
    // Only the part at right angles to the hip-foot line counts, since the hint can do no more
    // than swing the knee round that line. Removing the part along the axis leaves two directions,
    // and a dot above 0.999 means they are less than 3 degrees apart.
    float4 axis = math::NormalizeVector(math::Sub(g[end].t, g[top].t));
    float4 knee = math::Sub(g[middle].t, g[top].t);
    knee = math::NormalizeVector(math::Sub(knee, math::Scale(axis, math::Dot(knee, axis))));
    float4 toHint = math::Sub(hint, g[top].t);
    toHint = math::NormalizeVector(math::Sub(toHint, math::Scale(axis, math::Dot(toHint, axis))));
    EXPECT_GT(math::Dot(knee, toHint), 0.999f);

    // Straighten the leg: the knee sits on the hip-foot line.
    SkeletonPoseCopy(*saved, *body.local);
    // With no rotation and both offsets straight down, hip, knee and foot share one line. The knee
    // then has no direction away from the axis that could be turned toward the hint, and
    // normalizing that zero vector would spoil the pose.
    body.local->m_X[middle].q = {0, 0, 0, 1};
    body.local->m_X[middle].t = {0, -0.4f, 0, 0};
    body.local->m_X[end].t = {0, -0.4f, 0, 0};
    body.local->m_X[top].q = {0, 0, 0, 1};
    body.Refresh();
    // Saved again, because the earlier copy was used only to undo the first solve and does not
    // hold the straightened leg.
    SkeletonPoseCopy(*body.local, *saved);
    LimbHintSolve(body.Skel(), top, middle, end, hint, 1.0f, *body.local, *body.global, 0.05f);
    EXPECT_TRUE(SamePoses(*saved, *body.local));
}

TEST(AnimationRuntimeHumanIK, GoalRotationTurnsTheHandAndKeepsIt)
{
    BodyPoses body;
    HumanPose pose;
    SetMuscles(pose, 0.2f);
    body.Place(pose);
    const float4 wanted = TestAxisAngle(0.3f, 1, -0.4f, 1.2f);
    pose.m_GoalArray[3].m_X.q = wanted;
    // Only the rotation weight is set, so the arm has no position to reach and the hand alone has
    // to turn.
    pose.m_GoalArray[3].m_WeightR = 1;
    const int32_t hand = body.Node(kRightHand);
    // A goal rotation is given in the frame of the bone's axes, not in that of its node. The
    // node's rotation times this one gives the frame to compare.
    const float4 post = body.Skel().m_AxesArray[body.Skel().m_Node[hand].m_AxesId].m_PostQ;
    HumanIKSolve(*body.human, pose, *body.local, *body.global, *body.scratch);
    body.Refresh();
    ExpectSameRotation(math::NormalizeQuat(math::QuatMul(body.global->m_X[hand].q, post)), wanted);
}

TEST(AnimationRuntimeHumanIK, LookAtTurnsTheHeadAndTheClampLimitsIt)
{
    // Solves one look-at with the given clamp on a new body and returns the angle in radians that
    // is left between the head's look axis and the target.
    auto lookError = [](float clamp)
    {
        BodyPoses body;
        HumanPose pose;
        body.Place(pose);
        const int32_t head = body.Node(kHead);
        // Far to the figure's right and a little behind.
        pose.m_LookAtPosition = math::Add(body.global->m_X[head].t, float4{3, 0.5f, -1, 0});
        // The first lane is the clamp, the second the body weight and the third the head weight.
        // With the body at 0 the spine gives no help.
        pose.m_LookAtWeight = {clamp, 0, 1, 0};
        HumanIKSolve(*body.human, pose, *body.local, *body.global, *body.scratch);
        body.Refresh();
        // The head looks along the negative y of its axes frame, so the rotation to that frame is
        // added before the axis is turned into the global one.
        const float4 post = body.Skel().m_AxesArray[body.Skel().m_Node[head].m_AxesId].m_PostQ;
        float4 look =
            math::Rotate(math::NormalizeQuat(math::QuatMul(body.global->m_X[head].q, post)), float4{0, -1, 0, 0});
        float4 wanted = math::NormalizeVector(math::Sub(pose.m_LookAtPosition, body.global->m_X[head].t));
        // Rounding can bring the dot of two unit vectors slightly above 1, where acos gives NaN.
        return std::acos(std::min(1.0f, math::Dot(look, wanted)));
    };
    // The free head must end within 0.1 rad of the target, and a clamp of 0.8 has to leave it at
    // least 0.3 rad further off.
    const float free = lookError(0), clamped = lookError(0.8f);
    EXPECT_LT(free, 0.1f);
    EXPECT_GT(clamped, free + 0.3f);
}

// With the body weight alone the spine takes half the turn and the chest,
// turning from where the spine left the head, the rest: the head's look
// axis ends on the target while the neck and head keep their local pose.
TEST(AnimationRuntimeHumanIK, BodyLookAtTurnsSpineAndChestOntoTheTarget)
{
    // Without a chest the same accuracy is asked for, so the part of the turn it would have taken
    // has to be made up elsewhere below the head.
    for (bool chest : {true, false})
    {
        SCOPED_TRACE(chest);
        HumanBodyOptions options;
        options.chest = chest;
        options.eyes = false;
        BodyPoses body(options);
        HumanPose pose;
        body.Place(pose);
        const int32_t head = body.Node(kHead);
        // A copy of the local transform. The head may move in global space as the spine turns, but
        // not relative to its parent.
        const xform headBefore = body.local->m_X[head];
        pose.m_LookAtPosition = math::Add(body.global->m_X[head].t, float4{1.5f, 0.3f, 2, 0});
        pose.m_LookAtWeight = {0, 1, 0, 0};
        HumanIKSolve(*body.human, pose, *body.local, *body.global, *body.scratch);
        body.Refresh();
        const float4 post = body.Skel().m_AxesArray[body.Skel().m_Node[head].m_AxesId].m_PostQ;
        float4 look =
            math::Rotate(math::NormalizeQuat(math::QuatMul(body.global->m_X[head].q, post)), float4{0, -1, 0, 0});
        float4 wanted = math::NormalizeVector(math::Sub(pose.m_LookAtPosition, body.global->m_X[head].t));
        EXPECT_LT(std::acos(std::min(1.0f, math::Dot(look, wanted))), 0.005f);
        ExpectSameXform(body.local->m_X[head], headBefore, 1e-6f);
    }
}

TEST(AnimationRuntimeHumanIK, NothingToSolveLeavesThePosesAlone)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It gets the
        // global pose since one case puts its target on the head's current position.
        void (*set)(HumanPose& pose, const SkeletonPose& global, int32_t head);
    };
    const Case cases[] = {
        {"no weights", [](HumanPose&, const SkeletonPose&, int32_t) {}},
        {"look-at on the head itself",
         [](HumanPose& pose, const SkeletonPose& global, int32_t head)
         {
             // From the head to itself there is no direction to look in, and the small weight
             // still makes the solver try.
             pose.m_LookAtPosition = global.m_X[head].t;
             pose.m_LookAtWeight = {0, 0, 0.1f, 0};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BodyPoses body;
        HumanPose pose;
        SetMuscles(pose, 0.3f);
        body.Place(pose);
        // Runs after Place, because before it the global pose would not yet hold the head position
        // for these muscles.
        c.set(pose, *body.global, body.Node(kHead));
        SkeletonPose* local = BuildSkeletonPose(&body.Skel(), body.allocator);
        SkeletonPoseCopy(*body.local, *local);
        HumanIKSolve(*body.human, pose, *body.local, *body.global, *body.scratch);
        const int32_t head = body.Node(kHead);
        ExpectSameXform(body.local->m_X[head], local->m_X[head], 1e-6f);
        // Picks the case without weights by the first letter of its name. There the whole pose
        // must stay the same to the last byte, while in the other case only the head is compared,
        // within a tolerance. Renaming a case can change which check it gets.
        if (c.name[0] == 'n')
        {
            EXPECT_TRUE(SamePoses(*local, *body.local));
        }
    }
}

TEST(AnimationRuntimeHumanIK, ALimbWithoutLengthKeepsItsPose)
{
    BodyPoses body;
    const int32_t top = body.Node(kLeftUpperArm), middle = body.Node(kLeftLowerArm), end = body.Node(kLeftHand);
    // Puts the hand on the elbow, so the lower segment has no length. No triangle with a usable
    // elbow angle exists then, and the solver has to return without touching a byte.
    body.local->m_X[end].t = {0, 0, 0, 0};
    body.Refresh();
    SkeletonPose* saved = BuildSkeletonPose(&body.Skel(), body.allocator);
    SkeletonPoseCopy(*body.local, *saved);
    LimbSolve(body.Skel(), top, middle, end, float4{0, 1, 0.5f, 0}, 1.0f, *body.local, *body.global);
    EXPECT_TRUE(SamePoses(*saved, *body.local));
}

// --- Avatar passes -----------------------------------------------------------

namespace
{
// Ties the job scheduler to a scope, so it is destroyed even when a fatal assertion leaves the
// test early.
class ScopedScheduler
{
public:
    explicit ScopedScheduler(int32_t processors) { CreateJobSchedulerForProcessorCount(processors); }
    ~ScopedScheduler() { DestroyJobScheduler(); }
};

void Animate(HumanPose& pose, float amount)
{
    // Sets the muscles and the body transform only. Goals, hints and look-at stay as they were in
    // the pose, so tests add those after this call.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = amount * std::sin(0.9f * (float)i + 0.2f);
    pose.m_RootX = Transform({0.1f, 1.0f, 0.05f, 0}, TestAxisAngle(0, 1, 0.2f, 0.3f));
}

// Runs the batch over harnesses.
void RunBatch(std::vector<AvatarHarness*> harnesses, AvatarIKCallback callback = nullptr, void* userData = nullptr)
{
    // Each call collects the sets anew in the order of the harnesses, so the animator index that a
    // callback receives is the position in that list. The vector is private to this call, and a
    // callback can't reach the sets through it.
    std::vector<AnimatorEvaluation> sets(harnesses.size());
    for (size_t i = 0; i < harnesses.size(); ++i)
        sets[i] = harnesses[i]->Set();
    EvaluateAvatarPasses(sets.data(), (uint32_t)sets.size(), callback, userData);
}

// The global transform of avatar node n from the written-out pose.
const xform& GlobalNode(AvatarHarness& harness, uint32_t n)
{
    // Holds global transforms only once a batch has written the pose out.
    return harness.Output().m_X[n];
}
}  // namespace

TEST(AnimationRuntimeAvatarPasses, GenericAvatarsAndAnimatorsWithoutControllerAreLeftAlone)
{
    ScopedScheduler scheduler(2);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* humanoid = BuildHumanBody(allocator);
    struct Case
    {
        const char* name;
        const AvatarConstant* avatar;
        std::vector<bool> layers;
    };
    // The first case has layers but no humanoid avatar, the second a humanoid avatar but no
    // layers. Either lack alone has to be enough to skip the passes.
    const Case cases[] = {{"generic", nullptr, {false, true}}, {"no controller", humanoid, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarHarness harness(c.avatar, c.layers, true);
        ASSERT_TRUE(harness.Bound());
        AnimatorRecords& r = harness.Records();
        // A byte copy of the AvatarMemory object itself. Data that it only points to is not part
        // of the comparison.
        std::vector<unsigned char> memoryBefore(sizeof(AvatarMemory));
        std::memcpy(memoryBefore.data(), r.m_AvatarMemory, sizeof(AvatarMemory));
        HumanPose poseBefore;
        // An animator may have no human pose output, and then there is no pose B to fill or to
        // compare.
        if (r.m_AvatarOutput->m_HumanPoseOutput != nullptr)
        {
            Animate(harness.PoseB(), 0.3f);
            poseBefore = harness.PoseB();
        }
        AnimatorEvaluation set = harness.Set();
        // Both passes are called directly and not through the batch, so this also checks that they
        // decline such animators by themselves.
        AvatarPassHumanPose(set);
        AvatarEvaluateIK(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                         *r.m_AvatarWorkspace, r.m_ControllerConstant, true);
        EXPECT_EQ(std::memcmp(memoryBefore.data(), r.m_AvatarMemory, sizeof(AvatarMemory)), 0);
        if (r.m_AvatarOutput->m_HumanPoseOutput != nullptr)
        {
            EXPECT_TRUE(SameBytes(poseBefore, harness.PoseB()));
        }
    }
}

TEST(AnimationRuntimeAvatarPasses, AnAvatarMissingARequiredBoneIsEvaluatedAsGeneric)
{
    ScopedScheduler scheduler(2);
    struct Case
    {
        int32_t dropBone;
        const char* message;
    };
    // The entry with -1 drops no bone and has no message. It is the control that a complete body
    // stays humanoid and logs nothing.
    const Case cases[] = {
        {kLeftFoot, "its human skeleton has no LeftFoot"}, {kSpine, "its human skeleton has no Spine"}, {-1, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dropBone);
        ChainedAllocator allocator(1 << 16);
        HumanBodyOptions options;
        options.dropBone = c.dropBone;
        AvatarConstant* avatar = BuildHumanBody(allocator, options);
        // Capturing starts before the harness is created, so that a message logged while the
        // animator is set up is caught as well.
        ConsoleCapture console;
        AvatarHarness harness(avatar, {false}, false);
        ASSERT_TRUE(harness.Bound());
        if (c.message == nullptr)
        {
            EXPECT_TRUE(harness.Records().m_AvatarWorkspace->m_HumanoidEvaluation);
            EXPECT_EQ(console.Text(), "");
            continue;
        }
        EXPECT_NE(console.Text().find(std::string("The humanoid avatar is animated as a generic avatar: ") + c.message),
                  std::string::npos)
            << console.Text();
        Animate(harness.PoseA(), 0.4f);
        harness.PoseB() = harness.PoseA();
        HumanPose before = harness.PoseB();
        RunBatch({&harness});
        // Pose B must come back byte for byte, since the human passes have to be left out. The
        // write-out still happens, which the flag below confirms.
        EXPECT_TRUE(SameBytes(before, harness.PoseB()));
        // Written out as a generic avatar: node 0 is the animator.
        EXPECT_TRUE(harness.Records().m_AvatarMemory->m_SkeletonPoseOutputReady);
    }
    // The hips must be node 1 under the root.
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    // An empty string means that the avatar is fit for human evaluation. An intact one is checked
    // first, so the messages below can only come from the damage.
    EXPECT_EQ(CheckHumanoidAvatar(*avatar), "");
    struct Damage
    {
        void (*apply)(AvatarConstant& avatar);
        const char* message;
    };
    // Each entry breaks one thing in an otherwise complete avatar. A bone index of 0 counts as a
    // missing bone, since node 0 is the root and can't be a hand.
    const Damage damages[] = {
        {[](AvatarConstant& a) { a.m_Human->m_HumanBoneIndex[kHips] = 2; },
         "its hips are not node 1 under the root node 0"},
        {[](AvatarConstant& a) { a.m_Human->m_HumanBoneIndex[kLeftHand] = 0; }, "its human skeleton has no LeftHand"},
        {[](AvatarConstant& a) { a.m_Human->m_Skeleton->m_Node[a.m_Human->m_HumanBoneIndex[kRightEye]].m_AxesId = -1; },
         "its RightEye has no axes"},
        {[](AvatarConstant& a) { a.m_HumanSkeletonIndexArray[3] = -1; },
         "a node of its human skeleton is missing from its avatar skeleton"},
    };
    for (const Damage& damage : damages)
    {
        ChainedAllocator scratch(1 << 16);
        // A new avatar for every entry, because the damage is written into it and would add to the
        // next one.
        AvatarConstant* damaged = BuildHumanBody(scratch);
        damage.apply(*damaged);
        EXPECT_EQ(CheckHumanoidAvatar(*damaged), damage.message);
    }
}

// The hips hang under the avatar node that carries the human root, so the
// written-out body follows the animator wherever it goes.
TEST(AnimationRuntimeAvatarPasses, MovingTheAnimatorMovesTheWholeBody)
{
    ScopedScheduler scheduler(3);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    const xform moved = Transform({2, 0.5f, -1, 0}, TestAxisAngle(0.1f, 1, 0, 0.9f));
    AvatarHarness still(avatar, {false}, false);
    AvatarHarness moving(avatar, {false}, false, moved);
    for (AvatarHarness* h : {&still, &moving})
    {
        Animate(h->PoseA(), 0.3f);
        // Both animators get the same pose, so a difference in the output can only come from where
        // the animator stands.
        h->PoseB() = h->PoseA();
    }
    RunBatch({&still, &moving});
    const uint32_t count = still.Output().m_Count;
    for (uint32_t n = 0; n < count; ++n)
    {
        SCOPED_TRACE(n);
        // The unmoved animator stands at the identity, so its output is the body in the animator's
        // own space. Composing that with the other's transform must give the moved body node by
        // node.
        const xform expected = math::Compose(moved, GlobalNode(still, n));
        ExpectNear3(GlobalNode(moving, n).t, expected.t, 2e-4f);
        EXPECT_NEAR(std::fabs(math::Dot(GlobalNode(moving, n).q, expected.q)), 1.0f, 1e-4f);
    }
    // The human nodes' body frame sits on the pose's body transform, which
    // pass 1 put in the animator's space.
    const Human& human = *avatar->m_Human;
    // Rebuilds the human skeleton's global pose from the written-out avatar nodes through the
    // index array. The body frame can then be measured on the final output and not on the solver's
    // own poses.
    for (AvatarHarness* h : {&still, &moving})
    {
        SkeletonPose* global = BuildSkeletonPose(human.m_Skeleton.Get(), allocator);
        for (uint32_t n = 0; n < global->m_Count; ++n)
            global->m_X[n] = GlobalNode(*h, (uint32_t)avatar->m_HumanSkeletonIndexArray[n]);
        ExpectNear3(HumanComputeBodyX(human, *global).t, h->PoseB().m_RootX.t, 2e-4f);
    }
    ExpectNear3(moving.PoseB().m_RootX.t, math::Compose(moved, still.PoseB().m_RootX).t, 1e-5f);
}

namespace
{
// Shared by the test and the callback. It records who was called and places a left-hand goal at
// full weight into the pose of the calling animator.
struct GoalSetter
{
    std::vector<AvatarHarness*> harnesses;
    float4 handGoal;
    std::vector<uint32_t> calls;
    // Static because the batch takes a plain function pointer; the object comes back through
    // userData. Layer 1 of animator 0 is recorded as 1 and layer 0 of animator 1 as 10, which is
    // unambiguous with fewer than ten layers.
    static void Set(void* userData, uint32_t animator, uint32_t layer)
    {
        GoalSetter& self = *(GoalSetter*)userData;
        self.calls.push_back(animator * 10 + layer);
        HumanGoal& goal = self.harnesses[animator]->PoseB().m_GoalArray[2];
        goal.m_X.t = self.handGoal;
        goal.m_WeightT = 1;
    }
};
}  // namespace

// A goal set from the IK callback is solved in the same frame, each weight
// lasts one solve, and the hints are refreshed on the first run only.
TEST(AnimationRuntimeAvatarPasses, IKCallbackGoalsAreSolvedOnceAndWeightsReset)
{
    ScopedScheduler scheduler(3);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    AvatarHarness ik(avatar, {false, true}, false);
    AvatarHarness plain(avatar, {true}, true);
    AvatarHarness generic(nullptr, {true}, false);
    for (AvatarHarness* h : {&ik, &plain})
    {
        Animate(h->PoseA(), 0.2f);
        h->PoseB() = h->PoseA();
    }
    // The list has to be in the same order as the one given to RunBatch below, since the callback
    // finds its harness by the animator index. The hand goal is a placeholder until the unsolved
    // pose is known.
    GoalSetter setter{{&ik, &plain, &generic}, {0, 0, 0, 0}, {}};
    // The hand's goal, in the space the avatar skeleton is posed in: near
    // the left hand of the unsolved pose.
    const int32_t hand = avatar->m_HumanSkeletonIndexArray[avatar->m_Human->m_HumanBoneIndex[kLeftHand]];
    // Runs the same pose without an IK layer, which tells where the hand would be without the
    // goal. It also supplies the elbow hint compared at the end.
    AvatarHarness unsolved(avatar, {false}, false);
    Animate(unsolved.PoseA(), 0.2f);
    unsolved.PoseB() = unsolved.PoseA();
    RunBatch({&unsolved});
    setter.handGoal = math::Add(GlobalNode(unsolved, (uint32_t)hand).t, float4{0.15f, 0.1f, 0.1f, 0});
    RunBatch({&ik, &plain, &generic}, GoalSetter::Set, &setter);
    // Layer 1 of the first animator and layer 0 of the second; never the
    // generic one.
    EXPECT_EQ(setter.calls, (std::vector<uint32_t>{10, 1}));

    EXPECT_LT(math::Length(math::Sub(GlobalNode(ik, (uint32_t)hand).t, setter.handGoal)), 1e-3f);
    for (AvatarHarness* h : {&ik, &plain})
    {
        const HumanPose& pose = h->PoseB();
        // The callback sets its weight to 1, so a zero here means that it was cleared after the
        // solve. A script that wants a goal to last has to set it again on each run.
        for (const HumanGoal& goal : pose.m_GoalArray)
        {
            EXPECT_EQ(goal.m_WeightT, 0.0f);
            EXPECT_EQ(goal.m_WeightR, 0.0f);
            EXPECT_EQ(goal.m_HintWeightT, 0.0f);
        }
        EXPECT_TRUE(SameBytes(pose.m_LookAtWeight, float4{0, 0, 0, 0}));
        const ControllerWorkspace& flags = *h->Records().m_AvatarWorkspace->m_ControllerWorkspace;
        // All three flags are down at the end: no solve or write-out is left over, and the next
        // run is no longer the first.
        EXPECT_FALSE(flags.m_IKPending);
        EXPECT_FALSE(flags.m_WriteOutPending);
        EXPECT_FALSE(flags.m_FirstIKPass);
    }
    // The hint of the left hand's goal was taken on the first run, before
    // the callback moved the hand: it is the elbow of the unsolved pose.
    ExpectNear3(ik.PoseB().m_GoalArray[2].m_HintT, unsolved.PoseB().m_GoalArray[2].m_HintT, 1e-6f);
}

// A callback whose script released the animator clears its set: the batch
// neither calls it again nor writes into its records.
TEST(AnimationRuntimeAvatarPasses, AnAnimatorReleasedInItsIKCallbackIsLeftAlone)
{
    ScopedScheduler scheduler(3);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    AvatarHarness leaving(avatar, {true, true}, false);
    AvatarHarness staying(avatar, {true, true}, false);
    struct Releaser
    {
        AnimatorEvaluation* sets;
        std::vector<uint32_t> calls;
        // Overwrites the entry of animator 0 in the array that the batch is working on, while the
        // batch is still running. The batch therefore has to look at the set again after each
        // callback.
        static void Call(void* userData, uint32_t animator, uint32_t layer)
        {
            Releaser& self = *(Releaser*)userData;
            self.calls.push_back(animator * 10 + layer);
            if (animator == 0)
                self.sets[0] = AnimatorEvaluation();
        }
    };
    // The batch is called directly here because the callback needs access to the very array being
    // evaluated, which RunBatch keeps to itself.
    AnimatorEvaluation sets[] = {leaving.Set(), staying.Set()};
    Releaser releaser{sets, {}};
    EvaluateAvatarPasses(sets, 2, Releaser::Call, &releaser);
    // Layer 0 calls both animators, giving 0 and 10. In layer 1 only the second is left, giving
    // 11, and the 1 that the first would have added is absent.
    EXPECT_EQ(releaser.calls, (std::vector<uint32_t>{0, 10, 11}));
    // The flag is still set, so the rest of the pass did not write into the released animator's
    // records, while the other one went through its first IK as usual.
    EXPECT_TRUE(leaving.Records().m_AvatarWorkspace->m_ControllerWorkspace->m_FirstIKPass);
    EXPECT_FALSE(staying.Records().m_AvatarWorkspace->m_ControllerWorkspace->m_FirstIKPass);
}

TEST(AnimationRuntimeAvatarPasses, FeetIKKeepsThePoseFeetWithFullWeight)
{
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    for (float spacing : {0.0f, 0.1f})
    {
        SCOPED_TRACE(spacing);
        // The spacing is set on the human shared by both rounds. The round with 0 checks that the
        // foot goal then stays exactly where the pose has it.
        avatar->m_Human->m_FeetSpacing = spacing;
        AvatarHarness harness(avatar, {false}, true);
        AnimatorRecords& r = harness.Records();
        Animate(harness.PoseA(), 0.3f);
        harness.PoseB() = harness.PoseA();
        r.m_AvatarWorkspace->m_IKOnFeet = false;
        AvatarEvaluateHumanPose(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                                *r.m_AvatarWorkspace, r.m_ControllerConstant);
        // A copy, because pose B is filled and evaluated again below. It serves as the foot goal
        // without feet IK.
        const HumanGoal left = harness.PoseB().m_GoalArray[0];
        EXPECT_EQ(left.m_WeightT, 0.0f);
        // Starts from the untouched pose again, so the second evaluation does not retarget a pose
        // that was already retargeted.
        harness.PoseB() = harness.PoseA();
        r.m_AvatarWorkspace->m_IKOnFeet = true;
        AvatarEvaluateHumanPose(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                                *r.m_AvatarWorkspace, r.m_ControllerConstant);
        const HumanGoal& feet = harness.PoseB().m_GoalArray[0];
        EXPECT_EQ(feet.m_WeightT, 1.0f);
        EXPECT_EQ(feet.m_WeightR, 1.0f);
        // The spacing pushes the goal sideways along the foot's own negative z. Its y is then
        // cleared, so a tilted foot is moved along the ground and neither lifted nor lowered.
        float4 side = math::Rotate(left.m_X.q, float4{0, 0, -spacing, 0});
        side.y = 0;
        ExpectNear3(feet.m_X.t, math::Add(left.m_X.t, side), 1e-6f);
    }
}

// Each job touches only its animator: one worker or several give the same
// bytes, and no pass allocates from the animator's records.
TEST(AnimationRuntimeAvatarPasses, ResultsDoNotDependOnWorkersAndNothingIsAllocated)
{
    ChainedAllocator allocator(1 << 20);
    HumanBodyOptions options;
    options.hands = true;
    AvatarConstant* avatar = BuildHumanBody(allocator, options);
    std::vector<SkeletonPose*> results;
    // One processor gives the reference and four the run to compare with. Both build the same
    // animators from scratch.
    for (int32_t processors : {1, 4})
    {
        ScopedScheduler scheduler(processors);
        // Declared before the harnesses, which allocate through it, so it is destroyed after them.
        RecordingAllocator recording;
        std::vector<std::unique_ptr<AvatarHarness>> harnesses;
        std::vector<AvatarHarness*> list;
        for (int i = 0; i < 6; ++i)
        {
            // Layers, goals, look-at and feet IK differ between the animators, so the jobs take
            // different paths. A job that wrote into a neighbour's data would disturb its result.
            harnesses.emplace_back(new AvatarHarness(avatar, {i % 2 == 0, true}, false,
                                                     Transform({(float)i, 0, 0, 0}, TestAxisAngle(0, 1, 0, 0.2f * i)),
                                                     recording.Label()));
            AvatarHarness& h = *harnesses.back();
            Animate(h.PoseA(), 0.1f * (float)i);
            h.PoseB() = h.PoseA();
            h.PoseB().m_LookAtPosition = {1, 1.6f, 2, 0};
            h.PoseB().m_LookAtWeight = {0.5f, 0.3f, 0.8f, 1};
            h.PoseB().m_GoalArray[i % 4].m_WeightT = 0.7f;
            h.Records().m_AvatarWorkspace->m_IKOnFeet = i % 3 == 0;
            list.push_back(&h);
        }
        // Counted after the harnesses are built, so only requests made by the two batches could
        // change the number.
        const size_t requests = recording.Requests().size();
        RunBatch(list);
        // The second run covers the state after the first IK pass, which takes a different path
        // for the hints.
        RunBatch(list);
        EXPECT_EQ(recording.Requests().size(), requests);
        const uint32_t nodes = list[0]->Output().m_Count;
        // Gathers all animators in one pose from the outer allocator, with node n of animator i at
        // i * nodes + n. The harnesses' own output does not outlive this round.
        SkeletonPose* copy = CreateSkeletonPose((uint32_t)list.size() * nodes, allocator);
        for (size_t i = 0; i < list.size(); ++i)
            for (uint32_t n = 0; n < nodes; ++n)
                copy->m_X[(uint32_t)i * nodes + n] = list[i]->Output().m_X[n];
        results.push_back(copy);
        // The pointers in list are invalid from here on. The results were copied out before.
        harnesses.clear();
    }
    // Byte equality is asked for and not a tolerance, since the same operations in the same order
    // have to give the same floats on whichever worker they run.
    EXPECT_TRUE(SamePoses(*results[0], *results[1]));
}

// Without a transform hierarchy the write-out completes the pose from the
// animated values (or the defaults), places node 0 at the animator for a
// generic avatar and leaves it in global form.
TEST(AnimationRuntimeAvatarPasses, GenericWriteOutFillsNodesFromValuesOrDefaults)
{
    ScopedScheduler scheduler(2);
    ChainedAllocator allocator(1 << 16);
    // A chain of three nodes, each the parent of the next, so an error in one transform shows in
    // the nodes after it.
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    SkeletonPose* pose = CreateSkeletonPose(3, allocator);
    pose->m_X[1].t = {0, 1, 0, 0};
    pose->m_X[2].t = {0, 0, 2, 0};
    pose->m_X[2].q = TestAxisAngle(1, 0, 0, 0.5f);
    // An empty stored default pose falls back to the skeleton pose.
    SkeletonPose* emptyDefault = CreateSkeletonPose(0, allocator);
    AvatarConstant* avatar =
        BuildAvatarConstant(skeleton, pose, emptyDefault, nullptr, nullptr, -1, xform(), allocator);
    const xform animator = Transform({5, 0, 0, 0}, TestAxisAngle(0, 1, 0, 1.0f));
    AvatarHarness harness(avatar, {false}, false, animator);
    ASSERT_TRUE(harness.Bound());
    // Node 1 takes its position from a value the harness's values lack: its
    // index lies beyond the section, so it keeps the default.
    ValueArray values;
    float4 positions[1] = {{3, 0, 0, 0}};
    // The section holds a single position, so index 0 is valid and 7 lies beyond it.
    values.m_PositionCount = 1;
    values.m_PositionValues.Set(positions);
    SkeletonValueIndex indexes[3];
    // Node 1 therefore keeps its default position (0, 1, 0), while node 2 takes (3, 0, 0) in place
    // of (0, 0, 2). Its rotation has no index set and stays the default.
    indexes[1].m_Position = 7;
    indexes[2].m_Position = 0;
    // Keeps the harness's own array and puts it back after the run. The replacement lives on this
    // function's stack and is gone before the harness is destroyed.
    ValueArray* bound = harness.Records().m_AvatarOutput->m_DynamicValuesOutput;
    harness.Records().m_AvatarOutput->m_DynamicValuesOutput = &values;
    AnimatorEvaluation set = harness.Set();
    set.m_GenericValueIndexes = indexes;
    EvaluateAvatarPasses(&set, 1, nullptr, nullptr);
    harness.Records().m_AvatarOutput->m_DynamicValuesOutput = bound;

    const SkeletonPose& out = harness.Output();
    // The expected values compose the chain by hand from the animator down. Node 1 lands at (5, 1,
    // 0), since a turn about y leaves an offset along y alone.
    xform node1 = math::Compose(animator, pose->m_X[1]);
    xform local2 = pose->m_X[2];
    // Only the position is replaced, so the check fails if the write-out drops the node's default
    // rotation along with its default position.
    local2.t = positions[0];
    xform node2 = math::Compose(node1, local2);
    ExpectSameXform(out.m_X[0], animator, 1e-6f);
    ExpectSameXform(out.m_X[1], node1, 1e-5f);
    ExpectSameXform(out.m_X[2], node2, 1e-5f);
    EXPECT_TRUE(harness.Records().m_AvatarMemory->m_SkeletonPoseOutputReady);
    EXPECT_FALSE(harness.Records().m_AvatarWorkspace->m_ControllerWorkspace->m_WriteOutPending);
}
