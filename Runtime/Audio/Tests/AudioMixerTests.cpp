/*
 * Checks the mixer from its arithmetic up to rendered sound: level conversions, the built-in units
 * called directly, the serialized constant, the assets and finally the runtime inside the kit.
 * Constants are described with TestMixerDescription and built by the support code, and damaged
 * ones are made by changing the description or the stream bytes. A runtime test usually plays a
 * constant signal into a group, calls Step to bring the mixer's values to the kit and reads the
 * last rendered sample with Level. The runtime fixture keeps mixers, group assets and sounds until
 * TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

using namespace AudioMixerBlob;

namespace
{
// Copies with memcpy because an offset into a byte vector carries no alignment promise. The caller
// keeps offset + 4 within the vector.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Overwrites in place and does not resize. A test that lowers a stored count must also erase the
// bytes of the dropped elements, or everything after them is read from the wrong place.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    memcpy(bytes.data() + offset, &word, 4);
}

template <class Transfer>
void ReadConstant(const std::vector<uint8_t>& bytes, AudioMixerConstant& constant,
                  Kinemot::memory::Allocator& allocator)
{
    // The reader draws on this source, so it has to stay alive until the transfer is done. The
    // arrays of the constant come from the allocator and remain after the return.
    SerializeTestBytes source(bytes, 16);
    Transfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    Kinemot::BlobTransferContext context(allocator);
    Kinemot::TransferBlobRecord(transfer, context, constant, "m_MixerConstant");
}

// A fader record as the runtime hands it to the unit.
AudioPluginEffectState StateFor(void* data, float* sideChain = nullptr, uint32_t rate = 48000)
{
    AudioPluginEffectState state;
    // Clears the record first, so a unit that looks at a field not set here finds zero or null.
    memset(&state, 0, sizeof(state));
    state.effectdata = data;
    state.sidechainbuffer = sideChain;
    state.samplerate = rate;
    return state;
}
}  // namespace

// ---- Level conversions and transition shapes ----------------------------------

TEST(AudioMixerLevels, DecibelsGiveTheFastApproximationAndSilenceAtMinus80)
{
    EXPECT_NEAR(0.501f, MixerDecibelsToLinear(-6.0f), 0.001f);
    // -80 is the floor: at it and below the gain is exactly 0, not just small, which is why this
    // is an equality.
    EXPECT_EQ(0.0f, MixerDecibelsToLinear(-80.0f));
    EXPECT_EQ(0.0f, MixerDecibelsToLinear(-200.0f));
    EXPECT_FLOAT_EQ(1.0f, MixerDecibelsToLinear(0.0f));
    EXPECT_GT(MixerDecibelsToPower(-100.0f), 0.0f);
    // The exponent is held at -127, so a much lower input gives the same value.
    EXPECT_FLOAT_EQ(MixerFastExp2(-127.0f), MixerFastExp2(-1000.0f));
}

TEST(AudioMixerLevels, TransitionShapesAtAQuarterAndAtTheEnd)
{
    // From 10 to 20: at progress 0.25, and at 1 (a duration of 0).
    struct Case
    {
        // With t = 0.25 the result is 10 + 10 * f(t). The shapes give f = t = 0.25, t * t * (3 -
        // 2t) = 0.15625, t * t = 0.0625 and the square root 0.5. Shape 4 has jumped to the end as
        // soon as progress is above 0, shape 5 holds the start until progress is 1, and the
        // unknown shape 9 gives 0.
        uint32_t shape;
        float quarter;
        float end;
    } cases[] = {{0, 12.5f, 20}, {1, 11.5625f, 20}, {2, 10.625f, 20}, {3, 15, 20}, {4, 20, 20}, {5, 10, 20}, {9, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.quarter, MixerTransitionValue(c.shape, 10, 20, 0.25f), 1e-5f) << c.shape;
        EXPECT_FLOAT_EQ(c.end, MixerTransitionValue(c.shape, 10, 20, 1.0f)) << c.shape;
    }
    EXPECT_FLOAT_EQ(10.0f, MixerTransitionValue(4, 10, 20, 0.0f));
}

// ---- The mixer's own units ------------------------------------------------------

TEST(AudioMixerEffects, FaderRampsOverOneBlockAndCopiesAtAGainOfOne)
{
    MixerGroupFader fader;
    fader.flags = kMixerFaderGainActive;
    fader.currentGain = 1.0f;
    fader.targetGain = 0.5f;
    AudioPluginEffectState state = StateFor(&fader);
    float in[4] = {1, 1, 1, 1};
    float out[4] = {};
    ProcessMixerFader(&state, in, out, 4, 1, 1);
    // The gain falls by (0.5 - 1) / 4 = -0.125 per frame, and a frame uses the gain from before
    // its step. The last one gets 0.625, and the target 0.5 is reached only in currentGain, where
    // the next block starts without a jump.
    const float expected[4] = {1.0f, 0.875f, 0.75f, 0.625f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << i;
    EXPECT_FLOAT_EQ(0.5f, fader.currentGain);
    // Within 0.001 of 1 the input passes unchanged and the gain stays.
    fader.targetGain = 1.0005f;
    float copy[4] = {0.25f, -0.5f, 0.75f, 1};
    ProcessMixerFader(&state, copy, out, 4, 1, 1);
    EXPECT_EQ(0, memcmp(copy, out, sizeof(out)));
    EXPECT_FLOAT_EQ(0.5f, fader.currentGain);
}

TEST(AudioMixerEffects, FaderCountsDownOnlyWhileTrackingTheLevel)
{
    MixerGroupFader fader;
    fader.flags = kMixerFaderTracksLevel;
    fader.levelCoefficient = 1.0f;
    fader.suspendCountdown = 10;
    AudioPluginEffectState state = StateFor(&fader);
    float block[8] = {0.5f, -0.25f, 0.5f, -0.25f, 0, 0, 0, 0};
    ProcessMixerFader(&state, block, block, 4, 2, 2);
    // The count is in frames, not samples: 10 - 4 = 6 although the stereo block holds eight
    // values. The block was not silent, so the unit itself does not restart the count. The next
    // two blocks give 2 and then 0, not -2.
    EXPECT_EQ(6, fader.suspendCountdown.load());
    ProcessMixerFader(&state, block, block, 4, 2, 2);
    ProcessMixerFader(&state, block, block, 4, 2, 2);
    EXPECT_EQ(0, fader.suspendCountdown.load());
    // A negative value is not a running count and must be left as it is.
    fader.suspendCountdown = -1;
    ProcessMixerFader(&state, block, block, 4, 2, 2);
    EXPECT_EQ(-1, fader.suspendCountdown.load());
}

TEST(AudioMixerEffects, SendAddsItsLevelIntoTheTargetAndReceiveAddsItBack)
{
    AudioMixerEffectMemory sendRecord;
    sendRecord.wetLevel = 0.5f;
    std::vector<float> sideChain(4, 0.25f);
    AudioPluginEffectState send = StateFor(&sendRecord, sideChain.data());
    float in[4] = {1, 2, 3, 4};
    float out[4] = {};
    ProcessMixerSend(&send, in, out, 2, 2, 2);
    EXPECT_EQ(0, memcmp(in, out, sizeof(in)));
    // The send adds to what the buffer already holds: 0.25 + 0.5 * 1 = 0.75, and 0.25 + 0.5 * 4 =
    // 2.25 for the last sample. Overwriting instead would lose the other sends to the same target.
    EXPECT_FLOAT_EQ(0.75f, sideChain[0]);
    EXPECT_FLOAT_EQ(2.25f, sideChain[3]);
    // The receive needs no effect record, only the side chain. Its output is the dry signal plus
    // the buffer: 1 + 0.75 = 1.75 and 1 + 2.25 = 3.25.
    AudioPluginEffectState receive = StateFor(nullptr, sideChain.data());
    float dry[4] = {1, 1, 1, 1};
    ProcessMixerReceive(&receive, dry, out, 2, 2, 2);
    EXPECT_FLOAT_EQ(1.75f, out[0]);
    EXPECT_FLOAT_EQ(3.25f, out[3]);
}

TEST(AudioMixerEffects, DuckFollowsItsCurveAndKeepsSilenceSilent)
{
    AudioPluginEffectState state = StateFor(nullptr);
    ASSERT_EQ(0, DuckVolumeCreate(&state));
    const AudioPluginDefinition& duck = GetMixerBuiltinDefinition(kMixerBuiltinDuckVolume);
    for (uint32_t k = 0; k < duck.numparameters; ++k)
        DuckVolumeSetFloatParameter(&state, int(k), duck.paramdefs[k].defaultval);
    // There are seven parameters, so index 7 is one past the last. The value must be dropped,
    // without reaching the side-chain mix or the unused slot.
    DuckVolumeSetFloatParameter(&state, 7, 123.0f);
    DuckVolumeState* block = static_cast<DuckVolumeState*>(state.effectdata);
    EXPECT_FLOAT_EQ(1.0f, block->parameters[kDuckSidechainMix]);
    EXPECT_EQ(0.0f, block->unused[0]);

    // Side chain loud, input silent: the gain multiplies silence.
    std::vector<float> sideChain(512, 1.0f);
    state.sidechainbuffer = sideChain.data();
    // The output starts at 1, so a sample the unit failed to write would be caught.
    std::vector<float> silent(512, 0.0f), out(512, 1.0f);
    DuckVolumeProcess(&state, silent.data(), out.data(), 256, 2, 2);
    for (float v : out)
        ASSERT_EQ(0.0f, v);

    // Attack 0: the envelope follows the detector at once. A steady loud
    // input far above the knee is ducked by ratio 2: gain = level^(-1/4).
    DuckVolumeSetFloatParameter(&state, kDuckAttackTime, 0.0f);
    // With the mix at 0 the detector hears only the input, and with the knee at 0 the curve has no
    // soft part, so the result has the closed form used below.
    DuckVolumeSetFloatParameter(&state, kDuckSidechainMix, 0.0f);
    DuckVolumeSetFloatParameter(&state, kDuckKnee, 0.0f);
    // The earlier run with the loud side chain has moved the envelope, so it is reset.
    block->envelope = 0.0f;
    std::vector<float> loud(512, 1.0f);
    DuckVolumeProcess(&state, loud.data(), out.data(), 256, 2, 2);
    EXPECT_NEAR(1.0f + 1e-11f, block->envelope, 1e-6f);
    // The level is 10 * 1 = 10 and the gain 10^(-0.25), about 0.562, which also meets the 0.6
    // bound.
    const float level = std::pow(10.0f, 1.0f) * block->envelope;
    EXPECT_NEAR(std::pow(level, -0.25f), out.back(), 1e-4f);
    EXPECT_LT(out.back(), 0.6f);
    DuckVolumeRelease(&state);
    EXPECT_EQ(nullptr, state.effectdata);
}

TEST(AudioMixerEffects, DefinitionsCarryTheirNamesFlagsAndParameterTable)
{
    // Listed in the order of MixerBuiltinEffect, since the loop index is cast to it. Flag 1 goes
    // to Receive and Duck Volume, which read a side chain; Send only adds to one and has 0.
    const char* names[] = {"EmbeddedFader", "VUFader", "Send", "Receive", "Duck Volume"};
    const uint64_t flags[] = {0, 0, 0, 1, 1};
    for (int i = 0; i < kMixerBuiltinCount; ++i)
    {
        const AudioPluginDefinition& d = GetMixerBuiltinDefinition(MixerBuiltinEffect(i));
        EXPECT_STREQ(names[i], d.name);
        EXPECT_EQ(flags[i], d.flags);
        // The sizes are fixed numbers on purpose: a changed field in either struct shows up here.
        EXPECT_EQ(136u, d.structsize);
        EXPECT_EQ(64u, d.paramstructsize);
    }
    const AudioPluginDefinition& duck = GetMixerBuiltinDefinition(kMixerBuiltinDuckVolume);
    ASSERT_EQ(7u, duck.numparameters);
    EXPECT_STREQ("Make-up Gain", duck.paramdefs[4].name);
    EXPECT_FLOAT_EQ(100.0f, duck.paramdefs[6].displayscale);
    EXPECT_FLOAT_EQ(3.0f, duck.paramdefs[2].displayexponent);
}

// ---- The constant ---------------------------------------------------------------

TEST(AudioMixerConstantForm, StreamLayoutPadsFlagsAndPutsParametersAfterTheBypass)
{
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    TestMixerDescription d;
    d.groups = {{"A", -1, 0, 1, false, true, false}, {"B", 0, 2, 3, true, false, true}};
    d.effects = {{-2, 1, kNoIndex, 4, kNoIndex, true, {5, 6}}};
    // Seven values cover every index in use: 0 to 3 for the two groups, 4 for the wet level, 5 and
    // 6 for the effect's parameters.
    d.snapshots = {{"S", {0, 1, 0, 1, 0, 0, 0}, {1}, {2}}};
    AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
    std::vector<uint8_t> bytes = WriteTestMixerConstant(*c, allocator);
    // groups: count, then parent, volume, pitch, three flags and a pad byte.
    EXPECT_EQ(2u, WordAt(bytes, 0));
    // The root's parent -1 reads as an unsigned word with all bits set.
    EXPECT_EQ(0xFFFFFFFFu, WordAt(bytes, 4));
    EXPECT_EQ(0u, WordAt(bytes, 8));
    EXPECT_EQ(1u, WordAt(bytes, 12));
    // The flag bytes are mute, solo and bypass in that order, so solo alone sets the second byte
    // of the little-endian word. The second group has mute and bypass, bytes one and three, hence
    // 0x00010001 at offset 32.
    EXPECT_EQ(0x00000100u, WordAt(bytes, 16));
    EXPECT_EQ(0u, WordAt(bytes, 20));
    EXPECT_EQ(0x00010001u, WordAt(bytes, 32));
    // groupGUIDs, then effects: type, four indices, bypass + pad, parameters.
    EXPECT_EQ(2u, WordAt(bytes, 36));
    // The GUID count is at 36, and two GUIDs of 16 bytes follow from 40, so the effect count is at
    // 72.
    const size_t effects = 40 + 32;
    EXPECT_EQ(1u, WordAt(bytes, effects));
    EXPECT_EQ(uint32_t(-2), WordAt(bytes, effects + 4));
    EXPECT_EQ(1u, WordAt(bytes, effects + 8));
    EXPECT_EQ(4u, WordAt(bytes, effects + 16));
    // Bypass takes one byte and is padded to a word, which puts the parameter count at + 28 and
    // not at + 25.
    EXPECT_EQ(1u, WordAt(bytes, effects + 24));
    EXPECT_EQ(2u, WordAt(bytes, effects + 28));
    EXPECT_EQ(5u, WordAt(bytes, effects + 32));
    EXPECT_EQ(6u, WordAt(bytes, effects + 36));

    // Read back by the stream and the safe kinds.
    AudioMixerConstant streamed;
    ReadConstant<StreamReadTransfer>(bytes, streamed, allocator);
    ASSERT_EQ(2u, streamed.groupCount);
    EXPECT_EQ(0, streamed.groups[1].parentConstantIndex);
    EXPECT_TRUE(streamed.groups[1].mute && streamed.groups[1].bypassEffects && !streamed.groups[1].solo);
    ASSERT_EQ(1u, streamed.effectCount);
    EXPECT_EQ(2u, streamed.effects[0].parameterCount);
    EXPECT_EQ(6u, streamed.effects[0].parameterIndices[1]);
    EXPECT_STREQ("B", FindMixerName(streamed.groupNameBuffer.Get(), streamed.groupNameBufferSize, 1));
    EXPECT_EQ(MixerNameHash("S"), streamed.snapshots[0].nameHash);
    EXPECT_EQ(nullptr, ValidateAudioMixerConstant(streamed));
    EXPECT_FALSE(AudioMixerConstantWasTrimmed(streamed));
    // Writing the constant again gives identical bytes, so the read lost nothing, including fields
    // not compared above.
    EXPECT_EQ(bytes, WriteTestMixerConstant(streamed, allocator));
}

TEST(AudioMixerConstantForm, NameHashIsTheStandardCRC32)
{
    // This is the well-known check value of CRC-32 for these digits. Snapshots and exposed
    // parameters are found by this hash, so any other variant would no longer match stored data.
    EXPECT_EQ(0xCBF43926u, MixerNameHash("123456789"));
    EXPECT_EQ(0u, MixerNameHash(""));
    const char names[] = {'a', 0, 'b', 'c', 0, 'd'};
    EXPECT_STREQ("bc", FindMixerName(names, sizeof(names), 1));
    // The last name has no terminator inside the buffer: it does not count.
    EXPECT_EQ(nullptr, FindMixerName(names, sizeof(names), 2));
}

TEST(AudioMixerConstantForm, PairedArraysOfUnequalLengthAreReadAtTheShorter)
{
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    TestMixerDescription d = MakeTestMixerTree();
    d.snapshots[0].transitionTypes = {1, 2};
    d.snapshots[0].transitionIndices = {2, 4};
    AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
    // Each case shortens the second array of one pair to one element.
    struct Case
    {
        const char* what;
        // Points to the count that must shrink. It is null for the transitions, whose count lives
        // in a snapshot and not in the constant.
        uint32_t AudioMixerConstant::*count;
        uint32_t expected;
    } cases[] = {
        {"groupGUIDs", &AudioMixerConstant::groupCount, 1},
        {"exposedParameterIndices", &AudioMixerConstant::exposedParameterCount, 0},
        {"transitionIndices", nullptr, 1},
    };
    for (const Case& k : cases)
    {
        std::vector<uint8_t> bytes = WriteTestMixerConstant(*c, allocator);
        // Rebuild the stream with the second array cut short.
        AudioMixerConstant copy;
        ReadConstant<StreamReadTransfer>(bytes, copy, allocator);
        if (std::string(k.what) == "groupGUIDs")
        {
            copy.groupCount = 4;
            std::vector<uint8_t> head = WriteTestMixerConstant(copy, allocator);
            // Group GUID count follows the four 16-byte groups.
            PutWord(head, 4 + 4 * 16, 1);
            // The GUIDs start at byte 8 + 64 = 72. The first is kept up to 88 and the other three,
            // 48 bytes up to 136, are removed, so the stream again agrees with its count of 1.
            head.erase(head.begin() + 8 + 4 * 16 + 16, head.begin() + 8 + 4 * 16 + 64);
            bytes = head;
        }
        else if (std::string(k.what) == "exposedParameterIndices")
        {
            // The last array: its count is the last word with one element.
            PutWord(bytes, bytes.size() - 8, 0);
            // The stream ended with the count 1 and its single index. With the count at 0 the
            // index word must go too, and no complete pair is left.
            bytes.resize(bytes.size() - 4);
        }
        else
        {
            copy.snapshots[0].transitionCount = 2;
            bytes = WriteTestMixerConstant(copy, allocator);
            // Find snapshot 0's transitionIndices: its count 2 then 2, 4.
            size_t at = 0;
            // The types are stored as 2, 1, 2 and the indices follow as 2, 2, 4, so the three-word
            // pattern matches at the count of the indices.
            for (size_t i = 0; i + 12 <= bytes.size(); i += 4)
                if (WordAt(bytes, i) == 2 && WordAt(bytes, i + 4) == 2 && WordAt(bytes, i + 8) == 4)
                    at = i;
            // Offset 0 holds the group count 4 and cannot match the pattern, so 0 can stand for
            // "not found".
            ASSERT_NE(0u, at);
            PutWord(bytes, at, 1);
            // Keeps the first index at + 4 and removes the second at + 8, to agree with the count
            // of 1.
            bytes.erase(bytes.begin() + at + 8, bytes.begin() + at + 12);
        }
        AudioMixerConstant read;
        ReadConstant<StreamReadTransfer>(bytes, read, allocator);
        EXPECT_TRUE(AudioMixerConstantWasTrimmed(read)) << k.what;
        const uint32_t got = k.count != nullptr ? read.*k.count : read.snapshots[0].transitionCount;
        EXPECT_EQ(k.expected, got) << k.what;
    }
}

TEST(AudioMixerConstantForm, CorruptedConstantsAreRefused)
{
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    TestMixerDescription base = MakeTestMixerTree();
    // Effect 0 is a receive on the master and effect 1 a send in Music aimed at it. Signal flows
    // from child to parent, so the send runs before its receive and the base is valid.
    base.effects = {{-4, 0, kNoIndex, kNoIndex, kNoIndex, false, {}}, {-3, 1, 0, 2, kNoIndex, false, {}}};
    base.sideChainBuffers = 1;
    {
        // The undamaged constant has to pass first; otherwise every case below could be refused
        // for a reason of its own.
        AudioMixerConstant* sound = BuildTestMixerConstant(base, allocator);
        EXPECT_EQ(nullptr, ValidateAudioMixerConstant(*sound));
    }
    struct Case
    {
        const char* what;
        // Applied to a fresh copy of base for each case, so damages do not add up.
        void (*damage)(TestMixerDescription&);
    } cases[] = {
        {"no snapshot", [](TestMixerDescription& d) { d.snapshots.clear(); }},
        {"no group", [](TestMixerDescription& d) { d.groups.clear(); }},
        {"parent past the groups", [](TestMixerDescription& d) { d.groups[2].parent = 9; }},
        {"negative parent", [](TestMixerDescription& d) { d.groups[3].parent = -1; }},
        {"loop of parents", [](TestMixerDescription& d) { d.groups[2].parent = 3; }},
        {"volume index", [](TestMixerDescription& d) { d.groups[1].volumeIndex = 8; }},
        {"pitch index", [](TestMixerDescription& d) { d.groups[1].pitchIndex = 0xFFFFFFFFu; }},
        {"short snapshot", [](TestMixerDescription& d) { d.snapshots[1].values.resize(3); }},
        {"transition index",
         [](TestMixerDescription& d)
         {
             // Type and index are added together to keep the pair complete; only the index 40,
             // past the eight values, is wrong.
             d.snapshots[1].transitionTypes = {1};
             d.snapshots[1].transitionIndices = {40};
         }},
        {"effect group", [](TestMixerDescription& d) { d.effects[0].group = 4; }},
        {"wet index", [](TestMixerDescription& d) { d.effects[1].wetIndex = 8; }},
        {"previous effect", [](TestMixerDescription& d) { d.effects[1].previous = 2; }},
        {"send target", [](TestMixerDescription& d) { d.effects[1].sendTarget = 5; }},
        {"effect parameter",
         [](TestMixerDescription& d) {
             // The first parameter is valid, so the check has to go through the whole list and not
             // stop at its start.
             d.effects[0].parameters = {1, 99};
         }},
        {"exposed index", [](TestMixerDescription& d) { d.exposedIndices = {8}; }},
        {"side-chain buffers", [](TestMixerDescription& d) { d.sideChainBuffers = 0; }},
        // A send feeding a receive its own signal passed through: before it in
        // its group, in a group below it, or by way of another send.
        {"send after its receive in one group",
         [](TestMixerDescription& d)
         {
             // Both sit in Music with the receive first, so the send would feed its own output
             // back into its input.
             d.effects[0].group = 1;
             d.effects[1].group = 1;
         }},
        {"send above its receive", [](TestMixerDescription& d) { d.effects[0].group = 1, d.effects[1].group = 0; }},
        {"send into a group below",
         [](TestMixerDescription& d)
         {
             // The receive is in Voices and the send in Effects above it, so what is received
             // flows up into the same send.
             d.effects[0].group = 3;
             d.effects[1].group = 2;
         }},
        {"two sends in a ring",
         [](TestMixerDescription& d)
         {
             // Effect 1 sends from Effects to the receive in Music, and effect 3 behind that
             // receive sends back to effect 0, ahead of effect 1. Neither link is wrong alone;
             // only following both shows the ring.
             d.effects = {{-4, 2, kNoIndex, kNoIndex, kNoIndex, false, {}},
                          {-3, 2, 2, kNoIndex, kNoIndex, false, {}},
                          {-4, 1, kNoIndex, kNoIndex, kNoIndex, false, {}},
                          {-3, 1, 0, kNoIndex, kNoIndex, false, {}}};
             d.sideChainBuffers = 2;
         }},
        {"previous links in a loop",
         [](TestMixerDescription& d)
         {
             d.effects[0].previous = 1;
             d.effects[1].previous = 0;
         }},
        {"an effect its own previous", [](TestMixerDescription& d) { d.effects[1].previous = 1; }},
    };
    {
        // Sends that feed forward only are sound: a ring's one link reversed,
        // a receive before a send of its own group that targets elsewhere.
        TestMixerDescription d = base;
        // Both sends now end at the receive in Music, and nothing leads from there back to Effects
        // or Voices.
        d.effects = {{-4, 2, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {-3, 2, 2, kNoIndex, kNoIndex, false, {}},
                     {-4, 1, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {-3, 3, 2, kNoIndex, kNoIndex, false, {}}};
        d.sideChainBuffers = 2;
        EXPECT_EQ(nullptr, ValidateAudioMixerConstant(*BuildTestMixerConstant(d, allocator)));
    }
    for (const Case& k : cases)
    {
        TestMixerDescription d = base;
        k.damage(d);
        AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
        // Validation returns null for a valid constant and a reason text otherwise. The create
        // call that follows is given a null system, so it must refuse before using one.
        EXPECT_NE(nullptr, ValidateAudioMixerConstant(*c)) << k.what;
        // The runtime is never built from it.
        EXPECT_EQ(nullptr, CreateAudioMixerMemory(*c, nullptr, allocator, 0, true)) << k.what;
    }
}

TEST(AudioMixerConstantForm, DestroyGivesEveryArrayBack)
{
    RecordingAllocator recording;
    Kinemot::memory::KinemotAllocator allocator(recording.Label());
    TestMixerDescription d = MakeTestMixerTree();
    // Effect parameters, transitions and a plug-in name fill arrays that the plain tree leaves
    // empty, so their release is covered too.
    d.effects = {{-2, 0, kNoIndex, 2, kNoIndex, false, {3, 4}}, {3, 1, kNoIndex, kNoIndex, 0, false, {1}}};
    d.snapshots[0].transitionTypes = {1};
    d.snapshots[0].transitionIndices = {0};
    d.pluginNames = {"Plug"};
    AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
    // Shows that the arrays really came from the recording allocator; without this a final count
    // of 0 would prove nothing.
    EXPECT_GT(recording.LiveBlocks(), 10u);
    DestroyAudioMixerConstant(c, allocator);
    EXPECT_EQ(0u, recording.LiveBlocks());
}

// ---- The assets -----------------------------------------------------------------

class AudioMixerAssets : public AudioManagerTest
{
};

TEST_F(AudioMixerAssets, GroupsAndSnapshotsGetFreshIdentitiesOnlyUnderLoadModeFour)
{
    AudioMixerGroup* group = MakeLiveObject<AudioMixerGroup>();
    AudioMixerSnapshot* snapshot = MakeLiveObject<AudioMixerSnapshot>();
    const GUID stored(1, 2, 3, 4);
    group->m_GroupID = stored;
    snapshot->m_SnapshotID = stored;
    // Mode 0 must keep the stored GUIDs, since mixers find their groups by them.
    group->OnAfterLoad(0);
    snapshot->OnAfterLoad(0);
    EXPECT_EQ(stored, group->m_GroupID);
    EXPECT_EQ(stored, snapshot->m_SnapshotID);
    // Mode 4 replaces them, so references by the stored GUID no longer lead to these objects.
    group->OnAfterLoad(4);
    snapshot->OnAfterLoad(4);
    EXPECT_NE(stored, group->m_GroupID);
    EXPECT_NE(stored, snapshot->m_SnapshotID);
    // The GUID travels as four words after the mixer reference.
    std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& t) { group->VirtualTransferStreamWrite(t); });
    AudioMixerGroup* read = MakeLiveObject<AudioMixerGroup>();
    SerializeTestBytes source(bytes, 8);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferStreamRead(transfer);
    EXPECT_EQ(group->m_GroupID, read->m_GroupID);
    DestroySingleObject(read);
    DestroySingleObject(group);
    DestroySingleObject(snapshot);
}

TEST_F(AudioMixerAssets, WritingWithoutAConstantLogsAndWritesAnEmptyOne)
{
    AudioMixer* mixer = MakeLiveObject<AudioMixer>();
    mixer->SetName("Bare");
    std::vector<uint8_t> bytes;
    {
        ConsoleCapture console;
        bytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { mixer->VirtualTransferStreamWrite(t); });
        EXPECT_NE(std::string::npos,
                  console.Text().find("Unable to generate valid runtime data for serialization of AudioMixer: Bare."));
    }
    // The eleven array counts and the side-chain count of an empty constant
    // close the stream, after the suspend flag.
    ASSERT_GE(bytes.size(), 13u * 4u);
    // The last thirteen words are the suspend flag, eleven array counts and the side-chain count.
    // The flag is 1 by default, and the twelve words after it must all be 0.
    EXPECT_EQ(1u, WordAt(bytes, bytes.size() - 13 * 4));
    for (size_t i = bytes.size() - 12 * 4; i < bytes.size(); i += 4)
        EXPECT_EQ(0u, WordAt(bytes, i)) << i;
    DestroySingleObject(mixer);
}

TEST_F(AudioMixerAssets, AMixerRoundTripsThroughEveryTransferKind)
{
    AudioMixer* mixer = MakeLiveObject<AudioMixer>();
    mixer->SetName("Round");
    mixer->m_SuspendThreshold = -60.0f;
    mixer->m_EnableSuspend = false;
    TestMixerDescription d = MakeTestMixerTree();
    d.effects = {{8, 1, kNoIndex, 2, kNoIndex, true, {3}}};
    mixer->SetConstant(BuildTestMixerConstant(d, mixer->GetAllocator()));
    std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& t) { mixer->VirtualTransferStreamWrite(t); });
    // The type tree generated here also drives the safe read further down, so a field missing from
    // it would be lost there.
    TypeTree tree;
    GenerateTypeTree(*mixer, tree, 0);
    const char* paths[] = {"m_MixerConstant.groups.Array.data.bypassEffects",
                           "m_MixerConstant.effects.Array.data.parameterIndices",
                           "m_MixerConstant.groupGUIDs",
                           "m_MixerConstant.exposedParameterIndices",
                           "m_SuspendThreshold",
                           "m_EnableSuspend"};
    for (const char* path : paths)
        EXPECT_FALSE(tree.Root().FindByPath(path) == TypeTreeIterator()) << path;

    // Shared by both transfer kinds. An ASSERT that fails in here leaves only the lambda, so the
    // caller still destroys the mixer it read.
    auto check = [&](AudioMixer& read, const char* kind)
    {
        EXPECT_FLOAT_EQ(-60.0f, read.m_SuspendThreshold) << kind;
        EXPECT_FALSE(read.m_EnableSuspend) << kind;
        ASSERT_NE(nullptr, read.GetConstant()) << kind;
        const AudioMixerConstant& c = *read.GetConstant();
        EXPECT_EQ(4u, c.groupCount) << kind;
        EXPECT_EQ(2, c.groups[3].parentConstantIndex) << kind;
        ASSERT_EQ(1u, c.effectCount) << kind;
        EXPECT_TRUE(c.effects[0].bypass) << kind;
        EXPECT_EQ(3u, c.effects[0].parameterIndices[0]) << kind;
        EXPECT_EQ(2u, c.snapshotCount) << kind;
        EXPECT_FLOAT_EQ(-6.0f, c.snapshots[1].values[2]) << kind;
        EXPECT_EQ(MixerNameHash("MusicVolume"), c.exposedParameterNames[0]) << kind;
        // Writing the mixer read must reproduce the original bytes, which also covers the fields
        // not compared one by one.
        EXPECT_EQ(bytes, SerializeWriteWith(0, [&](StreamWriteTransfer& t) { read.VirtualTransferStreamWrite(t); }))
            << kind;
    };
    {
        AudioMixer* read = MakeLiveObject<AudioMixer>();
        SerializeTestBytes source(bytes, 16);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferStreamRead(transfer);
        check(*read, "stream");
        DestroySingleObject(read);
    }
    {
        AudioMixer* read = MakeLiveObject<AudioMixer>();
        SerializeTestBytes source(bytes, 16);
        // This reader is guided by the type tree and not only by the order of the fields, so it
        // takes a different path to the same result.
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferSafeRead(transfer);
        check(*read, "safe");
        DestroySingleObject(read);
    }
    DestroySingleObject(mixer);
}

// ---- The runtime ----------------------------------------------------------------

namespace
{
// Owns what the helpers create, so a test may stop at a failed ASSERT without leaking. Tests that
// build an AudioMixerMemory or a constant directly release it themselves.
class AudioMixerRuntimeTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        // The system is fetched after the load, because that is what opens it.
        manager->OnAfterLoad(0);
        system = manager->GetAudioKitSystem();
        ASSERT_NE(nullptr, system);
    }
    void TearDown() override
    {
        // Mixers and sounds go before the base TearDown, while the system they were made on is
        // still there.
        for (AudioMixer* mixer : mixers)
            DestroySingleObject(mixer);
        for (AudioMixerGroup* group : groups)
            DestroySingleObject(group);
        for (AudioKit::Sound* sound : sounds)
            sound->release();
        AudioManagerTest::TearDown();
    }
    AudioMixer* MakeMixer(const TestMixerDescription& d, const char* name = "Mixer")
    {
        AudioMixer* mixer = MakeLiveObject<AudioMixer>();
        mixer->SetName(name);
        // The mixer keeps the constant and drops it in ReleaseMixerResources, so it is built with
        // the mixer's own allocator.
        mixer->SetConstant(BuildTestMixerConstant(d, mixer->GetAllocator()));
        // Off by default so that silence within a test does not suspend the output; the suspend
        // test turns it back on. An invalid constant is accepted here and refused only when the
        // runtime is needed.
        mixer->m_EnableSuspend = false;
        mixer->OnAfterLoad(0);
        mixers.push_back(mixer);
        return mixer;
    }
    AudioMixerGroup* GroupAsset(AudioMixer* mixer, uint32_t index)
    {
        AudioMixerGroup* group = MakeLiveObject<AudioMixerGroup>();
        group->m_AudioMixer = mixer;
        // The asset is tied to the group by GUID, not by index or name, so it has to be the one
        // the constant was built with.
        group->m_GroupID = TestMixerGroupGUID(index);
        groups.push_back(group);
        return group;
    }
    // A looping DC voice into group index of the mixer.
    AudioKit::Channel* PlayInto(AudioMixer* mixer, uint32_t index, float level)
    {
        // All samples are equal, so looping has no seam and any rendered sample equals the level
        // times the gains on its path.
        std::vector<float> samples(4800, level);
        AUDIOKIT_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        // The length is in bytes: 4800 floats are 19200.
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
        AudioKit::Sound* sound = nullptr;
        EXPECT_EQ(AUDIOKIT_OK,
                  system->createSound(reinterpret_cast<const char*>(samples.data()),
                                      AUDIOKIT_LOOP_NORMAL | AUDIOKIT_OPENMEMORY | AUDIOKIT_OPENRAW, &info, &sound));
        sounds.push_back(sound);
        AudioKit::Channel* channel = nullptr;
        // Starts paused, is moved into the group and only then runs, so no frame is rendered
        // outside the mixer.
        EXPECT_EQ(AUDIOKIT_OK, system->playSound(AUDIOKIT_CHANNEL_FREE, sound, true, &channel));
        AudioKit::ChannelGroup* group = mixer->GetGroupChannelGroup(TestMixerGroupGUID(index));
        EXPECT_NE(nullptr, group);
        channel->setChannelGroup(group);
        channel->setPaused(false);
        return channel;
    }
    // The left sample at the end of frames rendered frames.
    float Level(unsigned int frames = 1024)
    {
        // Two floats per frame, left then right, so size - 2 is the left value of the last frame.
        // The last one is read because faders ramp to a new gain over a block.
        std::vector<float> out(size_t(frames) * 2);
        system->renderFrames(frames, out.data());
        return out[out.size() - 2];
    }
    // With dt = 0 the update applies pending values without moving a timed transition on.
    void Step(AudioMixer* mixer, float dt = 0.0f) { mixer->Update(dt); }

    AudioKit::System* system = nullptr;
    std::vector<AudioMixer*> mixers;
    std::vector<AudioMixerGroup*> groups;
    std::vector<AudioKit::Sound*> sounds;
};

// Appends one embedded fader, type -2, per group to a copy of the description. With and without
// them the group volumes must give the same level.
TestMixerDescription WithEmbeddedFaders(TestMixerDescription d)
{
    for (uint32_t g = 0; g < d.groups.size(); ++g)
        d.effects.push_back({-2, g, kNoIndex, kNoIndex, kNoIndex, false, {}});
    return d;
}
}  // namespace

TEST_F(AudioMixerRuntimeTest, GroupVolumesReachTheSignalThroughTheFaders)
{
    for (bool embedded : {false, true})
    {
        TestMixerDescription d = MakeTestMixerTree();
        if (embedded)
            d = WithEmbeddedFaders(d);
        // Value 2 is the volume of Music and value 4 that of Effects.
        d.snapshots[0].values[2] = -6.0f;
        d.snapshots[0].values[4] = -80.0f;
        AudioMixer* mixer = MakeMixer(d);
        AudioKit::Channel* music = PlayInto(mixer, 1, 1.0f);
        Step(mixer);
        // -6 dB is 10^(-6/20), about 0.501, on a signal of 1.
        EXPECT_NEAR(0.501f, Level(), 0.001f) << embedded;
        music->stop();
        AudioKit::Channel* voices = PlayInto(mixer, 3, 1.0f);  // "Voices" under the silent "Effects"
        Step(mixer);
        EXPECT_EQ(0.0f, Level()) << embedded;
        voices->stop();
        // Released so that this mixer is out of the graph when the second pass builds its own; the
        // asset itself lives until TearDown.
        mixer->ReleaseRuntime();
    }
}

TEST_F(AudioMixerRuntimeTest, SnapshotsExposedOverridesAndTheirClearing)
{
    TestMixerDescription d = MakeTestMixerTree();
    AudioMixer* mixer = MakeMixer(d);
    // A new asset with nothing but a name set, so the match with the mixer's snapshot rests on the
    // name.
    AudioMixerSnapshot* night = MakeLiveObject<AudioMixerSnapshot>();
    night->SetName("Night");
    PlayInto(mixer, 1, 1.0f);
    Step(mixer);
    EXPECT_NEAR(1.0f, Level(), 1e-5f);
    mixer->TransitionToSnapshotImmediate(night);
    Step(mixer);
    EXPECT_NEAR(0.501f, Level(), 0.001f);
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -80.0f));
    Step(mixer);
    EXPECT_EQ(0.0f, Level());
    // Half a second passes, and the snapshot still must not take the parameter back while it is
    // overridden.
    Step(mixer, 0.5f);
    EXPECT_EQ(0.0f, Level());
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    Step(mixer);
    // Clearing returns to the value of the current snapshot, -6 in "Night", and not to the 0 the
    // mixer started with.
    EXPECT_NEAR(0.501f, Level(), 0.001f);
    {
        ConsoleCapture console;
        EXPECT_FALSE(mixer->SetFloat("Nothing", 1.0f));
        EXPECT_NE(std::string::npos, console.Text().find("Exposed name does not exist: Nothing"));
    }
    {
        ConsoleCapture console;
        AudioMixerSnapshot* unknown = MakeLiveObject<AudioMixerSnapshot>();
        unknown->SetName("Dusk");
        // An unknown name logs an error but still gives index 0, so callers always get a usable
        // snapshot.
        EXPECT_EQ(0, mixer->FindSnapshotIndex(unknown));
        EXPECT_NE(std::string::npos, console.Text().find("Snapshot name does not exist: Dusk"));
        DestroySingleObject(unknown);
    }
    DestroySingleObject(night);
}

TEST_F(AudioMixerRuntimeTest, TransitionsMoveByProgressAndStartSnapshotsAreClamped)
{
    TestMixerDescription d = MakeTestMixerTree();
    // The extra snapshot gives parameter 2 the transition shape 2, the square of the progress;
    // parameters without an entry use the default.
    d.snapshots.push_back({"Third", {0, 1, -40, 1, 0, 1, 0, 1}, {2}, {2}});
    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
    for (int requested : {7, -1, 1})
    {
        AudioMixerMemory* m = CreateAudioMixerMemory(*c, system, allocator, requested, false);
        ASSERT_NE(nullptr, m);
        // There are three snapshots, so 7 becomes the last index 2, -1 becomes 0, and 1 is taken
        // as it is.
        EXPECT_EQ(requested == 7 ? 2 : requested < 0 ? 0 : 1, m->currentSnapshot) << requested;
        DestroyAudioMixerMemory(m, *c, system, allocator);
    }
    AudioMixerMemory* m = CreateAudioMixerMemory(*c, system, allocator, 0, false);
    TransitionToSnapshot(*m, 2, 2.0f);
    // Half a second of a two-second transition gives a progress of 0.25.
    UpdateAudioMixer(*c, *m, system, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, m->progress);
    // Parameter 2 runs the squared shape: 0 + 0.0625 * -40.
    EXPECT_FLOAT_EQ(-2.5f, m->currentValues[2]);
    // Staying on the same snapshot keeps the progress, only the duration changes.
    TransitionToSnapshot(*m, 2, 0.0f);
    UpdateAudioMixer(*c, *m, system, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, m->progress);
    EXPECT_FLOAT_EQ(-40.0f, m->currentValues[2]);
    // Out-of-range requests from callers take the nearest snapshot or nothing.
    TransitionToSnapshot(*m, 9, 0.0f);
    EXPECT_EQ(2, m->currentSnapshot);
    TransitionToSnapshot(*m, -4, 0.0f);
    EXPECT_EQ(0, m->currentSnapshot);
    // Only index 0 exists, so 1 and -1 must both be ignored. Minus infinity marks a parameter
    // without an override, which leaves every finite value available as an override.
    SetExposedParameter(*m, 1, 5.0f);
    SetExposedParameter(*m, -1, 5.0f);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), m->exposedOverrides[0]);
    DestroyAudioMixerMemory(m, *c, system, allocator);
}

TEST_F(AudioMixerRuntimeTest, AnUpdateWithoutChangesLeavesTheKitAloneAndAllocatesNothing)
{
    TestMixerDescription d = MakeTestMixerTree();
    d.effects = {{8, 1, kNoIndex, 2, kNoIndex, false, {3}}};
    RecordingAllocator recording;
    Kinemot::memory::KinemotAllocator allocator(recording.Label());
    AudioMixerConstant* c = BuildTestMixerConstant(d, allocator);
    AudioMixerMemory* m = CreateAudioMixerMemory(*c, system, allocator, 0, false);
    ASSERT_NE(nullptr, m);
    // Both counters are read after creation, so only work done by the updates shows. The setter
    // count belongs to the kit and not to this mixer, hence the comparison of differences.
    const size_t blocks = recording.LiveBlocks();
    const uint64_t before = AudioKit::Testing_GetSetterCallCount();
    for (int i = 0; i < 10; ++i)
        UpdateAudioMixer(*c, *m, system, 0.016f, 0.0f);
    EXPECT_EQ(before, AudioKit::Testing_GetSetterCallCount());
    EXPECT_EQ(blocks, recording.LiveBlocks());
    // Exposed parameter 0 leads to value 2, which is both the volume of Music and the wet level of
    // the effect.
    SetExposedParameter(*m, 0, -12.0f);
    UpdateAudioMixer(*c, *m, system, 0.016f, 0.0f);
    // Parameter 2 is the music volume and the effect's wet level: the
    // group's mixer volume, the wet and dry mixes; the bypass is unchanged.
    EXPECT_EQ(before + 3, AudioKit::Testing_GetSetterCallCount());
    // The memory goes before the constant, because its release still reads the constant.
    DestroyAudioMixerMemory(m, *c, system, allocator);
    DestroyAudioMixerConstant(c, allocator);
    EXPECT_EQ(0u, recording.LiveBlocks());
}

TEST_F(AudioMixerRuntimeTest, SendsSumIntoTheirReceive)
{
    TestMixerDescription d = MakeTestMixerTree();
    // The receive is on the master. The send in Music takes its level from value 2, which is also
    // the volume of Music.
    d.effects = {{-4, 0, kNoIndex, kNoIndex, kNoIndex, false, {}}, {-3, 1, 0, 2, kNoIndex, false, {}}};
    d.sideChainBuffers = 1;
    d.snapshots[0].values[2] = -6.0f;
    AudioMixer* mixer = MakeMixer(d);
    PlayInto(mixer, 1, 0.5f);
    Step(mixer);
    // The music at -6 dB, and its send at the same level, also -6 dB.
    const float g = MixerDecibelsToLinear(-6.0f);
    // Gives about 0.2506 + 0.2506 = 0.501. The send takes the signal before the group's volume;
    // taken after it, the level would apply twice and the sum would be near 0.376.
    EXPECT_NEAR(0.5f * g + 0.5f * g, Level(), 1e-3f);
    // A send without a target makes no unit and no message.
    d.effects[1].sendTarget = kNoIndex;
    ConsoleCapture console;
    AudioMixer* lone = MakeMixer(d, "Lone");
    ASSERT_TRUE(lone->EnsureRuntime());
    // The effect keeps its slot with a null unit, so code that walks the effects must expect null
    // entries.
    EXPECT_EQ(nullptr, lone->GetRuntime()->effects[1].unit);
    EXPECT_EQ(std::string::npos, console.Text().find("Instantiation"));
}

TEST_F(AudioMixerRuntimeTest, DuckOnTheMasterFollowsTheSendOfAnotherGroup)
{
    TestMixerDescription d = MakeTestMixerTree();
    // The duck's seven parameters follow the group parameters.
    d.effects = {{-5, 2, kNoIndex, kNoIndex, kNoIndex, false, {8, 9, 10, 11, 12, 13, 14}},
                 {-3, 1, 0, 2, kNoIndex, false, {}}};
    // Appended behind the eight group values, so they land on indices 8 to 14 in the order the
    // duck expects. Every snapshot gets them, since each must cover all indices in use.
    for (TestMixerSnapshot& s : d.snapshots)
        s.values.insert(s.values.end(), {-10, 2, 0.1f, 0.3f, 0, 10, 1});
    d.sideChainBuffers = 1;
    AudioMixer* mixer = MakeMixer(d);
    // Nothing into the ducked group: its output stays silent whatever the side chain.
    PlayInto(mixer, 1, 1.0f);
    Step(mixer);
    const float musicOnly = Level();
    EXPECT_NEAR(1.0f, musicOnly, 1e-4f);
    PlayInto(mixer, 2, 1.0f);
    Step(mixer);
    // The effects group is ducked by the loud send: less than its own 1.
    const float both = Level(4096);
    // Music contributes 1 and the ducked Effects the rest; without ducking the sum would be 2. The
    // longer render gives the envelope time to rise.
    EXPECT_GT(both, 1.0f);
    EXPECT_LT(both, 1.9f);
}

TEST_F(AudioMixerRuntimeTest, SoloOfAChildMutesTheParentsOtherBranch)
{
    TestMixerDescription d = MakeTestMixerTree();
    d.groups[3].solo = true;
    AudioMixer* mixer = MakeMixer(d);
    ASSERT_TRUE(mixer->EnsureRuntime());
    // The flag concerns voices played straight into a group. Master and Effects are muted in that
    // sense, yet Voices still passes through them.
    const uint8_t expected[] = {1, 1, 1, 0};
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(expected[g], mixer->GetRuntime()->muted[g]) << g;
    // Asking for a muted group yields the mute group, so new voices for Music land there and are
    // not heard.
    EXPECT_EQ(mixer->GetRuntime()->muteGroup, mixer->GetGroupChannelGroup(TestMixerGroupGUID(1)));
    PlayInto(mixer, 1, 1.0f);
    PlayInto(mixer, 3, 0.25f);
    Step(mixer);
    // Only Voices is left; with Music audible the level would be 1.25.
    EXPECT_NEAR(0.25f, Level(), 1e-4f);
}

// A chain of groups each under the last: every walk over it is one step per
// group, and one deeper than the kit renders is refused as a whole.
TestMixerDescription GroupChain(uint32_t depth)
{
    TestMixerDescription d;
    d.groups.resize(depth);
    for (uint32_t g = 0; g < depth; ++g)
    {
        d.groups[g].name = "G" + std::to_string(g);
        // Group 0 gets -1 and becomes the root, and every other group hangs under the one before
        // it.
        d.groups[g].parent = int32_t(g) - 1;
        // All groups share one volume and one pitch value, so a snapshot of two values serves any
        // depth.
        d.groups[g].volumeIndex = 0;
        d.groups[g].pitchIndex = 1;
    }
    d.snapshots = {{"Only", {0, 1}, {}, {}}};
    return d;
}

TEST_F(AudioMixerRuntimeTest, DeepGroupChainsAreWalkedOnceAndRefusedPastTheRenderDepth)
{
    // 512 groups of two faders each: the deepest path the kit renders.
    const uint32_t deepest = kMaxMixerPathUnits / 2;
    TestMixerDescription d = GroupChain(deepest);
    d.groups[deepest - 1].solo = true;
    AudioMixer* mixer = MakeMixer(d);
    ASSERT_TRUE(mixer->EnsureRuntime());
    EXPECT_EQ(0, mixer->GetRuntime()->muted[deepest - 1]);
    // Even the direct parent of the soloed group is muted for its own voices, so the result below
    // is 0.5 and not 0.75.
    EXPECT_EQ(1, mixer->GetRuntime()->muted[deepest - 2]);
    PlayInto(mixer, deepest - 1, 0.5f);
    PlayInto(mixer, deepest - 2, 0.25f);
    Step(mixer);
    EXPECT_NEAR(0.5f, Level(), 1e-4f);

    Kinemot::memory::KinemotAllocator allocator(kMemTempAlloc);
    // The first depth is just past the limit. The second would need 200000 nested calls in a
    // recursive walk, or very long in one that climbs to the root for every group.
    for (uint32_t depth : {deepest + 1, 200000u})
    {
        AudioMixerConstant* c = BuildTestMixerConstant(GroupChain(depth), allocator);
        EXPECT_STREQ("its groups and effects nest deeper than a mixer can render", ValidateAudioMixerConstant(*c))
            << depth;
        DestroyAudioMixerConstant(c, allocator);
    }
    // Effects count along the path too.
    TestMixerDescription effects = GroupChain(2);
    // These effects alone use up the limit, and the faders of the two groups push the path past
    // it.
    for (uint32_t e = 0; e < kMaxMixerPathUnits; ++e)
        effects.effects.push_back({int32_t(AUDIOKIT_DSP_TYPE_LOWPASS), 1, kNoIndex, kNoIndex, kNoIndex, false, {}});
    AudioMixerConstant* c = BuildTestMixerConstant(effects, allocator);
    EXPECT_STREQ("its groups and effects nest deeper than a mixer can render", ValidateAudioMixerConstant(*c));
    DestroyAudioMixerConstant(c, allocator);
    AudioMixer* refused = MakeMixer(GroupChain(deepest + 1), "Deep");
    ConsoleCapture console;
    // Building the asset succeeds; the refusal appears at first use, as a null group and a log
    // message.
    EXPECT_EQ(nullptr, refused->GetGroupChannelGroup(TestMixerGroupGUID(0)));
    EXPECT_NE(std::string::npos, console.Text().find("Mixer is not initialized"));
}

// A wide mixer builds its names and mute states in one pass each.
TEST_F(AudioMixerRuntimeTest, WideGroupTreesBuildWithTheirNames)
{
    TestMixerDescription d = GroupChain(1);
    // Every third group is muted by its own flag, and all of them hang directly under group 0.
    for (uint32_t g = 1; g < 5000; ++g)
        d.groups.push_back({"W" + std::to_string(g), 0, 0, 1, g % 3 == 0, false, false});
    AudioMixer* mixer = MakeMixer(d);
    ASSERT_TRUE(mixer->EnsureRuntime());
    // Samples the start, a muted group and the end: 1 and 4999 leave a remainder of 1 and stay
    // audible, while 3 is muted. A name offset by one would show at any of them.
    for (uint32_t g : {1u, 3u, 4999u})
    {
        char name[64] = {};
        ASSERT_EQ(AUDIOKIT_OK, mixer->GetRuntime()->channelGroups[g]->getName(name, sizeof(name)));
        EXPECT_EQ("W" + std::to_string(g), name);
        EXPECT_EQ(g % 3 == 0 ? 1 : 0, mixer->GetRuntime()->muted[g]) << g;
    }
}

TEST_F(AudioMixerRuntimeTest, WetLevelZeroBypassesByEffectKind)
{
    struct Case
    {
        // Type 3 is a kit unit, -3 a send, -4 a receive, -5 the duck and -2 the embedded fader.
        // Only the first two may be bypassed at a wet level of 0; bypassing a fader, for example,
        // would cut out the group's volume.
        int32_t type;
        bool bypassed;
    } cases[] = {{3, true}, {-3, true}, {-4, false}, {-5, false}, {-2, false}};
    for (const Case& k : cases)
    {
        TestMixerDescription d = MakeTestMixerTree();
        d.effects = {{-4, 0, kNoIndex, kNoIndex, kNoIndex, false, {}},
                     {k.type, 1, k.type == -3 ? 0u : kNoIndex, 2, kNoIndex, false, {}}};
        d.sideChainBuffers = 2;
        // -80 is the floor of the level conversion, so the wet level is exactly 0. The bypass is
        // read without a Step, so building the runtime must already set it.
        d.snapshots[0].values[2] = -80.0f;
        AudioMixer* mixer = MakeMixer(d);
        ASSERT_TRUE(mixer->EnsureRuntime()) << k.type;
        AudioKit::DSP* unit = mixer->GetRuntime()->effects[1].unit;
        ASSERT_NE(nullptr, unit) << k.type;
        bool bypass = false;
        unit->getBypass(&bypass);
        EXPECT_EQ(k.bypassed, bypass) << k.type;
        mixer->ReleaseRuntime();
    }
}

TEST_F(AudioMixerRuntimeTest, SuspendsAfterASecondOfSilenceAndWakesOnPlay)
{
    TestMixerDescription d = MakeTestMixerTree();
    AudioMixer* mixer = MakeMixer(d);
    // MakeMixer has turned this off.
    mixer->m_EnableSuspend = true;
    ASSERT_TRUE(mixer->EnsureRuntime());
    AudioKit::DSP* head = nullptr;
    mixer->GetRuntime()->channelGroups[0]->getDSPHead(&head);
    bool active = true;
    // Nothing has played yet: the first update suspends it.
    Step(mixer);
    head->getActive(&active);
    EXPECT_FALSE(active);
    AudioKit::Channel* voice = PlayInto(mixer, 1, 1.0f);
    // Activates the chain at once; otherwise the voice would stay unheard until the next update.
    mixer->WakeOutputChain();
    head->getActive(&active);
    EXPECT_TRUE(active);
    Step(mixer);
    // 48000 frames are one second at the output rate.
    EXPECT_EQ(48000, mixer->GetRuntime()->vuFaders[0].suspendCountdown.load());
    voice->stop();
    // Half a second of silence leaves 24000 of the count, so the update keeps the mixer active.
    Level(24000);
    Step(mixer);
    head->getActive(&active);
    EXPECT_TRUE(active);
    // Together 24000 + 24576 = 48576 frames, more than the 48000 of the count. The fader only
    // counts; suspending happens in the Step that follows.
    Level(24576);
    Step(mixer);
    head->getActive(&active);
    EXPECT_FALSE(active);
}

TEST_F(AudioMixerRuntimeTest, MixersChainIntoOtherMixersAndASelfChainIsRefused)
{
    TestMixerDescription d = MakeTestMixerTree();
    d.snapshots[0].values[2] = -6.0f;
    AudioMixer* outer = MakeMixer(d, "Outer");
    AudioMixer* inner = MakeMixer(MakeTestMixerTree(), "Inner");
    // The whole output of Inner now runs through the Music group of Outer, so its signal of 1 is
    // heard at -6 dB.
    inner->m_OutputGroup = GroupAsset(outer, 1);
    PlayInto(inner, 0, 1.0f);
    Step(inner);
    Step(outer);
    EXPECT_NEAR(0.501f, Level(), 0.001f);

    // Outer now feeds Inner, which feeds Outer: Outer is refused.
    outer->m_OutputGroup = GroupAsset(inner, 2);
    ConsoleCapture console;
    outer->ApplyOutputRouting();
    EXPECT_NE(
        std::string::npos,
        console.Text().find("Invalid AudioMixerGroup output for mixer: Outer, routing directly to device output."));
    AudioKit::ChannelGroup* parent = nullptr;
    outer->GetRuntime()->channelGroups[0]->getParentGroup(&parent);
    // The refused route falls back to the group a mixer without an output uses, so the parent is
    // checked by identity.
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), parent);
    // Both m_OutputGroup members were set to form a ring, so the walk along the outputs has to end
    // by itself here.
    outer->WakeOutputChain();
}

TEST_F(AudioMixerRuntimeTest, AMixerWithoutSnapshotsOrConstantIsNotInitialized)
{
    TestMixerDescription d = MakeTestMixerTree();
    d.snapshots.clear();
    AudioMixer* empty = MakeMixer(d);
    ConsoleCapture console;
    // The mixer was created without complaint; the missing snapshot counts only when something
    // needs the runtime.
    EXPECT_FALSE(empty->SetFloat("MusicVolume", 0.0f));
    EXPECT_EQ(nullptr, empty->GetGroupChannelGroup(TestMixerGroupGUID(0)));
    EXPECT_NE(std::string::npos, console.Text().find("Mixer is not initialized"));
    empty->ReleaseMixerResources();
    EXPECT_EQ(nullptr, empty->GetConstant());
}

TEST_F(AudioMixerRuntimeTest, TrimmedPairsWarnOncePerMixerAndACutStreamLeavesAnEmptyConstant)
{
    AudioMixer* mixer = MakeMixer(MakeTestMixerTree(), "Trimmed");
    // Set by hand, in place of a read that found pairs of unequal length.
    mixer->GetConstant()->trimmed = true;
    {
        ConsoleCapture console;
        ASSERT_TRUE(mixer->EnsureRuntime());
        // The runtime is thrown away and built again, so the mixer and not the runtime has to
        // remember that it has warned.
        mixer->ReleaseRuntime();
        ASSERT_TRUE(mixer->EnsureRuntime());
        const std::string text = console.Text();
        const size_t first = text.find("AudioMixer Trimmed holds paired arrays of different lengths");
        ASSERT_NE(std::string::npos, first);
        // The phrase begins 19 characters into the message, so a search from 30 on skips this one
        // and finds only a second warning.
        EXPECT_EQ(std::string::npos, text.find("holds paired arrays", first + 30));
    }
    // A stored group count far past the bytes: the read keeps nothing of it.
    std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& t) { mixer->VirtualTransferStreamWrite(t); });
    const std::vector<uint8_t> constant = WriteTestMixerConstant(*mixer->GetConstant(), mixer->GetAllocator());
    // The constant is the last field of the mixer, so its first word, the group count, lies its
    // own length before the end. That many 16-byte groups cannot fit in the remaining bytes.
    PutWord(bytes, bytes.size() - constant.size(), 0x40000000u);
    AudioMixer* read = MakeMixer(TestMixerDescription(), "Cut");
    SerializeTestBytes source(bytes, 16);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferStreamRead(transfer);
    // The failed read leaves a constant that exists but is empty, so callers may use the pointer,
    // while the runtime refuses it for lack of groups and snapshots.
    ASSERT_NE(nullptr, read->GetConstant());
    EXPECT_EQ(0u, read->GetConstant()->groupCount);
    EXPECT_EQ(0u, read->GetConstant()->snapshotCount);
    ConsoleCapture console;
    EXPECT_FALSE(read->EnsureRuntime());
}
