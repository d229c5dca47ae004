/*
 * Checks particle random values, curves and gradients against results worked out independently of
 * the code under test. Curve tests build keys through small helpers, then compare the compact
 * cubic forms with a double-precision Hermite evaluation, and their integrals with Simpson
 * quadrature. Random and gradient tests compare against literal integers and packed colours
 * instead. The compact forms are built first and integrated in place afterwards, so tests that
 * need both integrals copy the built form before integrating. Table-driven tests name the failing
 * row through a scoped trace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Managers/Rand.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"

namespace
{
// The in slope shapes the segment that ends at this key and the out slope the one that starts
// there, so the default zeros make the curve level off at the key.
Keyframe CurveKey(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Keys must come in ascending time, because the reference walks them in order. Clamping on both
// sides makes the curve hold its end values, as the reference does. An empty list skips the
// assignment and leaves a curve without keys.
AnimationCurve CurveOf(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    if (!keys.empty())
        curve.Assign(keys.data(), keys.data() + keys.size());
    curve.SetPreInfinity(kCurveWrapClamp);
    curve.SetPostInfinity(kCurveWrapClamp);
    return curve;
}

// The textbook Hermite form of a curve, clamped outside its keys.
double HermiteReference(const AnimationCurve& curve, double t)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return 0.0;
    // These two exits leave only times strictly between the first and last key, so the search
    // below stops before it runs past the last key. They also cover a single key, which has no
    // segment to divide by.
    if (t <= curve.GetKey(0).time)
        return curve.GetKey(0).value;
    if (t >= curve.GetKey(count - 1).time)
        return curve.GetKey(count - 1).value;
    int i = 0;
    // A time equal to an inner key stays in the earlier segment, where s is 1 and the result is
    // that key's value.
    while (t > curve.GetKey(i + 1).time)
        i++;
    const Keyframe& a = curve.GetKey(i);
    const Keyframe& b = curve.GetKey(i + 1);
    const double h = b.time - a.time;
    const double s = (t - a.time) / h;
    // Slopes are per unit of time while s runs from 0 to 1, hence the factor h. For ThreeKeyCurve
    // at 0.2, h is 0.4 and s is 0.5: 0.25 + 0.1 + 0.75 + 0.05 = 1.15.
    return (2 * s * s * s - 3 * s * s + 1) * a.value + (s * s * s - 2 * s * s + s) * h * a.outSlope +
           (-2 * s * s * s + 3 * s * s) * b.value + (s * s * s - s * s) * h * b.inSlope;
}

// Composite Simpson rule with weights 1, 4, 2, ..., 4, 1; steps must be even for that pattern to
// close. The rule is exact for cubics, so apart from rounding the error comes from panels that
// straddle a key.
double Simpson(const std::function<double(double)>& f, double from, double to, int steps = 2000)
{
    const double h = (to - from) / steps;
    double sum = f(from) + f(to);
    for (int i = 1; i < steps; i++)
        sum += f(from + i * h) * (i % 2 != 0 ? 4.0 : 2.0);
    return sum * h / 3.0;
}

// Three keys from 0 to 1 fit both the two-segment and the piecewise form. The first value, 0.5, is
// also what the random-constants mode is expected to use as its upper side.
AnimationCurve ThreeKeyCurve()
{
    return CurveOf({CurveKey(0.0f, 0.5f, 0.0f, 2.0f), CurveKey(0.4f, 1.5f, -1.0f, -1.0f), CurveKey(1.0f, -0.5f)});
}

// Its inner key is at 0.6 rather than 0.4, so the upper and lower curves split at different times.
// The first value, -1, serves as the lower constant.
AnimationCurve OtherThreeKeyCurve()
{
    return CurveOf({CurveKey(0.0f, -1.0f, 0.0f, 1.0f), CurveKey(0.6f, 0.25f, 3.0f, 3.0f), CurveKey(1.0f, 2.0f)});
}
}  // namespace

TEST(ParticleSystemRandom, SeedsOutputsAndHelpersFollowTheRecurrence)
{
    // The first state word is the seed, and each later word is the one before times 1812433253
    // plus 1, modulo 2^32: 1 gives 1812433254, which gives 1900727103.
    Rand random(1);
    EXPECT_EQ(random.x, 1u);
    EXPECT_EQ(random.y, 1812433254u);
    EXPECT_EQ(random.z, 1900727103u);
    EXPECT_EQ(random.w, 3690981084u);

    // The float comes from the low 23 bits divided by 0x7FFFFF, so 1.0 is reachable. The top nine
    // bits have no effect, which is why 0xFF800000 gives 0.
    EXPECT_EQ(RandomOutputToFloat(0x7FFFFFu), 1.0f);
    EXPECT_EQ(RandomOutputToFloat(0xFF800000u), 0.0f);
    EXPECT_EQ(RandomOutputToFloat(1u), 1.1920930e-7f);
    // The byte is bits 15 to 22. The next two inputs set exactly those bits and then all the
    // others, giving 0xFF and 0.
    EXPECT_EQ(RandomOutputToByte(0x12345678u), (0x12345678u >> 15) & 0xFFu);
    EXPECT_EQ(RandomOutputToByte(0x007F8000u), 0xFFu);
    EXPECT_EQ(RandomOutputToByte(0xFF807FFFu), 0u);
}

TEST(ParticleSystemRandom, ParticleValuesComeFromTheOffsetSeed)
{
    struct Case
    {
        int32_t offset;
        // Counted from 1: 3 means that the third output of the offset generator is the value, so
        // it is looked up at index n - 1.
        int n;
    };
    const Case cases[] = {{kRandomOffsetStartSpeed, 1},      {kRandomOffsetVelocityLimit, 3},
                          {kRandomOffsetForce, 2},           {kRandomOffsetColorOverLifetime, 1},
                          {kRandomOffsetColorBySpeed, 1},    {kRandomOffsetRotationOverLifetime, 1},
                          {kRandomOffsetRotationBySpeed, 1}, {kRandomOffsetMeshChoice, 1}};
    // The offsets take part in seeding, so changing one would change the values drawn for a given
    // particle seed. The literals pin them.
    EXPECT_EQ(kRandomOffsetStartSpeed, -1767223837);
    EXPECT_EQ(kRandomOffsetVelocityLimit, 322376503);
    EXPECT_EQ(kRandomOffsetForce, 306581307);
    EXPECT_EQ(kRandomOffsetColorOverLifetime, 1494990940);
    EXPECT_EQ(kRandomOffsetColorBySpeed, 1089181156);
    EXPECT_EQ(kRandomOffsetRotationOverLifetime, 1793934638);
    EXPECT_EQ(kRandomOffsetRotationBySpeed, -557535583);
    EXPECT_EQ(kRandomOffsetMeshChoice, -1135456673);
    const uint32_t particleSeed = 0x89ABCDEFu;
    for (const Case& c : cases)
    {
        // The cast keeps the sum unsigned, where wrapping is well defined. Offset -1767223837
        // becomes 2527743459 before it is added.
        Rand random(particleSeed + (uint32_t)c.offset);
        // Elements of a braced list are evaluated left to right, so index 0 holds the first draw.
        uint32_t outputs[3] = {random.Get(), random.Get(), random.Get()};
        EXPECT_EQ(ParticleRandomValue(particleSeed, c.offset, c.n), RandomOutputToFloat(outputs[c.n - 1]));
        // The byte helper takes no draw number and uses the first output, even for offsets whose
        // float comes from a later one.
        EXPECT_EQ(ParticleRandomByte(particleSeed, c.offset), RandomOutputToByte(outputs[0]));
    }
    // The seed wraps modulo 2^32.
    Rand zero(0);
    // This seed cancels the offset exactly, so the generator must behave as if seeded with 0.
    EXPECT_EQ(ParticleRandomValue(1767223837u, kRandomOffsetStartSpeed, 1), RandomOutputToFloat(zero.Get()));
}

TEST(ParticleSystemCurves, CubicPairsTakeShortCurvesSpanningTheUnitRange)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        bool fits;
        // Not compared for refused curves. With fewer than three keys it is 1, so the first
        // segment covers the whole range.
        float splitTime;
        // Rows whose first key lies slightly after 0 use 1e-3, because treating the segment as
        // starting at 0 shifts the result a little.
        double tolerance = 1e-5;
    };
    // An infinite out slope marks a step: the segment holds its left key's value instead of
    // interpolating.
    const float step = INFINITY;
    const Case cases[] = {
        {"no key", {}, true, 1.0f},
        {"one key", {CurveKey(0.5f, 3.0f)}, true, 1.0f},
        // Segment 0 starts at 0 whatever its first key's time: within 1e-4 of it.
        {"ends within 1e-4", {CurveKey(0.00005f, 1.0f), CurveKey(0.99995f, 2.0f)}, true, 1.0f, 1e-3},
        {"last key at 0.9998", {CurveKey(0.0f, 1.0f), CurveKey(0.9998f, 2.0f)}, false, 0.0f},
        {"first key at exactly 1e-4", {CurveKey(1e-4f, 1.0f), CurveKey(1.0f, 2.0f)}, true, 1.0f, 1e-3},
        {"first key at 0.0002", {CurveKey(0.0002f, 1.0f), CurveKey(1.0f, 2.0f)}, false, 0.0f},
        {"four keys",
         {CurveKey(0.0f, 0.0f), CurveKey(0.3f, 1.0f), CurveKey(0.6f, 0.0f), CurveKey(1.0f, 1.0f)},
         false,
         0.0f},
        {"stepped key", {CurveKey(0.0f, 2.0f, 0.0f, step), CurveKey(1.0f, 5.0f)}, true, 1.0f},
        {"three keys", {CurveKey(0.0f, 0.0f), CurveKey(0.3f, 1.0f), CurveKey(1.0f, 0.0f)}, true, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const AnimationCurve curve = CurveOf(c.keys);
        CubicPairCurve pair;
        // A split time that no row expects, so a refused Build that wrote to the field would be
        // noticed.
        pair.splitTime = -7.0f;
        EXPECT_EQ(pair.Build(curve, 2.0f), c.fits);
        if (!c.fits)
        {
            EXPECT_EQ(pair.splitTime, -7.0f) << "a refused curve leaves the form alone";
            continue;
        }
        EXPECT_FLOAT_EQ(pair.splitTime, c.splitTime);
        // 0.3 and 0.30001 lie on either side of the three-key row's split.
        for (float t : {0.0f, 0.1f, 0.3f, 0.30001f, 0.5f, 0.9f, 1.0f})
        {
            double expected = 2.0 * HermiteReference(curve, t);
            // The Hermite formula is no use with an infinite slope. The step holds 2, scaled to 4,
            // even at t = 1, where the reference would return the last key's 5.
            if (c.keys.size() == 2 && c.keys[0].outSlope == step)
                expected = 4.0;
            if (c.keys.size() == 1)
                expected = 6.0;
            EXPECT_NEAR(pair.Evaluate(t), expected, c.tolerance) << t;
        }
    }

    // t at the split belongs to the first segment.
    CubicPairCurve pair;
    ASSERT_TRUE(pair.Build(CurveOf({CurveKey(0.0f, 0.0f), CurveKey(0.3f, 1.0f), CurveKey(1.0f, 0.0f)}), 1.0f));
    // Both segments give 1 at the split, so the choice between them would not show. Altering the
    // second one makes a lookup there stand out.
    pair.segments[1].d = 99.0f;
    EXPECT_EQ(pair.Evaluate(0.3f), pair.segments[0].Evaluate(0.3f));
    EXPECT_NEAR(pair.Evaluate(0.3f), 1.0f, 1e-6);
    // A segment is evaluated with time measured from its own start, so the split time is
    // subtracted.
    EXPECT_EQ(pair.Evaluate(0.31f), pair.segments[1].Evaluate(0.31f - 0.3f));
}

TEST(ParticleSystemCurves, EveryModeEvaluatesBothSidesAgainstTheHermiteForm)
{
    for (bool fastForms : {true, false})
    {
        // Mode 4 is outside the named modes and is expected to act like the constant mode.
        for (int16_t mode = 0; mode < 5; mode++)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (fastForms ? " fast" : " curves"));
            MinMaxCurve value;
            value.maxCurve = ThreeKeyCurve();
            value.minCurve = OtherThreeKeyCurve();
            value.scalar = 1.5f;
            value.minMaxState = mode;
            // The build call stands left of && so it runs in both passes; fastForms then only
            // decides whether the result is marked valid.
            value.cubicPairsValid = value.BuildCubicPairs() && fastForms;
            ASSERT_TRUE(value.BuildCubicPairs());
            const AnimationCurve upper = ThreeKeyCurve();
            const AnimationCurve lower = OtherThreeKeyCurve();
            for (float t : {0.0f, 0.2f, 0.4f, 0.55f, 0.8f, 1.0f})
            {
                double up = 1.5 * HermiteReference(upper, t);
                // The second argument of Evaluate blends from the lower side at 0 to the upper
                // side at 1. Modes without a random range have equal sides, so it changes nothing
                // there.
                double low = mode == kMinMaxRandomBetweenCurves ? 1.5 * HermiteReference(lower, t) : up;
                if (mode == kMinMaxConstant || mode == 4)
                    up = low = 1.5;
                // This mode ignores t and uses the curves' values at time 0, 0.5 and -1, times the
                // scalar. At a blend of 0.25 that is 0.75 * -1.5 + 0.25 * 0.75 = -0.9375.
                if (mode == kMinMaxRandomBetweenConstants)
                {
                    up = 1.5 * 0.5;
                    low = 1.5 * -1.0;
                }
                EXPECT_NEAR(value.Evaluate(t, 1.0f), up, 1e-6) << t;
                EXPECT_NEAR(value.Evaluate(t, 0.0f), low, 1e-6) << t;
                EXPECT_NEAR(value.Evaluate(t, 0.25f), 0.75 * low + 0.25 * up, 1e-6) << t;
            }
        }
    }

    // A default value: 1 in modes 0 and 1, r in the random ones.
    for (int16_t mode = 0; mode < 4; mode++)
    {
        MinMaxCurve value;
        value.minMaxState = mode;
        const float expected = mode < 2 ? 1.0f : 0.3f;
        EXPECT_FLOAT_EQ(value.Evaluate(0.7f, 0.3f), expected) << mode;
        // Evaluating again after the build checks that the default curves give the same answer
        // through their cubic pairs.
        value.cubicPairsValid = value.BuildCubicPairs();
        EXPECT_FLOAT_EQ(value.Evaluate(0.7f, 0.3f), expected) << mode;
    }

    // Curves without keys count as 0.
    MinMaxCurve empty;
    empty.maxCurve = CurveOf({});
    empty.minCurve = CurveOf({});
    empty.minMaxState = kMinMaxRandomBetweenConstants;
    EXPECT_EQ(empty.Evaluate(0.5f, 0.5f), 0.0f);
    empty.minMaxState = kMinMaxRandomBetweenCurves;
    EXPECT_EQ(empty.Evaluate(0.5f, 0.5f), 0.0f);
}

TEST(ParticleSystemCurves, PiecewiseFormsHoldAtMostEightSegments)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        bool fits;
        int segments;
    };
    // Gaps before the first key and after the last each cost a flat segment. Keys at 0.2 and 0.7
    // need three; nine keys from 0.1 to 0.9 need 8 + 2 = 10 and are refused, while nine from 0 to
    // 1 need just 8.
    const Case cases[] = {
        {"no key", {}, true, 1},
        {"one key", {0.5f}, true, 1},
        {"two keys over the range", {0.0f, 1.0f}, true, 1},
        {"lead and tail", {0.2f, 0.7f}, true, 3},
        {"nine keys over the range", {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1}, true, 8},
        {"nine keys inside", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, false, 1},
        {"ten keys over the range", {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 1}, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Keyframe> keys;
        // Values cycle through -0.5, 0.5 and 1.5, so neighbouring keys differ and a wrong segment
        // is visible.
        for (size_t i = 0; i < c.times.size(); i++)
            keys.push_back(CurveKey(c.times[i], (float)(i % 3) - 0.5f, 0.5f, 0.5f));
        const AnimationCurve curve = CurveOf(keys);
        EXPECT_EQ(CubicPiecewiseCurve::Fits(curve), c.fits);
        MinMaxCurve value;
        value.maxCurve = curve;
        EXPECT_EQ(value.FitsPiecewise(kMinMaxSingleCurve), c.fits);
        CubicPiecewiseCurve form;
        EXPECT_EQ(form.Build(curve, 2.0f), c.fits);
        EXPECT_EQ(form.segmentCount, c.segments);
        // The last end time lies past 1, so t = 1 still falls inside the last segment. A refused
        // form keeps one segment with this same end.
        EXPECT_FLOAT_EQ(form.endTimes[form.segmentCount - 1], 1.01f);
        if (!c.fits)
            continue;
        // The step 0.0625 is exact in binary, so the loop really reaches 1 and also lands on the
        // keys at multiples of 0.125.
        for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
            EXPECT_NEAR(form.Evaluate(t), 2.0 * HermiteReference(curve, t), 1e-5) << t;
    }

    // The random modes need both curves to fit.
    MinMaxCurve value;
    std::vector<Keyframe> many;
    for (int i = 0; i < 9; i++)
        many.push_back(CurveKey(0.1f * (float)(i + 1), 0.0f));
    // Only the lower curve is too long, needing ten segments, so the single-curve mode still fits
    // while both random modes fail.
    value.minCurve = CurveOf(many);
    EXPECT_TRUE(value.FitsPiecewise(kMinMaxSingleCurve));
    EXPECT_FALSE(value.FitsPiecewise(kMinMaxRandomBetweenCurves));
    EXPECT_FALSE(value.FitsPiecewise(kMinMaxRandomBetweenConstants));
}

TEST(ParticleSystemCurves, IntegralsMatchQuadrature)
{
    // The third curve covers only 0.2 to 0.8. It exercises the flat lead and tail of the piecewise
    // form and is refused by the pair form, which must span 0 to 1.
    const AnimationCurve curves[] = {
        ThreeKeyCurve(), OtherThreeKeyCurve(),
        CurveOf({CurveKey(0.2f, 1.0f, 0.0f, -2.0f), CurveKey(0.5f, -1.0f, 1.0f, 1.0f), CurveKey(0.8f, 0.5f)})};
    for (size_t c = 0; c < 3; c++)
    {
        SCOPED_TRACE(c);
        const AnimationCurve& curve = curves[c];
        auto f = [&](double t) { return 3.0 * HermiteReference(curve, t); };
        auto integral = [&](double t) { return Simpson(f, 0.0, t); };

        CubicPiecewiseCurve piecewise, piecewiseTwice;
        ASSERT_TRUE(piecewise.Build(curve, 3.0f));
        // Integration rewrites the coefficients in place, so the copy has to be taken while the
        // form still holds plain values. The pair below follows the same order.
        piecewiseTwice = piecewise;
        piecewise.Integrate();
        piecewiseTwice.DoubleIntegrate();
        CubicPairCurve pair, pairTwice;
        const bool hasPair = pair.Build(curve, 3.0f);
        pairTwice = pair;
        pair.Integrate();
        pairTwice.DoubleIntegrate();
        for (double t : {0.1, 0.35, 0.5, 0.75, 1.0})
        {
            const double once = integral(t);
            // Nested quadrature: 201 outer samples each run an inner integral of 2001 samples,
            // about 400,000 evaluations, which is why the outer step count is lower.
            const double twice = Simpson(integral, 0.0, t, 200);
            EXPECT_NEAR(piecewise.EvaluateIntegral((float)t), once, 1e-5) << t;
            EXPECT_NEAR(piecewiseTwice.EvaluateDoubleIntegral((float)t), twice, 1e-5) << t;
            if (hasPair)
            {
                EXPECT_NEAR(pair.EvaluateIntegral((float)t), once, 1e-5) << t;
                EXPECT_NEAR(pairTwice.EvaluateDoubleIntegral((float)t), twice, 1e-5) << t;
            }
        }
    }
}

TEST(ParticleSystemCurves, RangesOfValuesAndIntegrals)
{
    // A line from -1 to 1: the integral -t + t^2 dips to -0.25 at 0.5.
    MinMaxCurve line;
    // Slopes of 2 match a rise of 2 over one unit of time, so the cubic reduces to the straight
    // line -1 + 2t.
    line.maxCurve = CurveOf({CurveKey(0.0f, -1.0f, 2.0f, 2.0f), CurveKey(1.0f, 1.0f, 2.0f, 2.0f)});
    line.minMaxState = kMinMaxSingleCurve;
    for (bool fast : {true, false})
    {
        line.cubicPairsValid = line.BuildCubicPairs() && fast;
        float low, high;
        line.FindIntegratedRange(low, high);
        EXPECT_NEAR(low, -0.25f, 1e-5) << fast;
        // The integral is 0 at both ends, so the upper bound comes from the ends and the lower one
        // from the interior.
        EXPECT_NEAR(high, 0.0f, 1e-6) << fast;
        // The second integral -t^2/2 + t^3/3 falls to -1/6 at 1.
        line.FindDoubleIntegratedRange(low, high);
        EXPECT_NEAR(low, -1.0f / 6.0f, 1e-5) << fast;
        EXPECT_NEAR(high, 0.0f, 1e-6) << fast;
    }

    // A bump between keys is found at the derivative's root.
    MinMaxCurve bump;
    // These keys give 4t(1 - t). Both ends are 0 and the peak of 1 is at 0.5, so looking at the
    // keys alone would miss it.
    bump.maxCurve = CurveOf({CurveKey(0.0f, 0.0f, 0.0f, 4.0f), CurveKey(1.0f, 0.0f, -4.0f, 0.0f)});
    bump.minCurve = CurveOf({CurveKey(0.0f, -3.0f), CurveKey(1.0f, -2.0f)});
    bump.scalar = 2.0f;
    float low, high;
    bump.FindValueRange(low, high);
    EXPECT_NEAR(low, 0.0f, 1e-6);
    EXPECT_NEAR(high, 2.0f * 1.0f, 1e-5);
    // The range now spans both curves: the lower one contributes -3 * 2 = -6 and the bump still
    // supplies the top.
    bump.minMaxState = kMinMaxRandomBetweenCurves;
    bump.FindValueRange(low, high);
    EXPECT_NEAR(low, -6.0f, 1e-6);
    EXPECT_NEAR(high, 2.0f, 1e-5);

    // An empty curve has an empty range, scaled as it is.
    MinMaxCurve empty;
    empty.maxCurve = CurveOf({});
    empty.FindValueRange(low, high);
    EXPECT_EQ(low, INFINITY);
    EXPECT_EQ(high, -INFINITY);
    // The negative scalar flips the sign of each bound without swapping them, so the infinities
    // trade places.
    empty.scalar = -1.0f;
    empty.FindValueRange(low, high);
    EXPECT_EQ(low, -INFINITY);
    EXPECT_EQ(high, INFINITY);
}

TEST(ParticleSystemCurves, SolveCubicFindsRealRoots)
{
    struct Case
    {
        float a, b, c, d;
        std::vector<float> roots;
    };
    // The rows cover three distinct roots, one real root, a leading coefficient other than 1, and
    // a triple root reported three times. With 1e-5 in front the cubic counts as a quadratic: 1
    // and 2 are returned and the far root near -100000 is left out. The rest drop to linear,
    // constant and rootless quadratic.
    const Case cases[] = {
        {1.0f, -6.0f, 11.0f, -6.0f, {1.0f, 2.0f, 3.0f}},
        {1.0f, -2.0f, 1.0f, -2.0f, {2.0f}},
        {2.0f, 0.0f, 0.0f, -16.0f, {2.0f}},
        {1.0f, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {1e-5f, 1.0f, -3.0f, 2.0f, {1.0f, 2.0f}},
        {0.0f, 0.0f, 2.0f, -1.0f, {0.5f}},
        {0.0f, 0.0f, 0.0f, 1.0f, {}},
        {0.0f, 1.0f, 0.0f, 1.0f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        // NAN keeps a root that was counted but never written from matching an expected value.
        float roots[3] = {NAN, NAN, NAN};
        const int count = SolveCubic(c.a, c.b, c.c, c.d, roots);
        // A mismatch must end the test here, since the count indexes the expected roots below.
        ASSERT_EQ(count, (int)c.roots.size());
        std::vector<float> found(roots, roots + count);
        // Sorting leaves the solver free to return its roots in any order.
        std::sort(found.begin(), found.end());
        for (int i = 0; i < count; i++)
            EXPECT_NEAR(found[(size_t)i], c.roots[(size_t)i], 1e-4);
    }
}

TEST(ParticleSystemGradients, ModesPackedLerpAndMergedKeys)
{
    // The weight is out of 256, so 255 does not quite reach the target: 255 * 255 / 256 truncates
    // to 254, or 0xFE. A weight of 256 does reach it, as the last of these checks shows.
    EXPECT_EQ(LerpPackedColor(0x00000000u, 0xFFFFFFFFu, 255), 0xFEFEFEFEu);
    EXPECT_EQ(LerpPackedColor(0x00000000u, 0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(LerpPackedColor(0x10203040u, 0x10203040u, 200), 0x10203040u);
    EXPECT_EQ(LerpPackedColor(0xFF00FF00u, 0x00FF00FFu, 256), 0x00FF00FFu);

    Gradient blackToWhite;
    // Each key sets colour and alpha together. Alpha falls while colour rises, so a mix-up of the
    // two shows. Packed values hold alpha in the top byte and red in the lowest.
    blackToWhite.SetKey(0, ColorRGBA32(0, 0, 0, 255));
    blackToWhite.SetKey(1, ColorRGBA32(255, 255, 255, 0));
    Gradient red;
    red.SetKey(0, ColorRGBA32(255, 0, 0, 255));
    red.SetKey(1, ColorRGBA32(255, 0, 0, 255));

    MinMaxGradient value;
    value.minColor = ColorRGBA32(0, 0, 0, 0);
    value.maxColor = ColorRGBA32(255, 255, 255, 255);
    value.maxGradient = blackToWhite;
    value.minGradient = red;
    struct Case
    {
        int16_t mode;
        float t;
        uint32_t b;
        uint32_t expected;
    };
    // Times outside 0 to 1 clamp to the end keys, and the midpoint 127.5 truncates to 0x7F. In the
    // random modes 0 selects the minimum side, while 255 stops just short of the maximum. The
    // unnamed mode 7 falls back to the maximum colour.
    const Case cases[] = {
        {kMinMaxGradientColor, 0.5f, 17, 0xFFFFFFFFu},
        {kMinMaxGradientGradient, 0.0f, 0, 0xFF000000u},
        {kMinMaxGradientGradient, 1.0f, 0, 0x00FFFFFFu},
        {kMinMaxGradientGradient, 2.0f, 0, 0x00FFFFFFu},
        {kMinMaxGradientGradient, -1.0f, 0, 0xFF000000u},
        {kMinMaxGradientGradient, 0.5f, 0, 0x7F7F7F7Fu},
        {kMinMaxGradientRandomColors, 0.5f, 255, 0xFEFEFEFEu},
        {kMinMaxGradientRandomColors, 0.5f, 0, 0x00000000u},
        {kMinMaxGradientRandomGradients, 0.0f, 0, 0xFF0000FFu},
        {kMinMaxGradientRandomGradients, 1.0f, 255, LerpPackedColor(0xFF0000FFu, 0x00FFFFFFu, 255)},
        {7, 0.5f, 100, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        value.minMaxState = c.mode;
        EXPECT_EQ(value.Evaluate(c.t, c.b), c.expected) << c.mode << " at " << c.t;
    }

    // One colour key gives opaque white; the alpha keys still apply.
    Gradient single = blackToWhite;
    single.SetNumColorKeys(1);
    EXPECT_EQ(EvaluateGradient(single, 0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(EvaluateGradient(single, 1.0f), 0x00FFFFFFu);
    // With a single alpha key, alpha at time 1 is 0xFF instead of the 0 that the second key gave.
    single.SetNumAlphaKeys(1);
    EXPECT_EQ(EvaluateGradient(single, 1.0f), 0xFFFFFFFFu);

    // The merged form agrees with the keys at their times and between them.
    Gradient keyed;
    keyed.SetNumColorKeys(3);
    keyed.SetKey(0, ColorRGBA32(0, 0, 0, 0));
    keyed.SetKey(1, ColorRGBA32(200, 100, 50, 255));
    keyed.SetKey(2, ColorRGBA32(20, 40, 60, 0));
    // Key times run from 0 to 65535 for 0 to 1. Colour changes at 20000 and alpha at 40000, so
    // merging must produce the union of both sets: 0, 20000, 40000 and 65535.
    keyed.SetColorTime(1, 20000);
    keyed.SetColorTime(2, 65535);
    keyed.SetAlphaTime(1, 40000);
    MergedKeyGradient merged, unused;
    value.maxGradient = keyed;
    value.minMaxState = kMinMaxGradientGradient;
    value.BuildMergedKeys(merged, unused);
    ASSERT_EQ(merged.count, 4u);
    // The four merged key times come first, followed by one time inside each of the three gaps.
    for (uint32_t time : {0u, 20000u, 40000u, 65535u, 10000u, 30000u, 50000u})
    {
        const float t = (float)time / 65535.0f;
        const uint32_t direct = EvaluateGradient(keyed, t);
        const uint32_t fast = EvaluateMergedGradient(merged, t);
        // Channels are compared one by one, because a small rounding difference in a high byte
        // would be huge in the packed number.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR((int)((direct >> shift) & 0xFF), (int)((fast >> shift) & 0xFF), 2) << time << " " << shift;
        if (time == 20000u)
        {
            // Blue 50, green 100 and red 200 are the second colour key's exact values. Alpha is
            // masked off because it has no key here and is interpolated.
            EXPECT_EQ(fast & 0x00FFFFFFu, 0x003264C8u);
        }
    }
    MergedKeyGradient empty{};
    EXPECT_EQ(EvaluateMergedGradient(empty, 0.5f), 0xFFFFFFFFu);
}
