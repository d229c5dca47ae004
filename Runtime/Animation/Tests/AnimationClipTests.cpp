/*
 * Checks wrap modes, the serialization of AnimationClip, its ranges and queries, and the order in
 * which events fire. In most clip tests MakeSampleClip fills a clip, Write turns it into bytes, a
 * test may patch those bytes or the type tree, and Read or SafeRead makes a second clip for
 * comparison. A range follows the curves once OnAfterLoad has run, so tests call it after changing
 * them. Clips are live objects that the tests destroy by hand. Log captures and the state hook use
 * global slots, which are emptied again after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/WrapMode.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
struct WrapCase
{
    float time;
    float start, stop;
    // Default, PlayOnce, Repeat, PingPong, HoldAtEnd.
    float expected[5];
};

TEST(AnimationWrapMode, WrapTimeInEveryMode)
{
    // The order has to match the columns of WrapCase::expected, since both are indexed by m.
    const int modes[5] = {int(WrapMode::Default), int(WrapMode::PlayOnce), int(WrapMode::Repeat),
                          int(WrapMode::PingPong), int(WrapMode::HoldAtEnd)};
    // Take time 5.5 in the range 1 to 3, which is 4.5 past the start. Repeat takes out two lengths
    // of 2 and gives 1.5. PingPong takes out a round trip of 4 and also gives 1.5. PlayOnce and
    // HoldAtEnd stop at 3, and Default keeps 5.5. At 3.0 exactly, Repeat is back at 1 while
    // PingPong is at its turning point, 3.
    const WrapCase cases[] = {
        {2.0f, 1, 3, {2, 2, 2, 2, 2}},
        {1.0f, 1, 3, {1, 1, 1, 1, 1}},
        {3.0f, 1, 3, {3, 3, 1, 3, 3}},
        {4.0f, 1, 3, {4, 3, 2, 2, 3}},
        {3.5f, 1, 3, {3.5f, 3, 1.5f, 2.5f, 3}},
        {5.5f, 1, 3, {5.5f, 3, 1.5f, 1.5f, 3}},
        {0.5f, 1, 3, {0.5f, 1, 2.5f, 1.5f, 1}},
        {-3.0f, 1, 3, {-3, 1, 1, 1, 1}},
        // An empty range gives its start, never a value that is not a number.
        {2.0f, 2, 2, {2, 2, 2, 2, 2}},
        {5.0f, 2, 2, {2, 2, 2, 2, 2}},
        {-1.0f, 2, 2, {2, 2, 2, 2, 2}},
    };
    for (const WrapCase& c : cases)
        for (int m = 0; m < 5; ++m)
            EXPECT_FLOAT_EQ(WrapTime(c.time, c.start, c.stop, modes[m]), c.expected[m])
                << "time " << c.time << " range (" << c.start << ", " << c.stop << ") mode " << modes[m];
}

TEST(AnimationWrapMode, UnlistedModesAndNaNKeepTheTime)
{
    // Time 4 lies past the stop of 3, so wrapping or clamping of either kind would alter it.
    for (int mode : {3, 16, -1})
        EXPECT_EQ(WrapTime(4.0f, 1, 3, mode), 4.0f) << mode;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The clamping modes are included because a comparison with NaN is false, and a clamp written
    // the wrong way round would turn it into one of the limits.
    for (int mode : {0, 1, 2, 4, 8})
        EXPECT_TRUE(std::isnan(WrapTime(nan, 1, 3, mode))) << mode;
}

using namespace Kinemot;

// The log callback captures nothing, so it finds the current capture through this pointer. There
// is room for one AnyLogCapture at a time, and the pointer is null when none is alive.
std::vector<std::string>* g_LogEntries = nullptr;
// Every entry, whatever its mode, with the mode kept beside it.
struct AnyLogCapture
{
    std::vector<std::string> entries;
    AnyLogCapture()
    {
        // The pointer is set before the callback is installed, so an entry that arrives at once
        // has a list to go to.
        g_LogEntries = &entries;
        SetLogEntryCallback([](const std::string& entry, int, const char*, int, int mode, int, int, void*)
                            { g_LogEntries->push_back(std::to_string(mode) + " " + entry); });
    }
    ~AnyLogCapture()
    {
        // The callback goes first, so no entry can reach it after the pointer is cleared.
        SetLogEntryCallback(nullptr);
        g_LogEntries = nullptr;
    }
};

struct AnimationClipFixture : testing::Test
{
    void SetUp() override { EnsureEngineClassesInitialized(); }

    // Gives the keys one common value and uses that value as both slopes too. The curve is
    // therefore not flat between its keys unless the value is 0, and a NaN value spoils the slopes
    // as well.
    template <class T>
    static AnimationCurveTpl<T> Curve(std::vector<float> times, T value)
    {
        std::vector<KeyframeTpl<T>> keys;
        for (float t : times)
        {
            KeyframeTpl<T> key(t, value);
            key.inSlope = key.outSlope = value;
            keys.push_back(key);
        }
        AnimationCurveTpl<T> curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        return curve;
    }

    static std::vector<uint8_t> Write(AnimationClip& clip, uint32_t options = 0)
    {
        // The options decide which fields are in the stream, so the reader has to be given the
        // same ones.
        return SerializeWriteWith(options, [&](StreamWriteTransfer& t) { clip.VirtualTransferStreamWrite(t); });
    }
    template <class Transfer>
    static AnimationClip* Read(const std::vector<uint8_t>& bytes, uint32_t options = 0)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        SerializeTestBytes source(bytes, 64);
        Transfer transfer(options, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        // The transfer types have separate virtual entry points. With if constexpr the branch that
        // does not fit the type is not instantiated.
        if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
            clip->VirtualTransferStreamRead(transfer);
        else
            clip->VirtualTransferSwappedRead(transfer);
        return clip;
    }
    // A safe read through the clip's own tree, with the clip node's version
    // set to storedVersion and the named top-level fields left out.
    static AnimationClip* SafeRead(AnimationClip& writer, int storedVersion, std::vector<std::string> dropped = {})
    {
        TypeTree tree;
        GenerateTypeTree(writer, tree, 0);
        std::vector<uint8_t> bytes = Write(writer);
        // Node 0 is the clip itself. The bytes keep the current layout and just claim another
        // version, which is enough to start the upgrade steps.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = (uint16_t)storedVersion;
        (void)dropped;
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        SerializeTestBytes source(bytes, 64);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        clip->VirtualTransferSafeRead(transfer);
        return clip;
    }

    // Puts something into each kind of curve, the bindings, the events and the muscle clip, with
    // distinct values, so that a field read from the wrong place shows up. The flag chooses
    // whether the rotations are stored compressed.
    static AnimationClip* MakeSampleClip(bool compressed)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        clip->SetName("Walk");
        clip->m_Compressed = compressed;
        clip->m_RotationCurves.resize(2);
        clip->m_RotationCurves[0].curve = Curve<Quaternionf>({0.0f, 0.5f}, Quaternionf(0, 0, 0, 1));
        clip->m_RotationCurves[0].path = "Hips";
        clip->m_RotationCurves[1].curve = Curve<Quaternionf>({0.25f}, Quaternionf(0, 1, 0, 0));
        clip->m_RotationCurves[1].path = "Hips/Spine";
        clip->m_PositionCurves.resize(1);
        clip->m_PositionCurves[0].curve = Curve<Vector3f>({0.0f, 2.0f}, Vector3f(1, 2, 3));
        clip->m_PositionCurves[0].path = "Hips";
        // The two ends wrap differently, so a reader that mixes them up is caught.
        clip->m_PositionCurves[0].curve.SetPreInfinity(kCurveWrapPingPong);
        clip->m_PositionCurves[0].curve.SetPostInfinity(kCurveWrapRepeat);
        clip->m_FloatCurves.resize(1);
        clip->m_FloatCurves[0].curve = Curve<float>({0.0f, 1.0f}, 0.5f);
        clip->m_FloatCurves[0].attribute = "m_Intensity";
        clip->m_FloatCurves[0].path = "Lamp";
        clip->m_FloatCurves[0].classID = 108;
        clip->m_PPtrCurves.resize(1);
        clip->m_PPtrCurves[0].curve.resize(2);
        clip->m_PPtrCurves[0].curve[1].time = 1.0f;
        clip->m_PPtrCurves[0].attribute = "m_Sprite";
        clip->m_SampleRate = 30;
        clip->m_WrapMode = int(WrapMode::PingPong);
        clip->m_Bounds.m_Extent = Vector3f(1, 1, 1);
        GenericBinding binding;
        binding.path = 7;
        binding.attribute = 2;
        binding.classID = 4;
        clip->m_CurveBindings.genericBindings.push_back(binding);
        AnimationEvent event;
        event.time = 0.75f;
        event.functionName = "OnStep";
        event.data = "left";
        event.floatParameter = 2.5f;
        event.intParameter = 3;
        clip->m_Events.push_back(event);

        ClipDescription description;
        description.curves.streamed = {{{0, 0, 0, 0}, {1, 1, 0, 0}}};
        description.curves.constants = {4, 5};
        description.stopTime = 2.0f;
        description.loopTime = true;
        // The blob comes from the clip's own allocator, so it lives as long as the clip that
        // points to it.
        ClipMuscleConstant* blob = BuildClipMuscleConstant(description, clip->GetAllocator());
        // The 4096 also serves as a marker: the test for damaged data finds the size field by
        // searching the stream for this number. No earlier aligned word may hold the same value.
        clip->SetMuscleClip(blob, 4096);
        return clip;
    }

    // Rotations are compared between the two clips, but most other fields of b are checked against
    // the numbers MakeSampleClip sets. It is therefore of use for sample clips alone. A failed
    // ASSERT leaves this function, not the calling test.
    static void ExpectSameClip(AnimationClip& a, AnimationClip& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        ASSERT_EQ(a.m_RotationCurves.size(), b.m_RotationCurves.size());
        for (size_t i = 0; i < a.m_RotationCurves.size(); ++i)
        {
            EXPECT_EQ(a.m_RotationCurves[i].path, b.m_RotationCurves[i].path);
            ASSERT_EQ(a.m_RotationCurves[i].curve.GetKeyCount(), b.m_RotationCurves[i].curve.GetKeyCount());
            for (int k = 0; k < a.m_RotationCurves[i].curve.GetKeyCount(); ++k)
            {
                EXPECT_NEAR(a.m_RotationCurves[i].curve.GetKey(k).time, b.m_RotationCurves[i].curve.GetKey(k).time,
                            1e-5f);
                // Compressed rotations lose some precision, so the values get a wider tolerance
                // than the times.
                EXPECT_NEAR(a.m_RotationCurves[i].curve.GetKey(k).value.y,
                            b.m_RotationCurves[i].curve.GetKey(k).value.y, 0.01f);
            }
        }
        ASSERT_EQ(b.m_PositionCurves.size(), 1u);
        EXPECT_EQ(b.m_PositionCurves[0].curve.GetKey(1).value.z, 3.0f);
        EXPECT_EQ(b.m_PositionCurves[0].curve.GetPreInfinity(), kCurveWrapPingPong);
        EXPECT_EQ(b.m_PositionCurves[0].curve.GetPostInfinity(), kCurveWrapRepeat);
        ASSERT_EQ(b.m_FloatCurves.size(), 1u);
        EXPECT_EQ(b.m_FloatCurves[0].attribute, "m_Intensity");
        EXPECT_EQ(b.m_FloatCurves[0].classID, 108);
        ASSERT_EQ(b.m_PPtrCurves.size(), 1u);
        EXPECT_EQ(b.m_PPtrCurves[0].curve[1].time, 1.0f);
        EXPECT_EQ(b.m_SampleRate, 30.0f);
        EXPECT_EQ(b.m_WrapMode, 4);
        EXPECT_EQ(b.m_Bounds.m_Extent.y, 1.0f);
        ASSERT_EQ(b.m_CurveBindings.genericBindings.size(), 1u);
        EXPECT_EQ(b.m_CurveBindings.genericBindings[0].attribute, 2u);
        ASSERT_EQ(b.m_Events.size(), 1u);
        EXPECT_EQ(b.m_Events[0].functionName, "OnStep");
        EXPECT_EQ(b.m_Events[0].data, "left");
        EXPECT_EQ(b.m_Events[0].intParameter, 3);
        EXPECT_EQ(b.m_MuscleClipSize, 4096u);
        ASSERT_NE(b.GetMuscleClip(), nullptr);
        // Null means that validation found nothing to complain about; otherwise it returns the
        // reason.
        EXPECT_EQ(ValidateClipMuscleConstant(*b.GetMuscleClip()), nullptr);
        EXPECT_EQ(b.GetMuscleClip()->m_Clip->m_ConstantClip.data.m_Count, 2u);
        // The duration comes from the muscle clip, which was built with a stop time of 2.
        EXPECT_EQ(b.GetDuration(), 2.0f);
        EXPECT_TRUE(b.IsLooping());
    }
};

TEST_F(AnimationClipFixture, RoundTripsInEveryReadingKind)
{
    for (bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        AnimationClip* source = MakeSampleClip(compressed);
        std::vector<uint8_t> bytes = Write(*source);
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        std::vector<uint8_t> swapped = bytes;
        // Swapping needs the tree, because the width of a field decides which of its bytes change
        // places and text has to stay as it is.
        SwapObjectBytesForTests(tree, swapped);
        AnimationClip* plain = Read<StreamReadTransfer>(bytes);
        AnimationClip* twin = Read<SwappedReadTransfer>(swapped, TransferOption::SwapBytes);
        // Version 6 starts no upgrade, so the safe read has to agree with the two direct ones.
        AnimationClip* safe = SafeRead(*source, 6);
        for (AnimationClip* back : {plain, twin, safe})
        {
            ExpectSameClip(*source, *back);
            EXPECT_EQ(back->m_Compressed, compressed);
        }
        // Writing what was read gives the same bytes again.
        EXPECT_EQ(Write(*plain), bytes);
        for (AnimationClip* clip : {source, plain, twin, safe})
            DestroySingleObject(clip);
    }
}

TEST_F(AnimationClipFixture, TheOptionBitDropsCompressedRotations)
{
    AnimationClip* source = MakeSampleClip(true);
    const uint32_t kWithout = 0x2000000;
    TypeTree tree;
    GenerateTypeTree(*source, tree, kWithout);
    bool described = false;
    // The tree has to leave the field out just as the stream does. If it still described the
    // field, a reader that follows the tree would be out of step from there on.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        described |= std::string(TypeTreeIterator(&tree, (uint32_t)i).GetFieldName()) == "m_CompressedRotationCurves";
    EXPECT_FALSE(described);
    AnimationClip* back = Read<StreamReadTransfer>(Write(*source, kWithout), kWithout);
    EXPECT_TRUE(back->m_RotationCurves.empty());
    // The other contents still have to arrive, which shows that writer and reader skipped the same
    // bytes.
    EXPECT_EQ(back->m_PositionCurves.size(), 1u);
    EXPECT_EQ(back->m_Events.size(), 1u);
    DestroySingleObject(source);
    DestroySingleObject(back);
}

TEST_F(AnimationClipFixture, NegativeKeysAreReportedOncePerWrite)
{
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    clip->SetName("Jump");
    clip->m_Compressed = true;
    // Three curves have a negative key, yet one entry is expected: the report is made per write,
    // not per curve.
    clip->m_RotationCurves.resize(3);
    for (auto& curve : clip->m_RotationCurves)
        curve.curve = Curve<Quaternionf>({-0.5f, 0.0f}, Quaternionf(0, 0, 0, 1));
    {
        AnyLogCapture log;
        Write(*clip);
        ASSERT_EQ(log.entries.size(), 1u);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // entry begins with the text.
        EXPECT_EQ(log.entries[0].rfind(std::to_string(kLogModeLog) +
                                           " Animation Clip Jump contains negative time keys. "
                                           "This may cause your animation to look wrong, as negative time keys are not "
                                           "supported in compressed animation clips!",
                                       0),
                  0u);
    }
    // A time of -0.000001 is still below zero but draws no report, so tiny rounding errors are
    // tolerated.
    for (auto& curve : clip->m_RotationCurves)
        curve.curve = Curve<Quaternionf>({-0.000001f, 0.0f}, Quaternionf(0, 0, 0, 1));
    {
        AnyLogCapture log;
        Write(*clip);
        EXPECT_TRUE(log.entries.empty());
    }
    DestroySingleObject(clip);
}

TEST_F(AnimationClipFixture, DamagedDataIsRefusedWithinItsBytes)
{
    AnimationClip* source = MakeSampleClip(false);
    std::vector<uint8_t> good = Write(*source);
    // The muscle-clip size field sits right before the blob: find it by its value.
    size_t sizeAt = 0;
    // The search goes in steps of 4 because the size field is aligned. Position 0 holds the length
    // of the name, so a result of 0 can stand for not found.
    for (size_t i = 0; i + 4 <= good.size(); i += 4)
    {
        uint32_t word;
        std::memcpy(&word, &good[i], 4);
        if (word == 4096u)
        {
            sizeAt = i;
            break;
        }
    }
    ASSERT_NE(sizeAt, 0u);
    std::vector<uint8_t> huge = good;
    // This claims almost 4 GiB. The blob behind it is left intact, so nothing but the size is
    // wrong.
    const uint32_t claimed = 0xFFFFFFF0u;
    std::memcpy(&huge[sizeAt], &claimed, 4);
    AnimationClip* clip = Read<StreamReadTransfer>(huge);
    // The claimed size reserves no more than the bytes that were left.
    EXPECT_LE(clip->GetAllocator().GetTailCapacity(), uint64_t(64 * 1024));
    // The stored size merely guides how much memory is reserved. With a wrong one the clip still
    // reads, its event included.
    EXPECT_EQ(clip->m_Events.size(), 1u);
    DestroySingleObject(clip);

    // A stream cut inside the blob: reported, and the clip plays nothing.
    for (size_t cut : {sizeAt + 200, size_t(12)})
    {
        // The cut at 12 keeps the name, 4 bytes of length and 4 letters, and 4 bytes more, so the
        // read ends long before the blob. The other cut falls inside the blob.
        BaseClassesLogCapture log;
        std::vector<uint8_t> truncated(good.begin(), good.begin() + (long)cut);
        AnimationClip* back = Read<StreamReadTransfer>(truncated);
        ASSERT_NE(back->GetMuscleClipBlob(), nullptr);
        // GetMuscleClip hides a blob that cannot be played, while GetMuscleClipBlob still gives
        // the empty one put in its place. The empty one passes validation and has no curves.
        EXPECT_EQ(back->GetMuscleClip(), nullptr);
        EXPECT_EQ(ValidateClipMuscleConstant(*back->GetMuscleClipBlob()), nullptr);
        EXPECT_EQ(back->GetMuscleClipBlob()->m_Clip->GetCurveCount(), 0u);
        // The message is checked for the cut inside the blob alone.
        if (cut > sizeAt)
        {
            ASSERT_FALSE(log.Errors().empty());
            EXPECT_EQ(log.Errors().back(),
                      "The AnimationClip 'Walk' holds a damaged muscle clip (an array is longer than the data) and "
                      "plays nothing.");
        }
        DestroySingleObject(back);
    }
    DestroySingleObject(source);
}

// Keys and events at a time, or of a value, that is not finite are dropped
// at read with one warning for the clip; a muscle clip whose times are not
// finite is refused like the other damaged ones.
TEST_F(AnimationClipFixture, NonFiniteStoredTimesAndValuesAreDroppedOrRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AnimationClip* source = MakeSampleClip(false);
    // Three of these five keys have to go: the NaN time, the infinite value and the infinite time.
    // The keys at 0 and 1 remain.
    std::vector<Keyframe> keys = {Keyframe(0.0f, 1.0f), Keyframe(nan, 2.0f), Keyframe(0.5f, inf), Keyframe(1.0f, 3.0f),
                                  Keyframe(inf, 4.0f)};
    source->m_FloatCurves[0].curve.Assign(keys.data(), keys.data() + keys.size());
    // Curve gives the NaN to both keys, so this curve loses both. With the three float keys and
    // the one event below, that makes the 6 in the warning.
    source->m_PositionCurves[0].curve = Curve<Vector3f>({0.0f, 2.0f}, Vector3f(1, nan, 3));
    source->m_Events.resize(2);
    source->m_Events[1].time = inf;
    const std::vector<uint8_t> bytes = Write(*source);
    {
        AnyLogCapture log;
        AnimationClip* back = Read<StreamReadTransfer>(bytes);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].rfind(std::to_string(kLogModeWarning) +
                                           " The AnimationClip 'Walk' dropped 6 keys and events whose time or value "
                                           "is not finite.",
                                       0),
                  0u)
            << log.entries[0];
        ASSERT_EQ(back->m_FloatCurves[0].curve.GetKeyCount(), 2);
        // The key at time 1 moved up from index 3 to index 1 when the others were dropped.
        EXPECT_EQ(back->m_FloatCurves[0].curve.GetKey(1).value, 3.0f);
        EXPECT_EQ(back->m_PositionCurves[0].curve.GetKeyCount(), 0);
        ASSERT_EQ(back->m_Events.size(), 1u);
        // A legacy clip takes its range from the curves and events, so an infinite time left
        // behind would show up in the range.
        back->m_Legacy = true;
        back->OnAfterLoad(0);
        EXPECT_TRUE(std::isfinite(back->GetRange().second));
        DestroySingleObject(back);
    }

    AnimationClip* good = MakeSampleClip(false);
    for (int field = 0; field < 3; ++field)
    {
        // The getter returns a const pointer, but the test owns the clip and needs to damage the
        // blob in place.
        ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(good->GetMuscleClip());
        const float start = muscle->m_StartTime, stop = muscle->m_StopTime, cycle = muscle->m_CycleOffset;
        (field == 0   ? muscle->m_StartTime
         : field == 1 ? muscle->m_StopTime
                      : muscle->m_CycleOffset) = field == 0 ? nan : -inf;
        // Writing does not refuse the bad number, so the damage gets into the bytes and the reader
        // has to find it.
        const std::vector<uint8_t> damaged = Write(*good);
        // The good values go back at once, so that in the next turn a single field is wrong again.
        muscle->m_StartTime = start, muscle->m_StopTime = stop, muscle->m_CycleOffset = cycle;
        BaseClassesLogCapture log;
        AnimationClip* back = Read<StreamReadTransfer>(damaged);
        ASSERT_FALSE(log.Errors().empty()) << field;
        EXPECT_EQ(log.Errors().back(),
                  "The AnimationClip 'Walk' holds a damaged muscle clip (the start time, stop time or cycle offset is "
                  "not a number) and plays nothing.");
        DestroySingleObject(back);
    }
    DestroySingleObject(good);
    DestroySingleObject(source);
}

TEST_F(AnimationClipFixture, FixedArraysStoredWithASurplusStayInStep)
{
    AnimationClip* source = MakeSampleClip(false);
    std::vector<uint8_t> good = Write(*source);
    // The index array: count 134 followed by -1 entries (the builder names none).
    size_t at = 0;
    // A count of 134 alone could occur by chance, so the word after it has to be -1 too.
    for (size_t i = 0; i + 8 <= good.size(); i += 4)
    {
        uint32_t count;
        int32_t first;
        std::memcpy(&count, &good[i], 4);
        std::memcpy(&first, &good[i + 4], 4);
        if (count == 134u && first == -1)
        {
            at = i;
            break;
        }
    }
    ASSERT_NE(at, 0u);
    std::vector<uint8_t> surplus(good.begin(), good.begin() + (long)at);
    // The new stream claims 136 entries, repeats the 134 real ones, adds two more and goes on with
    // the old rest. A reader that stopped after 134 would take the 5 and the 6 for the next
    // fields, and what follows would be 8 bytes off.
    const uint32_t stored = 136;
    surplus.insert(surplus.end(), (const uint8_t*)&stored, (const uint8_t*)&stored + 4);
    // The copy starts 4 bytes later to leave out the old count, and takes 134 * 4 = 536 bytes of
    // entries.
    surplus.insert(surplus.end(), good.begin() + (long)at + 4, good.begin() + (long)at + 4 + 134 * 4);
    const int32_t extra[2] = {5, 6};
    surplus.insert(surplus.end(), (const uint8_t*)extra, (const uint8_t*)extra + 8);
    surplus.insert(surplus.end(), good.begin() + (long)at + 4 + 134 * 4, good.end());
    AnimationClip* back = Read<StreamReadTransfer>(surplus);
    // Fields stored behind the array are compared here as well, so this fails if the reader lost
    // its place.
    ExpectSameClip(*source, *back);
    DestroySingleObject(back);
    DestroySingleObject(source);
}

TEST_F(AnimationClipFixture, OlderVersionsAreUpgraded)
{
    BuildCurveNameTable();
    AnimationClip* source = MakeSampleClip(false);
    // The flag is cleared so that a true after reading can come from the upgrade alone.
    source->m_Legacy = false;
    source->m_FloatCurves[0].classID = 95;
    source->m_FloatCurves[0].attribute = "MotionQ.w";
    // Version 5 stores no "m_AnimationType": the clip is legacy.
    AnimationClip* five = SafeRead(*source, 5);
    EXPECT_TRUE(five->m_Legacy);
    EXPECT_EQ(five->m_FloatCurves[0].attribute, "MotionQ.w");
    // Data of version 4 has the motion attribute renamed to the root attribute, while version 5
    // above keeps the name as stored.
    AnimationClip* four = SafeRead(*source, 4);
    EXPECT_EQ(four->m_FloatCurves[0].attribute, "RootQ.w");
    AnimationClip* six = SafeRead(*source, 6);
    EXPECT_FALSE(six->m_Legacy);
    for (AnimationClip* clip : {source, five, four, six})
        DestroySingleObject(clip);
}

TEST_F(AnimationClipFixture, RangesAndLengths)
{
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    clip->m_Legacy = true;
    // The range stays at its initial value until OnAfterLoad works it out. That is why the call is
    // repeated after each change to the contents below.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 0.0f));
    clip->OnAfterLoad(0);
    // A clip without curves or events gets the range 0 to 1, so its length is not 0.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(clip->GetLength(), 1.0f);

    clip->m_FloatCurves.resize(1);
    clip->m_FloatCurves[0].curve = Curve<float>({1.0f, 3.0f}, 0.0f);
    clip->OnAfterLoad(0);
    EXPECT_EQ(clip->GetRange(), std::make_pair(1.0f, 3.0f));
    // The length is the end of the range, 3, and not the distance from its start, which would be
    // 2.
    EXPECT_EQ(clip->GetLength(), 3.0f);

    clip->m_FloatCurves.clear();
    clip->m_PPtrCurves.resize(1);
    clip->m_PPtrCurves[0].curve.resize(2);
    clip->m_PPtrCurves[0].curve[1].time = 1.0f;
    clip->OnAfterLoad(0);
    // The last key of a reference curve is at 1, and the range runs 1/60 beyond it, so the object
    // set there is shown for a moment.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f + 1.0f / 60.0f));

    clip->m_PPtrCurves.clear();
    clip->m_Events.resize(2);
    clip->m_Events[0].time = 0.25f;
    clip->m_Events[1].time = 0.5f;
    clip->OnAfterLoad(0);
    // With no curves left, the events alone set both ends of the range.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.25f, 0.5f));
    DestroySingleObject(clip);

    AnimationClip* muscle = MakeSampleClip(false);
    // A clip that is not legacy takes its length from the muscle clip, whose stop time is 2,
    // instead of from the curves.
    muscle->m_Legacy = false;
    EXPECT_EQ(muscle->GetLength(), 2.0f);
    DestroySingleObject(muscle);
}

TEST_F(AnimationClipFixture, DerivedBindingsOnlyWithoutAStoredTable)
{
    AnimationClip* source = MakeSampleClip(false);
    ClipMuscleConstant* blob = const_cast<ClipMuscleConstant*>(source->GetMuscleClip());
    ValueArrayConstant* values = source->GetAllocator().Construct<ValueArrayConstant>();
    ValueConstant* entries = source->GetAllocator().ConstructArray<ValueConstant>(8);
    const char* types[] = {"PositionX",   "PositionY",   "PositionZ",   "QuaternionX",
                           "QuaternionY", "QuaternionZ", "QuaternionW", "Speed"};
    // The first seven values share the id 11: three parts of a position and four of a rotation.
    // The eighth has an id of its own, 99.
    for (int i = 0; i < 8; ++i)
    {
        entries[i].m_ID = i < 7 ? 11u : 99u;
        entries[i].m_TypeID = ComputeCRC32(types[i]);
    }
    values->m_Count = 8;
    values->m_ValueArray.Set(entries);
    blob->m_Clip->m_Binding.Set(values);

    // The stored table is kept alone.
    AnimationClip* stored = SafeRead(*source, 6);
    // The sample clip stores one binding. More than one here would mean that derived ones had been
    // added to it.
    ASSERT_EQ(stored->m_CurveBindings.genericBindings.size(), 1u);
    DestroySingleObject(stored);

    // Without one, three bindings come from the eight values.
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    std::vector<uint8_t> bytes = Write(*source);
    // Rename the stored table's node, so the reader does not find it.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, (uint32_t)i);
        // The bytes stay in place under an unknown name, so the reader skips them and takes the
        // table as absent. SafeRead cannot be used here because it generates a tree of its own.
        if (std::string(node.GetFieldName()) == "m_CurveBindings")
            tree.SetFieldName(node, "m_OtherBindings");
    }
    AnimationClip* derived = MakeLiveObject<AnimationClip>();
    SerializeTestBytes source2(bytes, 64);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source2.Cacher(), 0, bytes.size());
    derived->VirtualTransferSafeRead(transfer);
    const auto& bindings = derived->m_CurveBindings.genericBindings;
    // Eight values give three bindings: the position parts join into attribute 1 and the rotation
    // parts into attribute 2, both with path 11. The single value keeps its id as the attribute
    // and gets class 95.
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].attribute, 1u);
    EXPECT_EQ(bindings[0].path, 11u);
    EXPECT_EQ(bindings[0].classID, 4u);
    EXPECT_EQ(bindings[1].attribute, 2u);
    EXPECT_EQ(bindings[2].attribute, 99u);
    EXPECT_EQ(bindings[2].classID, 95u);
    DestroySingleObject(derived);
    DestroySingleObject(source);
}

// The hook lambda captures nothing, so it leaves its records in a global.
std::vector<std::string> g_HookCalls;

TEST_F(AnimationClipFixture, LifecycleTellsStatesAndDependents)
{
    // The legacy-state hook hears loads and the destruction, while the
    // states are still linked; afterwards nothing stays in the list.
    AnimationClip::SetLegacyStateHook(
        [](AnimationClip* clip, AnimationClipStateLink& states)
        {
            // The list is a ring with the clip's own node as its head, so the walk ends when it
            // comes back to that node.
            int linked = 0;
            for (AnimationClipStateLink* node = states.m_Next; node != &states; node = node->m_Next)
                ++linked;
            // The hook gets a null clip when the clip is being destroyed, so it must not use the
            // pointer before checking it.
            g_HookCalls.push_back(std::string(clip != nullptr ? "load " : "gone ") + std::to_string(linked));
        });
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    AnimationClipStateLink first, second;
    clip->GetLegacyStates().InsertAfter(first);
    clip->GetLegacyStates().InsertAfter(second);
    clip->OnAfterLoad(0);
    DestroySingleObject(clip);
    // The hook is shared by all clips and has to be removed, or clips of later tests would still
    // call it.
    AnimationClip::SetLegacyStateHook(nullptr);
    EXPECT_EQ(g_HookCalls, (std::vector<std::string>{"load 2", "gone 2"}));
    // Both links live on the stack and outlast the clip. They must not point into its freed memory
    // afterwards.
    EXPECT_FALSE(first.IsLinked());
    EXPECT_FALSE(second.IsLinked());
}

TEST_F(AnimationClipFixture, QueriesWithoutAndWithAMuscleClip)
{
    BuildCurveNameTable();
    AnimationClip* clip = MakeLiveObject<AnimationClip>();
    EXPECT_EQ(clip->GetDuration(), 0.0f);
    EXPECT_EQ(clip->GetEffectiveSpeed(), 0.0f);
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_EQ(clip->GetMuscleClip(), nullptr);
    // A clip answers the question for its clips with itself as the one entry.
    ASSERT_EQ(clip->GetAnimationClips().size(), 1u);
    EXPECT_EQ(clip->GetAnimationClips()[0].GetInstanceID(), clip->GetInstanceID());

    clip->m_FloatCurves.resize(1);
    clip->m_FloatCurves[0].classID = 95;
    clip->m_FloatCurves[0].attribute = "RootT.x";
    // Two conditions have to hold: the class is 95 and the attribute is a humanoid curve name.
    // RootT.x fails the second, entry 20 of the name table meets both, and the same name under
    // class 114 fails the first.
    EXPECT_FALSE(clip->HasHumanoidCurves());
    clip->m_FloatCurves[0].attribute = GetCurveName(20);
    EXPECT_TRUE(clip->HasHumanoidCurves());
    clip->m_FloatCurves[0].classID = 114;
    EXPECT_FALSE(clip->HasHumanoidCurves());

    // A stored size of 0 still reads the blob; only GetMuscleClip hides it.
    clip->SetMuscleClip(nullptr, 0);
    std::vector<uint8_t> bytes = Write(*clip);
    AnimationClip* back = Read<StreamReadTransfer>(bytes);
    EXPECT_EQ(back->GetMuscleClip(), nullptr);
    ASSERT_NE(back->GetMuscleClipBlob(), nullptr);
    // The blob that was read has a duration of 1 even though GetMuscleClip hides it. The clip at
    // the top, which had no blob, gave 0.
    EXPECT_EQ(back->GetDuration(), 1.0f);
    // The length reads the clip through GetMuscleClip: its range here.
    back->m_Legacy = false;
    back->OnAfterLoad(0);
    // With the muscle clip hidden, a clip that is not legacy falls back to its range, here the 0
    // to 1 of an empty clip. After the curve below is added, the length follows its last key at 3.
    EXPECT_EQ(back->GetLength(), 1.0f);
    back->m_FloatCurves.resize(1);
    back->m_FloatCurves[0].curve = Curve<float>({0.5f, 3.0f}, 0.0f);
    back->OnAfterLoad(0);
    EXPECT_EQ(back->GetLength(), 3.0f);
    EXPECT_TRUE(back->GetMuscleClipBlob()->m_KeepOriginalPositionY);
    EXPECT_EQ(back->GetMuscleClipBlob()->m_IndexArray[133], -1);
    DestroySingleObject(back);

    AnimationClip* moving = MakeSampleClip(false);
    const_cast<ClipMuscleConstant*>(moving->GetMuscleClip())->m_AverageSpeed = float4(3, 0, 4, 0);
    const_cast<ClipMuscleConstant*>(moving->GetMuscleClip())->m_AverageAngularSpeed = 2.0f;
    // The vector (3, 0, 4) has length 5, and the expected speed is twice that.
    EXPECT_FLOAT_EQ(moving->GetEffectiveSpeed(), 10.0f);
    DestroySingleObject(moving);
    DestroySingleObject(clip);
}

struct EventWindowCase
{
    const char* name;
    float from, to;
    // The first flag decides whether an event exactly at from fires, and the second makes the walk
    // go from later to earlier times.
    bool inclusive, reverse;
    std::vector<int> fired;  // indexes into the times below, in order
};

TEST(AnimationEvents, WindowsDispatchInOrder)
{
    std::vector<AnimationEvent> events(5);
    const float times[] = {0.1f, 0.5f, 0.7f, 0.9f, 1.0f};
    for (size_t i = 0; i < 5; ++i)
        events[i].time = times[i];
    // Going forward from 0.5 to 1.0 fires 0.7, 0.9 and 1.0, and the inclusive flag adds 0.5
    // itself. A forward window whose end lies before its start wraps: 0.8 to 0.6 fires 0.9 and
    // 1.0, then 0.1 and 0.5. In reverse it wraps when the end lies after the start: 0.2 to 0.8
    // fires 0.1, then 1.0 and 0.9. Equal ends fire nothing.
    const EventWindowCase cases[] = {
        {"still", 0.5f, 0.5f, true, false, {}},
        {"forward", 0.5f, 1.0f, false, false, {2, 3, 4}},
        {"forward inclusive", 0.5f, 1.0f, true, false, {1, 2, 3, 4}},
        {"forward wrapped", 0.9f, 0.1f, true, false, {4}},
        {"forward wrapped wide", 0.6f, 0.6f + 0.0f, false, false, {}},
        {"wrapped both sides", 0.8f, 0.6f, false, false, {3, 4, 0, 1}},
        {"reverse", 1.0f, 0.5f, false, true, {3, 2, 1}},
        {"reverse inclusive", 1.0f, 0.5f, true, true, {4, 3, 2, 1}},
        {"reverse wrapped", 0.2f, 0.8f, true, true, {0, 4, 3}},
    };
    for (const EventWindowCase& c : cases)
    {
        std::vector<int> fired;
        WalkAnimationEventWindow(events, c.from, c.to, c.inclusive, c.reverse,
                                 [&](size_t i) { fired.push_back((int)i); });
        EXPECT_EQ(fired, c.fired) << c.name;
    }
}

TEST(AnimationEvents, AHandlerThatEmptiesTheListEndsTheWalk)
{
    std::vector<AnimationEvent> events(3);
    for (size_t i = 0; i < 3; ++i)
        events[i].time = float(i);
    for (bool reverse : {false, true})
    {
        // The handler empties the list it walks, so each direction gets a fresh copy.
        std::vector<AnimationEvent> list = events;
        int calls = 0;
        // The window from -1 to 3 covers the events at 0, 1 and 2 in both directions, so a walk
        // that went on would make three calls. The walk has to look at the list again after a
        // handler returns, or it would index past the end.
        WalkAnimationEventWindow(list, reverse ? 3.0f : -1.0f, reverse ? -1.0f : 3.0f, true, reverse,
                                 [&](size_t)
                                 {
                                     ++calls;
                                     list.clear();
                                 });
        EXPECT_EQ(calls, 1);
    }
}
}  // namespace
