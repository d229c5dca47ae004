#pragma once

// A mixer's kit graph built from its constant: a channel group per group in
// the group tree, each group's effect units and fader, the side-chain
// buffers, and the muted "MuteGroup" that takes the input of muted groups.
// Every frame the update moves the parameters towards the current snapshot,
// applies the exposed overrides and hands the kit what changed.

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

struct GUID;
using AudioMixerBlob::AudioMixerConstant;

struct AudioMixerMemory
{
    AudioKit::ChannelGroup** channelGroups = nullptr;
    AudioKit::DSP** vuFaderUnits = nullptr;
    MixerGroupFader* embeddedFaders = nullptr;
    MixerGroupFader* vuFaders = nullptr;
    AudioMixerEffectMemory* effects = nullptr;
    uint64_t parameterCount = 0;
    float* startValues = nullptr;
    float* currentValues = nullptr;
    float* lastAppliedValues = nullptr;
    uint8_t* changed = nullptr;
    float* exposedOverrides = nullptr;
    float progress = 1.0f;
    float duration = 0.0f;
    int32_t currentSnapshot = 0;
    uint8_t* muted = nullptr;
    AudioKit::ChannelGroup* muteGroup = nullptr;
    float* sideChainMemory = nullptr;
    const AudioMixerConstant* constant = nullptr;
};

// The fast level conversions the mixer uses everywhere.
float MixerFastExp2(float x);
float MixerDecibelsToLinear(float decibels);
float MixerDecibelsToPower(float decibels);
// Transition shape (0..5) between a and b at progress e.
float MixerTransitionValue(uint32_t shape, float a, float b, float e);

// Null when the constant fails ValidateAudioMixerConstant or a kit call
// that the graph cannot do without fails.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, AudioKit::System* system,
                                         Kinemot::memory::Allocator& allocator, int requestedStartSnapshot,
                                         bool suspendEnabled);
void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, AudioKit::System* system,
                      float deltaTime, float suspendThreshold);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, AudioKit::System* system,
                             Kinemot::memory::Allocator& allocator);

void TransitionToSnapshot(AudioMixerMemory& memory, int index, float duration);
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
AudioKit::ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                                   const GUID& guid);
void RouteMixerOutput(AudioMixerMemory& memory, AudioKit::ChannelGroup* parent);
void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, int group, bool muted);
void RefreshEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void SetMixerSuspended(AudioMixerMemory& memory, bool suspend);
bool IsAnyChannelPlaying(AudioKit::ChannelGroup* group);
void SetExposedParameter(AudioMixerMemory& memory, int index, float value);
void ClearExposedParameter(AudioMixerMemory& memory, int index);
void ClearAllExposedParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory);
