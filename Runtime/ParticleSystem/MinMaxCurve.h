#pragma once

#include <cstdint>

#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/AnimationCurve.h"

// One cubic ((a x + b) x + c) x + d.
struct CubicSegment
{
    float a, b, c, d;

    float Evaluate(float x) const { return ((a * x + b) * x + c) * x + d; }
};

// A curve of at most three keys spanning [0, 1] as two cubics, the second
// starting at splitTime. Per-particle code evaluates this in place of the
// general curve.
struct CubicPairCurve
{
    CubicSegment segments[2];
    float splitTime;
    // The integral of segment 0 over [0, splitTime]; set by DoubleIntegrate.
    float splitIntegral;

    // False, and the form unchanged, for a curve that does not fit: more than
    // three keys, or two or three whose ends are not within 1e-4 of 0 and 1.
    bool Build(const AnimationCurve& curve, float scale);
    // Written without a branch: per-particle times fall on either side at random.
    float Evaluate(float t) const
    {
        const bool second = t > splitTime;
        const float x = t - (second ? splitTime : 0.0f);
        return segments[second ? 1 : 0].Evaluate(x);
    }

    // Turn the form into its first or second integral; the Evaluate*
    // functions below read the turned form.
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void FindIntegralRange(float& minimum, float& maximum) const;
    void FindDoubleIntegralRange(float& minimum, float& maximum) const;
};

// A curve of at most eight segments over [0, 1], for integration. Segment i
// covers (endTimes[i-1], endTimes[i]] with its polynomial in t minus its
// start; the last ends at 1.01 so that 1 always falls inside.
struct CubicPiecewiseCurve
{
    static constexpr int kMaxSegments = 8;

    CubicSegment segments[kMaxSegments];
    float integralCache[kMaxSegments];
    float doubleIntegralCache[kMaxSegments];
    float endTimes[kMaxSegments];
    int32_t segmentCount;

    // Whether a curve needs at most eight segments.
    static bool Fits(const AnimationCurve& curve);
    // A curve that does not fit leaves one zero segment and returns false.
    bool Build(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const;

    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void FindIntegralRange(float& minimum, float& maximum) const;
    void FindDoubleIntegralRange(float& minimum, float& maximum) const;

private:
    int FindSegment(float t) const;
    float SegmentStart(int index) const { return index == 0 ? 0.0f : endTimes[index - 1]; }
};

// The real roots of a x^3 + b x^2 + c x + d (a quadratic when |a| < 1e-4);
// returns how many were written.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// The cubic of one key pair in x = t - left time. Keys closer than 1e-4 are
// treated as 1e-4 apart; a stepped side (+infinity slope) gives the left value.
CubicSegment MakeSegmentCubic(const Keyframe& left, const Keyframe& right);

enum MinMaxCurveState
{
    kMinMaxConstant = 0,
    kMinMaxSingleCurve = 1,
    kMinMaxRandomBetweenCurves = 2,
    kMinMaxRandomBetweenConstants = 3,
};

// An animated float of a particle module: a constant, a curve over
// normalised time, or a per-particle random choice between two constants or
// two curves. A mode read from data outside 0-3 is kept and evaluates as a
// constant.
class MinMaxCurve
{
public:
    // The value at one time, ready to blend by any random value: the
    // per-particle loops that share one time sample once.
    struct Sample
    {
        float lower;
        float upper;
        bool blend;

        float Value(float r) const { return blend ? (1.0f - r) * lower + r * upper : upper; }
    };

    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds both fast forms from the curves scaled by the scalar; true only
    // when both fit.
    bool BuildCubicPairs();

    // Random modes blend the lower and upper side by r; callers without a
    // random value pass 1 for the upper side.
    float Evaluate(float t, float r) { return SampleAt(t).Value(r); }
    Sample SampleAt(float t)
    {
        switch (minMaxState)
        {
            case kMinMaxRandomBetweenConstants:
                return {FirstKeyValue(minCurve) * scalar, scalar * FirstKeyValue(maxCurve), true};
            case kMinMaxSingleCurve:
            case kMinMaxRandomBetweenCurves:
                if (cubicPairsValid)
                    return {minCubicPair.Evaluate(t), maxCubicPair.Evaluate(t), true};
                if (minMaxState == kMinMaxRandomBetweenCurves)
                    return {minCurve.Evaluate(t) * scalar, maxCurve.Evaluate(t) * scalar, true};
                return {0.0f, maxCurve.Evaluate(t) * scalar, false};
            default:
                return {0.0f, scalar, false};
        }
    }

    // For the constant modes, the two values the random value blends (the
    // same one twice for a constant) and true; false for the curve modes.
    bool GetConstantValues(float& lower, float& upper) const
    {
        if (minMaxState == kMinMaxConstant)
        {
            lower = upper = scalar;
            return true;
        }
        if (minMaxState == kMinMaxRandomBetweenConstants)
        {
            lower = FirstKeyValue(minCurve) * scalar;
            upper = scalar * FirstKeyValue(maxCurve);
            return true;
        }
        return false;
    }

    // The value's range over [0, 1]; (+infinity, -infinity) scaled for an
    // empty curve.
    void FindValueRange(float& minimum, float& maximum) const;
    // Ranges of the first and second integral over [0, 1] of both sides.
    void FindIntegratedRange(float& minimum, float& maximum) const;
    void FindDoubleIntegratedRange(float& minimum, float& maximum) const;
    bool FitsPiecewise(int state) const;
    void BuildPiecewisePair(CubicPiecewiseCurve& maximum, CubicPiecewiseCurve& minimum) const;

    bool UsesMinCurve() const
    {
        return minMaxState == kMinMaxRandomBetweenCurves || minMaxState == kMinMaxRandomBetweenConstants;
    }

    CubicPairCurve maxCubicPair;
    CubicPairCurve minCubicPair;
    float scalar;
    int16_t minMaxState;
    bool cubicPairsValid;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

private:
    static float FirstKeyValue(const AnimationCurve& curve)
    {
        return curve.GetKeyCount() != 0 ? curve.GetKey(0).value : 0.0f;
    }
};

// What each module adds to a particle's seed for its own random values.
enum ParticleRandomOffset : int32_t
{
    kRandomOffsetStartSpeed = -1767223837,
    kRandomOffsetVelocityLimit = 322376503,
    kRandomOffsetForce = 306581307,
    kRandomOffsetColorOverLifetime = 1494990940,
    kRandomOffsetColorBySpeed = 1089181156,
    kRandomOffsetRotationOverLifetime = 1793934638,
    kRandomOffsetRotationBySpeed = -557535583,
    kRandomOffsetMeshChoice = -1135456673,
};

// The n-th float (1, 2 or 3) of a generator seeded with a particle's seed
// plus a per-use offset: stable random numbers without stored state.
inline float ParticleRandomValue(uint32_t particleSeed, int32_t offset, int n)
{
    Rand random(particleSeed + (uint32_t)offset);
    uint32_t output = random.Get();
    for (int i = 1; i < n; i++)
        output = random.Get();
    return RandomOutputToFloat(output);
}

inline uint8_t ParticleRandomByte(uint32_t particleSeed, int32_t offset)
{
    Rand random(particleSeed + (uint32_t)offset);
    return RandomOutputToByte(random.Get());
}
