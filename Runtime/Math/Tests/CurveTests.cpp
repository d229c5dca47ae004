/*
 * Builds curves from literal keys and compares their evaluation with hand-worked values or with a
 * Hermite reference written separately here. Scalar curves are made by Key and MakeCurve, while
 * vector and quaternion curves are assigned directly from key arrays. Evaluation may leave a
 * cached segment in the curve, so several tests query one curve repeatedly, sweep it both ways or
 * edit it between queries; the order of those calls is part of what they check. Results that must
 * be a key's own value are mostly compared exactly, and blended ones within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Slopes are in value per unit of time. kInf as a slope turns the neighbouring segment into a
// step.
Keyframe Key(float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// The modes are plain ints so that a test can also pass values outside the named ones, such as the
// 7 and -1 in the wrap table.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// The unit ramp: keys (0, 0) and (1, 1) with slopes 1, so the curve is the identity in range.
AnimationCurve MakeRamp(int pre, int post)
{
    // With both slopes 1 over a distance of 1 the cubic terms cancel, so the value returned is the
    // wrapped time itself and a wrong mapping shows directly in the result.
    return MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)}, pre, post);
}

struct WrapCase
{
    int pre, post;
    float time, expected;
};

TEST(MathAnimationCurve, WrapModesGiveWorkedValues)
{
    // The range has length 1, so repeat has period 1 and ping-pong period 2. Time -2.75 repeats to
    // -2.75 + 3 = 0.25; time 1.25 mirrors to 2 - 1.25 = 0.75; time -1.75 moves by one period to
    // 0.25.
    const WrapCase cases[] = {
        {kCurveWrapClamp, kCurveWrapClamp, 0.5f, 0.5f},
        {kCurveWrapClamp, kCurveWrapRepeat, 1.5f, 0.5f},
        {kCurveWrapClamp, kCurveWrapRepeat, 1.0f, 0.0f},  // the loop maps the last key's time to the first
        {kCurveWrapClamp, kCurveWrapRepeat, 3.25f, 0.25f},
        {kCurveWrapClamp, kCurveWrapClamp, 5.0f, 1.0f},
        {kCurveWrapClamp, kCurveWrapClamp, 1.0f, 1.0f},
        {kCurveWrapClamp, kCurveWrapPingPong, 1.25f, 0.75f},
        {kCurveWrapClamp, kCurveWrapPingPong, 2.0f, 0.0f},
        {kCurveWrapClamp, kCurveWrapPingPong, 2.5f, 0.5f},
        {kCurveWrapClamp, 7, 1.5f, 0.5f},  // unknown modes repeat
        {kCurveWrapClamp, kCurveWrapClamp, -3.0f, 0.0f},
        {kCurveWrapRepeat, kCurveWrapClamp, -0.25f, 0.75f},
        {kCurveWrapRepeat, kCurveWrapClamp, -2.75f, 0.25f},
        {kCurveWrapPingPong, kCurveWrapClamp, -0.25f, 0.25f},
        {kCurveWrapPingPong, kCurveWrapClamp, -1.75f, 0.25f},
        {-1, kCurveWrapClamp, -0.25f, 0.75f},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "pre " << c.pre << " post " << c.post << " t " << c.time);
        // A new curve for each case keeps the first evaluation free of anything cached by the case
        // before.
        AnimationCurve curve = MakeRamp(c.pre, c.post);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f);
        // The same value again, now possibly from the segment cache.
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f);
    }
}

// Plain Hermite value between two keys, written from the basis functions.
float Hermite(const Keyframe& a, const Keyframe& b, float t)
{
    // The keys must have different times, since s divides by their distance.
    float dx = b.time - a.time;
    float s = (t - a.time) / dx;
    float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    // s runs from 0 to 1 while slopes are per unit of time, hence the factor dx. Only the left
    // key's outSlope and the right key's inSlope count. From (0, 0) to (1, 2) with both slopes 0,
    // t = 0.5 gives h01 = 0.5 and so the value 1.
    return h00 * a.value + h10 * dx * a.outSlope + h01 * b.value + h11 * dx * b.inSlope;
}

// Needs at least one key, and times not before the first, which would extrapolate the first
// segment.
float Reference(const std::vector<Keyframe>& keys, float t)
{
    // The strict comparison gives a time equal to a key's to the segment starting there, where s =
    // 0 returns that key's value.
    for (size_t i = 0; i + 1 < keys.size(); i++)
        if (t < keys[i + 1].time)
            return Hermite(keys[i], keys[i + 1], t);
    return keys.back().value;
}

// Sweeps run forwards and backwards through one curve, so each evaluation may
// hit, move or rebuild the cache of the one before.
TEST(MathAnimationCurve, CachedEvaluationMatchesHermiteSegmentsAndWraps)
{
    // Spacing is uneven and some keys have different slopes on their two sides, so using the wrong
    // segment or the wrong side's slope changes the result. The end values 0 and -1 differ too,
    // which tells the two ends apart.
    const std::vector<Keyframe> keys = {Key(0, 0, 0, 0), Key(1, 2, 0, 3), Key(1.5f, 2.5f, -1, 1), Key(3, 1, -1, 0),
                                        Key(4, -1, 2, 2)};
    const float length = 4.0f;
    AnimationCurve clamped = MakeCurve(keys);
    AnimationCurve looped = MakeCurve(keys, kCurveWrapRepeat, kCurveWrapRepeat);
    AnimationCurve pingPong = MakeCurve(keys, kCurveWrapPingPong, kCurveWrapPingPong);
    std::vector<float> times;
    // Time 4 itself is left out, because repeat maps it to the first key while clamp gives the
    // last.
    for (float t = 0.0f; t < length; t += 0.0625f)
        times.push_back(t);
    // Starts at 3.96875 and steps by 0.125, which lands on odd multiples of 1/32 and so never on a
    // time of the forward sweep.
    for (float t = length - 0.03125f; t >= 0.0f; t -= 0.125f)
        times.push_back(t);

    for (float t : times)
    {
        SCOPED_TRACE(t);
        const float expected = Reference(keys, t);
        EXPECT_NEAR(clamped.Evaluate(t), expected, 1e-4f);
        EXPECT_NEAR(clamped.EvaluateClamp(t), expected, 1e-4f);
        EXPECT_NEAR(looped.Evaluate(t), expected, 1e-4f);
        // Shifts by whole periods, 8 and -12, must not change the value. The sample times are
        // multiples of 1/32, so the shifted times are exact in float.
        EXPECT_NEAR(looped.Evaluate(t + 2 * length), expected, 1e-4f);
        EXPECT_NEAR(looped.Evaluate(t - 3 * length), expected, 1e-4f);
        // The ping-pong period is 8, so 8 - t lies on the mirrored half and comes back to t: for t
        // = 1, time 7 gives the value at 1. Negative times mirror about 0.
        EXPECT_NEAR(pingPong.Evaluate(2 * length - t), expected, 1e-4f);
        EXPECT_NEAR(pingPong.Evaluate(-t), expected, 1e-4f);
    }
    EXPECT_EQ(clamped.Evaluate(100.0f), -1.0f);
    EXPECT_EQ(clamped.Evaluate(-100.0f), 0.0f);
    EXPECT_EQ(clamped.EvaluateClamp(100.0f), -1.0f);
    EXPECT_EQ(clamped.EvaluateClamp(-100.0f), 0.0f);
}

TEST(MathAnimationCurve, InfiniteSlopeHoldsTheLeftValue)
{
    // Left key stepped out, then a right key stepped in.
    AnimationCurve curve =
        MakeCurve({Key(0, 1, 0, kInf), Key(1, 5, 0, 0), Key(2, 0, kInf, 0)}, kCurveWrapClamp, kCurveWrapPingPong);
    // A step holds up to, but not including, the next key: 0.99 still gives 1, and 1.0 already
    // gives 5.
    EXPECT_EQ(curve.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(curve.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 5.0f);
    // Here the left key's outSlope is finite; the infinite inSlope of the right key is enough to
    // hold 5.
    EXPECT_EQ(curve.Evaluate(1.7f), 5.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 1.0f);
    EXPECT_EQ(curve.EvaluateClamp(1.5f), 5.0f);
    // Ping-pong goes through the uncached path: 3.5 mirrors to 0.5.
    EXPECT_EQ(curve.Evaluate(3.5f), 1.0f);
}

TEST(MathAnimationCurve, EmptyAndSingleKeyCurves)
{
    AnimationCurve empty;
    // The range of no keys is inverted, start above end, so no time lies inside it.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInf, -kInf));
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(1.0f), 0.0f);

    // One key gives a range of length zero, so there is no period to wrap by and the value must be
    // 7 under either mode.
    AnimationCurve single = MakeCurve({Key(2, 7, 1, 1)}, kCurveWrapPingPong, kCurveWrapRepeat);
    EXPECT_EQ(single.GetRange(), std::make_pair(2.0f, 2.0f));
    for (float t : {-5.0f, 2.0f, 9.0f})
    {
        EXPECT_EQ(single.Evaluate(t), 7.0f);
        EXPECT_EQ(single.EvaluateClamp(t), 7.0f);
    }
}

TEST(MathAnimationCurve, KeysSharingOneTimeWrapWithoutNaN)
{
    // The range has length zero although there are two keys, so a division by it could give NaN.
    // Which of the values 2 and 3 comes back is left open.
    for (int mode : {kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp})
    {
        AnimationCurve curve = MakeCurve({Key(1, 2, 0, 0), Key(1, 3, 0, 0)}, mode, mode);
        for (float t : {-4.0f, 1.0f, 6.0f})
            EXPECT_FALSE(std::isnan(curve.Evaluate(t))) << "mode " << mode << " t " << t;
    }
}

// Finite keys and times give finite values: keys 2e38 apart overflow a
// float cubic in absolute time, and a time far outside a tiny repeated
// range overflows the repeat quotient.
TEST(MathAnimationCurve, FiniteKeysFarApartEvaluateFinitely)
{
    // The third case goes further than the others: its keys are 6e38 apart, above the float
    // maximum of about 3.4e38, so even their distance overflows in float.
    struct Case
    {
        std::vector<Keyframe> keys;
        int mode;
        std::vector<float> times;
    } cases[] = {
        {{Key(-1e38f, 0, 0, 0), Key(1e38f, 1, 0, 0)}, kCurveWrapClamp, {-1e38f, -1.0f, 0.0f, 5e37f, 1e38f}},
        {{Key(-1e38f, -1e38f, 1, 1), Key(1e38f, 1e38f, 1, 1)}, kCurveWrapRepeat, {-3e38f, 0.0f, 9e37f, 3e38f}},
        {{Key(-3e38f, 3e38f, 0, 0), Key(3e38f, -3e38f, 0, 0)}, kCurveWrapPingPong, {-3.4e38f, 0.0f, 1e38f}},
        {{Key(0, 0, 1, 1), Key(1e-30f, 1, 1, 1)}, kCurveWrapRepeat, {-1e30f, 1e30f, -3e38f, 5e-31f}},
        {{Key(0, 0, 1, 1), Key(1e-30f, 1, 1, 1)}, kCurveWrapPingPong, {-1e30f, 1e30f, 3e38f}},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve(c.keys, c.mode, c.mode);
        // A second curve keeps EvaluateClamp from starting on state that Evaluate left behind.
        AnimationCurve clamp = MakeCurve(c.keys, c.mode, c.mode);
        for (float t : c.times)
        {
            EXPECT_TRUE(std::isfinite(curve.Evaluate(t))) << "mode " << c.mode << " t " << t;
            EXPECT_TRUE(std::isfinite(clamp.EvaluateClamp(t))) << "mode " << c.mode << " t " << t;
        }
    }
    // The first case is a straight line in value between its flat ends.
    AnimationCurve wide = MakeCurve({Key(-1e38f, 0, 0, 0), Key(1e38f, 1, 0, 0)});
    // Time 0 is halfway, s = 1e38 / 2e38 = 0.5. With zero slopes only h01 = 0.5 times the value 1
    // remains.
    EXPECT_NEAR(wide.Evaluate(0.0f), 0.5f, 1e-6f);
}

TEST(MathAnimationCurve, EditingKeysInvalidatesTheCaches)
{
    AnimationCurve curve = MakeRamp(kCurveWrapClamp, kCurveWrapClamp);
    // Both paths are evaluated before the edit so that each can cache the ramp's segment. The key
    // added next falls at the same time, where a stale cache would still answer 0.5.
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(curve.EvaluateClamp(0.5f), 0.5f, 1e-6f);

    // AddKey returns the position at which the key was inserted.
    EXPECT_EQ(curve.AddKey(Key(0.5f, 3, 0, 0)), 1);
    EXPECT_EQ(curve.Evaluate(0.5f), 3.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 3.0f);

    // A key at a time already taken is refused with -1, and the stored key keeps its value 3.
    EXPECT_EQ(curve.AddKey(Key(0.5f, 9, 0, 0)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).value, 3.0f);
    EXPECT_EQ(curve.AddKey(Key(2, 4, 0, 0)), 3);
    EXPECT_EQ(curve.AddKey(Key(-1, 4, 0, 0)), 0);
    EXPECT_EQ(curve.GetRange(), std::make_pair(-1.0f, 2.0f));

    // The keys are now at -1, 0, 0.5, 1 and 2. This call may cache the constant 4 for times past
    // the end; removing the last two keys must drop it, as (0.5, 3) then becomes the last key.
    EXPECT_EQ(curve.Evaluate(5.0f), 4.0f);
    curve.RemoveKeys(3, 5);  // the end position past the keys is cut to them
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.Evaluate(5.0f), 3.0f);
    // The end position is exclusive: only the key at -1 goes, leaving 0 and 0.5.
    curve.RemoveKeys(0, 1);
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 0.5f));
    EXPECT_EQ(curve.Evaluate(5.0f), 3.0f);

    // A constant cached past the end belongs to the clamp mode only.
    curve.SetPostInfinity(kCurveWrapRepeat);
    // The range is now 0.5 long, so 5.25 is ten periods past 0.25. A constant kept from the call
    // at 5 would give 3 instead.
    EXPECT_NEAR(curve.Evaluate(5.25f), curve.Evaluate(0.25f), 1e-5f);
}

TEST(MathAnimationCurve, ScaleTimeStretchesTheCurve)
{
    const std::vector<Keyframe> keys = {Key(0, 0, 0, 2), Key(1, 2, -1, 1), Key(2, 1, 0, kInf)};
    AnimationCurve original = MakeCurve(keys);
    AnimationCurve scaled = MakeCurve(keys);
    // Evaluating first gives ScaleTime a possibly filled cache to invalidate.
    scaled.Evaluate(0.5f);
    scaled.ScaleTime(2.5f);
    EXPECT_EQ(scaled.GetRange(), std::make_pair(0.0f, 5.0f));
    EXPECT_EQ(scaled.GetKey(2).outSlope, kInf);
    // Equal values at stretched times need the slopes divided by the factor: the first key's
    // outSlope 2 becomes 0.8, and 0.8 * 2.5 is again 2.
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
        EXPECT_NEAR(scaled.Evaluate(t * 2.5f), original.Evaluate(t), 1e-5f) << t;
}

TEST(MathAnimationCurve, VectorCurveStepsPerComponent)
{
    KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0));
    KeyframeTpl<Vector3f> b(2, Vector3f(2, 4, 6));
    a.outSlope = Vector3f(1, kInf, 3);
    b.inSlope = Vector3f(1, 2, 3);
    KeyframeTpl<Vector3f> keys[] = {a, b};
    Vector3Curve curve;
    curve.Assign(keys, keys + 2);

    // Halfway, x and z follow straight lines to 1 and 3, while y stays at 0 because only its own
    // slope is infinite.
    Vector3f mid = curve.EvaluateClamp(1.0f);
    EXPECT_NEAR(mid.x, 1.0f, 1e-5f);
    EXPECT_EQ(mid.y, 0.0f);
    EXPECT_NEAR(mid.z, 3.0f, 1e-5f);
    EXPECT_EQ(curve.EvaluateClamp(3.0f), Vector3f(2, 4, 6));
    EXPECT_EQ(curve.EvaluateClamp(-1.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 2.0f));
}

TEST(MathAnimationCurve, QuaternionCurveStepsAsAWhole)
{
    KeyframeTpl<Quaternionf> a(0, Quaternionf(0, 0, 0, 1));
    KeyframeTpl<Quaternionf> b(1, Quaternionf(1, 0, 0, 0));
    a.outSlope = Quaternionf(1, 0, 0, -1);
    b.inSlope = Quaternionf(1, 0, 0, -1);
    KeyframeTpl<Quaternionf> keys[] = {a, b};
    QuaternionCurve curve;
    curve.Assign(keys, keys + 2);

    Quaternionf mid = curve.EvaluateClamp(0.5f);
    // The slopes equal the difference of the keys, so each component runs straight: x from 0 to 1
    // and w from 1 to 0. The result has length of about 0.707.
    EXPECT_NEAR(mid.x, 0.5f, 1e-5f);  // not normalised
    EXPECT_NEAR(mid.w, 0.5f, 1e-5f);

    // One infinite component is enough to hold the whole quaternion, x and w included, unlike the
    // vector curve, which steps each component alone.
    keys[0].outSlope.z = kInf;
    curve.Assign(keys, keys + 2);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(curve.EvaluateClamp(1.5f), Quaternionf(1, 0, 0, 0));
}
}  // namespace
