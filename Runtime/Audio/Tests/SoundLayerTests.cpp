/*
 * Tests how sound handles, instances and channels load, play and go away, using a sound bank
 * written to the test's data folder. The fixture brings up the manager and writes the bank; tests
 * open sub-sounds and then advance with Frame(), because non-blocking loads, pending channels and
 * the removal of unused instances move on in the manager's update. Kit failures are brought about
 * with Testing_ForceResult. Outcomes are read from handle states, the sound manager's lists and
 * the captured log.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKitSoundBank.h"
#include "Platform/AudioKit/Tests/AudioKitTestSignals.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Writes a file of the test's data folder and answers its resource path.
std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = AudioTestDataFolder() + name;
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return name;
}

// Each length follows from frames over rate: 2205 / 22050 and 4800 / 48000 are 100 ms, and 16000 /
// 32000 is 500 ms. Tests rely on these lengths and on the count of three, so a change here must be
// carried into their expected values.
std::vector<uint8_t> ThreeSoundBank()
{
    AudioKit::SoundBankWriter writer;
    std::vector<int16_t> a = AudioKitTestSignals::SinePCM16(2205, 1, 22050, 100.0f, 0.5f);
    std::vector<int16_t> b = AudioKitTestSignals::SinePCM16(4800, 2, 48000, 200.0f, 0.5f);
    std::vector<uint8_t> ogg = AudioKitTestSignals::EncodeOggSine(16000, 1, 32000, 300.0f);
    writer.AddPCM16(a.data(), 2205, 1, 22050);
    writer.AddPCM16(b.data(), 4800, 2, 48000);
    writer.AddOggVorbis(ogg.data(), uint32_t(ogg.size()));
    return writer.Write();
}

class AudioSoundLayer : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        // The file system exists before the base fixture brings up the manager, and the sound
        // manager is fetched after OnAfterLoad. A failed assertion here skips the test body, so
        // tests may use sounds without checking it for null.
        CreateFileSystem();
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        sounds = manager->GetSoundManager();
        ASSERT_NE(nullptr, sounds);
        bank.m_Source = WriteFile("sound-layer-bank.vsb", ThreeSoundBank());
    }
    // One frame: the manager's update runs the kit's update and the layer's.
    void Frame() { manager->Update(); }
    // The 0 is the instance ID that log entries carry; tests that check it call GetHandle directly
    // with 17 or 5.
    SoundHandle Open(int subSound, AUDIOKIT_MODE mode, uint32_t flags, bool forceNew = false)
    {
        return sounds->GetHandle(bank, subSound, mode, flags, 0, forceNew);
    }
    // An instance counts whether it is loading, loaded or disposed but not yet gone, so 0 means
    // that the manager holds no sound at all.
    size_t LiveInstances() const
    {
        return sounds->m_Loading.size() + sounds->m_Loaded.size() + sounds->m_Disposed.size();
    }

    SoundManager* sounds = nullptr;
    SoundResource bank;
};
}  // namespace

TEST_F(AudioSoundLayer, ContainerSubSoundPassesThroughEveryLoadState)
{
    // The load takes two frames: the first finishes opening the bank, the second fetches the
    // sub-sound. While the bank is still opening, the length reads 0 instead of failing.
    SoundHandle loading = Open(2, AUDIOKIT_NONBLOCKING | AUDIOKIT_LOOP_OFF, kSoundHandleShareable);
    ASSERT_FALSE(loading.IsNull());
    EXPECT_EQ(SoundHandle::kLoadStateOpeningBank, loading.GetLoadState());
    EXPECT_EQ(0.0f, loading->GetLengthMS());
    Frame();
    EXPECT_EQ(SoundHandle::kLoadStateFetchingSubSound, loading.GetLoadState());
    Frame();
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, loading.GetLoadState());
    EXPECT_EQ(500.0f, loading->GetLengthMS());

    // A blocking open settles at once; every sub-sound has its own length.
    const float lengths[] = {100.0f, 100.0f, 500.0f};
    for (int i = 0; i < 3; ++i)
    {
        SoundHandle blocking = Open(i, AUDIOKIT_LOOP_OFF, 0);
        EXPECT_EQ(SoundHandle::kLoadStateLoaded, blocking.GetLoadState()) << i;
        EXPECT_EQ(lengths[i], blocking->GetLengthMS()) << i;
    }
}

TEST_F(AudioSoundLayer, OnlyShareableInstancesAreHandedOutAgain)
{
    // Both requests agree in resource, sub-sound and mode and carry the shareable flag, so they
    // get one instance. A different loop mode alone is enough to lead to another.
    SoundHandle first = Open(0, AUDIOKIT_LOOP_OFF, kSoundHandleShareable);
    SoundHandle second = Open(0, AUDIOKIT_LOOP_OFF, kSoundHandleShareable);
    EXPECT_EQ(first.GetInstance(), second.GetInstance());
    SoundHandle otherMode = Open(0, AUDIOKIT_LOOP_NORMAL, kSoundHandleShareable);
    EXPECT_NE(first.GetInstance(), otherMode.GetInstance());
    SoundHandle a = Open(1, AUDIOKIT_LOOP_OFF, 0);
    SoundHandle b = Open(1, AUDIOKIT_LOOP_OFF, 0);
    EXPECT_NE(a.GetInstance(), b.GetInstance());
}

TEST_F(AudioSoundLayer, PlainClipBecomesTheSoundAndRefusedDataLogsTheOpenError)
{
    SoundResource ogg;
    ogg.m_Source = WriteFile("sound-layer-clip.ogg", AudioKitTestSignals::EncodeOggSine(22050, 1, 22050, 440.0f));
    // -1 asks for the file itself and not for a sub-sound of a bank. 22050 frames at 22050 Hz last
    // 1000 ms.
    SoundHandle clip = sounds->GetHandle(ogg, -1, AUDIOKIT_LOOP_OFF, 0, 0, false);
    ASSERT_FALSE(clip.IsNull());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip.GetLoadState());
    EXPECT_EQ(1000.0f, clip->GetLengthMS());

    SoundResource wav;
    // A RIFF header with no chunk after it: the container is recognisable, but it describes no
    // sound that could be opened.
    wav.m_Source = WriteFile("sound-layer-clip.wav", {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'});
    ConsoleCapture console;
    SoundHandle refused = sounds->GetHandle(wav, -1, AUDIOKIT_LOOP_OFF, 0, 0, false);
    EXPECT_TRUE(refused.IsNull());
    EXPECT_NE(std::string::npos,
              console.Text().find("Error: Cannot create AudioKit::Sound instance for resource " + wav.m_Source + ", (" +
                                  AudioKit_ErrorString(AUDIOKIT_ERR_FORMAT) + ")"));
}

// A stored path names a file of the data folder: anything else is refused
// before the kit opens a thing, whether or not the file is there.
TEST_F(AudioSoundLayer, ResourcePathsOutsideTheDataFolderAreRefusedBeforeAnyOpen)
{
    // SetUp has already written this file, so the refusal comes from the form of the path and not
    // from a missing file.
    const std::string outside = AudioTestDataFolder() + "sound-layer-bank.vsb";
    // The refused forms are a path that already includes the data folder, parent steps at the
    // start or further in, a backslash separator and scheme prefixes. A leading ./ stays inside
    // the folder and must still open.
    struct Case
    {
        std::string source;
        bool opens;
    } cases[] = {
        {outside, false},
        {"../sound-layer-bank.vsb", false},
        {"sounds/../../sound-layer-bank.vsb", false},
        {"..\\sound-layer-bank.vsb", false},
        {"http://example.invalid/sound-layer-bank.vsb", false},
        {"file:sound-layer-bank.vsb", false},
        {"mem:/../sound-layer-bank.vsb", false},
        {"./sound-layer-bank.vsb", true},
    };
    for (const Case& c : cases)
    {
        SoundResource resource;
        resource.m_Source = c.source;
        LogEntryRecorder log;
        SoundHandle handle = sounds->GetHandle(resource, 0, AUDIOKIT_LOOP_OFF, 0, 17, true);
        EXPECT_EQ(c.opens, !handle.IsNull()) << c.source << "\n" << log.Describe();
        if (!c.opens)
        {
            // Exactly one entry: a second could mean that the kit was asked as well and logged its
            // own failure. A find result of 0 makes the text check a prefix check.
            ASSERT_EQ(1u, log.Entries().size()) << c.source << "\n" << log.Describe();
            EXPECT_EQ(0u, log.Entries()[0].text.find("Cannot load the sound of resource " + c.source +
                                                     ": the path must be relative to the data folder and stay "
                                                     "inside it"))
                << log.Describe();
            EXPECT_EQ(17, log.Entries()[0].instanceID);
        }
    }
}

// The range is checked in 64 bits against the file before it is cut to the
// kit's 32: a size of 2^63 would otherwise read as 0, "to the end".
TEST_F(AudioSoundLayer, ResourceRangesPastTheFilesEndAreRefused)
{
    const uint64_t fileSize = ThreeSoundBank().size();
    // The limits are tried from both sides: the exact file size opens, one byte more by size or by
    // offset does not. Two cases wrap around 64 bits: ~0 + 2 gives 1, and 8 + (2^64 - 5) gives 3,
    // so simply comparing offset + size with the file size would let both through.
    struct Case
    {
        uint64_t offset, size;
        bool opens;
    } cases[] = {
        {0, 0, true},
        {0, fileSize, true},
        {0, fileSize + 1, false},
        {1, fileSize, false},
        {fileSize + 1, 0, false},
        {0, 1ull << 63, false},
        {0, 0xFFFFFFFFull, false},
        {~0ull, 2, false},
        {8, ~0ull - 4, false},
    };
    for (const Case& c : cases)
    {
        SoundResource resource = bank;
        resource.m_Offset = c.offset;
        resource.m_Size = c.size;
        LogEntryRecorder log;
        SoundHandle handle = sounds->GetHandle(resource, 0, AUDIOKIT_LOOP_OFF, 0, 0, true);
        EXPECT_EQ(c.opens, !handle.IsNull()) << c.offset << " " << c.size << "\n" << log.Describe();
        if (!c.opens)
        {
            ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
            EXPECT_EQ(0u,
                      log.Entries()[0].text.find(Format("Cannot load the sound of resource %s: %llu bytes at "
                                                        "offset %llu lie past the end of its %llu bytes",
                                                        bank.m_Source.c_str(), (unsigned long long)c.size,
                                                        (unsigned long long)c.offset, (unsigned long long)fileSize)))
                << log.Describe();
        }
    }
}

// An index outside the bank fails the load, blocking or not, and frees the
// instance: nothing is left for teardown to wait on.
TEST_F(AudioSoundLayer, SubSoundIndicesOutsideTheBankFailTheLoad)
{
    // -2 lies below the -1 that asks for a plain clip, 3 is the first index past the three sounds,
    // and the last is far outside.
    for (int index : {-2, 3, 1000000000})
    {
        for (AUDIOKIT_MODE mode :
             {AUDIOKIT_MODE(AUDIOKIT_LOOP_OFF), AUDIOKIT_MODE(AUDIOKIT_LOOP_OFF | AUDIOKIT_NONBLOCKING)})
        {
            LogEntryRecorder log;
            SoundHandle handle = sounds->GetHandle(bank, index, mode, 0, 5, true);
            // A blocking open may already have answered a null handle. A non-blocking one can fail
            // in a later update, so up to three frames are run, and in none of them may the sound
            // count as loaded.
            for (int frame = 0; frame < 3 && !handle.IsNull(); ++frame)
            {
                EXPECT_NE(SoundHandle::kLoadStateLoaded, handle.GetLoadState());
                Frame();
            }
            EXPECT_TRUE(handle.IsNull() || handle.GetLoadState() == SoundHandle::kLoadStateFailed) << index;
            handle = SoundHandle();
            Frame();
            EXPECT_EQ(0u, LiveInstances()) << index << " " << mode;
            ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
            // Compares the first line only, as the entry may go on after the message. Without a
            // line break find answers npos and the whole text is taken.
            EXPECT_EQ(Format("Cannot load sub-sound %d of resource %s: its sound bank holds 3 sounds", index,
                             bank.m_Source.c_str()),
                      log.Entries()[0].text.substr(0, log.Entries()[0].text.find('\n')));
            EXPECT_EQ(5, log.Entries()[0].instanceID);
        }
    }
}

TEST_F(AudioSoundLayer, StreamPlayingAgainOpensADuplicateThatTheClipThenHolds)
{
    // With one sound per channel, the first channel takes the instance that the clip holds. The
    // second needs its own sound, so a duplicate is opened, linked from the first through
    // m_DuplicateNext, and the clip's handle moves on to it.
    SoundHandle clip = Open(1, AUDIOKIT_LOOP_OFF, kSoundHandleOneSoundPerChannel);
    SoundHandle::Instance* first = clip.GetInstance();
    SoundChannel a = clip.CreateChannel(true);
    ASSERT_FALSE(a.IsNull());
    SoundChannel b = clip.CreateChannel(true);
    ASSERT_FALSE(b.IsNull());
    EXPECT_NE(first, clip.GetInstance());
    EXPECT_EQ(clip.GetInstance(), first->m_DuplicateNext);
    // The first instance lives on through its channel's own handle.
    EXPECT_EQ(2u, sounds->m_Loaded.size());
    // Stopping this channel gives up the last handle on the first instance. After the next frame
    // only the duplicate is left, held by the clip and the other channel.
    a->Stop();
    EXPECT_TRUE(a.IsNull());
    Frame();
    EXPECT_EQ(1u, LiveInstances());
}

TEST_F(AudioSoundLayer, DisposedSoundRefusesToPlay)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    SoundHandle::Instance* instance = clip.GetInstance();
    SoundHandle keep(instance);
    // Setting the flag by hand, while handles still hold the instance, tests the check in
    // CreateChannel apart from a real disposal. It is set back below so that the handles let go of
    // an ordinary instance.
    instance->m_Disposed = true;
    ConsoleCapture console;
    EXPECT_TRUE(instance->CreateChannel(keep, true).IsNull());
    EXPECT_NE(std::string::npos, console.Text().find("Error: Trying to play disposed sound!\n"));
    instance->m_Disposed = false;
}

TEST_F(AudioSoundLayer, ChannelStoppedWhilePendingIsNeverPlayedAndEverythingGoes)
{
    SoundHandle clip = Open(0, AUDIOKIT_NONBLOCKING | AUDIOKIT_LOOP_OFF, 0);
    SoundChannel channel = clip.CreateChannel(true);
    ASSERT_FALSE(channel.IsNull());
    EXPECT_TRUE(channel->IsPending());
    channel->Stop();
    // Both the stop and the release come before the first frame, so the load ends with nobody
    // wanting the sound. Three frames cover the two that a load takes and one more for the
    // removal.
    clip.Release();
    Frame();
    Frame();
    Frame();
    // The record is destroyed, not only unlinked, and the sound with it.
    EXPECT_TRUE(channel.IsNull());
    EXPECT_EQ(0u, sounds->m_Channels.size());
    EXPECT_EQ(0u, LiveInstances());
}

TEST_F(AudioSoundLayer, RefusedPlaybackDestroysTheRecord)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    // The last argument is the number of calls that get the forced result. Running out of channels
    // is final and removes the record at once, unlike a not-ready answer, which is retried.
    AudioKit::Testing_ForceResult("System::playSound", AUDIOKIT_ERR_CHANNEL_ALLOC, 1);
    ConsoleCapture console;
    EXPECT_TRUE(clip.CreateChannel(true).IsNull());
    EXPECT_NE(std::string::npos, console.Text().find("Ran out of virtual channels. Sound will not be played."));
    EXPECT_EQ(0u, sounds->m_Channels.size());
}

TEST_F(AudioSoundLayer, SoundDisposedWhileLoadingIsReleasedOnceItsLoadEnds)
{
    SoundHandle clip = Open(2, AUDIOKIT_NONBLOCKING | AUDIOKIT_LOOP_OFF, 0);
    // A load under way has to end before its sound can be released, so the instance may outlive
    // its last handle. Four frames are more than the two a load takes.
    clip.GetInstance()->Dispose();
    clip.Release();
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(0u, LiveInstances());
}

TEST_F(AudioSoundLayer, NotReadyPlaybackOnALoadedSoundIsRetriedNextUpdate)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    // A not-ready answer keeps the record alive without a kit channel, even though the sound is
    // loaded. By the next update the single forced result is used up, so the repeated playSound
    // succeeds.
    AudioKit::Testing_ForceResult("System::playSound", AUDIOKIT_ERR_NOTREADY, 1);
    SoundChannel channel = clip.CreateChannel(true);
    ASSERT_FALSE(channel.IsNull());
    EXPECT_EQ(nullptr, channel->GetAudioKitChannel());
    Frame();
    EXPECT_NE(nullptr, channel->GetAudioKitChannel());
    EXPECT_FALSE(channel->IsPending());
}

TEST_F(AudioSoundLayer, ChannelEndFreesTheRecordAndNullsItsHandles)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    SoundChannel channel = clip.CreateChannel(false);
    SoundChannel copy = channel;
    ASSERT_NE(nullptr, channel->GetAudioKitChannel());
    // The clip lasts only 100 ms, so this render runs it to its end. Both handles name one record
    // and must become null together.
    Render(48000);
    Frame();
    EXPECT_TRUE(channel.IsNull());
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(0u, sounds->m_Channels.size());
}

TEST_F(AudioSoundLayer, BufferedParametersReachTheChannelOnceInTheirOrder)
{
    SoundHandle clip = Open(0, AUDIOKIT_NONBLOCKING | AUDIOKIT_LOOP_OFF, 0);
    // The clip is still loading, so the setters below fill the record's parameter buffer and
    // getDelay answers from it.
    SoundChannel channel = clip.CreateChannel(true);
    AUDIOKIT_VECTOR position = {1, 2, 3};
    // Set in another order than they are applied, and one of them twice.
    channel->set3DSpread(10.0f);
    channel->set3DPanLevel(1.5f);
    channel->set3DAttributes(&position, nullptr);
    channel->setPan(0.5f);
    channel->setDelay(AUDIOKIT_DELAYTYPE_END_MS, 0, 5);
    channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, 0, 100);
    channel->setPriority(20);
    channel->setPriority(30);
    channel->SetLoop(true);
    channel->setMute(true);
    unsigned int hi = 1, lo = 0;
    EXPECT_EQ(AUDIOKIT_OK, channel->getDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(100u, lo);
    bool playing = true;
    EXPECT_EQ(AUDIOKIT_OK, channel->isPlaying(&playing));
    EXPECT_FALSE(playing);
    // Every apply is refused once, so each reaches the log in the order made.
    const char* const order[] = {"Channel::setMute", "Channel::setPriority",     "Channel::setDelay",
                                 "Channel::setPan",  "Channel::set3DAttributes", "Channel::set3DSpread"};
    for (const char* operation : order)
        AudioKit::Testing_ForceResult(operation, AUDIOKIT_ERR_INTERNAL, 1);
    ConsoleCapture console;
    Frame();
    Frame();
    ASSERT_NE(nullptr, channel->GetAudioKitChannel());
    const std::string text = console.Text();
    const char* const texts[] = {
        "channel->setMute(mute)",
        "channel->setPriority(priority)",
        ("channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, delayhi[AUDIOKIT_DELAYTYPE_DSPCLOCK_START], "
         "delaylo[AUDIOKIT_DELAYTYPE_DSPCLOCK_START])"),
        "channel->setPan(pan)",
        "channel->set3DAttributes(&pos, &vel)",
        // Unbound, the pan level goes as it was set: the kit refuses 1.5.
        "channel->set3DPanLevel(panlevel)",
        "channel->set3DSpread(spread)",
    };
    size_t at = 0;
    for (const char* expected : texts)
    {
        // Each search starts where the previous text was found, so a message logged too early is
        // missed: this checks the order as well as the presence.
        size_t next = text.find(expected, at);
        ASSERT_NE(std::string::npos, next) << expected << "\n" << text;
        at = next;
    }
    EXPECT_EQ(std::string::npos, text.find("AUDIOKIT_DELAYTYPE_END_MS"));
    // Applied once: a second bind applies nothing more.
    ConsoleCapture quiet;
    // The kit would refuse a pan level of 1.5 again and log it if its flag were still set, so a
    // quiet log shows that applying cleared the flag.
    channel->ApplyBufferedParameters();
    EXPECT_EQ(std::string::npos, quiet.Text().find("Error executing channel->"));
    // Bound, the pan level is clamped on its way to the kit.
    EXPECT_EQ(AUDIOKIT_OK, channel->set3DPanLevel(1.5f));
    // The buffer keeps the 1.5 that the caller set; the clamp touches only the value passed on.
    EXPECT_EQ(1.5f, channel->GetParameterBuffer().panLevel3D);
}

TEST_F(AudioSoundLayer, PositionTheKitIsNotReadyForIsRetriedEachFrameSilently)
{
    SoundHandle clip = Open(1, AUDIOKIT_LOOP_OFF, 0);
    SoundChannel channel = clip.CreateChannel(true);
    // The first refusal meets SetPositionPCM itself, which still answers OK and keeps the position
    // buffered. The second meets the retry in the first frame, and the retry in the second frame
    // gets through and clears the flag.
    AudioKit::Testing_ForceResult("Channel::setPosition", AUDIOKIT_ERR_NOTREADY, 2);
    ConsoleCapture console;
    EXPECT_EQ(AUDIOKIT_OK, channel->SetPositionPCM(1000));
    Frame();
    EXPECT_NE(0u, channel->GetParameterBuffer().setFlags & SoundChannelInstance::kSetPositionPCM);
    Frame();
    EXPECT_EQ(0u, channel->GetParameterBuffer().setFlags & SoundChannelInstance::kSetPositionPCM);
    unsigned int position = 0;
    channel->GetAudioKitChannel()->getPosition(&position, AUDIOKIT_TIMEUNIT_PCM);
    EXPECT_EQ(1000u, position);
    EXPECT_EQ(std::string::npos, console.Text().find("Error executing"));
}

TEST_F(AudioSoundLayer, ChannelCallbackIgnoresOtherTagsAndOtherTypes)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    SoundChannel channel = clip.CreateChannel(true);
    AudioKit::Channel* kitChannel = channel->GetAudioKitChannel();
    SoundChannelInstance::AudioKitChannelCallback(kitChannel, 1, nullptr, nullptr);
    EXPECT_FALSE(channel.IsNull());
    // This user data is tagged for a sound instance. The callback has to look at the tag before it
    // treats the pointer as a channel record, so even an end callback leaves the channel alone.
    SoundUserDataGeneric foreign;
    foreign.Set(clip.GetInstance());
    kitChannel->setUserData(&foreign);
    SoundChannelInstance::AudioKitChannelCallback(kitChannel, AUDIOKIT_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    EXPECT_FALSE(channel.IsNull());
    // Puts the channel's own user data back before foreign goes out of scope; the kit channel
    // would otherwise be left pointing at a dead local.
    kitChannel->setUserData(&channel->m_UserData);
}

using AudioSoundLayerDeathTest = AudioSoundLayer;
// The watchdog exits the process, so the update runs in the child that EXPECT_EXIT starts, and the
// lowered limit does not reach other tests.
TEST_F(AudioSoundLayerDeathTest, LoopWatchdogEndsTheProcess)
{
    SoundHandle clip = Open(0, AUDIOKIT_LOOP_OFF, 0);
    SoundChannel channel = clip.CreateChannel(true);
    // Elapsed time is above a limit of -1 from the start, so the loop need not really hang. The
    // console is sent to stderr because EXPECT_EXIT matches its pattern against that stream.
    EXPECT_EXIT(
        {
            SetConsoleOutputStream(stderr);
            SetSoundLoopWatchdogLimit(-1.0);
            sounds->Update();
        },
        ::testing::ExitedWithCode(1), "Stuck in loop at Runtime/Audio/sound/SoundManager line [0-9]+");
}
