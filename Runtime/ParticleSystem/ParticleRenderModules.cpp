/*
 * Turns a particle's age or speed into what drawing needs: a tint multiplied into the colours
 * already in the array, and a 0 to 1 position in the texture sheet. The Apply methods cover the
 * particles from first up to end, read them and write the caller's array at the same index. Random
 * choices come from the particle's own seed, so they repeat from frame to frame without being
 * stored. CheckConsistency brings the settings into the ranges that Apply divides by, so it
 * belongs before Apply whenever they change.
 */
#include <cmath>

#include "Runtime/Managers/Rand.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kSheetCurveSeedOffset = 0x13740583u;
constexpr uint32_t kSheetRowSeedOffset = 0xAF502044u;

// The lifetime field counts down, so the difference is the time lived: a particle born with 4
// seconds and with 1 left gives 0.75.
float RenderNormalizedAge(const ParticleArrays& particles, size_t i)
{
    const float start = particles.startLifetime[i];
    return (start - particles.lifetime[i]) / start;
}

// A new generator is built per call, so the result depends on the seed and offset alone; different
// offsets give the curve and the row separate values.
float FirstSeededFloat(uint32_t seed, uint32_t offset)
{
    Rand random(seed + offset);
    return RandomOutputToFloat(random.Get());
}

// The gradient colour of one particle by the gradient's mode; the merged
// forms stand in for the key lists.
uint32_t TintFor(const MinMaxGradient& gradient, const MergedKeyGradient& maximum, const MergedKeyGradient& minimum,
                 float t, uint32_t b)
{
    switch (gradient.minMaxState)
    {
        case kMinMaxGradientRandomGradients:
            return LerpPackedColor(EvaluateMergedGradient(minimum, t), EvaluateMergedGradient(maximum, t), b);
        case kMinMaxGradientGradient:
            return EvaluateMergedGradient(maximum, t);
        case kMinMaxGradientRandomColors:
            return LerpPackedColor(gradient.minColor.GetUInt32(), gradient.maxColor.GetUInt32(), b);
        default:
            return gradient.maxColor.GetUInt32();
    }
}

template <class TimeOf>
void TintColors(const MinMaxGradient& gradient, const ParticleArrays& particles, ColorRGBA32* colors, size_t first,
                size_t end, int32_t seedOffset, TimeOf timeOf)
{
    // The merged keys do not depend on the particle, so they are built once before the loop.
    MergedKeyGradient maximum = {};
    MergedKeyGradient minimum = {};
    gradient.BuildMergedKeys(maximum, minimum);
    for (size_t i = first; i < end; i++)
    {
        const uint32_t b = ParticleRandomByte(particles.randomSeed[i], seedOffset);
        const uint32_t tint = TintFor(gradient, maximum, minimum, timeOf(i), b);
        colors[i] = ColorRGBA32(ModulatePackedColor(colors[i].GetUInt32(), tint));
    }
}
}  // namespace

void ColorModule::Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    TintColors(gradient, particles, colors, first, end, kRandomOffsetColorOverLifetime,
               [&](size_t i) { return RenderNormalizedAge(particles, i); });
}

void ColorBySpeedModule::CheckConsistency()
{
    // Keeps the divisor in Apply above zero: a range of 1 to 1 becomes 0.999 to 1. The negated
    // test also catches a NaN lower end.
    if (!(range.x <= range.y - 0.001f))
        range.x = range.y - 0.001f;
}

void ColorBySpeedModule::Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    // Maps the speed range onto 0 to 1: for 2 to 6 the scale is 0.25 and the offset -0.5, so speed
    // 5 gives 0.75.
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    TintColors(gradient, particles, colors, first, end, kRandomOffsetColorBySpeed,
               [&](size_t i)
               {
                   const float s = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]) * scale + offset;
                   return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
               });
}

UVModule::UVModule()
    : ParticleSystemModule(false),
      tilesX(1),
      tilesY(1),
      animationType(kUVAnimationWholeSheet),
      rowIndex(0),
      cycles(1.0f),
      randomRow(true)
{
}

void UVModule::CheckConsistency()
{
    animationType = animationType < 0 ? 0 : (animationType > 1 ? 1 : animationType);
    tilesX = tilesX < 2 ? 1 : (tilesX > kMaxTiles ? kMaxTiles : tilesX);
    tilesY = tilesY < 2 ? 1 : (tilesY > kMaxTiles ? kMaxTiles : tilesY);
    // NaN and anything below 2 run the animation once.
    const float whole = std::trunc(cycles);
    cycles = whole >= 2.0f ? whole : 1.0f;
    if (tilesY < 2 || rowIndex < 0)
        rowIndex = 0;
    else if (rowIndex > tilesY - 1)
        rowIndex = tilesY - 1;
    const float scalar = frameOverTime.scalar;
    frameOverTime.scalar = scalar > 0.0f ? (scalar < 1.0f ? scalar : 1.0f) : 0.0f;
    frameOverTime.BuildCubicPairs();
}

int GetSheetRow(float q, int tilesY)
{
    // With 4 rows, 0.6 gives row 2; a value of exactly 1 would give row 4 and is held at row 3.
    const int row = (int)std::floor((float)tilesY * q);
    return row < tilesY - 1 ? (row > 0 ? row : 0) : tilesY - 1;
}

void UVModule::Apply(const ParticleArrays& particles, float* sheet, size_t first, size_t end)
{
    // The height of one row, 1 / tilesY: 4 by 2 tiles give 0.125 * 4 = 0.5. The product is taken
    // in 64 bits so that it cannot overflow an int.
    const float h = (1.0f / (float)((int64_t)tilesX * (int64_t)tilesY)) * (float)tilesX;
    const bool singleRow = animationType == kUVAnimationSingleRow;
    const float fixedRowStart = h * std::floor((float)tilesY * (h * (float)rowIndex));
    for (size_t i = first; i < end; i++)
    {
        const uint32_t seed = particles.randomSeed[i];
        const float r =
            frameOverTime.minMaxState == kMinMaxConstant ? 1.0f : FirstSeededFloat(seed, kSheetCurveSeedOffset);
        const float f = cycles * frameOverTime.Evaluate(RenderNormalizedAge(particles, i), r);
        // Only the fraction is kept, so the animation restarts at each whole cycle: 2 cycles at
        // curve value 0.75 give 1.5 and then 0.5.
        const float u = f - std::floor(f);
        if (!singleRow)
        {
            sheet[i] = u;
            continue;
        }
        if (!randomRow)
        {
            sheet[i] = (fixedRowStart + h) * u + fixedRowStart * (1.0f - u);
            continue;
        }
        const float rowStart = h * (float)GetSheetRow(FirstSeededFloat(seed, kSheetRowSeedOffset), tilesY);
        // Blends from the row's start to its end: start 0.25, height 0.25 and u 0.5 give 0.375.
        sheet[i] = (1.0f - u) * rowStart + u * (rowStart + h);
    }
}
