#pragma once

// The kit's own effect units, made by type: their parameters with ranges and
// defaults, and the block processing each type's law gives (see README).

#include <cstddef>

#include "Platform/AudioKit/AudioKitInternal.h"

namespace AudioKit
{
constexpr int kMaxEffectParameters = 16;
constexpr int kMaxEffectChannels = 8;

struct EffectParameter
{
    float minimum;
    float maximum;
    float initial;
};

// The effect types the kit makes, with their parameter table; null for any
// other type.
const char* EffectTypeName(AUDIOKIT_DSP_TYPE type);
int EffectParameterCount(AUDIOKIT_DSP_TYPE type);
const EffectParameter* EffectParameters(AUDIOKIT_DSP_TYPE type);

struct Biquad
{
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1[kMaxEffectChannels] = {};
    float z2[kMaxEffectChannels] = {};
};

struct EffectState
{
    AUDIOKIT_DSP_TYPE type = 0;
    float parameters[kMaxEffectParameters] = {};
    // Set when a parameter or the format changed: coefficients and delay
    // lines are made again before the next block.
    bool dirty = true;
    int rate = 0;
    int channels = 0;
    Biquad filter;
    // Delay lines, interleaved by channel (echo, chorus, reverb's lines).
    SampleVector line;
    size_t lineFrames = 0;
    size_t position = 0;
    size_t delayFrames = 0;
    double phase = 0.0;
    // The reverb: four lines of their own lengths and gains.
    size_t reverbLength[4] = {};
    size_t reverbPosition[4] = {};
    float reverbGain[4] = {};
    SampleVector reverbLines[4];
    SampleVector preDelay;
    size_t preDelayFrames = 0;
    size_t preDelayPosition = 0;
    // The 3D reverbs' level for this block (1 without any).
    float zoneLevel = 1.0f;
};

// Sets the type's initial parameters.
void InitEffect(EffectState& effect, AUDIOKIT_DSP_TYPE type);
// AUDIOKIT_ERR_INVALID_PARAM for an index past the type's count or a value
// outside its range (the value is then left as it was).
AUDIOKIT_RESULT SetEffectParameter(EffectState& effect, int index, float value);
// Processes frames interleaved frames of channels samples; in and out do not
// overlap. Allocates only when the format or a length changed.
void ProcessEffect(EffectState& effect, const float* in, float* out, unsigned int frames, int channels, int rate);
}  // namespace AudioKit
