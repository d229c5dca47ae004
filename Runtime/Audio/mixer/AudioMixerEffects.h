#pragma once

// The mixer's own units, run through the effect plug-in adapter: the group
// faders, send, receive and the ducking compressor. They meet through
// side-chain buffers that the adapter clears after every mix block.

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioPluginInterface.h"

// The effect data of a fader unit. The main thread writes the target gain
// and re-arms the countdown while the kit's mixer thread reads and counts
// down: both are 32-bit atomics used relaxed.
struct MixerGroupFader
{
    std::atomic<float> targetGain{0.0f};
    float currentGain = 0.0f;
    float levelCoefficient = 0.0f;
    float level = 0.0f;
    std::atomic<uint32_t> flags{0};
    std::atomic<int32_t> suspendCountdown{0};
};
static_assert(sizeof(MixerGroupFader) == 24, "a fader record is six 32-bit fields");

constexpr uint32_t kMixerFaderGainActive = 1;
constexpr uint32_t kMixerFaderTracksLevel = 4;

// One effect of a mixer's runtime. A send unit reads its level from here
// on the mixer thread while the update writes it: a relaxed atomic.
struct AudioMixerEffectMemory
{
    AudioKit::DSP* unit = nullptr;
    AudioKit::DSPConnection* wetConnection = nullptr;
    AudioKit::DSPConnection* dryConnection = nullptr;
    std::atomic<float> wetLevel{0.0f};
    float* sideChainBuffer = nullptr;
};

enum MixerBuiltinEffect
{
    kMixerBuiltinEmbeddedFader,
    kMixerBuiltinVUFader,
    kMixerBuiltinSend,
    kMixerBuiltinReceive,
    kMixerBuiltinDuckVolume,
    kMixerBuiltinCount
};
const AudioPluginDefinition& GetMixerBuiltinDefinition(MixerBuiltinEffect which);

enum DuckVolumeParameter
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeupGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

// The duck's 64-byte block.
struct DuckVolumeState
{
    float envelope;
    float currentGain;
    float parameters[kDuckParameterCount];
    float unused[7];
};
static_assert(sizeof(DuckVolumeState) == 64, "the duck's block is 64 bytes");

int ProcessMixerFader(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels,
                      int outChannels);
int ProcessMixerSend(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels,
                     int outChannels);
int ProcessMixerReceive(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels,
                        int outChannels);
int DuckVolumeCreate(AudioPluginEffectState* state);
int DuckVolumeRelease(AudioPluginEffectState* state);
int DuckVolumeProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels,
                      int outChannels);
int DuckVolumeSetFloatParameter(AudioPluginEffectState* state, int index, float value);
int DuckVolumeGetFloatBuffer(AudioPluginEffectState* state, const char* name, float* buffer, int count);
