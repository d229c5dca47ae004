/*
 * Transfers, frees and checks the precompiled form of a mixer. The Transfer methods move the
 * nested arrays in stored order and note when two arrays sharing a count disagreed in length.
 * ValidateAudioMixerConstant is the gate before use: its range checks come first, because the
 * later walks over parents, previous links and sends index the arrays without checks of their own.
 * OrderMixerGroups supplies the parents-first order that both the path length count and the
 * feedback search depend on. Names are matched by hash or found by position in a packed buffer.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/CRC32.h"

namespace AudioMixerBlob
{
namespace
{
// True for both kinds of reading transfer. Only a read can meet two different lengths; the other
// transfers take both arrays from the single count in memory.
template <class TransferFunction>
constexpr bool kReads = Kinemot::kIsByteRead<TransferFunction> || Kinemot::kIsSafeRead<TransferFunction>;

// Two arrays stored one after the other with one count between them. A read
// keeps the shorter length for both, so nothing reads past either array.
template <class TransferFunction, class A, class B>
void TransferPairedArrays(TransferFunction& transfer, BlobTransferContext& context, uint32_t& count,
                          OffsetPtr<A>& first, const char* firstName, OffsetPtr<B>& second, const char* secondName,
                          bool& trimmed, uint32_t* firstRecords = nullptr)
{
    if constexpr (kReads<TransferFunction>)
    {
        // Each array reads its length into its own copy; with one shared variable the second
        // length would overwrite the first and hide the mismatch. Stored lengths of 5 and 3 give a
        // count of 3 and set trimmed.
        uint32_t firstCount = count;
        uint32_t secondCount = count;
        Kinemot::TransferBlobArray(transfer, context, firstCount, first, firstName);
        // Keeps the length from before the trim, 5 in a pair of 5 and 3, because records past the
        // kept count may own arrays that DestroyAudioMixerConstant has to give back.
        if (firstRecords != nullptr)
            *firstRecords = firstCount;
        Kinemot::TransferBlobArray(transfer, context, secondCount, second, secondName);
        // The flag is only ever raised here, never lowered, so one flag can gather the result of
        // several pairs.
        if (firstCount != secondCount)
            trimmed = true;
        count = firstCount < secondCount ? firstCount : secondCount;
    }
    else
    {
        Kinemot::TransferBlobArray(transfer, context, count, first, firstName);
        Kinemot::TransferBlobArray(transfer, context, count, second, secondName);
    }
}

template <class T>
void Give(Kinemot::memory::Allocator& allocator, OffsetPtr<T>& array)
{
    if (!array.IsNull())
        allocator.Deallocate(array.Get());
    // Nulling the pointer turns a second call on the same array into a no-op.
    array.Set(nullptr);
}

// Indices into an array of count elements, none allowed or not.
bool InRange(uint32_t index, uint32_t count)
{
    return index < count;
}
bool NoneOrInRange(uint32_t index, uint32_t count)
{
    // kNoIndex is the largest uint32_t and would fail the range test, so it is let through by
    // name. Code that follows such an index has to test for kNoIndex first.
    return index == kNoIndex || index < count;
}
}  // namespace

template <class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer, BlobTransferContext&)
{
    transfer.Transfer(parentConstantIndex, "parentConstantIndex");
    transfer.Transfer(volumeIndex, "volumeIndex");
    transfer.Transfer(pitchIndex, "pitchIndex");
    transfer.Transfer(mute, "mute");
    transfer.Transfer(solo, "solo");
    transfer.Transfer(bypassEffects, "bypassEffects");
    // Three four-byte indices and three one-byte flags make 15 bytes; the alignment brings the
    // record to the 16 of kStoredSize.
    transfer.Align();
}

template <class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    transfer.Transfer(type, "type");
    transfer.Transfer(groupConstantIndex, "groupConstantIndex");
    transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
    transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
    transfer.Transfer(prevEffectIndex, "prevEffectIndex");
    transfer.Transfer(bypass, "bypass");
    transfer.Align();
    // With an empty array this record takes the 28 bytes of kStoredSize: five four-byte fields,
    // the flag padded to four, and the array's length.
    Kinemot::TransferBlobArray(transfer, context, parameterCount, parameterIndices, "parameterIndices");
}

template <class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    transfer.Transfer(nameHash, "nameHash");
    Kinemot::TransferBlobArray(transfer, context, valueCount, values, "values");
    // A mismatch is noted on the snapshot itself, and AudioMixerConstantWasTrimmed later looks
    // through the snapshots for it.
    TransferPairedArrays(transfer, context, transitionCount, transitionTypes, "transitionTypes", transitionIndices,
                         "transitionIndices", trimmed);
}

// The order of these calls is the stored layout, so moving one changes how existing data is read.
// Eleven array lengths and numSideChainBuffers, four bytes each, add up to the 48 of kStoredSize.
template <class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // No record count is kept for groups: a GroupConstant owns no arrays, so a trimmed one leaves
    // nothing nested to free.
    TransferPairedArrays(transfer, context, groupCount, groups, "groups", groupGUIDs, "groupGUIDs", trimmed);
    TransferPairedArrays(transfer, context, effectCount, effects, "effects", effectGUIDs, "effectGUIDs", trimmed,
                         &effectRecords);
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    TransferPairedArrays(transfer, context, snapshotCount, snapshots, "snapshots", snapshotGUIDs, "snapshotGUIDs",
                         trimmed, &snapshotRecords);
    Kinemot::TransferBlobArray(transfer, context, groupNameBufferSize, groupNameBuffer, "groupNameBuffer");
    // A name buffer can have any byte length, so the stream is realigned before the next length is
    // transferred.
    transfer.Align();
    Kinemot::TransferBlobArray(transfer, context, snapshotNameBufferSize, snapshotNameBuffer, "snapshotNameBuffer");
    transfer.Align();
    Kinemot::TransferBlobArray(transfer, context, pluginEffectNameBufferSize, pluginEffectNameBuffer,
                               "pluginEffectNameBuffer");
    transfer.Align();
    TransferPairedArrays(transfer, context, exposedParameterCount, exposedParameterNames, "exposedParameterNames",
                         exposedParameterIndices, "exposedParameterIndices", trimmed);
}

KINEMOT_INSTANTIATE_BLOB_TRANSFER(GroupConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(EffectConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(SnapshotConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(AudioMixerConstant)

AudioMixerConstant* AllocateAudioMixerConstant(Kinemot::memory::Allocator& allocator)
{
    return allocator.Construct<AudioMixerConstant>();
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, Kinemot::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The larger number covers both origins. A constant filled in memory has its record counts at
    // 0 and relies on effectCount; a read trimmed from 5 effects to 3 has 5 records to visit.
    const uint32_t effects = std::max(constant->effectCount, constant->effectRecords);
    const uint32_t snapshots = std::max(constant->snapshotCount, constant->snapshotRecords);
    for (uint32_t i = 0; i < effects && !constant->effects.IsNull(); ++i)
        Give(allocator, constant->effects[i].parameterIndices);
    for (uint32_t i = 0; i < snapshots && !constant->snapshots.IsNull(); ++i)
    {
        SnapshotConstant& snapshot = constant->snapshots[i];
        Give(allocator, snapshot.values);
        Give(allocator, snapshot.transitionTypes);
        Give(allocator, snapshot.transitionIndices);
    }
    // The record arrays go only after the loops above, which still read the nested pointers stored
    // inside them.
    Give(allocator, constant->groups);
    Give(allocator, constant->effects);
    Give(allocator, constant->groupGUIDs);
    Give(allocator, constant->effectGUIDs);
    Give(allocator, constant->snapshots);
    Give(allocator, constant->snapshotGUIDs);
    Give(allocator, constant->groupNameBuffer);
    Give(allocator, constant->snapshotNameBuffer);
    Give(allocator, constant->pluginEffectNameBuffer);
    Give(allocator, constant->exposedParameterNames);
    Give(allocator, constant->exposedParameterIndices);
    allocator.Deallocate(constant);
}

bool AudioMixerConstantWasTrimmed(const AudioMixerConstant& constant)
{
    if (constant.trimmed)
        return true;
    // Effects need no look here, since an EffectConstant has no pair of arrays that share a count.
    for (uint32_t i = 0; i < constant.snapshotCount && !constant.snapshots.IsNull(); ++i)
        if (constant.snapshots[i].trimmed)
            return true;
    return false;
}

const char* OrderMixerGroups(const AudioMixerConstant& c, uint32_t* order)
{
    const uint32_t groups = c.groupCount;
    // 0 not reached, 1 on the walk in progress, 2 ordered.
    std::vector<uint8_t> state(groups, 0);
    std::vector<uint32_t> walk;
    uint32_t placed = 0;
    if (groups == 0)
        return nullptr;
    // Group 0 is taken as the master without reading its parent, and it is where every successful
    // climb ends. Any other group with a negative parent is refused below.
    state[0] = 2;
    order[placed++] = 0;
    for (uint32_t g = 1; g < groups; ++g)
    {
        // Up from g to the first group already ordered, then down again:
        // every group is walked over once in all.
        uint32_t at = g;
        // With group 1 under 2 and group 2 under 0, the climb from 1 collects 1 and 2 and stops at
        // 0. Unwinding places 2, then 1, so the order is 0, 2, 1; the later start at 2 finds it
        // already ordered.
        while (state[at] == 0)
        {
            state[at] = 1;
            walk.push_back(at);
            const int32_t parent = c.groups[at].parentConstantIndex;
            if (parent < 0 || (uint32_t)parent >= groups)
                return "a group's parent does not exist";
            at = (uint32_t)parent;
        }
        // The walk is emptied after each start, so a group in state 1 belongs to the present climb
        // and has been reached twice. A group that is its own parent ends here too.
        if (state[at] == 1)
            return "the groups form a loop";
        while (!walk.empty())
        {
            state[walk.back()] = 2;
            order[placed++] = walk.back();
            walk.pop_back();
        }
    }
    return nullptr;
}

namespace
{
// Whether a signal can come back to where it left: each effect passes its
// output to the next effect of its group's chain, the last one to the first
// effect of the nearest group above that has any, and a send to its target.
// A loop among these feeds a send its own output. One depth-first walk over
// an explicit stack, each effect entered once.
bool SendsFeedBack(const AudioMixerConstant& c, const std::vector<uint32_t>& order)
{
    const uint32_t effects = c.effectCount;
    std::vector<uint32_t> first(c.groupCount, kNoIndex), last(c.groupCount, kNoIndex), next(effects, kNoIndex);
    // The chain follows array order, not prevEffectIndex. Effects 0, 3 and 5 of one group give
    // next[0] = 3 and next[3] = 5, with 5 as the last. Group indices are used unchecked, so
    // validation must have passed them already.
    for (uint32_t e = 0; e < effects; ++e)
    {
        const uint32_t g = c.effects[e].groupConstantIndex;
        if (first[g] == kNoIndex)
            first[g] = e;
        else
            next[last[g]] = e;
        last[g] = e;
    }
    // The first effect a group's output reaches above it, parents first.
    std::vector<uint32_t> above(c.groupCount, kNoIndex);
    // Starts at 1 because order[0] is the master, which has nothing above it. Parents come first,
    // so above[parent] is final when a group without effects passes it on: if only the master has
    // an effect, number 0, its child and grandchild both get 0.
    for (uint32_t i = 1; i < c.groupCount; ++i)
    {
        const uint32_t g = order[i];
        const uint32_t parent = (uint32_t)c.groups[g].parentConstantIndex;
        above[g] = first[parent] != kNoIndex ? first[parent] : above[parent];
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
        if (last[g] != kNoIndex)
            next[last[g]] = above[g];

    // 0 is not entered, 1 is on the stack, 2 is finished. An edge to a finished effect needs no
    // second look, since everything reachable from it was searched without finding a loop.
    std::vector<uint8_t> mark(effects, 0);
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // effect, edges taken
    for (uint32_t start = 0; start < effects; ++start)
    {
        if (mark[start] != 0)
            continue;
        mark[start] = 1;
        stack.push_back({start, 0});
        while (!stack.empty())
        {
            // The effect and its edge number are copied out because the push below may move the
            // stack's storage. Each return to an effect takes its next edge: 0 is the chain, 1 the
            // send, and after those the effect is finished.
            const uint32_t e = stack.back().first;
            const uint32_t edge = stack.back().second++;
            uint32_t to = kNoIndex;
            if (edge == 0)
                to = next[e];
            else if (edge == 1 && c.effects[e].type == kMixerEffectSend)
                to = c.effects[e].sendTargetEffectIndex;
            else if (edge >= 1)
            {
                mark[e] = 2;
                stack.pop_back();
                continue;
            }
            // A missing link does not end the visit; the effect stays on the stack and its next
            // edge is tried.
            if (to == kNoIndex)
                continue;
            // The target is still on the current path, so the signal returns to it. If effects 0
            // and 1 form one chain and 1 sends to 0, the path 0, 1, 0 is caught here.
            if (mark[to] == 1)
                return true;
            if (mark[to] == 0)
            {
                mark[to] = 1;
                stack.push_back({to, 0});
            }
        }
    }
    return false;
}

// Whether following previous-effect links from some effect comes back to it.
bool PreviousLinksLoop(const AudioMixerConstant& c)
{
    std::vector<uint8_t> state(c.effectCount, 0);
    std::vector<uint32_t> walk;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        uint32_t at = e;
        while (at != kNoIndex && state[at] == 0)
        {
            state[at] = 1;
            walk.push_back(at);
            at = c.effects[at].prevEffectIndex;
        }
        if (at != kNoIndex && state[at] == 1)
            return true;
        // Marking the walk as finished lets a later walk that runs into it stop without being
        // mistaken for a loop.
        for (uint32_t w : walk)
            state[w] = 2;
        walk.clear();
    }
    return false;
}
}  // namespace

const char* ValidateAudioMixerConstant(const AudioMixerConstant& c)
{
    if (c.snapshotCount == 0 || c.snapshots.IsNull())
        return "it has no snapshot";
    if (c.groupCount == 0 || c.groups.IsNull())
        return "it has no group";
    if (c.effectCount != 0 && c.effects.IsNull())
        return "its effects are missing";
    if (c.exposedParameterCount != 0 && (c.exposedParameterNames.IsNull() || c.exposedParameterIndices.IsNull()))
        return "its exposed parameters are missing";
    // The first snapshot sets the size of the parameter space, and every parameter index below is
    // held against it. Later snapshots may be longer but not shorter: 10 and 12 values pass, 10
    // and 8 do not.
    const uint32_t n = c.snapshots[0].valueCount;
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        // With n at 0 a null value array passes this test, but the constant is still refused: at
        // least one group exists, and its volume index cannot lie below 0.
        if (snapshot.valueCount < n || (n != 0 && snapshot.values.IsNull()))
            return "a snapshot has fewer values than the mixer has parameters";
        if (snapshot.transitionCount != 0 && (snapshot.transitionIndices.IsNull() || snapshot.transitionTypes.IsNull()))
            return "a snapshot's transitions are missing";
        for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
            if (!InRange(snapshot.transitionIndices[k], n))
                return "a transition names a parameter that does not exist";
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (!InRange(group.volumeIndex, n) || !InRange(group.pitchIndex, n))
            return "a group names a parameter that does not exist";
    }
    // The order is kept after this check, because the path count and SendsFeedBack below both walk
    // the groups by it.
    std::vector<uint32_t> order(c.groupCount);
    if (const char* error = OrderMixerGroups(c, order.data()))
        return error;
    uint32_t sideChainUsers = 0;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        if (!InRange(effect.groupConstantIndex, c.groupCount))
            return "an effect's group does not exist";
        if (!NoneOrInRange(effect.wetMixLevelIndex, n))
            return "an effect's wet level names a parameter that does not exist";
        if (!NoneOrInRange(effect.prevEffectIndex, c.effectCount))
            return "an effect's previous effect does not exist";
        // The target is checked only for sends, which matches SendsFeedBack, where it is read only
        // for that type.
        if (effect.type == kMixerEffectSend && !NoneOrInRange(effect.sendTargetEffectIndex, c.effectCount))
            return "a send's target does not exist";
        if (effect.parameterCount != 0 && effect.parameterIndices.IsNull())
            return "an effect's parameters are missing";
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
            if (!InRange(effect.parameterIndices[k], n))
                return "an effect names a parameter that does not exist";
        if (effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume)
            ++sideChainUsers;
    }
    // The units a signal passes on its way up, parents first: a group's
    // effects and its two faders, then its parent's path.
    {
        // Every group starts with its two faders. A master with 3 effects counts 5, and a child
        // with 1 effect counts 3 + 5 = 8. The limit is tested at each group, so a parent's total
        // is at most kMaxMixerPathUnits when it is added.
        std::vector<uint32_t> units(c.groupCount, 2);
        for (uint32_t e = 0; e < c.effectCount; ++e)
            ++units[c.effects[e].groupConstantIndex];
        for (uint32_t i = 0; i < c.groupCount; ++i)
        {
            const uint32_t g = order[i];
            // The master's parent index was never checked, so it must not be used as an index.
            if (g != 0)
                units[g] += units[(uint32_t)c.groups[g].parentConstantIndex];
            if (units[g] > kMaxMixerPathUnits)
                return "its groups and effects nest deeper than a mixer can render";
        }
    }
    // Both loop searches run only now, after the effect loop has bounded the previous links, send
    // targets and group indices they follow.
    if (PreviousLinksLoop(c))
        return "the effects' previous links form a loop";
    if (SendsFeedBack(c, order))
        return "a send feeds back into its own signal path";
    // Plug-in side-chain targets are counted when the runtime finds their
    // definitions; the built-in ones must fit here already.
    if (sideChainUsers > c.numSideChainBuffers)
        return "more effects receive sends than there are side-chain buffers";
    for (uint32_t k = 0; k < c.exposedParameterCount; ++k)
        if (!InRange(c.exposedParameterIndices[k], n))
            return "an exposed parameter does not exist";
    return nullptr;
}

uint32_t MixerNameHash(const char* name)
{
    // The table is built on first use, so callers need no setup step. A null name hashes like an
    // empty one.
    if (!Kinemot::IsCRC32TableBuilt())
        Kinemot::BuildCRC32Table();
    return Kinemot::ComputeCRC32(name != nullptr ? name : "");
}

const char* FindMixerName(const char* buffer, uint32_t size, uint32_t index)
{
    if (buffer == nullptr)
        return nullptr;
    // Entries are found by stepping from one terminator to the next. In a five-byte buffer holding
    // A, zero, B, C, zero, index 1 returns offset 2, while index 2 reaches offset 5, the end, and
    // gives null.
    uint32_t at = 0;
    for (uint32_t i = 0; at < size; ++i)
    {
        // The search is limited to the bytes left, so an entry without a terminator ends the
        // lookup even if it is the one asked for; a returned name can be read as an ordinary C
        // string.
        const void* end = memchr(buffer + at, 0, size - at);
        if (end == nullptr)
            return nullptr;
        if (i == index)
            return buffer + at;
        at = (uint32_t)((const char*)end - buffer) + 1;
    }
    return nullptr;
}
}  // namespace AudioMixerBlob
