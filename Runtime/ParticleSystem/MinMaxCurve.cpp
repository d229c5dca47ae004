/*
 * Turns keyframed curves into cubic polynomials that can be evaluated, integrated once or twice in
 * place, and searched for their range. A form is first built from an AnimationCurve with the
 * scalar multiplied in, then optionally turned by one integration call, and only then read through
 * the matching evaluation or range method. The two-cubic form serves short curves that span 0 to
 * 1, and the piecewise form takes up to eight segments. MinMaxCurve keeps a two-cubic pair beside
 * its curves, rebuilds it when data is read, and falls back to temporary piecewise forms for
 * integral ranges when the pair is not valid.
 */
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr float kKeyTimeTolerance = 1e-4f;
// Lies past 1 so that a time of 1, or one slightly above it through rounding, still finds the last
// segment.
constexpr float kLastSegmentEnd = 1.01f;

void Include(float value, float& minimum, float& maximum)
{
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}

// Keys at exactly 0 and 1 meet the end-time test of CubicPairCurve::Build, so a curve made here
// fits the two-cubic form.
void SetFlatCurve(AnimationCurve& curve, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    curve.Assign(keys, keys + 2);
    curve.SetPreInfinity(kCurveWrapClamp);
    curve.SetPostInfinity(kCurveWrapClamp);
}

// Where the derivative 3a x^2 + 2b x + c of a segment is zero.
int DerivativeRoots(const CubicSegment& s, float roots[2])
{
    const float a = 3.0f * s.a;
    const float b = 2.0f * s.b;
    // With almost no quadratic term the derivative is a line with one zero at most; dividing by 2a
    // below would blow up.
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(b) <= 1e-5f)
            return 0;
        roots[0] = -s.c / b;
        return 1;
    }
    const float disc = b * b - 4.0f * a * s.c;
    if (disc < 0.0f)
        return 0;
    const float root = std::sqrt(disc);
    // For the segment -2x^3 + 3x^2, a is -6, b is 6 and disc is 36, which gives the roots 0 and 1.
    // A double root is written twice, which does no harm to a minimum or maximum.
    roots[0] = (root - b) / (2.0f * a);
    roots[1] = (-root - b) / (2.0f * a);
    return 2;
}

// Widens the bounds by the first key's value, then by each segment's interior extrema and its end
// value. An empty curve leaves the bounds as they came in.
void IncludeCurveRange(const AnimationCurve& curve, float& minimum, float& maximum)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    Include(curve.GetKey(0).value, minimum, maximum);
    for (int i = 0; i + 1 < count; i++)
    {
        const Keyframe& left = curve.GetKey(i);
        const Keyframe& right = curve.GetKey(i + 1);
        const CubicSegment segment = MakeSegmentCubic(left, right);
        const float length = right.time - left.time;
        float roots[2];
        const int rootCount = DerivativeRoots(segment, roots);
        // Roots count from the segment's left key. One outside the segment belongs to the cubic's
        // continuation, which the curve never reaches.
        for (int r = 0; r < rootCount; r++)
            if (roots[r] >= 0.0f && left.time + roots[r] < right.time)
                Include(segment.Evaluate(roots[r]), minimum, maximum);
        Include(segment.Evaluate(length), minimum, maximum);
    }
}

// The segment of an integrated form, undone: the cubic whose zeros are the
// integral's extrema.
template <class Form>
void IncludeIntegralExtrema(const Form& form, const CubicSegment& integrated, float start, float end, float& minimum,
                            float& maximum)
{
    // Integrate divided a, b and c by 4, 3 and 2, so these factors restore the original cubic.
    // Where it crosses zero, the integral turns.
    float roots[3];
    const int count = SolveCubic(4.0f * integrated.a, 3.0f * integrated.b, 2.0f * integrated.c, integrated.d, roots);
    for (int i = 0; i < count; i++)
        if (roots[i] >= 0.0f && start + roots[i] < end)
            Include(form.EvaluateIntegral(start + roots[i]), minimum, maximum);
    Include(form.EvaluateIntegral(end), minimum, maximum);
}

template <class Form>
void IncludeDoubleIntegralSamples(const Form& form, float& minimum, float& maximum)
{
    // Samples the second integral at steps of 0.05 up to about 1 instead of solving for its
    // extrema. Time 0 is not sampled; the callers cover it by starting both bounds at 0.
    float t = 0.0f;
    for (int i = 0; i < 20; i++)
    {
        t += 0.05f;
        Include(form.EvaluateDoubleIntegral(t), minimum, maximum);
    }
}

void ScaleSegment(CubicSegment& segment, float scale)
{
    segment.a *= scale;
    segment.b *= scale;
    segment.c *= scale;
    segment.d *= scale;
}

// Integrates from the segment's start to x and expects undivided coefficients, so it has to run
// before an integration method rescales them. For 2x + 1 and x = 1 it gives 2.
float IntegralOver(const CubicSegment& s, float x)
{
    return x * (s.d + x * (s.c / 2.0f + x * (s.b / 3.0f + s.a / 4.0f * x)));
}
}  // namespace

CubicSegment MakeSegmentCubic(const Keyframe& left, const Keyframe& right)
{
    // As it stands this is the constant left value, which is what a stepped key pair returns.
    CubicSegment segment{0.0f, 0.0f, 0.0f, left.value};
    if (left.outSlope == INFINITY || right.inSlope == INFINITY)
        return segment;
    const float h = std::max(right.time - left.time, 1e-4f);
    const float dy = right.value - left.value;
    // Together with c and d, these make the cubic meet the right key's value and slope at x = h.
    // Keys (0, 0) and (1, 1) with zero slopes give a = -2 and b = 3, hence 0.5 at the middle.
    segment.a = (h * left.outSlope + h * right.inSlope - 2.0f * dy) / (h * h * h);
    segment.b = (3.0f * dy - 2.0f * h * left.outSlope - h * right.inSlope) / (h * h);
    segment.c = left.outSlope;
    return segment;
}

// Finds one real root in closed form, divides it out and solves the remaining quadratic. The roots
// come in no sorted order and can repeat. For x^3 - 6x^2 + 11x - 6 the first root is 3, and the
// quadratic x^2 - 3x + 2 then yields 2 and 1.
int SolveCubic(float fa, float fb, float fc, float fd, float roots[3])
{
    const double a = fa, b = fb, c = fc, d = fd;
    if (std::fabs(a) < 1e-4)
    {
        if (std::fabs(b) < 1e-5)
        {
            // A constant has no roots to report, and that includes the constant zero.
            if (std::fabs(c) <= 1e-5)
                return 0;
            roots[0] = (float)(-d / c);
            return 1;
        }
        const double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        const double root = std::sqrt(disc);
        roots[0] = (float)((root - c) / (2.0 * b));
        roots[1] = (float)((-root - c) / (2.0 * b));
        return 2;
    }

    // Substituting x = y - p removes the square term and leaves y^3 + 3q y + 2s = 0. The sign of
    // q^3 + s^2 then tells a single real root from three distinct ones.
    const double p = b / (3.0 * a);
    const double q = c / (3.0 * a) - p * p;
    const double s = d / (2.0 * a) + p * p * p - c * p / (2.0 * a);
    double x0;
    const double q3 = q * q * q;
    if (q3 + s * s >= 0.0)
    {
        const double w = std::cbrt(std::sqrt(q3 + s * s) - s);
        // w is 0 only when q is: the root is -p (0 / 0 otherwise).
        x0 = w != 0.0 ? w - p - q / w : -p;
    }
    else
    {
        const double rho = std::sqrt(-q3);
        // Rounding can push the ratio just outside [-1, 1], where acos would return NaN.
        const double theta = std::acos(std::clamp(-s / rho, -1.0, 1.0));
        const double root = std::cbrt(rho);
        x0 = (root - q / root) * std::cos(theta / 3.0) - p;
    }

    const float x = (float)x0;
    roots[0] = x;
    const float qa = fa;
    // Coefficients of the quadratic left after dividing the cubic by (X - x). A negative
    // discriminant means that x was the only real root.
    const float qb = fa * x + fb;
    const float qc = fb * x + fc + fa * x * x;
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f)
        return 1;
    const float root = std::sqrt(disc);
    roots[1] = (root - qb) / (2.0f * qa);
    roots[2] = (-root - qb) / (2.0f * qa);
    return 3;
}

// Both rejections come before the first write, which is what keeps an earlier form intact on
// failure. An empty curve succeeds and evaluates to 0.
bool CubicPairCurve::Build(const AnimationCurve& curve, float scale)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count >= 2 && (std::fabs(curve.GetKey(0).time) > kKeyTimeTolerance ||
                       std::fabs(curve.GetKey(count - 1).time - 1.0f) > kKeyTimeTolerance))
        return false;
    segments[0] = segments[1] = CubicSegment{0.0f, 0.0f, 0.0f, 0.0f};
    // With a split at 1, times in [0, 1] use segment 0 alone; only a three-key curve moves the
    // split.
    splitTime = 1.0f;
    splitIntegral = 0.0f;
    if (count == 0)
        return true;
    if (count == 1)
    {
        segments[0].d = segments[1].d = curve.GetKey(0).value * scale;
        return true;
    }
    segments[0] = MakeSegmentCubic(curve.GetKey(0), curve.GetKey(1));
    if (count == 3)
    {
        segments[1] = MakeSegmentCubic(curve.GetKey(1), curve.GetKey(2));
        splitTime = curve.GetKey(1).time;
    }
    else
    {
        segments[1] = segments[0];
    }
    ScaleSegment(segments[0], scale);
    ScaleSegment(segments[1], scale);
    return true;
}

// Works in place, so it must run once on a freshly built form; a second call would divide again.
// The power of x that integration adds is not stored, and EvaluateIntegral multiplies it in.
void CubicPairCurve::Integrate()
{
    for (CubicSegment& s : segments)
    {
        s.a /= 4.0f;
        s.b /= 3.0f;
        s.c /= 2.0f;
    }
}

void CubicPairCurve::DoubleIntegrate()
{
    // Has to be taken while the coefficients are still those of the curve itself.
    splitIntegral = IntegralOver(segments[0], splitTime);
    for (CubicSegment& s : segments)
    {
        // Integrating x^3 twice divides by 4 * 5, x^2 by 3 * 4, x by 2 * 3 and the constant by 2.
        // The input is therefore the form as built, not one already passed through Integrate.
        s.a /= 20.0f;
        s.b /= 12.0f;
        s.c /= 6.0f;
        s.d /= 2.0f;
    }
}

float CubicPairCurve::EvaluateIntegral(float t) const
{
    const CubicSegment& s0 = segments[0];
    const CubicSegment& s1 = segments[1];
    // u is the time spent in the first segment and v the time in the second. Before the split v is
    // 0 and its term vanishes; after it u stays at splitTime and contributes the first segment's
    // whole integral.
    const float u = std::min(t, splitTime);
    const float v = std::max(t - splitTime, 0.0f);
    return u * (s0.d + u * (s0.c + u * (s0.b + s0.a * u))) + v * (s1.d + v * (s1.c + v * (v * s1.a + s1.b)));
}

float CubicPairCurve::EvaluateDoubleIntegral(float t) const
{
    const CubicSegment& s0 = segments[0];
    const CubicSegment& s1 = segments[1];
    const float u = std::min(t, splitTime);
    const float v = std::max(t - splitTime, 0.0f);
    // Past the split the first integral already stands at splitIntegral, which adds v *
    // splitIntegral. A constant 2 split at 0.5 has splitIntegral 1 and d = 1 after the division,
    // so t = 1 gives 0.5 + 0.25 + 0.25 = 1.
    return v * splitIntegral + u * u * (s0.d + u * (s0.c + u * (s0.b + s0.a * u))) +
           v * v * (s1.d + v * (s1.c + v * (v * s1.a + s1.b)));
}

void CubicPairCurve::FindIntegralRange(float& minimum, float& maximum) const
{
    // An integral from 0 is 0 at t = 0, so the range always contains 0. The form must have been
    // through Integrate first.
    minimum = maximum = 0.0f;
    IncludeIntegralExtrema(*this, segments[0], 0.0f, splitTime, minimum, maximum);
    IncludeIntegralExtrema(*this, segments[1], splitTime, 1.0f, minimum, maximum);
}

void CubicPairCurve::FindDoubleIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    IncludeDoubleIntegralSamples(*this, minimum, maximum);
}

bool CubicPiecewiseCurve::Fits(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return true;
    // A first key not exactly at 0 needs a flat segment before it, and a last key not exactly at 1
    // needs one after it. Nine keys from 0 to 1 take eight segments and fit; eight keys from 0.1
    // to 0.9 take nine and do not.
    const int segmentsNeeded =
        (curve.GetKey(0).time == 0.0f ? count - 1 : count) + (curve.GetKey(count - 1).time != 1.0f ? 1 : 0);
    return segmentsNeeded < kMaxSegments + 1;
}

bool CubicPiecewiseCurve::Build(const AnimationCurve& curve, float scale)
{
    // Clearing everything first means that a rejected or empty curve is left as a single zero
    // segment that covers the whole range.
    for (int i = 0; i < kMaxSegments; i++)
    {
        segments[i] = CubicSegment{0.0f, 0.0f, 0.0f, 0.0f};
        integralCache[i] = 0.0f;
        doubleIntegralCache[i] = 0.0f;
        endTimes[i] = 0.0f;
    }
    segmentCount = 1;
    endTimes[0] = kLastSegmentEnd;
    const int count = curve.GetKeyCount();
    // A curve of more segments than the form holds would write past it.
    if (!Fits(curve))
        return false;
    if (count == 0)
        return true;
    if (count == 1)
    {
        segments[0].d = curve.GetKey(0).value * scale;
        return true;
    }

    int slot = 0;
    const Keyframe& first = curve.GetKey(0);
    // Holds the first key's value from time 0 up to that key.
    if (first.time != 0.0f)
    {
        segments[slot].d = first.value;
        endTimes[slot] = first.time;
        slot++;
    }
    for (int i = 0; i + 1 < count; i++, slot++)
    {
        segments[slot] = MakeSegmentCubic(curve.GetKey(i), curve.GetKey(i + 1));
        endTimes[slot] = curve.GetKey(i + 1).time;
    }
    const Keyframe& last = curve.GetKey(count - 1);
    if (last.time != 1.0f)
    {
        segments[slot].d = last.value;
        slot++;
    }
    segmentCount = slot;
    // Replaces the last segment's end, whether it came from a key or from the flat tail, which has
    // not set one yet.
    endTimes[slot - 1] = kLastSegmentEnd;
    for (int i = 0; i < slot; i++)
        ScaleSegment(segments[i], scale);
    return true;
}

// An end time belongs to the segment that ends there. The result is -1 for times past the last
// end, and each caller handles that itself.
int CubicPiecewiseCurve::FindSegment(float t) const
{
    for (int i = 0; i < segmentCount; i++)
        if (t <= endTimes[i])
            return i;
    return -1;
}

float CubicPiecewiseCurve::Evaluate(float t) const
{
    int i = FindSegment(t);
    if (i < 0)
        i = segmentCount - 1;
    return segments[i].Evaluate(t - SegmentStart(i));
}

void CubicPiecewiseCurve::Integrate()
{
    // integralCache[i] becomes the curve's integral from 0 to the start of segment i. It is summed
    // before the loop below divides the coefficients that IntegralOver reads.
    integralCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; i++)
        integralCache[i] = integralCache[i - 1] + IntegralOver(segments[i - 1], endTimes[i - 1] - SegmentStart(i - 1));
    for (int i = 0; i < segmentCount; i++)
    {
        segments[i].a /= 4.0f;
        segments[i].b /= 3.0f;
        segments[i].c /= 2.0f;
    }
}

void CubicPiecewiseCurve::DoubleIntegrate()
{
    integralCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; i++)
        integralCache[i] = integralCache[i - 1] + IntegralOver(segments[i - 1], endTimes[i - 1] - SegmentStart(i - 1));
    for (int i = 0; i < segmentCount; i++)
    {
        segments[i].a /= 20.0f;
        segments[i].b /= 12.0f;
        segments[i].c /= 6.0f;
        segments[i].d /= 2.0f;
    }
    // Runs after the division because it reads the twice-integrated coefficients. Each step adds
    // the area gathered so far times the segment's length, plus the segment's own second integral.
    doubleIntegralCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; i++)
    {
        const CubicSegment& s = segments[i];
        const float length = std::max(endTimes[i] - SegmentStart(i), 0.0f);
        doubleIntegralCache[i + 1] = doubleIntegralCache[i] + length * integralCache[i] +
                                     length * length * (s.d + length * (s.c + length * (s.b + length * s.a)));
    }
}

float CubicPiecewiseCurve::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const CubicSegment& s = segments[i];
    const float x = t - SegmentStart(i);
    return integralCache[i] + x * (s.d + x * (s.c + x * (s.b + x * s.a)));
}

float CubicPiecewiseCurve::EvaluateDoubleIntegral(float t) const
{
    int i = FindSegment(t);
    if (i < 0)
        i = segmentCount - 1;
    const CubicSegment& s = segments[i];
    const float x = t - SegmentStart(i);
    // The three terms are the second integral at the segment's start, the growth from the area
    // gathered before it, and the segment's own part.
    return doubleIntegralCache[i] + x * integralCache[i] + x * x * (s.d + x * (s.c + x * (s.b + x * s.a)));
}

void CubicPiecewiseCurve::FindIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    for (int i = 0; i < segmentCount; i++)
    {
        // The last segment runs on to 1.01; the range is over [0, 1].
        const float end = std::min(endTimes[i], 1.0f);
        IncludeIntegralExtrema(*this, segments[i], SegmentStart(i), end, minimum, maximum);
    }
}

void CubicPiecewiseCurve::FindDoubleIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    IncludeDoubleIntegralSamples(*this, minimum, maximum);
}

// The pairs are built but not marked valid, so a curve mode set on a new object evaluates the
// AnimationCurves until cubicPairsValid is set.
MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMinMaxConstant), cubicPairsValid(false)
{
    SetFlatCurve(maxCurve, 1.0f);
    SetFlatCurve(minCurve, 0.0f);
    maxCubicPair.Build(maxCurve, 1.0f);
    minCubicPair.Build(minCurve, 1.0f);
}

// The scalar is baked into the pairs, and SampleAt does not apply it again to them. After a change
// to the scalar, a curve or the mode, call this again and store the result in cubicPairsValid,
// which it does not set itself.
bool MinMaxCurve::BuildCubicPairs()
{
    const bool maxBuilt = maxCubicPair.Build(maxCurve, scalar);
    // In a mode without a minimum curve both sides hold the maximum curve, so blending them gives
    // the same value for any random number.
    const bool minBuilt = minCubicPair.Build(UsesMinCurve() ? minCurve : maxCurve, scalar);
    return maxBuilt && minBuilt;
}

void MinMaxCurve::FindValueRange(float& minimum, float& maximum) const
{
    float low = INFINITY, high = -INFINITY;
    IncludeCurveRange(maxCurve, low, high);
    if (UsesMinCurve())
        IncludeCurveRange(minCurve, low, high);
    minimum = scalar * low;
    maximum = scalar * high;
}

// Takes the mode as an argument, so it can be asked about a mode other than the stored one. The
// minimum curve counts only in the two random modes.
bool MinMaxCurve::FitsPiecewise(int state) const
{
    const bool both = state == kMinMaxRandomBetweenCurves || state == kMinMaxRandomBetweenConstants;
    return CubicPiecewiseCurve::Fits(maxCurve) && (!both || CubicPiecewiseCurve::Fits(minCurve));
}

// The results of Build are not passed on: a curve with too many segments comes out as zero here.
// FitsPiecewise tells beforehand.
void MinMaxCurve::BuildPiecewisePair(CubicPiecewiseCurve& maximum, CubicPiecewiseCurve& minimum) const
{
    maximum.Build(maxCurve, scalar);
    minimum.Build(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::FindIntegratedRange(float& minimum, float& maximum) const
{
    // A constant c integrates to c t, which spans 0 and c over [0, 1].
    float lower, upper;
    if (GetConstantValues(lower, upper))
    {
        // The 0 stands for the integral at t = 0: constants 2 and 3 give [0, 3], while -2 and 3
        // give [-2, 3].
        minimum = std::min({0.0f, lower, upper});
        maximum = std::max({0.0f, lower, upper});
        return;
    }
    float range[2][2];
    if (cubicPairsValid)
    {
        // Copies, because Integrate overwrites coefficients that SampleAt still needs in their
        // original form.
        CubicPairCurve pairs[2] = {maxCubicPair, minCubicPair};
        for (int i = 0; i < 2; i++)
        {
            pairs[i].Integrate();
            pairs[i].FindIntegralRange(range[i][0], range[i][1]);
        }
    }
    else
    {
        CubicPiecewiseCurve forms[2];
        BuildPiecewisePair(forms[0], forms[1]);
        for (int i = 0; i < 2; i++)
        {
            forms[i].Integrate();
            forms[i].FindIntegralRange(range[i][0], range[i][1]);
        }
    }
    // A random blend lies between the two sides at each time, so the union of their ranges holds
    // every particle's integral.
    minimum = std::min(range[0][0], range[1][0]);
    maximum = std::max(range[0][1], range[1][1]);
}

void MinMaxCurve::FindDoubleIntegratedRange(float& minimum, float& maximum) const
{
    // Twice integrated, a constant c is c t^2 / 2.
    float lower, upper;
    if (GetConstantValues(lower, upper))
    {
        // Largest in size at t = 1, where it is c / 2: constants -2 and 3 give [-1, 1.5].
        minimum = std::min({0.0f, lower * 0.5f, upper * 0.5f});
        maximum = std::max({0.0f, lower * 0.5f, upper * 0.5f});
        return;
    }
    float range[2][2];
    if (cubicPairsValid)
    {
        CubicPairCurve pairs[2] = {maxCubicPair, minCubicPair};
        for (int i = 0; i < 2; i++)
        {
            pairs[i].DoubleIntegrate();
            pairs[i].FindDoubleIntegralRange(range[i][0], range[i][1]);
        }
    }
    else
    {
        CubicPiecewiseCurve forms[2];
        BuildPiecewisePair(forms[0], forms[1]);
        for (int i = 0; i < 2; i++)
        {
            forms[i].DoubleIntegrate();
            forms[i].FindDoubleIntegralRange(range[i][0], range[i][1]);
        }
    }
    minimum = std::min(range[0][0], range[1][0]);
    maximum = std::max(range[0][1], range[1][1]);
}

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    // The pairs are not transferred but derived, so they are rebuilt on reading, after the scalar,
    // curves and mode they depend on have arrived.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        cubicPairsValid = BuildCubicPairs();
}

VANTU_INSTANTIATE_TRANSFER(MinMaxCurve)
