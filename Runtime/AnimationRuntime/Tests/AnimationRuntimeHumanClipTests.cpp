/*
 * Builds small humanoid clips from hand-written curves, evaluates them at one moment and checks
 * how the body's motion is divided between the motion frame and the pose. Curve helpers produce id
 * and key pairs, Humanoid turns them into a clip description, and the fixture's Evaluate builds
 * that clip and runs the previous-frame and current-frame steps in that order. The results land in
 * the fixture's m_Motion and m_Pose, which the next Evaluate in the same test writes again. The
 * expected numbers come from the curve values, so they can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanClip.h"

using namespace Kinemot;

namespace
{
// Each entry pairs a curve id with its keys, and its place in the vector becomes the index of its
// streamed curve in Humanoid.
typedef std::vector<std::pair<int32_t, std::vector<CurveKey>>> NamedCurves;

// One key with zero slopes, so the curve has the same value at whatever time it is sampled.
std::vector<CurveKey> Hold(float value)
{
    return {{0, value, 0, 0}};
}

// The keys are one second apart, so the slope equals the difference of the values and the cubic
// between them is a straight line. Line(2, 3) gives 2.5 at 0.5 s.
std::vector<CurveKey> Line(float from, float to)
{
    return {{0, from, to - from, to - from}, {1, to, to - from, to - from}};
}

// The seven curves of a body or goal transform from a position and a
// rotation held over the clip.
NamedCurves HeldX(int32_t base, float4 t, float4 q)
{
    return {{base, Hold(t.x)},     {base + 1, Hold(t.y)}, {base + 2, Hold(t.z)}, {base + 3, Hold(q.x)},
            {base + 4, Hold(q.y)}, {base + 5, Hold(q.z)}, {base + 6, Hold(q.w)}};
}

ClipDescription Humanoid(const NamedCurves& curves)
{
    ClipDescription description;
    for (const auto& curve : curves)
    {
        // The index is the size before the push below, so it names the curve about to be added.
        // Swapping the two pushes would make each binding point one curve too far.
        description.named.push_back({curve.first, (int32_t)description.curves.streamed.size()});
        description.curves.streamed.push_back(curve.second);
    }
    return description;
}

NamedCurves Join(NamedCurves a, const NamedCurves& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares all four lanes with their signs. A quaternion and its negative are the same rotation
// but fail here, so an expected rotation has to carry the sign that the evaluation yields.
void ExpectNear(const float4& a, const float4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// The allocator belongs to the fixture, so a clip built by an earlier Evaluate stays readable
// through m_Clip until the test ends or the next call replaces the pointer.
class HumanClipFixture : public ::testing::Test
{
protected:
    // Evaluates the clip at the input's time the way a leaf does: previous
    // references first, then the values at the current time.
    void Evaluate(const ClipDescription& description, ClipInput input)
    {
        ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
        // A fatal assertion returns from this helper only. The calling test carries on, with
        // whatever m_Motion and m_Pose held before.
        ASSERT_NE(clip, nullptr);
        m_Clip = clip;
        ClipMemory* memory = BuildClipMemory(*clip->m_Clip, clip->m_Clip->GetCurveCount(), m_Blobs);
        // Both human steps share the same memory and m_Motion. Besides the references, m_Motion
        // also carries the previous feet, which the mirror test reads after the whole evaluation.
        ComputeHumanPrevReferences(*clip, input, m_Motion, *memory);
        std::vector<float> values(clip->m_Clip->GetCurveCount());
        // Clip time depends on the clip's loop flag and on the sum of both cycle offsets, so the
        // curves are sampled at time.seconds and not at input.time directly.
        ClipTime time = ComputeClipTime(clip->m_LoopTime, input.timeScale < 0, input.time, clip->m_StartTime,
                                        clip->m_StopTime, clip->m_CycleOffset + input.cycleOffset);
        EvaluateClip(*clip->m_Clip, time.seconds, *memory, values.data());
        EvaluateHumanClip(*clip, input, values.data(), m_Motion, m_Pose, *memory);
    }

    // Fields not set here keep the defaults of ClipInput. Tests that need a target or mirroring
    // set those on the returned input.
    ClipInput At(float previous, float time)
    {
        ClipInput input;
        input.previousTime = previous;
        input.time = time;
        return input;
    }

    memory::ChainedAllocator m_Blobs{16384};
    ClipMuscleConstant* m_Clip = nullptr;
    MotionOutput m_Motion;
    HumanPose m_Pose;
};

const float4 kTilted = math::NormalizeQuat({0.2f, 0.5f, 0.1f, 0.8f});
}  // namespace

using AnimationRuntimeHumanClip = HumanClipFixture;

TEST_F(AnimationRuntimeHumanClip, RootCurvesSplitIntoATurningMotionFrameAndTheTiltLeftInThePose)
{
    // The lower foot, 0.85 below the body along the body's tilted up axis.
    float feet = 0.9f + math::Rotate(kTilted, {0, -0.85f, 0, 0}).y;
    // A level of 0.5 lifts the frame from 0.9 to 1.4 and leaves the pose at -0.5. Measured from
    // the feet, the tilted up axis has a y of about 0.894, so the frame sits near 0.9 - 0.85 *
    // 0.894 = 0.14. Taking the foot at -0.8 instead would give about 0.185 and fail.
    struct Case
    {
        float level;
        bool heightFromFeet;
        float motionHeight;
    } cases[] = {{0, false, 0.9f}, {0.5f, false, 1.4f}, {0, true, feet}};
    for (const Case& c : cases)
    {
        ClipDescription description = Humanoid(Join(HeldX(kRootCurveBase, {1, 0.9f, 2, 0}, kTilted),
                                                    Join(HeldX(kGoalCurveBase, {0, -0.8f, 0, 0}, {0, 0, 0, 1}),
                                                         HeldX(kGoalCurveBase + 7, {0, -0.85f, 0, 0}, {0, 0, 0, 1}))));
        description.level = c.level;
        description.heightFromFeet = c.heightFromFeet;
        Evaluate(description, At(0.25f, 0.5f));
        float4 turn = VerticalTurn(kTilted);
        ExpectNear(m_Motion.m_MotionX.t, {1, c.motionHeight, 2, 0}, 1e-5f, "motion position");
        ExpectNear(m_Motion.m_MotionX.q, turn, 1e-5f, "motion turn");
        // The pose keeps the tilt, and sits level + feet-height below the frame.
        ExpectNear(m_Pose.m_RootX.t, {0, 0.9f - c.motionHeight, 0, 0}, 1e-5f, "pose root");
        // The frame's turn times this remainder gives the whole body rotation back, so nothing is
        // lost or counted twice in the split.
        float4 tilt = math::QuatMul(math::QuatConj(turn), kTilted);
        ExpectNear(m_Pose.m_RootX.q, tilt, 1e-5f, "pose tilt");
        EXPECT_EQ(m_Motion.m_PivotXZWeight, 1.0f);
        // Held curves give the same body position at both times, hence no velocity.
        EXPECT_EQ(m_Motion.m_Velocity.x, 0.0f);
    }
}

TEST_F(AnimationRuntimeHumanClip, LoopBlendingTheGroundPositionHoldsTheStartAndStopsTheFeetPivot)
{
    ClipDescription description = Humanoid({{kRootCurveBase, Hold(0)},
                                            {kRootCurveBase + 1, Hold(1)},
                                            {kRootCurveBase + 2, Line(2, 3)},
                                            {kRootCurveBase + 6, Hold(1)}});
    description.loopBlendPositionXZ = true;
    Evaluate(description, At(0.25f, 0.5f));
    // The body is at 2.5 halfway, the frame stays at the start value 2, and the pose has to carry
    // the missing 0.5.
    EXPECT_NEAR(m_Motion.m_MotionX.t.z, 2.0f, 1e-5f);
    EXPECT_EQ(m_Motion.m_Velocity.z, 0.0f);
    EXPECT_EQ(m_Motion.m_PivotXZWeight, 0.0f);
    EXPECT_NEAR(m_Pose.m_RootX.t.z, 0.5f, 1e-5f);

    // Without it the body moves the frame at 1 m/s.
    description.loopBlendPositionXZ = false;
    // The body goes from 2.25 at the previous time to 2.5 now, so 0.25 m in 0.25 s.
    Evaluate(description, At(0.25f, 0.5f));
    EXPECT_NEAR(m_Motion.m_Velocity.z, 1.0f, 1e-4f);
    EXPECT_NEAR(m_Motion.m_DeltaTime, 0.25f, 1e-6f);
}

TEST_F(AnimationRuntimeHumanClip, LoopBlendingAddsTheWeightedDeltaPose)
{
    ClipDescription description = Humanoid({{kRootCurveBase + 6, Hold(1)},
                                            {kCurveFirstMuscle + 3, Line(0, 1)},
                                            {kCurveFirstLeftFinger + 2, Line(0.5f, 0.1f)}});
    // The delta is start minus stop and its weight is the fraction of the one-second clip that has
    // passed. At weight 1 a muscle would be back at its start value, which closes the loop.
    description.loopTime = true;
    description.loopBlend = true;
    Evaluate(description, At(0.5f, 0.75f));
    // 0.75 + 0.75 * (0 - 1) and 0.2 + 0.75 * (0.5 - 0.1).
    EXPECT_NEAR(m_Pose.m_DoFArray[3], 0.0f, 1e-5f);
    EXPECT_NEAR(m_Pose.m_LeftHandPose.m_DoFArray[2], 0.5f, 1e-5f);
    // Without the blend the raw curve value comes through, which shows that the zero above was
    // made by the delta.
    description.loopBlend = false;
    Evaluate(description, At(0.5f, 0.75f));
    EXPECT_NEAR(m_Pose.m_DoFArray[3], 0.75f, 1e-5f);
}

TEST_F(AnimationRuntimeHumanClip, ATiltedLoopBlendRootIsBlendedAwayWithoutMovingTheBody)
{
    // The body pitches from 0 to 0.4 rad about x over the loop: half-way,
    // the loop blend takes the weighted delta's tilt back out of the pose.
    ClipDescription description = Humanoid({{kRootCurveBase + 1, Hold(1)},
                                            {kRootCurveBase + 3, Line(0, std::sin(0.2f))},
                                            {kRootCurveBase + 6, Line(1, std::cos(0.2f))}});
    // A quaternion holds half the angle, hence sin and cos of 0.2 for a pitch of 0.4. Halfway
    // between the two keys the normalized rotation is a pitch of 0.2, and half of the -0.4 delta
    // cancels it.
    description.loopTime = true;
    description.loopBlend = true;
    Evaluate(description, At(0.25f, 0.5f));
    ExpectNear(m_Pose.m_RootX.t, {0, 0, 0, 0}, 1e-5f, "pose root position");
    ExpectNear(m_Pose.m_RootX.q, {0, 0, 0, 1}, 2e-3f, "pose root rotation");
    // An untilted delta root leaves the pose exactly as without loop blend.
    ClipDescription flat = Humanoid({{kRootCurveBase + 1, Hold(1)},
                                     {kRootCurveBase + 4, Line(0, std::sin(0.2f))},
                                     {kRootCurveBase + 6, Line(1, std::cos(0.2f))}});
    flat.loopTime = true;
    flat.loopBlend = true;
    Evaluate(flat, At(0.25f, 0.5f));
    // Copied because the next Evaluate writes m_Pose again. A turn about y alone belongs to the
    // motion frame, so the delta has no tilt to remove from the pose.
    HumanPose blended = m_Pose;
    flat.loopBlend = false;
    Evaluate(flat, At(0.25f, 0.5f));
    ExpectNear(blended.m_RootX.q, m_Pose.m_RootX.q, 1e-6f, "untilted");
}

TEST_F(AnimationRuntimeHumanClip, AMirroredClipAnswersALeftFootTargetWithTheRightFootAndSwapsTheLegs)
{
    NamedCurves curves = Join(HeldX(kRootCurveBase, {0, 1, 0, 0}, {0, 0, 0, 1}),
                              Join(HeldX(kGoalCurveBase, {-0.3f, -0.9f, 0.05f, 0}, {0, 0, 0, 1}),
                                   HeldX(kGoalCurveBase + 7, {0.2f, -0.9f, 0.1f, 0}, {0, 0, 0, 1})));
    // The two leg muscles get different values so that a swap shows. The third has no partner on
    // the other side and has to change its sign instead.
    curves.push_back({kCurveFirstMuscle + 18, Hold(0.3f)});
    curves.push_back({kCurveFirstMuscle + 26, Hold(0.6f)});
    curves.push_back({kCurveFirstMuscle + 1, Hold(0.4f)});
    ClipDescription description = Humanoid(curves);
    ClipInput input = At(0.25f, 0.5f);
    input.targetIndex = 2;
    input.targetTime = 1;
    input.mirror = true;
    Evaluate(description, input);
    // The right foot, relative to the motion frame, mirrored into a left foot.
    ExpectNear(m_Motion.m_TargetX.t, {-0.2f, -0.9f, 0.1f, 0}, 1e-5f, "target position");
    // The foot's identity rotation comes back as a half turn about y after mirroring.
    ExpectNear(m_Motion.m_TargetX.q, {0, 1, 0, 0}, 1e-5f, "target rotation");
    EXPECT_NEAR(m_Pose.m_DoFArray[18], 0.6f, 1e-6f);
    EXPECT_NEAR(m_Pose.m_DoFArray[26], 0.3f, 1e-6f);
    EXPECT_NEAR(m_Pose.m_DoFArray[1], -0.4f, 1e-6f);
    // The left foot goal now holds the mirrored right foot.
    EXPECT_NEAR(m_Pose.m_GoalArray[0].m_X.t.x, -0.2f, 1e-5f);
    // The previous-frame reference has to use the mirrored foot too. Otherwise the foot would seem
    // to jump from one side to the other between two frames.
    EXPECT_NEAR(m_Motion.m_PrevLeftFootX.t.x, -0.2f, 1e-5f);
}

TEST_F(AnimationRuntimeHumanClip, ARootTargetAtTheEndIsTheStartSeenFromTheMotionFrame)
{
    ClipDescription description = Humanoid({{kRootCurveBase, Line(0, 1)},
                                            {kRootCurveBase + 1, Hold(1)},
                                            {kRootCurveBase + 4, Hold(0.3f)},
                                            {kRootCurveBase + 6, Hold(0.95f)}});
    // At 0.5 s the body is at x = 0.5 and the clip ends at x = 1, so the end lies 0.5 ahead of the
    // motion frame.
    ClipInput input = At(0.25f, 0.5f);
    input.targetIndex = 0;
    input.targetTime = 1;
    Evaluate(description, input);
    // The delta pose's root is the start relative to the stop, a pure move:
    // the stop reference is the clip's end, seen from the current frame.
    xform expected = DeltaX(m_Motion.m_MotionX, MulX(m_Clip->m_StartX, InverseX(m_Clip->m_DeltaPose.m_RootX)));
    ExpectNear(m_Motion.m_TargetX.t, expected.t, 1e-5f, "target");
    // The held turn of the frame changes the direction of the offset but not its length, so the
    // length can be checked without it.
    EXPECT_NEAR(math::Length(m_Motion.m_TargetX.t), 0.5f, 1e-4f);

    // A start that is the identity move gives inv(motion) . start.
    ClipDescription still = Humanoid(HeldX(kRootCurveBase, {0.5f, 1, 0, 0}, {0, 0, 0, 1}));
    // Start and stop coincide here, so the expectation needs no delta root and checks the change
    // of frame by itself.
    Evaluate(still, input);
    xform startSeen = DeltaX(m_Motion.m_MotionX, m_Clip->m_StartX);
    ExpectNear(m_Motion.m_TargetX.t, startSeen.t, 1e-6f, "still target");
}
