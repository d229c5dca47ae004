/*
 * Turns a TestMixerDescription into a mixer constant whose arrays come from the caller's
 * allocator, and writes such a constant to stream bytes. Indices and lengths are copied as given
 * and not checked, which lets the tests build corrupted constants for the validator. Each array is
 * constructed, filled and then attached to its pointer member, while names are gathered first and
 * joined into one buffer. The caller owns the result and returns it through
 * DestroyAudioMixerConstant with the same allocator.
 */
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"

#include <cstring>

#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace AudioMixerBlob;

namespace
{
// Takes the pointer by reference so that Set acts on the member inside its record and not on a
// copy. With a count of 0 the source is not read, so the data() of an empty vector may be passed.
template <class T>
T* Fill(Kinemot::memory::Allocator& allocator, OffsetPtr<T>& pointer, const T* source, size_t count)
{
    T* data = allocator.ConstructArray<T>(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = source[i];
    pointer.Set(data);
    return data;
}

// Joins the names with their terminators: "A" and "B" give the four bytes A, 0, B, 0, and the size
// counts the zeros. FindMixerName separates names by these zeros, so leaving one out would merge
// two names and shift all later ones.
void FillNames(Kinemot::memory::Allocator& allocator, uint32_t& size, OffsetPtr<char>& buffer,
               const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined.append(name.c_str(), name.size() + 1);
    size = uint32_t(joined.size());
    Fill(allocator, buffer, joined.data(), joined.size());
}

MixerGUID Words(const GUID& guid)
{
    MixerGUID words;
    // The copy length is that of the destination, so both records must hold the same four words.
    memcpy(words.data, guid.data, sizeof(words.data));
    return words;
}
}  // namespace

GUID TestMixerGroupGUID(uint32_t group)
{
    // Depends on the index alone: group 2 gets 3 in the second word and 14 in the last. A group
    // asset made later from the same index therefore matches, but so does the same position in
    // another mixer.
    return GUID(0x6d697800u, group + 1, 0xa5a5a5a5u, group * 7u);
}

AudioMixerConstant* BuildTestMixerConstant(const TestMixerDescription& d, Kinemot::memory::Allocator& allocator)
{
    AudioMixerConstant* c = AllocateAudioMixerConstant(allocator);
    c->groupCount = uint32_t(d.groups.size());
    GroupConstant* groups = allocator.ConstructArray<GroupConstant>(d.groups.size());
    MixerGUID* groupGUIDs = allocator.ConstructArray<MixerGUID>(d.groups.size());
    std::vector<std::string> groupNames;
    for (size_t i = 0; i < d.groups.size(); ++i)
    {
        const TestMixerGroup& g = d.groups[i];
        groups[i].parentConstantIndex = g.parent;
        groups[i].volumeIndex = g.volumeIndex;
        groups[i].pitchIndex = g.pitchIndex;
        groups[i].mute = g.mute;
        groups[i].solo = g.solo;
        groups[i].bypassEffects = g.bypassEffects;
        groupGUIDs[i] = Words(TestMixerGroupGUID(uint32_t(i)));
        groupNames.push_back(g.name);
    }
    c->groups.Set(groups);
    c->groupGUIDs.Set(groupGUIDs);
    c->effectCount = uint32_t(d.effects.size());
    EffectConstant* effects = allocator.ConstructArray<EffectConstant>(d.effects.size());
    MixerGUID* effectGUIDs = allocator.ConstructArray<MixerGUID>(d.effects.size());
    for (size_t i = 0; i < d.effects.size(); ++i)
    {
        const TestMixerEffect& e = d.effects[i];
        effects[i].type = e.type;
        effects[i].groupConstantIndex = e.group;
        effects[i].sendTargetEffectIndex = e.sendTarget;
        effects[i].wetMixLevelIndex = e.wetIndex;
        effects[i].prevEffectIndex = e.previous;
        effects[i].bypass = e.bypass;
        effects[i].parameterCount = uint32_t(e.parameters.size());
        Fill(allocator, effects[i].parameterIndices, e.parameters.data(), e.parameters.size());
        // The first word differs from those used for groups and snapshots, so GUIDs of the three
        // kinds cannot coincide.
        effectGUIDs[i] = Words(GUID(0x65666600u, uint32_t(i), 1, 2));
    }
    c->effects.Set(effects);
    c->effectGUIDs.Set(effectGUIDs);
    c->numSideChainBuffers = d.sideChainBuffers;
    c->snapshotCount = uint32_t(d.snapshots.size());
    SnapshotConstant* snapshots = allocator.ConstructArray<SnapshotConstant>(d.snapshots.size());
    MixerGUID* snapshotGUIDs = allocator.ConstructArray<MixerGUID>(d.snapshots.size());
    std::vector<std::string> snapshotNames;
    for (size_t i = 0; i < d.snapshots.size(); ++i)
    {
        const TestMixerSnapshot& s = d.snapshots[i];
        // Hashed from the same string that goes into the name buffer, so lookup by hash and by
        // position agree.
        snapshots[i].nameHash = MixerNameHash(s.name.c_str());
        snapshots[i].valueCount = uint32_t(s.values.size());
        Fill(allocator, snapshots[i].values, s.values.data(), s.values.size());
        // The count comes from the types only; transitionIndices must have the same length in the
        // description.
        snapshots[i].transitionCount = uint32_t(s.transitionTypes.size());
        Fill(allocator, snapshots[i].transitionTypes, s.transitionTypes.data(), s.transitionTypes.size());
        Fill(allocator, snapshots[i].transitionIndices, s.transitionIndices.data(), s.transitionIndices.size());
        snapshotGUIDs[i] = Words(GUID(0x736e6100u, uint32_t(i), 3, 4));
        snapshotNames.push_back(s.name);
    }
    c->snapshots.Set(snapshots);
    c->snapshotGUIDs.Set(snapshotGUIDs);
    // Names go in index order, so the n-th name belongs to the n-th record.
    FillNames(allocator, c->groupNameBufferSize, c->groupNameBuffer, groupNames);
    FillNames(allocator, c->snapshotNameBufferSize, c->snapshotNameBuffer, snapshotNames);
    FillNames(allocator, c->pluginEffectNameBufferSize, c->pluginEffectNameBuffer, d.pluginNames);
    // As with the transitions, one count serves two arrays: exposedIndices must be as long as
    // exposedNames.
    c->exposedParameterCount = uint32_t(d.exposedNames.size());
    uint32_t* names = allocator.ConstructArray<uint32_t>(d.exposedNames.size());
    for (size_t i = 0; i < d.exposedNames.size(); ++i)
        names[i] = MixerNameHash(d.exposedNames[i].c_str());
    c->exposedParameterNames.Set(names);
    Fill(allocator, c->exposedParameterIndices, d.exposedIndices.data(), d.exposedIndices.size());
    return c;
}

// The constant is written alone, without an owning object, so byte 0 of the result is the group
// count. The layout tests compute their offsets from that.
std::vector<uint8_t> WriteTestMixerConstant(AudioMixerConstant& constant, Kinemot::memory::Allocator& allocator)
{
    return SerializeWriteWith(0,
                              [&](StreamWriteTransfer& transfer)
                              {
                                  Kinemot::BlobTransferContext context(allocator);
                                  Kinemot::TransferBlobRecord(transfer, context, constant, "m_MixerConstant");
                              });
}

TestMixerDescription MakeTestMixerTree()
{
    TestMixerDescription d;
    // Group g uses value 2g for its volume and 2g + 1 for its pitch, so four groups need eight
    // values in each snapshot.
    d.groups = {{"Master", -1, 0, 1}, {"Music", 0, 2, 3}, {"Effects", 0, 4, 5}, {"Voices", 2, 6, 7}};
    // In "Night" Music is at -6 and Effects at -80, which silences Voices as well because it plays
    // through Effects.
    d.snapshots = {{"Day", {0, 1, 0, 1, 0, 1, 0, 1}, {}, {}}, {"Night", {0, 1, -6, 1, -80, 1, 0, 1}, {}, {}}};
    d.exposedNames = {"MusicVolume"};
    d.exposedIndices = {2};
    return d;
}
