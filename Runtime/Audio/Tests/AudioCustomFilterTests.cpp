/*
 * Renders blocks through audio units driven by scripts and compares the samples, so that script
 * filters, built-in filters, script-generated clips and clipless sources are judged by what leaves
 * the mixer. The script fixture puts its own audio manager into the global slot and starts a
 * looping constant sound; a typical test takes a dry block, adds a script, attaches its unit to
 * the master group and renders again. Exceptions thrown by scripts while rendering reach the log
 * in the manager's Update, so tests of the log render first and update afterwards. The clip
 * fixture reuses this setup but silences the constant sound before playing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The length arrives in bytes, so a quarter of it is the number of float samples: 19200 bytes give
// 4800 samples.
AUDIOKIT_RESULT FillWithQuarter(AudioKit::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    for (unsigned int i = 0; i < length / 4; ++i)
        samples[i] = 0.25f;
    return AUDIOKIT_OK;
}

// Script components with OnAudioFilterRead on a live audio manager: a sound
// of constant samples plays into the master group, whose head unit is the
// script filter under test.
class AudioScriptFilter : public ScriptWorldTest
{
protected:
    // Driver settings and buffer size have to be in place before OnAfterLoad brings up the audio
    // system. The slot is filled before that too, so global lookups during the load find this
    // manager and not the previous one.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        AudioKit::Testing_SetDrivers(1, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        m_PreviousAudio = GetManagerSlot(kAudioManagerSlot);
        manager = MakeLiveObject<AudioManager>();
        SetManagerSlot(kAudioManagerSlot, manager);
        // The scratch array test counts on this size: it expects the first filter array to hold
        // 1024 * 8 samples.
        manager->m_DSPBufferSize = 1024;
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetAudioKitSystem());
        RegisterAudioModule();
        AUDIOKIT_CREATESOUNDEXINFO info = {};
        info.cbsize = 216;
        // 4800 mono frames of four bytes make 19200 bytes, a tenth of a second at 48000 Hz. The
        // loop flag keeps the sound going however many blocks a test renders.
        info.length = 4800 * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = FillWithQuarter;
        ASSERT_EQ(AUDIOKIT_OK,
                  manager->GetSoundManager()->createSound(
                      "quarter", AUDIOKIT_OPENUSER | AUDIOKIT_CREATESAMPLE | AUDIOKIT_LOOP_NORMAL | AUDIOKIT_2D, &info,
                      sound, 0, 0));
        channel = sound.CreateChannel(false);
        ASSERT_FALSE(channel.IsNull());
    }
    // Game objects are looked up by ID because a test may have destroyed some of them already. The
    // channel and the sound are let go before the manager whose system made them, and the slot
    // gets its earlier occupant back afterwards. Forced results are cleared so that an unused one
    // can't make a call fail in a later test.
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_GameObjects.clear();
        channel = SoundChannel();
        sound = SoundHandle();
        DestroySingleObject(manager);
        SetManagerSlot(kAudioManagerSlot, m_PreviousAudio);
        AudioKit::Testing_ClearForcedResults();
        AudioKit::Testing_SetDrivers(-1, AUDIOKIT_SPEAKERMODE_STEREO, 48000);
        ScriptWorldTest::TearDown();
    }
    // EXPECT is used because a fatal assertion can't stand in a function that returns a value. If
    // the script can't be added, the caller receives null.
    ScriptBehaviour* AddFilter(const char* className)
    {
        Vantu::GameObject* object = MakeGameObject(className);
        ScriptBehaviour* script = AddScript(*object, className);
        EXPECT_NE(nullptr, script);
        return script;
    }
    // A fatal failure in here ends this helper but not the test that called it. Once the unit has
    // joined the master group, later blocks run through it.
    void Attach(void* dsp)
    {
        ASSERT_NE(nullptr, dsp);
        ASSERT_EQ(AUDIOKIT_OK,
                  manager->GetChannelGroup_AudioKitMaster()->addDSP(static_cast<AudioKit::DSP*>(dsp), nullptr));
    }
    // Returns 1024 interleaved stereo frames, 2048 floats, and moves the mixer on by as much.
    // Blocks from different calls can be compared for equality because the sound is constant,
    // wherever in the loop they start.
    std::vector<float> Block()
    {
        std::vector<float> out(1024 * 2);
        manager->GetAudioKitSystem()->renderFrames(1024, out.data());
        return out;
    }
    // Works on its own copy, so the caller's block stays as it was. Negating a float is exact and
    // zero equals negative zero, which lets the tests compare with EXPECT_EQ instead of a
    // tolerance.
    static std::vector<float> Negated(std::vector<float> values)
    {
        for (float& value : values)
            value = -value;
        return values;
    }

    AudioManager* manager = nullptr;
    // What the manager slot held before SetUp. TearDown puts it back and does not destroy it.
    Object* m_PreviousAudio = nullptr;
    SoundHandle sound;
    SoundChannel channel;
};
}  // namespace

TEST_F(AudioScriptFilter, AScriptThatNegatesItsInputNegatesTheOutput)
{
    // Taken before the unit is attached, this block is the reference for the whole test. The
    // non-zero check matters because negated silence would equal silence and prove nothing.
    const std::vector<float> dry = Block();
    ASSERT_NE(0.0f, dry[0]);
    ScriptBehaviour* script = AddFilter("NegatingFilter");
    void* dsp = script->GetOrCreateAudioFilterDSP();
    Attach(dsp);
    // Starts as the opposite of the expected value, so a getBypass that wrote nothing would fail
    // the check.
    bool bypass = true;
    static_cast<AudioKit::DSP*>(dsp)->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    EXPECT_EQ(Negated(dry), Block());

    // Disabled, the component's unit is bypassed: the block passes as it is.
    script->SetEnabled(false);
    EXPECT_EQ(dry, Block());
    script->SetEnabled(true);
    EXPECT_EQ(Negated(dry), Block());
}

// Two blocks throw before the first Update and a third one after it, yet the log ends up with a
// single entry, which carries the script's instance ID. The samples come through unchanged all
// three times.
TEST_F(AudioScriptFilter, AThrowingScriptPassesTheBlockAndIsLoggedOnceOnTheMainThread)
{
    const std::vector<float> dry = Block();
    ScriptBehaviour* script = AddFilter("ThrowingFilter");
    Attach(script->GetOrCreateAudioFilterDSP());
    LogEntryRecorder log;
    EXPECT_EQ(dry, Block());
    EXPECT_EQ(dry, Block());
    EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    manager->Update();
    // Fatal, because the next checks read entry 0.
    ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
    EXPECT_NE(std::string::npos, log.Entries()[0].text.find("filter broke"));
    EXPECT_EQ(script->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(dry, Block());
    manager->Update();
    EXPECT_EQ(1u, log.Entries().size());
}

// Calls the read callback directly with three frames, so the unit needs no place in the mixer.
// From two channels to one, the frames (1, 2), (3, 4), (5, 6) keep their first channel, giving -1,
// -3, -5. From one to two, just the first three input samples are read and the second output
// channel becomes 0.
TEST_F(AudioScriptFilter, ChannelCountsThatDifferCopyTheCommonChannelsAndClearTheRest)
{
    ScriptBehaviour* script = AddFilter("NegatingFilter");
    AudioKit::DSP* dsp = static_cast<AudioKit::DSP*>(script->GetOrCreateAudioFilterDSP());
    ASSERT_NE(nullptr, dsp);
    AUDIOKIT_DSP_STATE state = {dsp, nullptr};
    struct Case
    {
        int in, out;
        std::vector<float> expected;
    } cases[] = {
        {2, 1, {-1, -3, -5, 99}},
        {1, 2, {-1, 0, -2, 0, -3, 0, 99}},
        {2, 2, {-1, -2, -3, -4, -5, -6, 99}},
    };
    const float input[] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases)
    {
        // Prefilled with 99 and one element longer than the callback may write, for example 3 * 1
        // + 1 = 4 in the first case. The last 99 has to survive, which shows that nothing is
        // written past the block; the zeros expected in the 1 to 2 case show that the extra
        // channel is cleared and not just skipped.
        std::vector<float> out(c.expected.size(), 99.0f);
        EXPECT_EQ(AUDIOKIT_OK,
                  AudioCustomFilter::ReadCallback(&state, const_cast<float*>(input), out.data(), 3, c.in, c.out));
        EXPECT_EQ(c.expected, out) << c.in << " -> " << c.out;
    }
}

TEST_F(AudioScriptFilter, ARefusedUnitLeavesNoneAndTheNextAskMakesIt)
{
    // The bridge makes the filter and asks for its unit at once: both refused.
    AudioKit::Testing_ForceResult("System::createDSP", AUDIOKIT_ERR_MEMORY, 2);
    LogEntryRecorder log;
    ScriptBehaviour* script = AddFilter("NegatingFilter");
    // One entry for each refusal. Both forced results are used up by now, so the later
    // GetOrCreateAudioFilterDSP can succeed.
    ASSERT_EQ(2u, log.Entries().size()) << log.Describe();
    EXPECT_NE(std::string::npos,
              log.Entries()[0].text.find("Error executing GetAudioManager().GetAudioKitSystem()->createDSP(&dspdesc, "
                                         "&m_DSP) (" +
                                         std::string(AudioKit_ErrorString(AUDIOKIT_ERR_MEMORY)) + ")"))
        << log.Describe();
    EXPECT_EQ(nullptr, script->GetAudioFilterDSP());
    // The script has no unit at this point, so the bypass setter has to cope with that as well.
    script->SetAudioFilterBypass(true);
    void* dsp = script->GetOrCreateAudioFilterDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(dsp, script->GetAudioFilterDSP());
}

// The source is tied to the filter by hand: channel, playing list and m_PlayingSource are set
// without a call to Play. Destroying the script's game object must then undo the tie from the
// filter's side, leaving the source off the playing list and without a channel.
TEST_F(AudioScriptFilter, ReleasingAFilterThatASourcePlaysStopsTheSource)
{
    ScriptBehaviour* script = AddFilter("NegatingFilter");
    AudioKit::DSP* dsp = static_cast<AudioKit::DSP*>(script->GetOrCreateAudioFilterDSP());
    ASSERT_NE(nullptr, dsp);
    AudioSource* source = MakeLiveObject<AudioSource>();
    source->m_Channel = channel;
    manager->AddPlayingSource(source);
    void* userData = nullptr;
    // The unit's user data leads from the kit's object back to the AudioCustomFilter behind it.
    dsp->getUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    ASSERT_NE(nullptr, filter);
    filter->m_PlayingSource = source;
    DestroyObjectHighLevel(script->GetGameObject(), true);
    EXPECT_TRUE(manager->GetPlayingSources().empty());
    EXPECT_TRUE(source->m_Channel.IsNull());
    // The source is not a component of the destroyed game object and is not in m_GameObjects, so
    // the test has to destroy it itself.
    DestroySingleObject(source);
}

// One filter is active and one bypassed when the reset comes. The units are asked for again
// afterwards instead of being remembered, since a pointer taken before a reset can't be relied on
// after it.
TEST_F(AudioScriptFilter, AResetKeepsTheBypassOfEveryScriptFilter)
{
    ScriptBehaviour* on = AddFilter("NegatingFilter");
    ScriptBehaviour* off = AddFilter("ScaledFilter");
    ASSERT_NE(nullptr, on->GetOrCreateAudioFilterDSP());
    off->SetAudioFilterBypass(true);
    manager->ResetAudio();
    struct Case
    {
        ScriptBehaviour* script;
        bool bypass;
    } cases[] = {{on, false}, {off, true}};
    for (const Case& c : cases)
    {
        AudioKit::DSP* dsp = static_cast<AudioKit::DSP*>(c.script->GetAudioFilterDSP());
        ASSERT_NE(nullptr, dsp);
        // Seeded with the wrong answer, so the check depends on getBypass writing the value.
        bool bypass = !c.bypass;
        dsp->getBypass(&bypass);
        EXPECT_EQ(c.bypass, bypass);
    }
}

TEST_F(AudioScriptFilter, TheScratchArraysAreMadeOnceAndOtherSizesGetTheirOwn)
{
    ScriptAudioBuffers* buffers = manager->GetScriptAudioBuffers();
    ASSERT_NE(nullptr, buffers);
    EXPECT_EQ(4096u, buffers->clipLength);
    // 8192 samples: the buffer size chosen in SetUp times eight.
    EXPECT_EQ(1024u * 8u, buffers->filterLength[0]);
    ScriptingArray* wide = buffers->filterArray[0];
    EXPECT_EQ(wide, buffers->GetFilterArray(1024 * 8));
    EXPECT_EQ(buffers->clipArray, buffers->GetClipArray(4096));
    // A length other than 4096 gets a separate array, while clipArray stays in place.
    ScriptingArray* other = buffers->GetClipArray(100);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(buffers->clipArray, other);
    EXPECT_EQ(100u, GetScriptingArrayLength(other));
    // Blocks of another size get an array of their size; the last two sizes
    // keep theirs, so a render ending on a short block alternates between
    // two arrays without making new ones.
    ScriptingArray* stereo = buffers->GetFilterArray(1024 * 2);
    ASSERT_NE(nullptr, stereo);
    EXPECT_EQ(1024u * 2u, GetScriptingArrayLength(stereo));
    // Each round asks for the wide array last, which makes stereo the least recently used when the
    // third size arrives.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(stereo, buffers->GetFilterArray(1024 * 2));
        EXPECT_EQ(wide, buffers->GetFilterArray(1024 * 8));
    }
    // A third size drops the one used least recently (stereo).
    ScriptingArray* tail = buffers->GetFilterArray(768 * 2);
    ASSERT_NE(nullptr, tail);
    EXPECT_EQ(768u * 2u, GetScriptingArrayLength(tail));
    EXPECT_EQ(wide, buffers->GetFilterArray(1024 * 8));
    EXPECT_EQ(tail, buffers->GetFilterArray(768 * 2));
    // Wide was asked for before tail, so it is now the older of the two. The new array of 2048
    // samples takes its place in slot 0, and tail stays in slot 1.
    EXPECT_EQ(1024u * 2u, GetScriptingArrayLength(buffers->GetFilterArray(1024 * 2)));
    EXPECT_EQ(tail, buffers->filterArray[1]);
}

namespace
{
// A built-in filter of the kit's low-pass type that counts its parameter
// pushes.
class CountingLowPass : public AudioFilter
{
public:
    // The type selects the unit that the base class makes, so it has to be set before AddToManager
    // asks for one.
    CountingLowPass(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
    {
        m_Type = AUDIOKIT_DSP_TYPE_LOWPASS;
    }
    // Counts in place of setting parameters on the unit. AddToManager leads here, so the count
    // also tells how often the filter has joined: 1 after the first time, 2 after the second.
    void Update() override { ++parameterPushes; }
    int parameterPushes = 0;
};

// Sets no m_Type, unlike CountingLowPass, and therefore ends up without a unit.
class NoUnitFilter : public AudioFilter
{
public:
    NoUnitFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode) {}
};
}  // namespace

// The plain manager fixture is used here, so the test calls OnAfterLoad itself to get an audio
// system. Removing the filter bypasses its unit but keeps it, which is why dsp can still be
// queried afterwards. Adding the filter again reuses that unit, ends the bypass and pushes the
// parameters once more.
TEST_F(AudioManagerTest, BuiltInFiltersMakeTheirUnitWhenAddedAndBypassItWhenRemoved)
{
    manager->OnAfterLoad(0);
    CountingLowPass* filter = MakeLiveObject<CountingLowPass>();
    EXPECT_EQ(nullptr, filter->GetDSP());
    filter->AddToManager();
    AudioKit::DSP* dsp = filter->GetDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(1, filter->parameterPushes);
    bool bypass = true;
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    filter->RemoveFromManager();
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    filter->AddToManager();
    EXPECT_EQ(dsp, filter->GetDSP());
    EXPECT_EQ(2, filter->parameterPushes);
    dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    DestroySingleObject(filter);

    // Joining and leaving the manager must also work for a filter whose unit is null.
    NoUnitFilter* plain = MakeLiveObject<NoUnitFilter>();
    plain->AddToManager();
    EXPECT_EQ(nullptr, plain->GetOrCreateDSP());
    plain->RemoveFromManager();
    DestroySingleObject(plain);
}

namespace
{
// Script clips whose samples a fixture object's reader generates; the object
// stands in for the clip's script wrapper.
class AudioScriptClips : public AudioScriptFilter
{
protected:
    void TearDown() override
    {
        for (AudioClip* clip : clips)
        {
            clip->SetCachedScriptingObject(nullptr);
            DestroySingleObject(clip);
        }
        AudioScriptFilter::TearDown();
    }
    // The wrapper is set before InitScriptClip because OnRead and OnSetPosition run on that
    // object. The clip is recorded first, so TearDown destroys it even if a later step fails.
    AudioClip* MakeScriptClip(const char* className, int samples)
    {
        AudioClip* clip = MakeLiveObject<AudioClip>();
        clips.push_back(clip);
        ScriptingObject* wrapper = NewFixtureInstance(className);
        clip->SetCachedScriptingObject(wrapper);
        ScriptingClass* klass = FixtureClass(className);
        EXPECT_TRUE(clip->InitScriptClip(samples, 1, 48000, false, ScriptingClassFindMethod(klass, "OnRead", 1, 0),
                                         ScriptingClassFindMethod(klass, "OnSetPosition", 1, 0)));
        return clip;
    }
    // Stops the fixture's constant sound so that the block holds the clip alone. The channel
    // handle is kept in a local until the render is done.
    std::vector<float> Play(AudioClip* clip, unsigned int frames)
    {
        channel.GetInstance()->Stop();
        SoundChannel played = clip->CreateChannel(false, 0);
        EXPECT_FALSE(played.IsNull());
        std::vector<float> out(size_t(frames) * 2);
        manager->GetAudioKitSystem()->renderFrames(frames, out.data());
        return out;
    }
    std::vector<AudioClip*> clips;
};
}  // namespace

// The reader repeats the four values 0, 0.125, 0.25 and 0.375. For frame 6, 6 % 4 is 2, so 0.25 is
// expected at out[12]; even indices are the left channel.
TEST_F(AudioScriptClips, TheReadersSamplesAreHeard)
{
    AudioClip* clip = MakeScriptClip("ClipSamples", 256);
    ASSERT_FALSE(clip->GetSound().IsNull());
    const std::vector<float> out = Play(clip, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(0.125f * float(i % 4), out[size_t(i) * 2]) << i;
}

TEST_F(AudioScriptClips, AThrowingReaderLeavesSilenceAndIsLoggedOnce)
{
    // Made before the clip, so that anything logged while the sound is set up is seen too.
    LogEntryRecorder log;
    AudioClip* clip = MakeScriptClip("ThrowingClipSamples", 256);
    ASSERT_FALSE(clip->GetSound().IsNull());
    const std::vector<float> out = Play(clip, 256);
    // 256 frames of two channels are 512 zeros.
    EXPECT_EQ(std::vector<float>(512, 0.0f), out);
    EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    manager->Update();
    ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
    EXPECT_NE(std::string::npos, log.Entries()[0].text.find("reader broke"));
    EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
    clip->ReloadSound();
    manager->Update();
    EXPECT_EQ(1u, log.Entries().size());
    // Moving it throws too; the clip's first exception was the only one told.
    AudioKit::Sound* sound = clip->GetSound()->GetAudioKitSound();
    ASSERT_NE(nullptr, sound);
    // The callback answers with success although the script throws. The seek error further down is
    // for a null sound.
    EXPECT_EQ(AUDIOKIT_OK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 42, AUDIOKIT_TIMEUNIT_PCM));
    EXPECT_EQ(AUDIOKIT_OK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 43, AUDIOKIT_TIMEUNIT_PCM));
    manager->Update();
    EXPECT_EQ(1u, log.Entries().size()) << log.Describe();
    EXPECT_EQ(AUDIOKIT_ERR_FILE_COULDNOTSEEK,
              AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 1, AUDIOKIT_TIMEUNIT_PCM));
}

TEST_F(AudioScriptFilter, ASourceWithoutAClipPlaysItsScriptFilterAndTheListenerThenWarns)
{
    // The fixture's sound consists of 0.25 samples, the same value expected from the tone below,
    // so it has to stop or the check would prove nothing.
    channel.GetInstance()->Stop();
    channel = SoundChannel();
    ScriptBehaviour* script = AddFilter("ToneFilter");
    Vantu::GameObject* object = script->GetGameObject();
    std::string error;
    AudioSource* source = static_cast<AudioSource*>(AddComponentByName(*object, "AudioSource", &error));
    ASSERT_NE(nullptr, source) << error;
    source->CheckConsistency();
    source->Play(0.0);
    ASSERT_FALSE(source->m_Channel.IsNull());
    AudioCustomFilter* filter = GetCustomFilterOfDSP(static_cast<AudioKit::DSP*>(script->GetAudioFilterDSP()));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(source, filter->m_PlayingSource);
    EXPECT_EQ(filter->GetDSP(), source->GetPlayingDSP());
    const std::vector<float> out = Block();
    // Index 2000 is the left sample of frame 1000, close to the end of the 1024-frame block.
    EXPECT_NEAR(0.25f, out[2000], 1e-5f);

    // Capturing starts after Play, so the warning can only come from adding the listener.
    ConsoleCapture console;
    // The listener is added as a component but does not take over the filter: the source that held
    // it first keeps it.
    ASSERT_NE(nullptr, AddComponentByName(*object, "AudioListener", &error)) << error;
    EXPECT_NE(std::string::npos, console.Text().find("may only be used by either the AudioSource or AudioListener"));
    EXPECT_EQ(nullptr, filter->m_OwningListener);

    // Stopping clears the tie at both ends, in the filter and in the source.
    source->Stop(true);
    EXPECT_EQ(nullptr, filter->m_PlayingSource);
    EXPECT_EQ(nullptr, source->GetPlayingDSP());
}

// Reverses the order of the previous test: the listener takes the filter first, so Play leaves the
// source without a channel and prints the warning.
TEST_F(AudioScriptFilter, AScriptFilterAListenerHoldsIsNotPlayedByTheSource)
{
    ScriptBehaviour* script = AddFilter("ToneFilter");
    Vantu::GameObject* object = script->GetGameObject();
    std::string error;
    ASSERT_NE(nullptr, AddComponentByName(*object, "AudioListener", &error)) << error;
    AudioCustomFilter* filter = GetCustomFilterOfDSP(static_cast<AudioKit::DSP*>(script->GetAudioFilterDSP()));
    ASSERT_NE(nullptr, filter);
    EXPECT_NE(nullptr, filter->m_OwningListener);
    AudioSource* source = static_cast<AudioSource*>(AddComponentByName(*object, "AudioSource", &error));
    ASSERT_NE(nullptr, source) << error;
    ConsoleCapture console;
    source->Play(0.0);
    EXPECT_TRUE(source->m_Channel.IsNull());
    EXPECT_EQ(nullptr, filter->m_PlayingSource);
    EXPECT_NE(std::string::npos, console.Text().find("In this case it was attached to the AudioListener first"));
}
