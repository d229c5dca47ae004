/*
 * Drives the audio manager through its clock: sources are scheduled, paused and played while the
 * tests render an exact number of frames, so start times and pause lengths can be checked to the
 * tick. A scheduled source waits in one list until Update sets its start and moves it to the
 * playing list. Other tests cover the lists themselves, distance gains, the choice of velocity
 * update and the module interface. At 48000 Hz one rendered frame is one tick, so half a second is
 * 24000 ticks.
 */
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Startup/IAudio.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Writes length / 4 floats, since the length is given in bytes.
AUDIOKIT_RESULT FillWithHalf(AudioKit::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    for (unsigned int i = 0; i < length / 4; ++i)
        samples[i] = 0.5f;
    return AUDIOKIT_OK;
}

// A live audio manager at 48 kHz with a looping sound of constant samples
// that sources can play.
class AudioManagerRuntime : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetAudioKitSystem());
        AUDIOKIT_CREATESOUNDEXINFO info = {};
        info.cbsize = 216;
        info.length = 4800 * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = FillWithHalf;
        ASSERT_EQ(AUDIOKIT_OK,
                  manager->GetSoundManager()->createSound(
                      "half", AUDIOKIT_OPENUSER | AUDIOKIT_CREATESAMPLE | AUDIOKIT_LOOP_NORMAL | AUDIOKIT_2D, &info,
                      sound, 0, 0));
    }
    // The sources go first because their channels come from the sound, and the sound goes before
    // the base class takes the manager down.
    void TearDown() override
    {
        for (AudioSource* source : sources)
            DestroySingleObject(source);
        sound = SoundHandle();
        AudioManagerTest::TearDown();
    }
    // The channel's m_Owner has to point back to the source: the rolloff callback finds the source
    // through it. TearDown destroys the source, so tests must not.
    AudioSource* MakeSource(bool withChannel)
    {
        AudioSource* source = MakeLiveObject<AudioSource>();
        sources.push_back(source);
        source->m_Held = false;
        if (withChannel)
        {
            source->m_Channel = sound.CreateChannel(true);
            source->m_Channel->m_Owner = source;
        }
        return source;
    }
    // The index of the first frame whose left sample is not zero, -1 for none.
    long FirstSoundingFrame(unsigned int frames)
    {
        // Two floats for each frame, left before right, so frame i starts at index 2 * i.
        std::vector<float> out(size_t(frames) * 2);
        Render(frames, out.data());
        for (unsigned int i = 0; i < frames; ++i)
            if (out[size_t(i) * 2] != 0.0f)
                return long(i);
        return -1;
    }
    // The output may be null when a test just wants to move the clock on.
    void Render(unsigned int frames, float* out) { manager->GetAudioKitSystem()->renderFrames(frames, out); }
    // The kit hands out the start as two 32-bit halves of one 64-bit tick: hi 1 and lo 5 make
    // 4294967301. The value is a point on the mixer clock and not a length of time.
    uint64_t StartDelayOf(AudioSource* source)
    {
        unsigned int hi = 0, lo = 0;
        source->m_Channel->getDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    }

    SoundHandle sound;
    std::vector<AudioSource*> sources;
};
}  // namespace

// A negative start time is a delay in seconds: 0.5 * 48000 = 24000 ticks, counted from the clock
// at Update. With the clock at 1000, the source would start at tick 25000.
TEST_F(AudioManagerRuntime, ANegativeStartTimeDelaysTheFirstSampleFromTheFrameUpdatesClock)
{
    Render(1000, nullptr);
    AudioSource* source = MakeSource(true);
    manager->ScheduleSource(source, -0.5);
    // Nothing is rendered between this reading and Update, so both see the same tick.
    const uint64_t clock = manager->GetDSPClock();
    manager->Update();
    EXPECT_EQ(clock + 24000, StartDelayOf(source));
    EXPECT_TRUE(source->m_HasScheduledStartDelay);
    EXPECT_TRUE(manager->GetScheduledSources().empty());
    EXPECT_EQ(source, manager->GetPlayingSources().front());
    // 25000 frames are rendered so that the start, at frame 24000, falls inside the block.
    EXPECT_EQ(24000, FirstSoundingFrame(25000));
}

// The 512 frames rendered before the pause must not count as paused, hence 96000 and not 96512. A
// positive start is a point in time that moves by the paused ticks: 1.0 second is 48000, plus
// 96000 gives 144000. A start of zero sets no delay, so that source already sounds in the first
// rendered frame.
TEST_F(AudioManagerRuntime, PausedTicksMoveAbsoluteStartsAndAZeroStartPlaysAtOnce)
{
    Render(512, nullptr);
    manager->SetPlayerPause(true);
    Render(96000, nullptr);
    manager->SetPlayerPause(false);
    EXPECT_EQ(96000u, manager->GetPausedDSPTicks());
    EXPECT_FALSE(manager->IsPauseRunning());

    AudioSource* absolute = MakeSource(true);
    AudioSource* immediate = MakeSource(true);
    manager->ScheduleSource(absolute, 1.0);
    manager->ScheduleSource(immediate, 0.0);
    manager->Update();
    EXPECT_EQ(48000u + 96000u, StartDelayOf(absolute));
    EXPECT_FALSE(immediate->m_HasScheduledStartDelay);
    EXPECT_EQ(0, FirstSoundingFrame(256));
    EXPECT_EQ(2u, manager->GetPlayingSources().size());
}

// The listener flag begins the pause at tick 256. Setting it again does not restart the count, and
// handing over to the player flag does not end it. The ticks are added when the last flag is
// cleared, at 768, so 768 - 256 = 512.
TEST_F(AudioManagerRuntime, APauseRunsWhileEitherFlagIsSetAndSourcesFollowIt)
{
    Render(256, nullptr);
    AudioSource* source = MakeSource(true);
    manager->AddPlayingSource(source);
    source->UpdatePauseState();
    manager->SetListenerPause(true);
    const uint64_t start = manager->GetPauseStartTicks();
    EXPECT_EQ(256u, start);
    EXPECT_TRUE(source->m_Channel->m_Paused);
    Render(256, nullptr);
    manager->SetListenerPause(true);
    EXPECT_EQ(start, manager->GetPauseStartTicks());
    manager->SetPlayerPause(true);
    manager->SetListenerPause(false);
    EXPECT_TRUE(manager->IsPauseRunning());
    EXPECT_EQ(0u, manager->GetPausedDSPTicks());
    Render(256, nullptr);
    manager->SetPlayerPause(false);
    EXPECT_EQ(512u, manager->GetPausedDSPTicks());
    EXPECT_FALSE(source->m_Channel->m_Paused);

    struct Case
    {
        // The ignore argument disregards the listener flag and has no effect on the player flag:
        // the result is player, or listener without ignore.
        bool listener, player, ignore, paused;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {true, false, true, false},
                 {false, true, true, true},    {false, true, false, true}, {true, true, true, true}};
    for (const Case& c : cases)
    {
        manager->SetListenerPause(c.listener);
        manager->SetPlayerPause(c.player);
        EXPECT_EQ(c.paused, manager->IsAudioPaused(c.ignore)) << c.listener << c.player << c.ignore;
    }
}

// The pause starts at tick 0 here, so a start tick of zero can't be taken to mean that no pause is
// running.
TEST_F(AudioManagerRuntime, APauseThatBeginsAtTickZeroStillCounts)
{
    manager->SetPlayerPause(true);
    Render(1024, nullptr);
    manager->SetPlayerPause(false);
    EXPECT_EQ(1024u, manager->GetPausedDSPTicks());
}

TEST_F(AudioManagerRuntime, RegistriesKeepOrderJoinOnceAndLetGo)
{
    AudioSource* a = MakeSource(false);
    AudioSource* b = MakeSource(false);
    manager->AddPlayingSource(a);
    manager->AddPlayingSource(b);
    // Adding a source a second time neither duplicates it nor changes its place.
    manager->AddPlayingSource(a);
    EXPECT_EQ(2u, manager->GetPlayingSources().size());
    EXPECT_EQ(a, manager->GetPlayingSources().front());
    manager->ScheduleSource(a, 2.0);
    EXPECT_EQ(2.0, a->m_StartTime);
    manager->RemoveScheduledSource(a);
    EXPECT_TRUE(manager->GetScheduledSources().empty());
    manager->ScheduleSource(a, 2.0);
    // Takes the source out of both lists, while RemoveScheduledSource above is used for the
    // scheduled one.
    manager->RemoveSource(a);
    EXPECT_TRUE(manager->GetScheduledSources().empty());
    EXPECT_EQ(b, manager->GetPlayingSources().front());

    // A source without a channel still moves on to the playing list.
    manager->ScheduleSource(a, -1.0);
    manager->Update();
    EXPECT_EQ(2u, manager->GetPlayingSources().size());
    EXPECT_TRUE(a->m_HasScheduledStartDelay);

    EXPECT_EQ(nullptr, manager->GetListener());
    AudioListener* first = MakeLiveObject<AudioListener>();
    AudioListener* second = MakeLiveObject<AudioListener>();
    manager->AddListener(first);
    manager->AddListener(second);
    EXPECT_EQ(second, manager->GetListener());
    // The listener added last is the current one. Destroying it brings back the one before, with
    // no separate call to remove it.
    DestroySingleObject(second);
    EXPECT_EQ(first, manager->GetListener());
    DestroySingleObject(first);
    EXPECT_EQ(nullptr, manager->GetListener());
}

// Mode 0 gives min / (min + scale * (distance - min)) beyond the minimum distance and 1 within it:
// with min 1, scale 2 and distance 4 that is 1 / (1 + 2 * 3) = 1/7. Mode 1 falls in a straight
// line, so from 1 to 11 a distance of 6 gives (11 - 6) / 10 = 0.5, and 20 gives 0. Equal distances
// of 5 and 5 leave no range to divide by and yield 1 at distance 3. The other modes in the table
// yield 1.
TEST_F(AudioManagerRuntime, RolloffGainsFollowTheirClosedForms)
{
    struct Case
    {
        int mode;
        float minDistance, maxDistance, scale, distance, gain;
    } cases[] = {
        {0, 1, 500, 1, 0.5f, 1.0f}, {0, 1, 500, 1, 4, 0.25f}, {0, 1, 500, 2, 4, 1.0f / 7.0f}, {0, 2, 500, 3, 1, 1.0f},
        {0, 1, 500, 2, 0.5f, 1.0f}, {1, 1, 11, 1, 6, 0.5f},   {1, 1, 11, 1, 20, 0.0f},        {1, 1, 11, 1, 0, 1.0f},
        {1, 5, 5, 1, 3, 1.0f},      {2, 1, 0, 1, 3, 1.0f},    {3, 1, 10, 1, 5, 1.0f},         {-1, 1, 10, 1, 5, 1.0f},
    };
    AudioSource* source = MakeSource(true);
    for (const Case& c : cases)
    {
        source->m_RolloffMode = c.mode;
        source->m_MinDistance = c.minDistance;
        source->m_MaxDistance = c.maxDistance;
        manager->m_RolloffScale = c.scale;
        EXPECT_NEAR(c.gain, source->GetRolloffGain(c.distance), 1e-6f)
            << c.mode << " " << c.minDistance << " " << c.scale << " " << c.distance;
    }
    // The kit's callback finds the source through the channel's record.
    source->m_RolloffMode = 0;
    source->m_MinDistance = 1;
    manager->m_RolloffScale = 1;
    AudioKit::Channel* channel = source->m_Channel->GetAudioKitChannel();
    ASSERT_NE(nullptr, channel);
    EXPECT_FLOAT_EQ(0.25f, AudioRolloffCallback(channel, 4));
    // Without an owner, or without a channel at all, the callback falls back to full gain.
    source->m_Channel->m_Owner = nullptr;
    EXPECT_FLOAT_EQ(1.0f, AudioRolloffCallback(channel, 4));
    EXPECT_FLOAT_EQ(1.0f, AudioRolloffCallback(nullptr, 4));
}

// Mode 1 stands for the fixed step and 2 for the frame. The body is added to the parent, yet the
// child changes with it, while the object outside that hierarchy keeps 2.
TEST_F(AudioManagerRuntime, ARigidBodyUpTheParentChainMovesTheVelocityUpdateToTheFixedStep)
{
    Vantu::GameObject* parent = CreateGameObject("Carrier", "Transform", nullptr);
    Vantu::GameObject* child = CreateGameObject("Speaker", "Transform", nullptr);
    Vantu::GameObject* alone = CreateGameObject("Alone", "Transform", nullptr);
    child->GetTransform()->SetParent(parent->GetTransform());
    EXPECT_EQ(2, GetVelocityUpdateMode(child));
    ASSERT_NE(nullptr, AddComponentByName(*parent, "Rigidbody", nullptr));
    EXPECT_EQ(1, GetVelocityUpdateMode(parent));
    EXPECT_EQ(1, GetVelocityUpdateMode(child));
    EXPECT_EQ(2, GetVelocityUpdateMode(alone));
    DestroyObjectHighLevel(parent, true);
    DestroyObjectHighLevel(alone, true);
}

// The share to apply at each step so that the given number of steps adds up to the fraction. For
// 0.5 over two steps the exact value is 1 - sqrt(0.5) = 0.2929; the function approximates it with
// 0.2897. Zero or negative step counts give the whole, 1.
TEST(AudioPerStepFraction, ApproximatesThePerStepShareOfAFraction)
{
    EXPECT_NEAR(0.2897f, PerStepFraction(0.5f, 2.0f), 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, PerStepFraction(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, PerStepFraction(0.3f, -1.0f));
    EXPECT_FLOAT_EQ(0.0f, PerStepFraction(0.0f, 3.0f));
    EXPECT_NEAR(0.5f, PerStepFraction(0.5f, 1.0f), 2e-3f);
}

TEST_F(AudioManagerTest, TheModuleDrivesTheManagerAndPublishesItsInterfaces)
{
    // Taking the module away first shows that both interfaces disappear with it and that
    // registering publishes them again.
    UnregisterAudioModule();
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_EQ(nullptr, GetModuleInterface<IScriptAudioHooks>());
    RegisterAudioModule();
    IAudio* audio = GetAudioInterface();
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, GetModuleInterface<IScriptAudioHooks>());
    audio->ReloadAudioSettings(0);
    ASSERT_NE(nullptr, manager->GetAudioKitSystem());
    audio->SetPlayerPause(true);
    // Asked with the listener pause ignored, the player's pause still holds; the listener's own
    // pause below does not.
    EXPECT_TRUE(manager->IsAudioPaused(true));
    audio->SetPlayerPause(false);
    audio->SetListenerPause(true);
    EXPECT_TRUE(manager->IsAudioPaused(false));
    EXPECT_FALSE(manager->IsAudioPaused(true));
    audio->SetListenerPause(false);
    // Upper and lower case names are both accepted here.
    EXPECT_TRUE(audio->IsFormatSupported("MP3"));
    EXPECT_TRUE(audio->IsFormatSupported("xm"));
    EXPECT_FALSE(audio->IsFormatSupported("ogg"));
    EXPECT_FALSE(audio->IsFormatSupported("flac"));
    // The calls accept a null filter: destroying does nothing visible, GetDSP returns null and
    // SetBypass reports an invalid parameter.
    audio->DestroyAudioCustomFilter(nullptr);
    EXPECT_EQ(nullptr, audio->GetDSP(nullptr));
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, audio->SetBypass(nullptr, true));
}
