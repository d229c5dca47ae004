#pragma once

// Mixer constants made the way a test describes them, through the engine's
// own allocation (AllocateAudioMixerConstant) and written by its own stream
// writer. Shared by the mixer tests, the fuzz target's seeds and the
// benchmarks.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Files/GUID.h"

struct TestMixerGroup
{
    std::string name;
    int32_t parent = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 1;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

struct TestMixerEffect
{
    int32_t type = -1;
    uint32_t group = 0;
    uint32_t sendTarget = AudioMixerBlob::kNoIndex;
    uint32_t wetIndex = AudioMixerBlob::kNoIndex;
    uint32_t previous = AudioMixerBlob::kNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameters;
};

struct TestMixerSnapshot
{
    std::string name;
    std::vector<float> values;
    std::vector<uint32_t> transitionTypes;
    std::vector<uint32_t> transitionIndices;
};

struct TestMixerDescription
{
    std::vector<TestMixerGroup> groups;
    std::vector<TestMixerEffect> effects;
    std::vector<TestMixerSnapshot> snapshots;
    std::vector<std::string> exposedNames;
    std::vector<uint32_t> exposedIndices;
    std::vector<std::string> pluginNames;
    uint32_t sideChainBuffers = 0;
};

// The GUID the constant gives group i (its assets carry the same).
GUID TestMixerGroupGUID(uint32_t group);

AudioMixerBlob::AudioMixerConstant* BuildTestMixerConstant(const TestMixerDescription& description,
                                                           Kinemot::memory::Allocator& allocator);
// The constant's stream bytes, as the mixer writes them.
std::vector<uint8_t> WriteTestMixerConstant(AudioMixerBlob::AudioMixerConstant& constant,
                                            Kinemot::memory::Allocator& allocator);

// A master (parameters 0 volume, 1 pitch) with children "Music" (2, 3) and
// "Effects" (4, 5); "Effects" has a child "Voices" (6, 7). Two snapshots,
// "Day" and "Night", and the exposed "MusicVolume" on parameter 2.
TestMixerDescription MakeTestMixerTree();
