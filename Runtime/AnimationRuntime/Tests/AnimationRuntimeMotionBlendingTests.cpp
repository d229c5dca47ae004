/*
 * Exercises the blending of root motion and humanoid poses, and the integration that moves an
 * avatar by the result. Small helpers build motion records, poses and masks from a few known
 * numbers; the tests pass them through the blend functions and read single fields back. Weighted
 * sums, pair blends and layers are covered, with flags and mask bits choosing which fields may
 * change. The integration tests then turn velocities into an avatar transform and a feet pivot.
 * Their memory record carries over between calls, so a test resets whatever the previous call
 * wrote.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/MotionBlending.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"

using namespace Kinemot;

namespace
{
// Puts x in a different component of each transform: x for the velocity and the motion, y for the
// previous root, z for the left foot, w for the right foot. A field copied into the wrong place
// then fails its check. The turn is in radians about y, stored as a half-angle quaternion.
MotionOutput Moving(float x, float turn)
{
    MotionOutput motion;
    motion.m_Velocity = {x, 0, 0, 0};
    motion.m_AngularVelocity = {0, turn, 0, 0};
    motion.m_MotionX.t = {x, 0, 0, 0};
    motion.m_MotionX.q = {0, std::sin(turn / 2), 0, std::cos(turn / 2)};
    motion.m_PrevRootX.t = {0, x, 0, 0};
    motion.m_PrevLeftFootX.t = {0, 0, x, 0};
    motion.m_PrevRightFootX.t = {0, 0, 0, x};
    motion.m_GravityWeight = 1;
    motion.m_PivotXZWeight = 1;
    return motion;
}

// Fills the body muscles with one value and the fingers of both hands with another, so a blend
// that mixes up the two arrays is visible. The look-at weight starts at 0.5 in every pose; a test
// that wants to see it copied has to change it on one side.
HumanPose PoseWith(float muscle, float finger, float rootX)
{
    HumanPose pose;
    for (float& v : pose.m_DoFArray)
        v = muscle;
    for (int i = 0; i < kHandMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = finger;
    pose.m_RootX.t = {rootX, 0, 0, 0};
    pose.m_GoalArray[0].m_X.t = {0, rootX, 0, 0};
    pose.m_LookAtWeight = {0.5f, 0.5f, 0.5f, 0.5f};
    pose.m_GoalArray[2].m_WeightT = 0.75f;
    return pose;
}

// Bits 0 to 31 go to word0 and higher ones to word1, counted from 0 again: bit 58 becomes bit 26
// of word1.
HumanPoseMask Mask(std::initializer_list<uint32_t> bits)
{
    HumanPoseMask mask;
    for (uint32_t bit : bits)
        (bit < 32 ? mask.word0 : mask.word1) |= 1u << (bit % 32);
    return mask;
}
}  // namespace

// The weights add up to 0.5 on purpose. Translations and velocities are plain sums, 0.25 x 2 +
// 0.25 x 6 = 2; dividing by the total weight would give 4.
TEST(AnimationRuntimeMotionBlending, BlendingMotionsSumsByWeightAndPullsRotationsTowardIdentity)
{
    MotionOutput a = Moving(2, 1.0f), b = Moving(6, 1.0f);
    const MotionOutput* motions[] = {&a, &b};
    float weights[] = {0.25f, 0.25f};
    MotionOutput out;
    // The two flags select the generic root fields and leave out the human ones, so the empty mask
    // plays no part here.
    BlendMotions(out, motions, weights, 2, true, false, HumanPoseMask());
    EXPECT_FLOAT_EQ(out.m_MotionX.t.x, 2.0f);
    EXPECT_FLOAT_EQ(out.m_Velocity.x, 2.0f);
    // Half the rotation's weight is missing: half of it comes from identity.
    float4 expected = math::NormalizeQuat({0, 0.5f * std::sin(0.5f), 0, 0.5f * std::cos(0.5f) + 0.5f});
    EXPECT_NEAR(out.m_MotionX.q.y, expected.y, 1e-6f);
    EXPECT_NEAR(out.m_MotionX.q.w, expected.w, 1e-6f);
    // The gravity weight is an average; human fields are not selected.
    EXPECT_FLOAT_EQ(out.m_GravityWeight, 1.0f);
    // Both inputs hold non-zero values in these two fields, so a zero shows that they were left
    // out and not blended.
    EXPECT_EQ(out.m_PrevRootX.t.y, 0.0f);
    EXPECT_EQ(out.m_PivotXZWeight, 0.0f);
}

TEST(AnimationRuntimeMotionBlending, OnlyEveryBodyBitMakesAFullMask)
{
    const HumanPoseMask full = FullHumanPoseMask();
    EXPECT_TRUE(IsFullMask(full));
    HumanPoseMask partial = full;
    partial.word0 &= ~1u;
    EXPECT_FALSE(IsFullMask(partial));
    partial = full;
    // Bit 26 of word1 is body bit 58, the right hand's finger bit. Together with bit 0 above, this
    // probes a low and a high end of the mask, one in each word.
    partial.word1 &= ~(1u << 26);
    EXPECT_FALSE(IsFullMask(partial));
}

TEST(AnimationRuntimeMotionBlending, CopiesAndPairBlendsTouchOnlyTheSelectedFields)
{
    // The first row sets mask bits with both flags off and expects no change: the mask counts only
    // for a human. A generic root brings velocity and motion. A human brings the pivot weight
    // whatever the mask, bit 0 adds velocity and previous root, and bits 53 and 54 add one foot
    // each.
    struct Case
    {
        bool genericRoot, human;
        HumanPoseMask mask;
        bool velocity, motionX, prevRoot, leftFoot, rightFoot, pivot;
    } cases[] = {
        {false, false, Mask({0, 53}), false, false, false, false, false, false},
        {true, false, HumanPoseMask(), true, true, false, false, false, false},
        {false, true, HumanPoseMask(), false, false, false, false, false, true},
        {false, true, Mask({0}), true, false, true, false, false, true},
        {false, true, Mask({53}), false, false, false, true, false, true},
        {false, true, Mask({54}), false, false, false, false, true, true},
    };
    // Weight 2 must give the same 4 as weight 1. Running on past the source from a zero start
    // would give 8, so weights above 1 act as a full copy.
    for (const Case& c : cases)
        for (float weight : {1.0f, 2.0f})
        {
            MotionOutput destination, source = Moving(4, 0.5f);
            BlendMotionPair(destination, source, c.genericRoot, c.human, c.mask, weight);
            // Two truth values are compared here: whether the source's 4 arrived, and whether the
            // row expects it. A field that was not selected just has to differ from 4.
            EXPECT_EQ(destination.m_Velocity.x == 4.0f, c.velocity) << c.genericRoot << c.human;
            EXPECT_EQ(destination.m_MotionX.t.x == 4.0f, c.motionX) << c.genericRoot << c.human;
            EXPECT_EQ(destination.m_PrevRootX.t.y == 4.0f, c.prevRoot) << c.genericRoot << c.human;
            EXPECT_EQ(destination.m_PrevLeftFootX.t.z == 4.0f, c.leftFoot) << c.genericRoot << c.human;
            EXPECT_EQ(destination.m_PrevRightFootX.t.w == 4.0f, c.rightFoot) << c.genericRoot << c.human;
            EXPECT_EQ(destination.m_PivotXZWeight == 1.0f, c.pivot) << c.genericRoot << c.human;
        }
    // Below weight 1 the pair is interpolated: 0 + 0.25 x (4 - 0) = 1.
    MotionOutput destination = Moving(0, 0), source = Moving(4, 0);
    BlendMotionPair(destination, source, true, false, HumanPoseMask(), 0.25f);
    EXPECT_FLOAT_EQ(destination.m_Velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(destination.m_MotionX.t.x, 1.0f);
}

// The base velocity is 2 and the layer's is 4. Layer 0 gives 4 even at weight 0 or when additive.
// An additive later layer leaves 2 at full weight, while an overriding one interpolates: 2 + 0.5 x
// (4 - 2) = 3.
TEST(AnimationRuntimeMotionBlending, LayersBlendRootMotionOnlyWhenOverridingWithWeight)
{
    MotionOutput layer = Moving(4, 0);
    // The helper leaves the delta time alone, so 9 can reach the output only through a copy of the
    // whole record.
    layer.m_DeltaTime = 9;
    struct Case
    {
        uint32_t layerIndex;
        bool additive;
        float weight, velocity;
    } cases[] = {{0, false, 0.0f, 4}, {0, true, 0.5f, 4},  {1, true, 1.0f, 2},
                 {1, false, 0.0f, 2}, {1, false, 0.5f, 3}, {1, false, 1.0f, 4}};
    for (const Case& c : cases)
    {
        MotionOutput output = Moving(2, 0);
        BlendLayerMotion(layer, c.layerIndex, c.additive, output, true, false, HumanPoseMask(), c.weight);
        EXPECT_FLOAT_EQ(output.m_Velocity.x, c.velocity) << c.layerIndex << c.additive << c.weight;
        // Layer 0 copies the whole record.
        EXPECT_EQ(output.m_DeltaTime, c.layerIndex == 0 ? 9.0f : 0.0f);
    }
}

TEST(AnimationRuntimeMotionBlending, LayerPosesFollowTheBodyMask)
{
    Human human;
    // Only the left hand exists. Later layers must therefore accept finger bit 57 and drop bit 58.
    human.m_HasLeftHand = true;
    HumanPose layer = PoseWith(0.5f, 0.25f, 3);
    // Differs from the base's 0.5, so that a copied look-at weight can be told from an untouched
    // one.
    layer.m_LookAtWeight.x = 0.9f;
    HumanPose base = PoseWith(0.1f, 0.1f, 1);

    // Layer 0 overwrites through its mask, zeroing what it leaves out, and
    // honours a finger bit whatever the hands.
    HumanPose a = base, b = base;
    // Bit 1 stands for muscle 0, so muscle 1 is outside the mask and becomes 0, as does the root
    // because bit 0 is missing. The weight of 0 is ignored on layer 0, and pose A receives the
    // muscles as well as pose B.
    BlendLayerHumanPose(human, layer, Mask({1, 58}), 0, false, b, a, 0.0f);
    EXPECT_EQ(b.m_DoFArray[0], 0.5f);
    EXPECT_EQ(b.m_DoFArray[1], 0.0f);
    EXPECT_EQ(b.m_RightHandPose.m_DoFArray[0], 0.25f);
    EXPECT_EQ(b.m_LeftHandPose.m_DoFArray[0], 0.0f);
    EXPECT_EQ(b.m_RootX.t.x, 0.0f);
    EXPECT_EQ(a.m_DoFArray[0], 0.5f);
    // Only the full mask copies look-at, weights and hints.
    EXPECT_EQ(b.m_LookAtWeight.x, 0.5f);
    BlendLayerHumanPose(human, layer, FullHumanPoseMask(), 0, false, b, a, 0.0f);
    EXPECT_EQ(b.m_LookAtWeight.x, 0.9f);
    EXPECT_EQ(b.m_RootX.t.x, 3.0f);

    // A later layer at weight 0 changes nothing; without bit 0 it changes
    // pose B only; a finger bit of a missing hand is dropped.
    a = base;
    b = base;
    BlendLayerHumanPose(human, layer, FullHumanPoseMask(), 1, false, b, a, 0.0f);
    EXPECT_EQ(b.m_DoFArray[0], 0.1f);
    // At weight 0.5 the muscle goes from 0.1 halfway to 0.5, which is 0.3, and the left finger
    // from 0.1 halfway to 0.25, which is 0.175.
    BlendLayerHumanPose(human, layer, Mask({1, 57, 58}), 1, false, b, a, 0.5f);
    EXPECT_FLOAT_EQ(b.m_DoFArray[0], 0.3f);
    EXPECT_EQ(a.m_DoFArray[0], 0.1f);
    EXPECT_FLOAT_EQ(b.m_LeftHandPose.m_DoFArray[0], 0.175f);
    EXPECT_EQ(b.m_RightHandPose.m_DoFArray[0], 0.1f);
    // Pose A still equals the base, because the call before lacked bit 0. Additive blending adds
    // the scaled layer: 0.1 + 0.5 x 0.5 = 0.35 for the muscle and 1 + 0.5 x 3 = 2.5 for the root.
    BlendLayerHumanPose(human, layer, Mask({0, 1}), 1, true, b, a, 0.5f);
    EXPECT_FLOAT_EQ(a.m_DoFArray[0], 0.35f);
    EXPECT_FLOAT_EQ(a.m_RootX.t.x, 2.5f);
}

TEST(AnimationRuntimeMotionBlending, WeightedPosesSumAndTakeIdentityForMissingWeight)
{
    HumanPose first = PoseWith(1, 2, 4), second = PoseWith(3, 4, 8);
    // A half turn about y, whose w is 0. It contributes nothing to w in the sum below.
    second.m_RootX.q = {0, 1, 0, 0};
    const HumanPose* poses[] = {&first, &second};
    float weights[] = {0.25f, 0.25f};
    HumanPose out;
    BlendHumanPoses(out, poses, weights, 2);
    EXPECT_FLOAT_EQ(out.m_DoFArray[7], 1.0f);
    EXPECT_FLOAT_EQ(out.m_LeftHandPose.m_DoFArray[3], 1.5f);
    EXPECT_FLOAT_EQ(out.m_RootX.t.x, 3.0f);
    // The half turn gives y = 0.25. The first pose's identity gives w = 0.25 and the missing
    // weight of 0.5 adds identity again, so w = 0.75 before normalizing.
    float4 expected = math::NormalizeQuat({0, 0.25f, 0, 0.75f});
    EXPECT_NEAR(out.m_RootX.q.y, expected.y, 1e-6f);
    EXPECT_NEAR(out.m_RootX.q.w, expected.w, 1e-6f);
}

TEST(AnimationRuntimeMotionBlending, AngularVelocityTurnsByThePolynomialAndIntegratesTheAvatar)
{
    // At 6 radians the half angle is 3 and w is about -0.99. The sign has to survive, so the
    // result may not be flipped to the equivalent quaternion with positive w.
    for (float angle : {0.0f, 0.3f, 1.5f, 3.0f, 6.0f, -2.0f})
    {
        MotionOutput motion;
        motion.m_DeltaTime = 0.5f;
        // Twice the angle over half a second turns by exactly the angle.
        motion.m_AngularVelocity = {0, 2 * angle, 0, 0};
        float4 q = AngularVelocityRotation(motion);
        EXPECT_NEAR(q.y, std::sin(angle / 2), 1e-3f) << angle;
        EXPECT_NEAR(q.w, std::cos(angle / 2), 1e-3f) << angle;
    }
    memory::ChainedAllocator blobs(4096);
    AvatarConstant* avatar = BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), blobs);
    MotionOutput motion;
    motion.m_DeltaTime = 0.5f;
    motion.m_Velocity = {0, 0, 2, 0};
    AvatarOutput output;
    output.m_MotionOutput = &motion;
    AvatarMemory memory;
    // Sine and cosine of 45 degrees, the half angle of a quarter turn about y.
    memory.m_AvatarX.q = {0, 0.7071068f, 0, 0.7071068f};
    IntegrateAvatarX(*avatar, output, memory);
    // One metre forward in the avatar's frame, turned a quarter about y.
    EXPECT_NEAR(memory.m_AvatarX.t.x, 1.0f, 1e-5f);
    EXPECT_NEAR(memory.m_AvatarX.t.z, 0.0f, 1e-5f);
}

TEST(AnimationRuntimeMotionBlending, FeetPivotMovesOnlyAfterTheFirstEvaluation)
{
    memory::ChainedAllocator blobs(4096);
    AvatarConstant* avatar = BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), blobs);
    HumanPose poseA, poseB;
    // The left foot goal lies 0.3 ahead of its previous position, while the right one stays where
    // it was. The goals are read from pose B; pose A keeps its defaults.
    poseB.m_GoalArray[0].m_X.t = {-0.1f, 0, 0.3f, 0};
    poseB.m_GoalArray[1].m_X.t = {0.1f, 0, 0, 0};
    MotionOutput motion;
    motion.m_PivotXZWeight = 1;
    motion.m_PrevLeftFootX.t = {-0.1f, 0, 0, 0};
    motion.m_PrevRightFootX.t = {0.1f, 0, 0, 0};
    AvatarOutput output;
    output.m_MotionOutput = &motion;
    output.m_HumanPoseOutput = &poseB;
    output.m_HumanPoseBaseOutput = &poseA;
    AvatarInput input;
    AvatarWorkspace workspace;

    // No time: both speeds 0, the pivot weight stays in the middle.
    AvatarMemory memory;
    memory.m_FirstEval = false;
    memory.m_Pivot = {0, 0, 0.2f, 0};
    motion.m_Velocity = {1, 0, 0, 0};
    IntegrateFeetPivot(*avatar, input, output, memory, workspace);
    EXPECT_EQ(memory.m_PivotWeight, 0.5f);
    // The velocity of 1 set before the call is replaced, not kept, when no time has passed.
    EXPECT_EQ(motion.m_Velocity.x, 0.0f);
    // At weight 0.5 the pivot lies midway between the feet: (0.3 + 0) / 2 = 0.15.
    EXPECT_FLOAT_EQ(memory.m_Pivot.z, 0.15f);

    // The left foot moved, the right did not: the pivot goes to the right
    // foot and the offset to the old pivot moves the body.
    motion.m_DeltaTime = 0.1f;
    motion.m_Velocity = {0, 0, 0, 0};
    // The call above overwrote both pivot and weight, so they are set back to make the numbers
    // independent of it.
    memory.m_Pivot = {0, 0, 0.2f, 0};
    memory.m_PivotWeight = 0.5f;
    IntegrateFeetPivot(*avatar, input, output, memory, workspace);
    // The old pivot is at z 0.2 and the resting foot at z 0; covering 0.2 in 0.1 seconds takes a
    // velocity of 2.
    EXPECT_FLOAT_EQ(motion.m_Velocity.z, 2.0f);
    EXPECT_FLOAT_EQ(memory.m_PivotWeight, 1.0f);
    EXPECT_FLOAT_EQ(memory.m_Pivot.x, 0.1f);

    // The first evaluation applies no offset but still places the pivot.
    memory.m_FirstEval = true;
    motion.m_Velocity = {0, 0, 0, 0};
    // The pivot weight stays at 1 from the call before, which is why the pivot lands on the right
    // foot again.
    memory.m_Pivot = {0, 0, 0.2f, 0};
    IntegrateFeetPivot(*avatar, input, output, memory, workspace);
    EXPECT_EQ(motion.m_Velocity.z, 0.0f);
    EXPECT_FLOAT_EQ(memory.m_Pivot.x, 0.1f);
    EXPECT_EQ(GoalRotationOffset(2).x, 0.70710701f);
}

// Unlike a velocity, the pivot weight is divided by the total weight, so clips that do not add up
// to 1 do not lower it.
TEST(AnimationRuntimeMotionBlending, HumanMotionsAverageTheFeetPivotWeight)
{
    MotionOutput a = Moving(2, 0.0f), b = Moving(6, 0.0f);
    b.m_PivotXZWeight = 0.5f;
    const MotionOutput* motions[] = {&a, &b};
    float weights[] = {0.25f, 0.25f};
    MotionOutput out;
    BlendMotions(out, motions, weights, 2, false, true, FullHumanPoseMask());
    // (0.25 x 1 + 0.25 x 0.5) / 0.5
    EXPECT_FLOAT_EQ(out.m_PivotXZWeight, 0.75f);
}

TEST(AnimationRuntimeMotionBlending, AdditivePosesScaleTheRotationByTheWeightAndStayInTheirHands)
{
    HumanPose destination, source;
    const float turn = 1.2f;
    source.m_RootX.q = {0, std::sin(turn / 2), 0, std::cos(turn / 2)};
    for (int i = 0; i < kHandMuscleCount; ++i)
        source.m_LeftHandPose.m_DoFArray[i] = 1;
    // Acts as a marker next to the finger values: a loop running past the last muscle would carry
    // it over.
    source.m_LeftHandPose.m_Override = 1;
    BlendHumanPoseAdditive(destination, source, Mask({kMaskRootBit, kMaskLeftHandBit}), 0.5f);
    const float4 expected = math::NormalizeQuat({0, 0.5f * std::sin(turn / 2), 0, std::cos(turn / 2)});
    EXPECT_NEAR(destination.m_RootX.q.y, expected.y, 1e-6f);
    EXPECT_NEAR(destination.m_RootX.q.w, expected.w, 1e-6f);
    EXPECT_FLOAT_EQ(destination.m_LeftHandPose.m_DoFArray[kHandMuscleCount - 1], 0.5f);
    // The finger muscles end where the hand's other values begin.
    EXPECT_EQ(destination.m_LeftHandPose.m_Override, 0.0f);
    EXPECT_EQ(destination.m_RightHandPose.m_DoFArray[0], 0.0f);
}

TEST(AnimationRuntimeMotionBlending, AHumanoidsRootMotionIsScaledByTheHumansScale)
{
    memory::ChainedAllocator blobs(1 << 16);
    AvatarConstant* avatar = BuildTestHumanoid(blobs);
    // Stops the test before the human is dereferenced below, should the build have produced none.
    ASSERT_TRUE(avatar->HasHumanSkeleton());
    // The travel of 2 x 0.5 = 1 is multiplied by this scale, hence the 2 expected at the end.
    avatar->m_Human->m_Scale = 2;
    MotionOutput motion;
    motion.m_DeltaTime = 0.5f;
    motion.m_Velocity = {0, 0, 2, 0};
    AvatarOutput output;
    output.m_MotionOutput = &motion;
    AvatarMemory memory;
    IntegrateAvatarX(*avatar, output, memory);
    EXPECT_NEAR(memory.m_AvatarX.t.z, 2.0f, 1e-5f);
}
