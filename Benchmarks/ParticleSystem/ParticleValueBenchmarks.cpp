// Particle values against the general curves they stand in for: the cubic
// pair of a random-between-curves value against evaluating both curves, and
// the start of a batch of particles against the plain loop a user would write
// with the engine's generator, curves and a float colour blend.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"

namespace
{
// Builds a curve of two segments with fixed slopes, so evaluation has to pick a segment. The
// middle time must lie between 0 and 1 to keep the keys in order; inputs outside that range hold
// the end values.
AnimationCurve ThreeKeys(float a, float b, float c, float middle)
{
    Keyframe keys[3] = {Keyframe(0.0f, a), Keyframe(middle, b), Keyframe(1.0f, c)};
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = keys[1].outSlope = -0.5f;
    keys[2].inSlope = 2.0f;
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    curve.SetPreInfinity(kCurveWrapClamp);
    curve.SetPostInfinity(kCurveWrapClamp);
    return curve;
}

// The two arrays run in step: t[i] is a curve time and r[i] the blend factor used with it.
struct CurveSamples
{
    std::vector<float> t;
    std::vector<float> r;
};

// Filled on the first call and shared afterwards, so both curve benchmarks read identical inputs.
// They call it before their timed loops, which keeps the filling out of the results.
const CurveSamples& Samples()
{
    static CurveSamples samples;
    if (samples.t.empty())
    {
        const size_t count = BenchmarkDataSize(1000000);
        Rand random(7);
        for (size_t i = 0; i < count; i++)
        {
            samples.t.push_back(RandomOutputToFloat(random.Get()));
            samples.r.push_back(RandomOutputToFloat(random.Get()));
        }
    }
    return samples;
}

void MinMaxCurveEvaluate_Ours(benchmark::State& state)
{
    const CurveSamples& samples = Samples();
    MinMaxCurve value;
    value.maxCurve = ThreeKeys(1.0f, 3.0f, 2.0f, 0.4f);
    // The middle keys sit at 0.4 and 0.6, so for times between them the two curves are in
    // different segments.
    value.minCurve = ThreeKeys(0.0f, 0.5f, 1.5f, 0.6f);
    value.scalar = 2.0f;
    value.minMaxState = kMinMaxRandomBetweenCurves;
    // Comes after the curves are assigned, because the pairs are made from them. The result is
    // kept as the flag that says whether they can be used.
    value.cubicPairsValid = value.BuildCubicPairs();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < samples.t.size(); i++)
            sum += value.Evaluate(samples.t[i], samples.r[i]);
        // Uses the sum, without which the compiler could remove the whole loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)samples.t.size());
}
BENCHMARK(MinMaxCurveEvaluate_Ours);

void MinMaxCurveEvaluate_Peer(benchmark::State& state)
{
    const CurveSamples& samples = Samples();
    AnimationCurve upper = ThreeKeys(1.0f, 3.0f, 2.0f, 0.4f);
    AnimationCurve lower = ThreeKeys(0.0f, 0.5f, 1.5f, 0.6f);
    const float scalar = 2.0f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < samples.t.size(); i++)
        {
            const float t = samples.t[i];
            const float r = samples.r[i];
            // Blends the scaled curves by r, where 1 gives the upper and 0 the lower. With upper
            // 3, lower 0.5, scalar 2 and r 0.25 the sum is 0.25 * 6 + 0.75 * 1 = 2.25.
            sum += r * (upper.Evaluate(t) * scalar) + (1.0f - r) * (lower.Evaluate(t) * scalar);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)samples.t.size());
}
BENCHMARK(MinMaxCurveEvaluate_Peer);

// Stores each constant as a flat curve with equal keys at 0 and 1, so the peer can evaluate the
// same values as ordinary curves. The scalar is left as it was.
void RandomBetweenConstants(MinMaxCurve& value, float low, float high)
{
    const Keyframe lows[2] = {Keyframe(0.0f, low), Keyframe(1.0f, low)};
    const Keyframe highs[2] = {Keyframe(0.0f, high), Keyframe(1.0f, high)};
    value.minCurve.Assign(lows, lows + 2);
    value.maxCurve.Assign(highs, highs + 2);
    value.minMaxState = kMinMaxRandomBetweenConstants;
}

// Sets the two key colours only; the number of keys and their times stay as Gradient sets them up.
Gradient TwoKeyGradient(ColorRGBA32 from, ColorRGBA32 to)
{
    Gradient gradient;
    gradient.SetKey(0, from);
    gradient.SetKey(1, to);
    return gradient;
}

// Unpacks a packed colour to channels from 0 to 1, for example 128 to about 0.502.
ColorRGBAf ToFloat(uint32_t packed)
{
    const ColorRGBA32 c(packed);
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

const size_t kStartCount = 100000;

void InitialModuleStart_Ours(benchmark::State& state)
{
    const size_t count = BenchmarkDataSize(kStartCount);
    ParticleSystemMainSettings settings;
    settings.randomSeed = 11;
    InitialModule initial;
    RandomBetweenConstants(initial.startLifetime, 1.0f, 3.0f);
    RandomBetweenConstants(initial.startSpeed, 2.0f, 5.0f);
    RandomBetweenConstants(initial.startSize, 0.5f, 1.5f);
    RandomBetweenConstants(initial.startRotation, -1.0f, 1.0f);
    initial.startColor.minMaxState = kMinMaxGradientRandomGradients;
    initial.startColor.minGradient = TwoKeyGradient(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 128));
    initial.startColor.maxGradient = TwoKeyGradient(ColorRGBA32(0, 255, 0, 255), ColorRGBA32(255, 255, 0, 64));
    // Follows the assignment of settings.randomSeed, which it takes the seed from.
    initial.ResetSeed(settings);
    ParticleArrays particles;
    // Sized once before the loop, so iterations overwrite the same particles and no growth is
    // timed.
    particles.Resize(count);
    Matrix4x4f emitter;
    emitter.SetIdentity();
    for (auto _ : state)
    {
        initial.Start(settings, particles, emitter, 0, 1.25f);
        benchmark::DoNotOptimize(particles.lifetime.data());
        // Makes the compiler treat memory as read here, so the stores of one iteration can't be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
}
BENCHMARK(InitialModuleStart_Ours);

void InitialModuleStart_Peer(benchmark::State& state)
{
    const size_t count = BenchmarkDataSize(kStartCount);
    struct Range
    {
        AnimationCurve low, high;
    };
    Range ranges[4];
    // Rows are lifetime, speed, size and rotation, with the same ranges as in
    // InitialModuleStart_Ours. The loop below picks values by these positions, so the order
    // matters.
    const float bounds[4][2] = {{1.0f, 3.0f}, {2.0f, 5.0f}, {0.5f, 1.5f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; i++)
    {
        MinMaxCurve value;
        RandomBetweenConstants(value, bounds[i][0], bounds[i][1]);
        ranges[i].low = value.minCurve;
        ranges[i].high = value.maxCurve;
    }
    const Gradient lowGradient = TwoKeyGradient(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 128));
    const Gradient highGradient = TwoKeyGradient(ColorRGBA32(0, 255, 0, 255), ColorRGBA32(255, 255, 0, 64));
    ParticleArrays particles;
    particles.Resize(count);
    Rand random(11);
    // The batch starts at one moment, so every particle shares this time, 1.25 / 5 = 0.25. That
    // lets the gradients be evaluated once, outside the timed loop.
    const float tn = 1.25f / 5.0f;
    // The two colours at the batch's time, blended per particle in float.
    const ColorRGBAf low = ToFloat(EvaluateGradient(lowGradient, tn));
    const ColorRGBAf high = ToFloat(EvaluateGradient(highGradient, tn));
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; i++)
        {
            // One draw supplies both the curve blend and the colour blend.
            const uint32_t output = random.Get();
            // The low 23 bits over their largest value, giving 0 to 1 with both ends included.
            const float r = (float)(output & 0x7FFFFF) / (float)0x7FFFFF;
            // Bits 15 to 22 are the top eight of those 23, so the colour follows r in coarser
            // steps and stops at 255/256. An output of 0x400000 gives about 0.5 for both.
            const float f = (float)((output >> 15) & 0xFF) / 256.0f;
            float values[4];
            for (int k = 0; k < 4; k++)
                values[k] = (1.0f - r) * ranges[k].low.Evaluate(tn) + r * ranges[k].high.Evaluate(tn);
            const ColorRGBAf c(low.r + (high.r - low.r) * f, low.g + (high.g - low.g) * f, low.b + (high.b - low.b) * f,
                               low.a + (high.a - low.a) * f);
            particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
            particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // The floor keeps the lifetime above zero, so an age fraction can be divided by it.
            particles.lifetime[i] = particles.startLifetime[i] = values[0] > 1e-5f ? values[0] : 1e-5f;
            // Negative sizes become zero.
            particles.size[i] = values[2] > 0.0f ? values[2] : 0.0f;
            particles.rotation[i] = values[3];
            // The casts drop the fraction; channels between 0 and 1 stay within a byte.
            particles.color[i] = ColorRGBA32((uint8_t)(c.r * 255.0f), (uint8_t)(c.g * 255.0f), (uint8_t)(c.b * 255.0f),
                                             (uint8_t)(c.a * 255.0f));
            // The second draw for this particle. The generator is not reseeded, so each iteration
            // continues the sequence with new values.
            particles.randomSeed[i] = random.Get();
        }
        benchmark::DoNotOptimize(particles.lifetime.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
}
BENCHMARK(InitialModuleStart_Peer);
}  // namespace
