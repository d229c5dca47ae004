/*
 * Checks how a clip turns playback time into a position in seconds, and how its motion or root
 * curves become a root transform and velocities. The helpers describe clips from simple lines and
 * constants, which are built into clip constants in the fixture's allocator. Each evaluation takes
 * a previous and a current normalised time, a time scale and a fresh clip memory, and writes into
 * a motion output. Some tests fill that output beforehand to see which fields are replaced,
 * cleared or left alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipMotion.h"
#include "Runtime/AnimationRuntime/Float4Math.h"

using namespace Kinemot;

namespace
{
// Two keys of time, value and the slopes on either side. With both slopes equal to that of the
// chord, the curve between them is exactly straight, so values at any time can be worked out by
// hand. The length must not be 0.
std::vector<CurveKey> Line(float from, float to, float length = 1)
{
    float slope = (to - from) / length;
    return {{0, from, slope, slope}, {length, to, slope, slope}};
}

// A single key, which holds its value for the whole clip.
std::vector<CurveKey> Constant(float value)
{
    return {{0, value, 0, 0}};
}

// A clip whose seven curves starting at name entry base are given, one
// streamed curve each.
ClipDescription SevenCurves(int32_t base, const std::vector<std::vector<CurveKey>>& curves)
{
    ClipDescription description;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        description.curves.streamed.push_back(curves[i]);
        // Pairs the name entry base + i with curve i, so the order of the given curves decides
        // what each one drives. Curves left out at the end stay unnamed.
        description.named.push_back({base + (int32_t)i, (int32_t)i});
    }
    return description;
}

ClipInput Input(float previous, float time, float timeScale = 1)
{
    ClipInput input;
    input.previousTime = previous;
    input.time = time;
    input.timeScale = timeScale;
    return input;
}

// q and -q are the same rotation, so the expected value takes the sign that lies nearer to q
// before the components are compared.
void ExpectQuat(const float4& q, const float4& expected, float tolerance = 1e-5f)
{
    float sign = math::Dot(q, expected) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, sign * expected.x, tolerance);
    EXPECT_NEAR(q.y, sign * expected.y, tolerance);
    EXPECT_NEAR(q.z, sign * expected.z, tolerance);
    EXPECT_NEAR(q.w, sign * expected.w, tolerance);
}

// Holds the allocator for the clips and their memories. A new fixture is made for each test, so
// nothing built in one test reaches another.
class ClipMotionFixture : public ::testing::Test
{
protected:
    // Builds new memory at each call, so no evaluation sees curve state left by an earlier one.
    // The memory lives until the fixture goes.
    ClipMemory& MemoryFor(const ClipMuscleConstant& constant)
    {
        return *BuildClipMemory(*constant.m_Clip, constant.m_Clip->GetCurveCount(), m_Blobs);
    }
    memory::ChainedAllocator m_Blobs{8192};
};
}  // namespace

TEST(AnimationRuntimeClipTime, WrapsClampsAndReverses)
{
    struct Case
    {
        bool loop, reverse;
        float n, offset, seconds, normalized;
        int32_t cycles;
    } cases[] = {
        {true, false, 0.25f, 0, 1.5f, 0.25f, 0},    {true, false, 2.75f, 0, 2.5f, 0.75f, 2},
        {true, false, 0.75f, 0.5f, 1.5f, 0.25f, 1}, {true, true, 0.25f, 0, 2.5f, 0.75f, 0},
        {true, false, -0.25f, 0, 0.5f, -0.25f, 0},  {false, false, 1.5f, 0.5f, 3.0f, 1.0f, 2},
        {false, false, -2.0f, 0, 1.0f, 0.0f, -2},   {false, true, 0.25f, 0.7f, 2.5f, 0.75f, 0},
        {false, false, 0.5f, 0.75f, 2.0f, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        // A clip from 1 s to 3 s.
        ClipTime time = ComputeClipTime(c.loop, c.reverse, c.n, 1.0f, 3.0f, c.offset);
        EXPECT_NEAR(time.seconds, c.seconds, 1e-5f) << c.loop << c.reverse << " " << c.n << " " << c.offset;
        EXPECT_NEAR(time.normalized, c.normalized, 1e-5f);
        EXPECT_EQ(time.cycles, c.cycles);
    }
    // A time that is not a number falls back to the start of the clip.
    EXPECT_EQ(ComputeClipTime(true, false, NAN, 0, 1, 0).normalized, 0.0f);
    // A count too large for 32 bits is capped instead of being converted, which would be
    // undefined.
    EXPECT_EQ(ComputeClipTime(true, false, 1e30f, 0, 1, 0).cycles, 2000000000);

    // Only a negative time scale plays a clip backwards; a standing one does not.
    ClipMuscleConstant clip;
    clip.m_StartTime = 1;
    clip.m_StopTime = 3;
    ClipInput input;
    for (float scale : {0.0f, -1.0f})
    {
        input.timeScale = scale;
        EXPECT_NEAR(LeafClipTime(clip, input, 0.25f).seconds, scale < 0 ? 2.5f : 1.5f, 1e-5f) << scale;
    }
}

using AnimationRuntimeClipMotion = ClipMotionFixture;

// The clip moves 1 m along x per cycle, so the distance equals the normalised time covered. From
// 0.75 to 2.25 that is 0.25 to the end, one whole cycle and 0.25 more, 1.5 in all. A plain
// difference of the two positions would miss the wraps.
TEST_F(AnimationRuntimeClipMotion, StraightLoopWrapsGiveExactDistances)
{
    ClipDescription description = SevenCurves(kMotionCurveBase, {Line(0, 1)});
    description.loopTime = true;
    ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
    ASSERT_NE(clip, nullptr);
    struct Case
    {
        float previous, time, timeScale, distance;
    } cases[] = {
        {0.25f, 0.5f, 1, 0.25f},   {0.75f, 1.25f, 1, 0.5f},   {0.75f, 2.25f, 1, 1.5f},  {0.75f, 3.25f, 1, 2.5f},
        {0.75f, 1.25f, -1, -0.5f}, {0.75f, 2.25f, -1, -1.5f}, {1.25f, 0.75f, 1, -0.5f}, {0.5f, 0.5f, 1, 0.0f},
    };
    for (const Case& k : cases)
    {
        MotionOutput output;
        ComputeGenericMotion(*clip, Input(k.previous, k.time, k.timeScale), output, MemoryFor(*clip));
        // The output holds a velocity, so the distance comes back by multiplying with the time
        // step.
        float delta = output.m_Velocity.x * output.m_DeltaTime;
        EXPECT_NEAR(delta, k.distance, 1e-4f) << k.previous << " -> " << k.time << " at " << k.timeScale;
        // The stop transform is that of the clip's end, whatever times are asked for.
        EXPECT_NEAR(output.m_MotionStopX.t.x, 1.0f, 1e-6f);
    }
}

TEST_F(AnimationRuntimeClipMotion, RootCurvesKeepTheirTurnAboutTheVerticalAndFollowTheBakeSettings)
{
    // The body stands 1 m high at (2, 1, 3), pitched and turned, and moves
    // 1 m along z and 0.2 m up over the clip.
    float4 tilted = math::NormalizeQuat({0.3f, 0.4f, 0.1f, 0.9f});
    // Fills all seven root curves in the order position, then rotation. Only the height and z vary
    // between the tests.
    auto body = [&](const std::vector<CurveKey>& y, const std::vector<CurveKey>& z)
    {
        return SevenCurves(kRootCurveBase, {Constant(2), y, z, Constant(tilted.x), Constant(tilted.y),
                                            Constant(tilted.z), Constant(tilted.w)});
    };
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(ClipDescription&);
        // At half the clip the height is 1.1 and z is 3.5. The level is added to the height.
        // Keeping the height or the ground position takes the start value out, so 1.1 - 1 + 0.5 =
        // 0.6. Loop blending holds that part at its start while the other still moves.
        float4 start, current;
    } cases[] = {
        {"as recorded", [](ClipDescription&) {}, {2, 1, 3, 0}, {2, 1.1f, 3.5f, 0}},
        {"level", [](ClipDescription& d) { d.level = 0.5f; }, {2, 1.5f, 3, 0}, {2, 1.6f, 3.5f, 0}},
        {"keep height",
         [](ClipDescription& d)
         {
             d.level = 0.5f;
             d.keepOriginalPositionY = true;
         },
         {2, 0.5f, 3, 0},
         {2, 0.6f, 3.5f, 0}},
        {"keep ground position",
         [](ClipDescription& d) { d.keepOriginalPositionXZ = true; },
         {0, 1, 0, 0},
         {0, 1.1f, 0.5f, 0}},
        {"loop blend height", [](ClipDescription& d) { d.loopBlendPositionY = true; }, {2, 1, 3, 0}, {2, 1, 3.5f, 0}},
        {"loop blend ground", [](ClipDescription& d) { d.loopBlendPositionXZ = true; }, {2, 1, 3, 0}, {2, 1.1f, 3, 0}},
    };
    // Only the turn about the vertical belongs to the root motion; the pitch in the recorded
    // rotation must not appear.
    float4 turn = VerticalTurn(tilted);
    for (const Case& c : cases)
    {
        ClipDescription description = body(Line(1, 1.2f), Line(3, 4));
        c.set(description);
        ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
        ASSERT_NE(clip, nullptr);
        MotionOutput output;
        // An impossible value, so that the check for 0.5 below proves the time step was written.
        output.m_DeltaTime = -7;
        ComputeGenericMotion(*clip, Input(0, 0.5f), output, MemoryFor(*clip));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&output.m_MotionStartX.t.x)[i], (&c.start.x)[i], 1e-5f) << c.name << " start " << i;
            EXPECT_NEAR((&output.m_MotionX.t.x)[i], (&c.current.x)[i], 1e-5f) << c.name << " current " << i;
        }
        ExpectQuat(output.m_MotionX.q, turn);
        EXPECT_NEAR(output.m_DeltaTime, 0.5f, 1e-6f);
    }

    // Keeping the original orientation takes the start's turn out; the
    // orientation offset then turns everything by its angle.
    ClipDescription description = body(Constant(1), Constant(3));
    description.keepOriginalOrientation = true;
    description.orientationOffsetY = 90;
    ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
    MotionOutput output;
    ComputeGenericMotion(*clip, Input(0, 0.5f), output, MemoryFor(*clip));
    // 90 degrees about the vertical has a half angle of 45 degrees, hence 0.7071 for both y and w.
    // The recorded turn is gone from the start and the current transform alike.
    ExpectQuat(output.m_MotionX.q, {0, 0.7071068f, 0, 0.7071068f});
    ExpectQuat(output.m_MotionStartX.q, {0, 0.7071068f, 0, 0.7071068f});
}

// With only goal curves there is nothing to derive motion from. The velocities and the current
// transform are cleared, while the time step and the start and stop transforms keep the values set
// here.
TEST_F(AnimationRuntimeClipMotion, AClipWithoutMotionOrRootCurvesOnlyClearsTheMotion)
{
    ClipDescription description = SevenCurves(kGoalCurveBase, {Line(0, 1)});
    ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
    MotionOutput output;
    output.m_DeltaTime = 0.25f;
    output.m_Velocity = {1, 2, 3, 0};
    output.m_AngularVelocity = {1, 0, 0, 0};
    output.m_MotionX.t = {5, 5, 5, 0};
    output.m_MotionStartX.t = {7, 0, 0, 0};
    output.m_MotionStopX.t = {8, 0, 0, 0};
    ComputeGenericMotion(*clip, Input(0, 0.5f), output, MemoryFor(*clip));
    EXPECT_EQ(output.m_DeltaTime, 0.25f);
    EXPECT_EQ(output.m_Velocity.x, 0.0f);
    EXPECT_EQ(output.m_AngularVelocity.x, 0.0f);
    EXPECT_EQ(output.m_MotionX.t.x, 0.0f);
    EXPECT_EQ(output.m_MotionStartX.t.x, 7.0f);
    EXPECT_EQ(output.m_MotionStopX.t.x, 8.0f);
}

TEST_F(AnimationRuntimeClipMotion, VelocitiesAreZeroWithoutTimeAndAngularVelocityTakesTheShorterArc)
{
    ClipDescription description = SevenCurves(kMotionCurveBase, {Line(0, 1)});
    ClipMuscleConstant* clip = BuildClipMuscleConstant(description, m_Blobs);
    MotionOutput output;
    ComputeGenericMotion(*clip, Input(0.5f, 0.5f), output, MemoryFor(*clip));
    EXPECT_EQ(output.m_Velocity.x, 0.0f);
    // The pose moves by a quarter of the clip, but a time scale of 0 gives a time step of 0. The
    // velocity must then be 0 and not the result of a division by zero.
    ComputeGenericMotion(*clip, Input(0.25f, 0.5f, 0), output, MemoryFor(*clip));
    EXPECT_EQ(output.m_DeltaTime, 0.0f);
    EXPECT_EQ(output.m_Velocity.x, 0.0f);

    MotionOutput motion;
    motion.m_DeltaTime = 0;
    xform delta;
    delta.t = {1, 0, 0, 0};
    // 60 degrees about the vertical: the sine and cosine of the half angle, 30 degrees.
    delta.q = {0, 0.5f, 0, 0.8660254f};
    SetVelocities(motion, delta);
    EXPECT_EQ(motion.m_Velocity.x, 0.0f);
    EXPECT_EQ(motion.m_AngularVelocity.y, 0.0f);
    // The same step with time behind it: 1 m in half a second is 2 m per second.
    motion.m_DeltaTime = 0.5f;
    SetVelocities(motion, delta);
    EXPECT_FLOAT_EQ(motion.m_Velocity.x, 2.0f);
    // 60 degrees in half a second, through the arcsine polynomial.
    EXPECT_NEAR(motion.m_AngularVelocity.y, 2.0932293f, 1e-5f);
    // A negative w keeps the axis of the vector part.
    SetAngularVelocity(motion, {0, 0.5f, 0, -0.8660254f});
    EXPECT_NEAR(motion.m_AngularVelocity.y, 2.0932293f, 1e-5f);
}
