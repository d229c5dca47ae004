/*
 * Checks how an audio source clamps, stores and reloads its settings. Sources are written to bytes
 * in memory and loaded into a fresh source, either straight through the stream reader or through a
 * type tree that describes the stored layout. Changing the tree's version, or building tree and
 * bytes from an old layout struct, drives the upgrade paths; damaged keys and key counts drive the
 * bounds checks. The fixture keeps the sources and clips it must destroy in one list, which is
 * emptied of live objects before the audio manager goes. Several expectations depend on
 * CheckConsistency having run first, since a new source starts with an empty rolloff curve.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The stored fields of the first source layout, after the behaviour's.
struct SourceLayoutV1
{
    PPtr<Object> gameObject;
    uint8_t enabled = 1;
    PPtr<AudioClip> clip;
    bool playOnAwake = true;
    // The upgrade test computes its expected gains from volume 0.5, rolloffFactor 0.1 and
    // maxVolume 1, so changing one of these means working those numbers out again.
    float volume = 0.5f, pitch = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
    bool loop = true;

    static const char* GetTypeString() { return "AudioSource"; }
    // The same function feeds both the type tree and the written bytes, so the two cannot disagree
    // about order or padding. The order and the name strings are the old stored layout and must
    // stay as they are, even where the current source differs.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This version number marks the data as the first layout; without it the reader would have
        // no sign that volumes and a rolloff factor need turning into a curve.
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The single enabled byte is padded here, so that the clip reference after it starts on an
        // aligned offset. The bools further down are padded the same way.
        transfer.Align();
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};

// Keys go in exactly as given: nothing is sorted or checked, so a test can build a curve with keys
// out of order or with a NaN time.
AnimationCurve MakeCurve(std::vector<std::pair<float, float>> points)
{
    std::vector<AnimationCurve::KeyframeType> keys;
    for (auto [time, value] : points)
    {
        AnimationCurve::KeyframeType key;
        key.time = time;
        key.value = value;
        // A slope of 1 makes any rescaling of the time axis visible: dividing times by 100 has to
        // turn it into 100.
        key.inSlope = key.outSlope = 1.0f;
        keys.push_back(key);
    }
    AnimationCurve curve(kMemAudio);
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// Adds sources and the write and read helpers to the manager fixture. Each read fills a new
// source, so a value that comes back must have come from the bytes and not from the writer.
class AudioSourceSettings : public AudioManagerTest
{
protected:
    void TearDown() override
    {
        // Runs before the base TearDown, so the sources are destroyed while the audio manager
        // still exists. Objects go in the order they were added.
        for (Object* object : objects)
            DestroySingleObject(object);
        AudioManagerTest::TearDown();
    }
    // The returned source belongs to the fixture; a test must not destroy it, or TearDown would do
    // so a second time.
    AudioSource* NewSource()
    {
        AudioSource* source = MakeLiveObject<AudioSource>();
        objects.push_back(source);
        return source;
    }
    static std::vector<uint8_t> Write(AudioSource& source, uint32_t options = 0)
    {
        return SerializeWriteWith(options, [&](StreamWriteTransfer& t) { source.VirtualTransferStreamWrite(t); });
    }
    // The transfer type picks the entry point: StreamReadTransfer takes the plain read, any other
    // type the swapped one. Unlike SafeRead, this does not call CheckConsistency, so a test sees
    // the values just as the read left them.
    template <class Transfer>
    AudioSource* Read(const std::vector<uint8_t>& bytes, uint32_t options = 0)
    {
        AudioSource* source = NewSource();
        // Declared before the transfer so that it is destroyed after it: the transfer's reader
        // works on this object's cacher.
        SerializeTestBytes data(bytes, 64);
        Transfer transfer(options, kMemTempAlloc);
        transfer.GetCachedReader().Init(data.Cacher(), 0, bytes.size());
        if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
            source->VirtualTransferStreamRead(transfer);
        else
            source->VirtualTransferSwappedRead(transfer);
        return source;
    }
    // Reads by the given tree instead of the source's present layout, which is what lets old
    // layouts load. The bytes must match the tree. CheckConsistency follows, so the results are
    // those of a source ready for use.
    AudioSource* SafeRead(TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        AudioSource* source = NewSource();
        SerializeTestBytes data(bytes, 64);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(data.Cacher(), 0, bytes.size());
        source->VirtualTransferSafeRead(transfer);
        source->CheckConsistency();
        return source;
    }
    // The current layout with its version number set to an older one.
    AudioSource* SafeReadAs(AudioSource& writer, int version)
    {
        TypeTree tree;
        GenerateTypeTree(writer, tree, 0);
        // Node 0 is the root, whose version stands for the whole source. Fields and bytes stay in
        // the current layout, so the outcome differs by version through the upgrade steps alone.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = (uint16_t)version;
        return SafeRead(tree, Write(writer));
    }

    // Objects to destroy in TearDown. Clips made directly by a test have to be added by hand.
    std::vector<Object*> objects;
};
}  // namespace

TEST_F(AudioSourceSettings, SettersClampWhatTheyStore)
{
    AudioSource* source = NewSource();
    source->SetVolume(1.5f);
    EXPECT_EQ(1.0f, source->GetVolume());
    source->SetVolume(-0.5f);
    EXPECT_EQ(0.0f, source->GetVolume());
    source->SetPriority(300);
    EXPECT_EQ(256, source->GetPriority());
    source->SetPriority(-4);
    EXPECT_EQ(0, source->GetPriority());
    source->SetPan(-2.0f);
    EXPECT_EQ(-1.0f, source->GetPan());
    source->SetPan(2.0f);
    EXPECT_EQ(1.0f, source->GetPan());
    source->SetDopplerLevel(7.0f);
    EXPECT_EQ(5.0f, source->GetDopplerLevel());
    source->SetMinDistance(-1.0f);
    EXPECT_EQ(0.0f, source->GetMinDistance());
    source->SetMinDistance(10.0f);
    // A maximum below the minimum is raised to it: with a minimum of 10, asking for 4 gives 10.
    source->SetMaxDistance(4.0f);
    EXPECT_EQ(10.0f, source->GetMaxDistance());
    source->SetConeOutsideVolume(2.0f);
    EXPECT_EQ(1.0f, source->GetConeOutsideVolume());
    source->CheckConsistency();
    // The setter lets both distances be equal, but CheckConsistency moves the maximum just above
    // the minimum, so 10 becomes about 10.000001.
    EXPECT_FLOAT_EQ(10.000001f, source->GetMaxDistance());
    EXPECT_GT(source->GetMaxDistance(), source->GetMinDistance());
}

TEST_F(AudioSourceSettings, UnusablePitchesAreRefusedWithTheirWarning)
{
    struct Case
    {
        float pitch;
        const char* warning;
    } cases[] = {
        {std::numeric_limits<float>::infinity(),
         "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-std::numeric_limits<float>::infinity(),
         "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::quiet_NaN(),
         "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
    };
    AudioSource* source = NewSource();
    // A known good pitch to fall back on: reading 1.25 after each refused value shows that the
    // setter left the old one in place.
    source->SetPitch(1.25f);
    for (const Case& c : cases)
    {
        // A capture for each case, so that a warning from an earlier value cannot satisfy the
        // search for this one.
        ConsoleCapture console;
        source->SetPitch(c.pitch);
        EXPECT_EQ(1.25f, source->GetPitch());
        EXPECT_NE(std::string::npos, console.Text().find(c.warning)) << console.Text();
    }

    // Negative pitch plays backwards, which needs the samples in memory.
    AudioClip* clip = MakeLiveObject<AudioClip>();
    objects.push_back(clip);
    source->SetAudioClip(clip);
    source->SetPitch(-1.0f);
    EXPECT_EQ(-1.0f, source->GetPitch());
    // With the clip as created, -1 was accepted. After these two fields change, -2 is refused and
    // the pitch stays at -1, so the setter judges the clip as it is at the time of the call.
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = 1;
    ConsoleCapture console;
    source->SetPitch(-2.0f);
    EXPECT_EQ(-1.0f, source->GetPitch());
    EXPECT_NE(std::string::npos,
              console.Text().find("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is "
                                  "only supported for AudioClips which are stored in an uncompressed format or will be "
                                  "decompressed at load time."));
    source->SetPitch(9.0f);
    source->CheckConsistency();
    EXPECT_EQ(3.0f, source->GetPitch());
}

TEST_F(AudioSourceSettings, ConsistencyFillsEmptyCurvesAndClampsSingleKeys)
{
    AudioSource* source = NewSource();
    EXPECT_EQ(0, source->GetRolloffCustomCurve().GetKeyCount());
    EXPECT_EQ(1.0f, source->GetPanLevelCustomCurve().GetKey(0).value);
    // Both curves get the same single key of 3 to show their different upper limits: reverb zone
    // mix is held to 1.1, spread to 1.
    source->GetReverbZoneMixCustomCurve() = MakeCurve({{0.0f, 3.0f}});
    source->GetSpreadCustomCurve() = MakeCurve({{0.0f, 3.0f}});
    source->CheckConsistency();
    const AnimationCurve& rolloff = source->GetRolloffCustomCurve();
    // An assert and not an expect, because the lines below index the keys and must not run on a
    // shorter curve.
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(0.0f, rolloff.GetKey(0).time);
    EXPECT_EQ(1.0f, rolloff.GetKey(0).value);
    EXPECT_EQ(1.0f, rolloff.GetKey(1).time);
    EXPECT_EQ(0.0f, rolloff.GetKey(1).value);
    EXPECT_FLOAT_EQ(1.1f, source->GetReverbZoneMixCustomCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, source->GetSpreadCustomCurve().GetKey(0).value);

    source->SetVolume(0.25f);
    source->Reset();
    EXPECT_EQ(1.0f, source->GetVolume());
    ASSERT_EQ(1, source->GetPanLevelCustomCurve().GetKeyCount());
    // Reset does not return to the state of a new source here: the pan level key was 1 after
    // creation and is 0 after Reset.
    EXPECT_EQ(0.0f, source->GetPanLevelCustomCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, source->GetReverbZoneMixCustomCurve().GetKey(0).value);
    EXPECT_EQ(2, source->GetRolloffCustomCurve().GetKeyCount());
}

TEST_F(AudioSourceSettings, StoredFormHasItsSizeAndRoundTrips)
{
    AudioSource* source = NewSource();
    // Fills the empty rolloff curve with its two keys, which the expected size counts on. A key
    // takes 16 bytes and a curve 12 more, so two keys make 44 bytes and one key makes 28; 16 + 68
    // + 44 + 84 = 212.
    source->CheckConsistency();
    std::vector<uint8_t> bytes = Write(*source);
    // Behaviour 16, the settings 68, the curves 44 + 3 x 28.
    EXPECT_EQ(212u, bytes.size());

    source->SetVolume(0.5f);
    source->SetPitch(-1.5f);
    source->SetPriority(7);
    source->SetMinDistance(2.0f);
    source->SetMaxDistance(80.0f);
    source->SetLoop(true);
    source->GetSpreadCustomCurve() = MakeCurve({{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    {
        AudioSource* read = Read<StreamReadTransfer>(Write(*source));
        EXPECT_EQ(0.5f, read->GetVolume());
        EXPECT_EQ(-1.5f, read->GetPitch());
        EXPECT_EQ(7, read->GetPriority());
        EXPECT_EQ(2.0f, read->GetMinDistance());
        EXPECT_EQ(80.0f, read->GetMaxDistance());
        EXPECT_TRUE(read->GetLoop());
        ASSERT_EQ(3, read->GetSpreadCustomCurve().GetKeyCount());
        EXPECT_EQ(0.5f, read->GetSpreadCustomCurve().GetKey(1).time);
        // Data in the current layout must not be marked as upgraded.
        EXPECT_FALSE(read->GetUpgraded());
    }
}

TEST_F(AudioSourceSettings, StoredKeysAreSortedAndUnusableOnesDropped)
{
    AudioSource* writer = NewSource();
    writer->CheckConsistency();
    // Assign trusts its caller: this is what a damaged file could hold.
    writer->GetPanLevelCustomCurve() =
        MakeCurve({{0.5f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}});
    ConsoleCapture console;
    AudioSource* read = Read<StreamReadTransfer>(Write(*writer));
    const AnimationCurve& curve = read->GetPanLevelCustomCurve();
    // Of the four keys written the NaN one is gone, and times 0.5, 0, 1 come back as 0, 0.5, 1.
    // The console message counts the single dropped key.
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(0.5f, curve.GetKey(1).time);
    EXPECT_EQ(1.0f, curve.GetKey(2).time);
    EXPECT_NE(std::string::npos, console.Text().find("panLevelCustomCurve: 1 key(s)")) << console.Text();
}

TEST_F(AudioSourceSettings, OlderLayoutsAreUpgraded)
{
    // The second layout stored its curves over distance.
    AudioSource* writer = NewSource();
    writer->CheckConsistency();
    // The second layout's curve times are divided by this distance, so 100 turns a key at 50 into
    // 0.5.
    writer->SetMaxDistance(100.0f);
    writer->GetRolloffCustomCurve() = MakeCurve({{0.0f, 1.0f}, {50.0f, 0.5f}, {100.0f, 0.0f}});
    writer->GetSpreadCustomCurve() = MakeCurve({{0.0f, 0.0f}, {20.0f, 1.0f}});
    writer->GetReverbZoneMixCustomCurve() = MakeCurve({{0.0f, 1.0f}, {20.0f, 0.0f}});
    // For version 2, rolloff time 50 becomes 0.5, its slope 1 becomes 100 to keep the same shape
    // over the shorter axis, and spread time 20 becomes 0.2. The reverb curve keeps its 20 in
    // every version. Version 3 keeps all times yet still reports an upgrade; version 4 reports
    // none.
    struct Case
    {
        int version;
        float rolloffMiddle, spreadEnd, reverbEnd, slope;
        bool upgraded;
    } cases[] = {{2, 0.5f, 0.2f, 20.0f, 100.0f, true},
                 {3, 50.0f, 20.0f, 20.0f, 1.0f, true},
                 {4, 50.0f, 20.0f, 20.0f, 1.0f, false}};
    for (const Case& c : cases)
    {
        AudioSource* read = SafeReadAs(*writer, c.version);
        EXPECT_EQ(c.upgraded, read->GetUpgraded()) << c.version;
        EXPECT_FLOAT_EQ(c.rolloffMiddle, read->GetRolloffCustomCurve().GetKey(1).time) << c.version;
        EXPECT_FLOAT_EQ(c.slope, read->GetRolloffCustomCurve().GetKey(1).inSlope) << c.version;
        EXPECT_FLOAT_EQ(c.spreadEnd, read->GetSpreadCustomCurve().GetKey(1).time) << c.version;
        EXPECT_FLOAT_EQ(c.reverbEnd, read->GetReverbZoneMixCustomCurve().GetKey(1).time) << c.version;
    }

    // The first layout stored volumes and a rolloff factor: they become a
    // custom curve over the fraction of the maximum distance (500).
    SourceLayoutV1 v1;
    TypeTree tree;
    // Builds the tree from the old struct itself, so SafeRead meets a true first layout and not a
    // current one with a changed number.
    TypeTreeTransfer generate(tree, 0, &v1, (int32_t)sizeof(v1));
    generate.Transfer(v1, "Base");
    const std::vector<uint8_t> bytes = SerializeWrite(v1);
    AudioSource* old = SafeRead(tree, bytes);
    EXPECT_TRUE(old->GetUpgraded());
    EXPECT_EQ(AudioSource::kRolloffCustom, old->GetRolloffMode());
    EXPECT_EQ(0.5f, old->GetVolume());
    EXPECT_TRUE(old->GetLoop());
    const AnimationCurve& rolloff = old->GetRolloffCustomCurve();
    ASSERT_GT(rolloff.GetKeyCount(), 3);
    // The last key sits at the maximum distance: 500 / 500 = 1.
    EXPECT_FLOAT_EQ(1.0f, rolloff.GetKey(rolloff.GetKeyCount() - 1).time);
    EXPECT_EQ(0.0f, rolloff.GetKey(0).time);
    // gain(0) = v / (1 - rolloffFactor), held under the maximum volume of 1.
    EXPECT_FLOAT_EQ(0.5f / 0.9f, rolloff.GetKey(0).value);
    // gain(500) = 0.5 / (499 * 0.1 + 1).
    EXPECT_NEAR(0.5f / 50.9f, rolloff.GetKey(rolloff.GetKeyCount() - 1).value, 1e-6f);
    // The second key lies at distance 0.1, stored as the fraction 0.1 / 500 = 0.0002.
    EXPECT_FLOAT_EQ(0.1f / 500.0f, rolloff.GetKey(1).time);
}

TEST_F(AudioSourceSettings, ReverbMixAndLowpassLevelsMapToTheKitsUnits)
{
    // Between 0 and 1 the room level follows 2000 * log10(mix): 0.1 gives -2000 and 0.01 gives
    // -4000. Zero and negative mixes, which have no usable logarithm, give the floor of -10000.
    // Above 1 the formula no longer holds: 1.1 gives 1000, where the logarithm would give about
    // 83.
    struct Case
    {
        float mix;
        int room;
    } cases[] = {{1.0f, 0}, {0.1f, -2000}, {0.0f, -10000}, {1.1f, 1000}, {-1.0f, -10000}, {0.01f, -4000}};
    for (const Case& c : cases)
        EXPECT_EQ(c.room, ReverbMixToRoom(c.mix)) << c.mix;
    // The scale runs backwards: the highest level gives the lowest cutoff.
    EXPECT_FLOAT_EQ(10.0f, LowpassLevelToCutoff(1.0f));
    EXPECT_FLOAT_EQ(22000.0f, LowpassLevelToCutoff(0.0f));
}

TEST_F(AudioSourceSettings, AssigningTheSameClipKeepsItAndAnotherReplacesIt)
{
    AudioSource* source = NewSource();
    AudioClip* clip = MakeLiveObject<AudioClip>();
    objects.push_back(clip);
    source->SetAudioClip(clip);
    EXPECT_EQ(clip, source->GetAudioClip());
    // Setting the clip a source already holds must not lose it on the way.
    source->SetAudioClip(clip);
    EXPECT_EQ(clip, source->GetAudioClip());
    source->SetAudioClip(nullptr);
    EXPECT_EQ(nullptr, source->GetAudioClip());
}

TEST_F(AudioSourceSettings, AStoredKeyCountPastTheDataIsBoundedByTheStoredBytes)
{
    AudioSource* writer = NewSource();
    writer->CheckConsistency();
    const std::vector<uint8_t> bytes = Write(*writer);
    // Behaviour 16 and the settings 68: the rolloff curve's key count comes next.
    uint32_t stored = 0;
    // Offset 84 is 16 + 68. The check for 2 below proves the offset still hits the key count; if
    // the layout grows, it fails here before the test overwrites some other field.
    std::memcpy(&stored, &bytes[84], 4);
    ASSERT_EQ(2u, stored);
    // The huge counts would overflow a 32-bit byte size at 16 bytes a key. A count of 3 is just
    // one too many, so the third key would be taken from bytes that belong to what follows.
    for (uint32_t count : {1000000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 3u})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> hostile = bytes;
        std::memcpy(&hostile[84], &count, 4);
        ConsoleCapture console;
        AudioSource* read = Read<StreamReadTransfer>(hostile);
        TypeTree tree;
        // The tree comes from the undamaged writer, so both read paths face the same fault, in the
        // data alone.
        GenerateTypeTree(*writer, tree, 0);
        AudioSource* safe = SafeRead(tree, hostile);
        for (AudioSource* source : {read, safe})
        {
            // The plain read has not had this call yet, and it guarantees at least one key even if
            // the read left the curve empty. With 212 bytes the upper bound is 212 / 16 = 13 keys.
            source->CheckConsistency();
            // Never more keys than the stored bytes hold (16 bytes each).
            EXPECT_LE(size_t(source->GetRolloffCustomCurve().GetKeyCount()), hostile.size() / 16);
            EXPECT_GE(source->GetRolloffCustomCurve().GetKeyCount(), 1);
        }
    }
}
