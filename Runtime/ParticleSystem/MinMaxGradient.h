#pragma once

#include <cstdint>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Gradient.h"

// A gradient's colours at every key time, merged into one sorted list, for
// per-particle evaluation: one search and one packed lerp.
using MergedKeyGradient = OptimizedGradient;

// Packed colour arithmetic: red in the low byte, alpha in the high byte.
// f runs from 0 (a) to 256 (b); red and blue interpolate together in the
// even bytes, green and alpha in the odd ones.
inline uint32_t LerpPackedColor(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t redBlue = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    const uint32_t greenAlpha =
        ((a & 0xFF00FF00u) + f * (((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu))) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

// Normalised time to gradient time: above 1 is the end, below 0 (and NaN)
// the start.
inline uint32_t GradientTime(float t)
{
    if (t > 1.0f)
        return 65535u;
    if (!(t > 0.0f))
        return 0u;
    return (uint32_t)(t * 65535.0f + 0.5f);
}

// The gradient's own rule, from its colour and alpha keys.
uint32_t EvaluateGradient(const Gradient& gradient, float t);
uint32_t EvaluateMergedGradient(const MergedKeyGradient& gradient, float t);

// Each channel of a particle colour multiplied by a gradient colour's.
inline uint32_t ModulatePackedColor(uint32_t particle, uint32_t gradient)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t p = (particle >> shift) & 0xFFu;
        const uint32_t g = (gradient >> shift) & 0xFFu;
        result |= ((p * (g + 1u)) >> 8) << shift;
    }
    return result;
}

enum MinMaxGradientState
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientRandomColors = 2,
    kMinMaxGradientRandomGradients = 3,
};

// An animated colour of a particle module: one colour, a gradient over
// normalised time, or a per-particle random choice between two colours or
// two gradients. A mode read from data outside 0-3 is kept and evaluates as
// one colour.
class MinMaxGradient
{
public:
    MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The lower gradient is merged only in mode 3, where it is used.
    void BuildMergedKeys(MergedKeyGradient& maximum, MergedKeyGradient& minimum) const;
    // b is the particle's random byte.
    uint32_t Evaluate(float t, uint32_t b) const
    {
        switch (minMaxState)
        {
            case kMinMaxGradientGradient:
                return EvaluateGradient(maxGradient, t);
            case kMinMaxGradientRandomColors:
                return LerpPackedColor(minColor.GetUInt32(), maxColor.GetUInt32(), b);
            case kMinMaxGradientRandomGradients:
                return LerpPackedColor(EvaluateGradient(minGradient, t), EvaluateGradient(maxGradient, t), b);
            default:
                return maxColor.GetUInt32();
        }
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};
