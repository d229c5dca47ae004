// Mixer assets read back through the three reading transfer kinds: the
// mixer with its constant, and its group and snapshot assets. Bundles carry
// mixers, so every count and index of the constant is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

using namespace AudioMixerBlob;

namespace
{
// What the runtime would walk of a constant that passes validation: every
// index it uses, every name it looks up.
void CheckMixer(AudioMixer& mixer)
{
    // Seed variant 3 is a mixer without a constant, so null is an ordinary case here. A constant
    // that fails validation is not walked either, because the loops below index its arrays with no
    // bounds checks of their own.
    const AudioMixerConstant* c = mixer.GetConstant();
    if (c == nullptr || ValidateAudioMixerConstant(*c) != nullptr)
        return;
    // Snapshot 0 is read without testing snapshotCount, and its valueCount bounds the loop over
    // every snapshot. Both rely on validation having passed: there must be a first snapshot, and
    // the others must hold at least as many values.
    const uint32_t n = c->snapshots[0].valueCount;
    float sum = 0.0f;
    for (uint32_t s = 0; s < c->snapshotCount; ++s)
    {
        for (uint32_t i = 0; i < n; ++i)
            sum += c->snapshots[s].values[i];
        // Transition indices and types are parallel arrays. Each index picks an entry of the same
        // snapshot's values.
        for (uint32_t k = 0; k < c->snapshots[s].transitionCount; ++k)
            sum += c->snapshots[s].values[c->snapshots[s].transitionIndices[k]] +
                   float(c->snapshots[s].transitionTypes[k]);
    }
    for (uint32_t g = 0; g < c->groupCount; ++g)
    {
        // The result is dropped; the lookup itself is what gets exercised, over a name buffer
        // taken from the input.
        FindMixerName(c->groupNameBuffer.Get(), c->groupNameBufferSize, g);
        sum += float(c->groups[g].volumeIndex < n) + float(c->groupGUIDs[g].data[0]);
    }
    for (uint32_t e = 0; e < c->effectCount; ++e)
    {
        const EffectConstant& effect = c->effects[e];
        // Subtracting the first plugin type gives a zero-based name index, so the first plugin
        // type looks up name 0. Lower types skip the lookup, which keeps the unsigned cast from
        // wrapping.
        if (effect.type >= kMixerEffectFirstPlugin)
            FindMixerName(c->pluginEffectNameBuffer.Get(), c->pluginEffectNameBufferSize,
                          uint32_t(effect.type - kMixerEffectFirstPlugin));
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
            sum += c->snapshots[0].values[effect.parameterIndices[k]];
        sum += float(c->effectGUIDs[e].data[1]);
    }
    for (uint32_t k = 0; k < c->exposedParameterCount; ++k)
        sum += c->snapshots[0].values[c->exposedParameterIndices[k]] + float(c->exposedParameterNames[k]);
    // Using the sum in a branch keeps the compiler from dropping the reads above as dead code.
    if (sum == 1.2345e30f)
        __builtin_trap();
}

// Variant 0 is the plain test tree, 1 adds effects and transitions, 2 also solos a group, 3 leaves
// the constant out, and 4 swaps in another effect list while keeping variant 1's transitions and
// plugin name.
std::vector<uint8_t> WriteMixerSeed(int variant)
{
    AudioMixer* mixer = NewFuzzObject<AudioMixer>();
    mixer->SetName("Seed");
    TestMixerDescription d = MakeTestMixerTree();
    if (variant >= 1)
    {
        d.effects = {{-4, 0, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {-3, 1, 0, 2, kNoIndex, false, {}},
                     {-2, 2, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {1000, 3, kNoIndex, 6, kNoIndex, true, {7, 5}}};
        d.sideChainBuffers = 1;
        d.pluginNames = {"Plug"};
        // Paired by position: value 2 gets type 1 and value 4 gets type 5.
        d.snapshots[1].transitionTypes = {1, 5};
        d.snapshots[1].transitionIndices = {2, 4};
    }
    if (variant == 2)
        d.groups[3].solo = true;
    if (variant == 4)
    {
        // Sends forward between siblings and a chain of previous links: one
        // changed index away from a loop the validator must refuse.
        d.effects = {{-4, 2, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {-3, 2, 2, kNoIndex, 0, false, {}},
                     {-4, 1, kNoIndex, kNoIndex, 1, false, {}},
                     {-3, 3, 2, kNoIndex, 2, false, {}}};
        d.sideChainBuffers = 2;
    }
    if (variant != 3)
        mixer->SetConstant(BuildTestMixerConstant(d, mixer->GetAllocator()));
    // The bytes are a separate vector, so the mixer can be deleted before they are returned.
    std::vector<uint8_t> bytes = WriteFuzzObject(*mixer);
    DeleteFuzzObject(mixer);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 5; ++variant)
    {
        std::vector<uint8_t> bytes = WriteMixerSeed(variant);
        std::string name = "mixer" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
    AudioMixerGroup* group = NewFuzzObject<AudioMixerGroup>();
    group->m_GroupID = TestMixerGroupGUID(2);
    group->m_Children.push_back(PPtr<AudioMixerGroup>(5));
    std::vector<uint8_t> bytes = WriteFuzzObject(*group);
    VantuFuzzWriteSeed(folder, "group", bytes.data(), bytes.size());
    DeleteFuzzObject(group);
}

// There is no selector byte: the same bytes are tried as all three classes, so a seed is exactly
// one object's written form. For groups and snapshots the read alone is the test, hence the empty
// callbacks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<AudioMixer>(bytes, CheckMixer);
    ReadFuzzObjectEveryWay<AudioMixerGroup>(bytes, [](AudioMixerGroup&) {});
    ReadFuzzObjectEveryWay<AudioMixerSnapshot>(bytes, [](AudioMixerSnapshot&) {});
    return 0;
}
