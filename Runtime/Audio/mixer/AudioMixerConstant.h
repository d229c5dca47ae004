#pragma once

// The precompiled form of a mixer: the group tree, every group's effect
// chain, one value array per snapshot, the names and the exposed parameters.
// It is a blob in the mixer's own allocator and arrives from files, so the
// runtime builds from it only after ValidateAudioMixerConstant passed.

#include <cstdint>

#include "Runtime/AnimationRuntime/Blob.h"

class StreamWriteTransfer;

namespace Kinemot
{
struct BlobTransferContext;
}

namespace AudioMixerBlob
{
using Kinemot::BlobTransferContext;
using Kinemot::OffsetPtr;

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

enum MixerEffectType
{
    kMixerEffectDefault = -1,
    kMixerEffectEmbeddedFader = -2,
    kMixerEffectSend = -3,
    kMixerEffectReceive = -4,
    kMixerEffectDuckVolume = -5,
    kMixerEffectFirstPlugin = 1000,
};

// A GUID as the constant stores it: four words.
struct MixerGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    static constexpr uint64_t kStoredSize = 16;
    static constexpr bool kStoredAsWords = true;
    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static constexpr uint64_t kStoredSize = 16;
    static const char* GetTypeString() { return "GroupConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kNoIndex;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex;
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static constexpr uint64_t kStoredSize = 28;
    static const char* GetTypeString() { return "EffectConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
    // Not stored: set by a read whose two transition arrays disagreed.
    bool trimmed = false;

    static constexpr uint64_t kStoredSize = 16;
    static const char* GetTypeString() { return "SnapshotConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<MixerGUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<MixerGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<MixerGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;
    // Not stored: set by a read in which two arrays that share a count
    // disagreed; each pair was kept at its shorter length.
    bool trimmed = false;
    // Not stored: how many effect and snapshot records a read allocated,
    // which a trimmed count may undercount; their arrays are given back too.
    uint32_t effectRecords = 0;
    uint32_t snapshotRecords = 0;

    static constexpr uint64_t kStoredSize = 48;
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, BlobTransferContext& context);
};

// A new constant from the allocator: every count 0, every array null.
AudioMixerConstant* AllocateAudioMixerConstant(Kinemot::memory::Allocator& allocator);
// Gives every array of the constant, then the record, back to the allocator.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, Kinemot::memory::Allocator& allocator);

// Why the runtime cannot be built from the constant (an index outside its
// array, a group tree with a loop, a snapshot shorter than the parameter
// space, more side-chain users than buffers, no snapshot at all); null when
// it can.
const char* ValidateAudioMixerConstant(const AudioMixerConstant& constant);
// The most units (effects and a group's two faders) a signal passes from any
// group to the master: the kit renders a path one unit inside another.
constexpr uint32_t kMaxMixerPathUnits = 1024;

// The groups with every parent before its children (the master first), in
// one pass over the parent links; null, or why no such order exists (a
// parent outside the groups, a loop). Order holds groupCount entries.
const char* OrderMixerGroups(const AudioMixerConstant& constant, uint32_t* order);

// Whether a read trimmed a pair of arrays, in the constant or a snapshot.
bool AudioMixerConstantWasTrimmed(const AudioMixerConstant& constant);

// The hash every snapshot and exposed-parameter name is known by.
uint32_t MixerNameHash(const char* name);
// Entry index of a buffer of zero-terminated names; null when the buffer
// holds fewer (a last name without its terminator does not count).
const char* FindMixerName(const char* buffer, uint32_t size, uint32_t index);
}  // namespace AudioMixerBlob
