/*
 * Opens, reconfigures, resets and serializes the audio manager, then checks the channel groups,
 * clock, log text and events that result. Settings are plain members of the manager; they take
 * effect at the next InitAudioKit or OnAfterLoad. Kit failures are staged with Testing_ForceResult
 * before the call that meets them, and log text is read from a ConsoleCapture that is alive while
 * that call runs. The event handlers write to g_Events, which outlives a single test, so a test
 * that installs a handler clears it before counting.
 */
#include <string>
#include <vector>

#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// One entry per raised event, in order, holding its deviceWasChanged flag, so a single vector
// comparison checks both how many events came and what caused them.
std::vector<bool> g_Events;
// The handler is a plain function with no context argument, so the manager it calls back travels
// through this pointer. It must be set before ReenterEvent can run.
AudioManager* g_Reentered = nullptr;
void RecordEvent(bool deviceWasChanged)
{
    g_Events.push_back(deviceWasChanged);
}
// A handler that asks for a new configuration from inside the event.
void ReenterEvent(bool deviceWasChanged)
{
    // Recorded before the nested reset, so the size of g_Events equals the number of levels that
    // reached the handler.
    g_Events.push_back(deviceWasChanged);
    g_Reentered->ResetAudio();
}

// Returns a std::string so that EXPECT_EQ compares characters and not addresses. The zeroed buffer
// reads as an empty name if getName writes nothing.
std::string GroupName(AudioKit::ChannelGroup* group)
{
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

AudioKit::ChannelGroup* Parent(AudioKit::ChannelGroup* group)
{
    // Starts at null, so a call that yields no parent makes the comparison with an expected group
    // fail instead of reading an unset pointer.
    AudioKit::ChannelGroup* parent = nullptr;
    group->getParentGroup(&parent);
    return parent;
}
}  // namespace

TEST_F(AudioManagerTest, OpenBuildsTheFourGroupsUnderTheMasterAndKeepsTheClock)
{
    manager->OnAfterLoad(0);
    ASSERT_NE(nullptr, manager->GetAudioKitSystem());
    ASSERT_NE(nullptr, manager->GetSoundManager());
    AudioKit::ChannelGroup* master = manager->GetChannelGroup_AudioKitMaster();
    // Expected graph: the master holds the two IgnoreVolume groups, and each of those holds its
    // UseVolume group. A voice in a UseVolume group therefore passes through the IgnoreVolume
    // group above it.
    EXPECT_EQ(master, Parent(manager->GetChannelGroup_FX_IgnoreVolume()));
    EXPECT_EQ(manager->GetChannelGroup_FX_IgnoreVolume(), Parent(manager->GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(master, Parent(manager->GetChannelGroup_NoFX_IgnoreVolume()));
    EXPECT_EQ(manager->GetChannelGroup_NoFX_IgnoreVolume(), Parent(manager->GetChannelGroup_NoFX_UseVolume()));
    EXPECT_EQ("FX_UseVol", GroupName(manager->GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ("NoFX_IgnoreVol", GroupName(manager->GetChannelGroup_NoFX_IgnoreVolume()));
    AudioKit::DSP* head = nullptr;
    master->getDSPHead(&head);
    char name[32] = {};
    head->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("MasterDSP", name);

    // The master unit counts every mixed frame into the clock block.
    uint64_t before = GetDSPClockBlock().dspTick.load();
    // Two uneven sizes, 1000 + 37 = 1037, so the clock has to count rendered frames and not calls
    // or whole blocks.
    Render(1000);
    Render(37);
    EXPECT_EQ(before + 1037, GetDSPClockBlock().dspTick.load());
    EXPECT_EQ(48000u, GetDSPClockBlock().outputSampleRate);

    // The global volume reaches only the two groups that use it.
    manager->m_Volume = 0.25f;
    manager->OnAfterLoad(0);
    // 0.25 has an exact float form, so the plain equality below holds if the value is passed on
    // unchanged.
    float volume = 0.0f;
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.25f, volume);
    manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(1.0f, volume);
}

// Which kit call refuses, what the log says and what the manager is left with.
struct OpenRefusal
{
    const char* operation;
    AUDIOKIT_RESULT result;
    // Only the fixed part of the log line; the test appends AudioKit_ErrorString(result) to it.
    const char* message;
};

// TEST_P needs a fixture that is also a WithParamInterface. Deriving from AudioManagerTest too
// runs its SetUp and TearDown around every table row.
class AudioManagerOpenRefusals : public AudioManagerTest, public ::testing::WithParamInterface<OpenRefusal>
{
};

TEST_P(AudioManagerOpenRefusals, StopAtTheFirstRefusalWithItsMessage)
{
    const OpenRefusal& refusal = GetParam();
    AudioKit::Testing_ForceResult(refusal.operation, refusal.result, 1);
    ConsoleCapture console;
    EXPECT_FALSE(manager->InitAudioKit());
    std::string expected = std::string(refusal.message) + AudioKit_ErrorString(refusal.result);
    // A search and not an equality, so other log lines may surround the message. The whole text is
    // printed on failure.
    EXPECT_NE(std::string::npos, console.Text().find(expected)) << console.Text();
    EXPECT_EQ(refusal.result, manager->GetLastAudioKitError());
    EXPECT_EQ(AudioKit_ErrorString(refusal.result), manager->GetLastAudioKitErrorString());
    // The system object outlives the refusal, as the close below shows, so the missing sound
    // manager is what marks the open as failed.
    EXPECT_EQ(nullptr, manager->GetSoundManager());
    // The next open, unrefused, succeeds on the same system object.
    AudioKit::Testing_ClearForcedResults();
    // A refusal such as the one from createChannelGroup can leave the system already initialized,
    // so it is closed before the second open.
    manager->GetAudioKitSystem()->close();
    EXPECT_TRUE(manager->InitAudioKit());
}

// Several rows share a message: getDriverCaps with getSoftwareFormat, init with
// setStreamBufferSize, and the three channel group calls. The text alone therefore does not tell
// which call refused; the stored result is compared as well.
INSTANTIATE_TEST_SUITE_P(
    AudioManagerOpen, AudioManagerOpenRefusals,
    ::testing::Values(
        OpenRefusal{"System::getNumDrivers", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to get number of drivers ... "},
        OpenRefusal{"System::getDriverCaps", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to get driver capabilities ... "},
        OpenRefusal{"System::getDSPBufferSize", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to get DSP Buffer size ... "},
        OpenRefusal{"System::setDSPBufferSize", AUDIOKIT_ERR_INVALID_PARAM,
                    "AudioKit failed to set DSP Buffer size ... "},
        OpenRefusal{"System::getSoftwareFormat", AUDIOKIT_ERR_INTERNAL,
                    "AudioKit failed to get driver capabilities ... "},
        OpenRefusal{"System::init", AUDIOKIT_ERR_OUTPUT_INIT, "AudioKit failed to initialize ... "},
        OpenRefusal{"System::setStreamBufferSize", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to initialize ... "},
        OpenRefusal{"System::setCallback", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to setup system callbacks ... "},
        OpenRefusal{"System::set3DRolloffCallback", AUDIOKIT_ERR_INTERNAL,
                    "AudioKit failed to setup channel callbacks ... "},
        OpenRefusal{"System::getMasterChannelGroup", AUDIOKIT_ERR_INTERNAL,
                    "AudioKit failed to setup channel groups ... "},
        OpenRefusal{"System::createChannelGroup", AUDIOKIT_ERR_MEMORY, "AudioKit failed to setup channel groups ... "},
        OpenRefusal{"ChannelGroup::addGroup", AUDIOKIT_ERR_INTERNAL, "AudioKit failed to setup channel groups ... "}));

TEST_F(AudioManagerTest, SpeakerModeFallsBackToTheDriversOrToStereo)
{
    // Mode 6 on a stereo driver ends in the driver's mode 2 without a message, while 7 on the same
    // driver is kept. In the last row the kit refuses setSpeakerMode, so the system ends in stereo
    // although the driver reports 7.1, and only that row warns.
    struct Case
    {
        int configured;
        AUDIOKIT_SPEAKERMODE driver;
        bool refuse;
        int active;
        bool warns;
    } cases[] = {
        {6, AUDIOKIT_SPEAKERMODE_STEREO, false, 2, false},
        {7, AUDIOKIT_SPEAKERMODE_STEREO, false, 7, false},
        {1, AUDIOKIT_SPEAKERMODE_STEREO, false, 1, false},
        {5, AUDIOKIT_SPEAKERMODE_7POINT1, true, 2, true},
    };
    for (const Case& c : cases)
    {
        AudioKit::Testing_SetDrivers(1, c.driver, 48000);
        if (c.refuse)
            AudioKit::Testing_ForceResult("System::setSpeakerMode", AUDIOKIT_ERR_INVALID_PARAM, 1);
        manager->m_SpeakerMode = c.configured;
        ConsoleCapture console;
        // The mode is chosen while opening, so each case closes and reopens after its driver and
        // refusal are staged.
        manager->CloseAudioKit();
        ASSERT_TRUE(manager->InitAudioKit());
        AUDIOKIT_SPEAKERMODE mode;
        manager->GetAudioKitSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(c.active, int(mode)) << c.configured;
        EXPECT_EQ(c.warns, console.Text().find("AudioKit could not set speaker mode to the one specified in the "
                                               "project settings. Falling back to stereo.") != std::string::npos);
    }
}

TEST_F(AudioManagerTest, RefusedRateAndProfilerFallBackWithoutAMessage)
{
    manager->m_SampleRate = 44100;
    AudioKit::Testing_ForceResult("System::setSoftwareFormat", AUDIOKIT_ERR_INVALID_PARAM, 1);
    // The same call with AUDIOKIT_ERR_OUTPUT_INIT fails the open in the refusal table. A socket
    // error must instead end in a successful open with the profiler off.
    AudioKit::Testing_ForceResult("System::init", AUDIOKIT_ERR_NET_SOCKET_ERROR, 1);
    ConsoleCapture console;
    ASSERT_TRUE(manager->InitAudioKit());
    EXPECT_EQ(48000u, GetDSPClockBlock().outputSampleRate);
    EXPECT_FALSE(manager->IsProfilerEnabled());
    // Every message in the refusal table begins with these words, so one search rules them all
    // out.
    EXPECT_EQ(std::string::npos, console.Text().find("AudioKit failed"));
}

TEST_F(AudioManagerTest, NoDriverOrDisabledAudioOpensTheNoSoundOutput)
{
    // Two ways to the same output: first no driver with audio enabled, then one driver with
    // m_DisableAudio set.
    for (int drivers : {0, 1})
    {
        AudioKit::Testing_SetDrivers(drivers, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        manager->m_DisableAudio = drivers == 1;
        manager->CloseAudioKit();
        ASSERT_TRUE(manager->InitAudioKit());
        AUDIOKIT_OUTPUTTYPE output;
        manager->GetAudioKitSystem()->getOutput(&output);
        EXPECT_EQ(AUDIOKIT_OUTPUTTYPE_NOSOUND, output);
        uint64_t before = GetDSPClockBlock().dspTick.load();
        Render(64);
        // The clock has to advance without a real device too: 64 rendered frames add 64 ticks.
        EXPECT_EQ(before + 64, GetDSPClockBlock().dspTick.load());
    }
}

TEST_F(AudioManagerTest, ChangedSettingsRebuildTheGraphAndRaiseTheEventOnce)
{
    SetAudioConfigurationChangedInvoker(RecordEvent);
    g_Events.clear();
    manager->OnAfterLoad(0);
    AudioKit::ChannelGroup* before = manager->GetChannelGroup_FX_UseVolume();
    ASSERT_NE(nullptr, before);
    // Opening for the first time raises no event, so the count further down belongs to the rebuild
    // alone.
    EXPECT_TRUE(g_Events.empty());
    manager->m_DSPBufferSize = 512;
    manager->OnAfterLoad(0);
    unsigned int length = 0;
    manager->GetAudioKitSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(512u, length);
    ASSERT_NE(nullptr, manager->GetChannelGroup_FX_UseVolume());
    // The flag is false because a setting caused the rebuild, not a device.
    EXPECT_EQ(std::vector<bool>{false}, g_Events);
    // Nothing changed since the last load, so this one must not rebuild or raise a second event.
    manager->OnAfterLoad(0);
    EXPECT_EQ(1u, g_Events.size());
}

TEST_F(AudioManagerTest, FailedDeviceSwitchWarnsAndResetsRightAfterTheKitsUpdate)
{
    SetAudioConfigurationChangedInvoker(RecordEvent);
    g_Events.clear();
    manager->OnAfterLoad(0);
    // One update with the old driver list, so that the next one is the first to meet the changed
    // list.
    manager->Update();
    AudioKit::Testing_SetDrivers(2, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
    AudioKit::Testing_ForceResult("System::setDriver", AUDIOKIT_ERR_OUTPUT_INIT, 1);
    ConsoleCapture console;
    manager->Update();
    const std::string warning = std::string(
                                    "Default audio device was changed, but the audio system failed to "
                                    "initialize it (") +
                                AudioKit_ErrorString(AUDIOKIT_ERR_OUTPUT_INIT) + "). Attempting to reset sound system.";
    std::string text = console.Text();
    ASSERT_NE(std::string::npos, text.find(warning)) << text;
    // The first and last match coincide only if the warning was logged exactly once.
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    // The device callback runs inside the kit's update; the frame update
    // acts on its reset request in the step after it.
    EXPECT_EQ(std::vector<bool>{true}, g_Events);
    EXPECT_NE(nullptr, manager->GetSoundManager());
    // The reset request must be used up by the update that served it; otherwise each further frame
    // would reset again.
    manager->Update();
    EXPECT_EQ(std::vector<bool>{true}, g_Events);
}

TEST_F(AudioManagerTest, RecursiveConfigurationEventsStopAfterTwoLevels)
{
    manager->OnAfterLoad(0);
    SetAudioConfigurationChangedInvoker(ReenterEvent);
    g_Reentered = manager;
    g_Events.clear();
    ConsoleCapture console;
    // Reset, event 1, reset, event 2, reset: the third level is cut off and logged, which leaves
    // two entries. Without the limit the handler and ResetAudio would call each other until the
    // stack ran out.
    manager->ResetAudio();
    EXPECT_EQ(2u, g_Events.size());
    EXPECT_NE(std::string::npos,
              console.Text().find("It appears that OnAudioConfigurationChanged is being called recursively and "
                                  "therefore the calls have been aborted after two recursions."));
    // The depth must unwind to 0, or a later, unrelated event would start out as a nested one.
    EXPECT_EQ(0, manager->GetConfigurationChangedDepth());
}

TEST_F(AudioManagerTest, ConsistencyCheckClampsEverySetting)
{
    // The first row has 0, 200000, 5000, 0 and 9000 moved to 1, 96000, 4095, 1 and 8192. The
    // second tries the opposite end of each range: 7, 0, 1, 255 and 0. The third lies inside all
    // ranges and must come back unchanged.
    struct Case
    {
        int speakerMode, sampleRate, virtualVoices, realVoices, bufferSize;
        int expectedSpeakerMode, expectedSampleRate, expectedVirtual, expectedReal, expectedBuffer;
    } cases[] = {
        {0, 200000, 5000, 0, 9000, 1, 96000, 4095, 1, 8192},
        {9, -5, 0, 300, -1, 7, 0, 1, 255, 0},
        {3, 44100, 64, 16, 512, 3, 44100, 64, 16, 512},
    };
    for (const Case& c : cases)
    {
        manager->m_SpeakerMode = c.speakerMode;
        manager->m_SampleRate = c.sampleRate;
        manager->m_VirtualVoiceCount = c.virtualVoices;
        manager->m_RealVoiceCount = c.realVoices;
        manager->m_DSPBufferSize = c.bufferSize;
        // CheckConsistency overwrites these, so they are put out of range again on each pass: 2
        // becomes 1, 11 becomes 10 and -1 becomes 0.
        manager->m_Volume = 2.0f;
        manager->m_DopplerFactor = 11.0f;
        manager->m_RolloffScale = -1.0f;
        manager->CheckConsistency();
        EXPECT_EQ(c.expectedSpeakerMode, manager->m_SpeakerMode);
        EXPECT_EQ(c.expectedSampleRate, manager->m_SampleRate);
        EXPECT_EQ(c.expectedVirtual, manager->m_VirtualVoiceCount);
        EXPECT_EQ(c.expectedReal, manager->m_RealVoiceCount);
        EXPECT_EQ(c.expectedBuffer, manager->m_DSPBufferSize);
        EXPECT_EQ(1.0f, manager->m_Volume);
        EXPECT_EQ(10.0f, manager->m_DopplerFactor);
        EXPECT_EQ(0.0f, manager->m_RolloffScale);
    }
}

TEST_F(AudioManagerTest, StoredSettingsRoundTripInTheirOrder)
{
    manager->m_Volume = 0.5f;
    manager->m_SpeakerMode = 5;
    manager->m_RealVoiceCount = 12;
    manager->m_DisableAudio = true;
    std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
    // Pins the stored layout: volume at byte 0, speaker mode at 12, real voices at 28 and the
    // disable flag in the single byte at 32, with three more bytes up to 36. Moving a field in the
    // transfer shifts these offsets and makes existing data unreadable.
    ASSERT_EQ(36u, bytes.size());
    float volume;
    int speakerMode, realVoices;
    memcpy(&volume, bytes.data(), 4);
    memcpy(&speakerMode, bytes.data() + 12, 4);
    memcpy(&realVoices, bytes.data() + 28, 4);
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(5, speakerMode);
    EXPECT_EQ(12, realVoices);
    EXPECT_EQ(1, bytes[32]);
}
