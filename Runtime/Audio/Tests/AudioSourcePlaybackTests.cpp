/*
 * Plays two generated stereo sounds through an AudioSource and checks rendered samples, channel
 * state and the DSP graph. SetUp writes both sounds into one bank file and points two clips at it
 * by subsound index. A typical test sets up the source, calls Play and the manager's Update, then
 * pulls frames with Render, so timing depends on frames rendered and not on the wall clock.
 * Expected samples come from the same Sample function that filled the bank. The later tests cover
 * the filter components: their order, their limits, and how stored settings are upgraded on load.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKitSoundBank.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
constexpr int kRate = 48000;
// A tenth of a second at kRate, so a test can cheaply render past a sound's end.
constexpr uint32_t kFrames = 4800;

// Two short stereo sounds of known samples in one of the kit's containers,
// played through clips at 48 kHz, rendered on demand.
class AudioSourcePlayback : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        AudioManagerTest::SetUp();
        // With the output at the clips' own rate, a rendered sample can be compared with Sample()
        // directly, with no resampling in between. It is set before OnAfterLoad so that it is in
        // place when the audio system is used.
        manager->m_SampleRate = kRate;
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetSoundManager());
        AudioKit::SoundBankWriter writer;
        for (int sound = 0; sound < 2; ++sound)
        {
            std::vector<float> samples(size_t(kFrames) * 2);
            for (uint32_t i = 0; i < kFrames; ++i)
            {
                samples[i * 2] = Sample(sound, i, 0);
                samples[i * 2 + 1] = Sample(sound, i, 1);
            }
            writer.AddPCMFloat(samples.data(), kFrames, 2, kRate);
        }
        const std::vector<uint8_t> bytes = writer.Write();
        // The process ID keeps test processes that share the data folder from overwriting each
        // other's bank.
        path = "playback-" + std::to_string(::getpid()) + ".vsbk";
        FILE* file = fopen((AudioTestDataFolder() + path).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        for (int sound = 0; sound < 2; ++sound)
        {
            AudioClip* clip = MakeLiveObject<AudioClip>();
            // Both clips name the whole file; only the subsound index tells them apart.
            clip->m_Resource.m_Source = path;
            clip->m_Resource.m_Size = bytes.size();
            clip->m_SubsoundIndex = sound;
            clip->m_Channels = 2;
            clip->m_Frequency = kRate;
            clip->m_Length = float(kFrames) / kRate;
            clips[sound] = clip;
        }
        speaker = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
        ASSERT_NE(nullptr, speaker);
        source = static_cast<AudioSource*>(speaker->GetComponentExactClassID(ClassID(AudioSource)));
        ASSERT_NE(nullptr, source);
        source->CheckConsistency();
    }
    // The speaker goes first because its source may still be playing the clips, then the clips,
    // then the manager. The bank file is removed last, when nothing should still be reading it.
    void TearDown() override
    {
        if (speaker != nullptr)
            DestroyObjectHighLevel(speaker, true);
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        AudioManagerTest::TearDown();
        std::remove((AudioTestDataFolder() + path).c_str());
    }
    // The two channels differ in phase for sound 0 and in frequency for sound 1, so swapped or
    // merged channels show up. Peaks of 0.25 and 0.125 leave headroom when both are mixed.
    static float Sample(int sound, uint32_t frame, int channel)
    {
        return sound == 0 ? 0.25f * std::sin(0.01f * float(frame) + float(channel))
                          : 0.125f * std::cos(0.003f * float(frame) * float(channel + 1));
    }
    // Returns interleaved stereo and moves the kit on by that many frames, so successive calls
    // continue where the last one ended.
    std::vector<float> Render(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        manager->GetAudioKitSystem()->renderFrames(frames, out.data());
        return out;
    }

    std::string path;
    AudioClip* clips[2] = {};
    Vantu::GameObject* speaker = nullptr;
    AudioSource* source = nullptr;
};
}  // namespace

TEST_F(AudioSourcePlayback, AClipAndAOneShotMixToTheSumOfTheirSamplesTimesTheirVolumes)
{
    source->SetAudioClip(clips[0]);
    source->SetVolume(0.5f);
    source->Play(0.0);
    source->PlayOneShot(*clips[1], 0.8f);
    manager->Update();
    ASSERT_FALSE(source->m_Channel.IsNull());
    EXPECT_EQ(1u, source->GetOneShots().size());
    // The count follows the voices playing a clip: it goes up with each start and returns to 0
    // once they have ended.
    EXPECT_EQ(1, clips[0]->m_PlayCount.load());
    EXPECT_EQ(1, clips[1]->m_PlayCount.load());
    const std::vector<float> out = Render(1024);
    // A one-shot's volume is multiplied by that of its source, so sound 1 is heard at 0.5 * 0.8 =
    // 0.4.
    for (uint32_t i = 0; i < 1024; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(0.5f * Sample(0, i, c) + 0.5f * 0.8f * Sample(1, i, c), out[i * 2 + c], 1e-6f) << i << " " << c;
}

TEST_F(AudioSourcePlayback, AnOutputGroupPlaysThroughItsMixerAndWakesIt)
{
    AudioMixer* mixer = MakeLiveObject<AudioMixer>();
    TestMixerDescription d = MakeTestMixerTree();
    // At -6 dB the group passes about half the amplitude, roughly 0.501, which the comparison
    // below expects.
    d.snapshots[0].values[2] = -6.0f;
    mixer->SetConstant(BuildTestMixerConstant(d, mixer->GetAllocator()));
    mixer->OnAfterLoad(0);
    // Suspended at its first update: nothing plays into it yet.
    mixer->Update(0.0f);
    AudioKit::DSP* head = nullptr;
    mixer->GetRuntime()->channelGroups[0]->getDSPHead(&head);
    bool active = true;
    head->getActive(&active);
    EXPECT_FALSE(active);
    AudioMixerGroup* music = MakeLiveObject<AudioMixerGroup>();
    music->m_AudioMixer = mixer;
    music->m_GroupID = TestMixerGroupGUID(1);
    source->SetOutputAudioMixerGroup(music);
    source->SetAudioClip(clips[0]);
    source->Play(0.0);
    // Starting a source whose output is one of the mixer's groups has to make the suspended head
    // active again.
    manager->Update();
    head->getActive(&active);
    EXPECT_TRUE(active);
    // These 1024 frames are dropped, so sample i of the next render is frame 1024 + i of the
    // sound.
    Render(1024);
    const std::vector<float> out = Render(256);
    const float gain = MixerDecibelsToLinear(-6.0f);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_NEAR(gain * Sample(0, 1024 + i, 0), out[i * 2], 1e-5f) << i;
    // The source is stopped before the mixer and the group it plays through are destroyed.
    source->Stop(true);
    DestroySingleObject(mixer);
    DestroySingleObject(music);
}

TEST_F(AudioSourcePlayback, OneShotsNeverLoopAndAreFreedWhenTheyEnd)
{
    // The source's loop setting must reach only its main channel; each one-shot's buffer is
    // checked for it below.
    source->SetLoop(true);
    for (int i = 0; i < 200; ++i)
        source->PlayOneShot(*clips[1], 1.0f);
    EXPECT_EQ(200u, source->GetOneShots().size());
    EXPECT_EQ(source, manager->GetPlayingSources().front());
    EXPECT_EQ(200, clips[1]->m_PlayCount.load());
    for (SoundLink<AudioSource::OneShot>* link = source->GetOneShots().First(); link != nullptr;
         link = source->GetOneShots().Next(link))
        EXPECT_FALSE(link->object->channel->GetParameterBuffer().loop);
    // Runs 512 frames past the end of the sounds. The ended one-shots are then unlinked, and their
    // play counts dropped, by the manager's Update.
    Render(kFrames + 512);
    manager->Update();
    EXPECT_EQ(0u, source->GetOneShots().size());
    EXPECT_EQ(0, clips[1]->m_PlayCount.load());
    EXPECT_TRUE(manager->GetPlayingSources().empty() || manager->GetPlayingSources().front() == source);

    // The main channel loops as asked, and Stop with one-shots ends both.
    source->SetAudioClip(clips[0]);
    source->Play(0.0);
    source->PlayOneShot(*clips[1], 1.0f);
    manager->Update();
    // Two full lengths are enough to end a channel that does not loop, so one that is still there
    // after Update must be looping.
    Render(kFrames * 2);
    manager->Update();
    EXPECT_FALSE(source->m_Channel.IsNull());
    source->Stop(true);
    EXPECT_TRUE(source->m_Channel.IsNull());
    EXPECT_EQ(0u, source->GetOneShots().size());
    EXPECT_EQ(0, clips[0]->m_PlayCount.load());
}

TEST_F(AudioSourcePlayback, ADelayedStartIsSampleExact)
{
    source->SetAudioClip(clips[0]);
    // Moves the clock away from zero, so that a start counted from zero and not from now would be
    // caught.
    Render(300);
    const uint64_t clock = manager->GetDSPClock();
    // A negative time is a delay from now: 0.01 s at 48 kHz is 480 frames.
    source->Play(-0.01);
    manager->Update();
    const std::vector<float> out = Render(1024);
    const uint64_t start = clock + 480;
    for (uint32_t i = 0; i < 1024; ++i)
    {
        // Output is silent up to the start, and sample 480 of the render is frame 0 of the sound.
        // One frame early or late would fail.
        const float expected = clock + i < start ? 0.0f : Sample(0, uint32_t(clock + i - start), 0);
        ASSERT_NEAR(expected, out[i * 2], 1e-6f) << i;
    }
}

TEST_F(AudioSourcePlayback, PlayingADisabledSourceWarnsAndStartsNothing)
{
    source->SetAudioClip(clips[0]);
    source->SetEnabled(false);
    ConsoleCapture console;
    source->Play(0.0);
    source->PlayOneShot(*clips[1], 1.0f);
    // Neither way of starting leaves anything behind, neither a main channel nor a linked
    // one-shot.
    EXPECT_TRUE(source->m_Channel.IsNull());
    EXPECT_EQ(0u, source->GetOneShots().size());
    EXPECT_NE(std::string::npos, console.Text().find("Can not play a disabled audio source"));
}

TEST_F(AudioSourcePlayback, BypassingEffectsHangsTheDryGroupUnderTheOutput)
{
    source->SetAudioClip(clips[0]);
    source->Play(0.0);
    AudioKit::ChannelGroup* parent = nullptr;
    ASSERT_NE(nullptr, source->GetDryGroup());
    source->GetDryGroup()->getParentGroup(&parent);
    // Normally the dry group hangs under the wet group, which holds the filter units, and the wet
    // group under the group for sounds with listener effects.
    EXPECT_EQ(source->GetWetGroup(), parent);
    source->GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(manager->GetChannelGroup_FX_UseVolume(), parent);
    source->SetBypassEffects(true);
    source->SetBypassListenerEffects(true);
    source->ApplyOutputRouting();
    // With both bypasses on, the dry group skips the wet group and goes straight to the group
    // without effects.
    source->GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(manager->GetChannelGroup_NoFX_UseVolume(), parent);
}

TEST_F(AudioSourcePlayback, TheDistanceToTheListenerSetsTheReverbRoom)
{
    Vantu::GameObject* ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    manager->AddListener(static_cast<AudioListener*>(ear->GetComponentExactClassID(ClassID(AudioListener))));
    source->SetAudioClip(clips[0]);
    // The curve's time is the distance divided by this maximum, so x = 10 is read at time 1.
    source->SetMaxDistance(10.0f);
    AnimationCurve::KeyframeType keys[2] = {{}, {}};
    keys[0].time = 0.0f;
    keys[0].value = 1.1f;
    keys[1].time = 1.0f;
    keys[1].value = 0.0f;
    // Slopes of -1.1 make the curve a straight line from 1.1 at time 0 to 0 at time 1.
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = -1.1f;
    source->GetReverbZoneMixCustomCurve().Assign(keys, keys + 2);
    source->Play(0.0);
    // A mix of 1.1 gives a room of 1000 and a mix of 0 gives -10000. Past the maximum distance the
    // last key still holds, and bypassing reverb zones gives -10000 even at the listener.
    struct Case
    {
        float x;
        bool bypass;
        int room;
    } cases[] = {{0.0f, false, 1000}, {10.0f, false, -10000}, {20.0f, false, -10000}, {0.0f, true, -10000}};
    for (const Case& c : cases)
    {
        speaker->GetTransform()->SetPosition(Vector3f(c.x, 0.0f, 0.0f));
        source->SetBypassReverbZones(c.bypass);
        // The 3D update is called directly, so the new position counts without a manager update.
        ASSERT_TRUE(source->UpdateChannel3D(source->m_Channel.GetInstance()));
        AUDIOKIT_REVERB_CHANNELPROPERTIES reverb = {};
        source->m_Channel->getReverbProperties(&reverb);
        EXPECT_EQ(c.room, reverb.Room) << c.x;
    }
    DestroyObjectHighLevel(ear, true);
}

namespace
{
// The listener at the origin looking along +z with +y up.
void PlaceEarAtOrigin(AudioManager& manager)
{
    const float zero[3] = {0.0f, 0.0f, 0.0f}, up[3] = {0.0f, 1.0f, 0.0f}, forward[3] = {0.0f, 0.0f, 1.0f};
    manager.SetListenerAttributes(zero, zero, up, forward);
}

// Takes every second sample, starting at the channel. The output must not be empty, as the sum is
// divided by its number of frames.
double RMS(const std::vector<float>& out, int channel)
{
    double sum = 0.0;
    for (size_t i = size_t(channel); i < out.size(); i += 2)
        sum += double(out[i]) * double(out[i]);
    return std::sqrt(sum / double(out.size() / 2));
}
}  // namespace

TEST_F(AudioSourcePlayback, LogarithmicRolloffAtFourMetresGivesAQuarterOfTheSignalAtOne)
{
    PlaceEarAtOrigin(*manager);
    source->SetAudioClip(clips[0]);
    std::vector<float> renders[2];
    const float distances[2] = {1.0f, 4.0f};
    for (int i = 0; i < 2; ++i)
    {
        speaker->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, distances[i]));
        // Each pass starts the sound again from its first frame, which is what allows the two
        // renders to be compared sample by sample.
        source->Play(0.0);
        manager->Update();
        renders[i] = Render(1024);
        source->Stop(true);
    }
    // The gain is one over the distance here, so 4 metres give 1 / 4 of the signal at 1 metre.
    for (size_t i = 0; i < renders[0].size(); ++i)
        ASSERT_NEAR(0.25f * renders[0][i], renders[1][i], 1e-6f) << i;
    // Two silent renders would satisfy the loop above, but here they give 0 / 0, which is not a
    // number and fails the check.
    EXPECT_NEAR(0.25, RMS(renders[1], 0) / RMS(renders[0], 0), 1e-4);
}

TEST_F(AudioSourcePlayback, ASourceOnTheListenersRightIsLouderOnTheRight)
{
    PlaceEarAtOrigin(*manager);
    source->SetAudioClip(clips[1]);
    // Looking along +z with +y up, the listener has +x on its right.
    struct Case
    {
        float x;
        bool rightLouder;
    } cases[] = {{3.0f, true}, {-3.0f, false}};
    for (const Case& c : cases)
    {
        speaker->GetTransform()->SetPosition(Vector3f(c.x, 0.0f, 0.0f));
        source->Play(0.0);
        manager->Update();
        const std::vector<float> out = Render(2048);
        source->Stop(true);
        // Full pan level: a source straight to one side is silent on the other.
        const double left = RMS(out, 0), right = RMS(out, 1);
        if (c.rightLouder)
        {
            EXPECT_LT(left, 1e-6) << c.x;
            EXPECT_GT(right, 1e-3) << c.x;
        }
        else
        {
            EXPECT_GT(left, 1e-3) << c.x;
            EXPECT_LT(right, 1e-6) << c.x;
        }
    }
}

TEST_F(AudioSourcePlayback, DopplerFollowsTheKitsLawAlongTheLine)
{
    PlaceEarAtOrigin(*manager);
    source->SetAudioClip(clips[0]);
    source->SetLoop(true);
    // The pitch is 340 / (340 + velocity * level). The source lies on +z, so a negative velocity
    // brings it closer: -34 at level 1 and -17 at level 2 both give 340 / 306, and level 0 turns
    // the effect off.
    struct Case
    {
        float velocity, dopplerLevel;
        double pitch;
    } cases[] = {{-34.0f, 1.0f, 340.0 / 306.0},
                 {34.0f, 1.0f, 340.0 / 374.0},
                 {-34.0f, 0.0f, 1.0},
                 {-17.0f, 2.0f, 340.0 / 306.0}};
    for (const Case& c : cases)
    {
        speaker->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
        source->SetDopplerLevel(c.dopplerLevel);
        source->Play(0.0);
        manager->Update();
        // The velocity is set straight on the channel after Update, so that it is the last one
        // written before rendering.
        const AUDIOKIT_VECTOR position = {0.0f, 0.0f, 10.0f}, velocity = {0.0f, 0.0f, c.velocity};
        source->m_Channel->set3DAttributes(&position, &velocity);
        Render(2400);
        unsigned int played = 0;
        // The position counts the sound's own frames, so dividing it by the 2400 rendered gives
        // the pitch: about 2667 played means 1.11.
        source->m_Channel->GetAudioKitChannel()->getPosition(&played, AUDIOKIT_TIMEUNIT_PCM);
        source->Stop(true);
        EXPECT_NEAR(c.pitch, double(played) / 2400.0, 0.005 * c.pitch) << c.velocity << " " << c.dopplerLevel;
    }
}

namespace
{
// The cast is unchecked, so the name must be that of T's own class. A failed add reports its error
// text and returns null.
template <class T>
T* AddFilterComponent(Vantu::GameObject& gameObject, const char* name)
{
    std::string error;
    T* filter = static_cast<T*>(AddComponentByName(gameObject, name, &error));
    EXPECT_NE(nullptr, filter) << error;
    return filter;
}

float Parameter(AudioKit::DSP* dsp, int index)
{
    // Starts at -1 so that a read that writes nothing stands out from the values tested.
    float value = -1.0f;
    EXPECT_EQ(AUDIOKIT_OK, dsp->getParameter(index, &value, nullptr, 0));
    return value;
}
}  // namespace

TEST_F(AudioSourcePlayback, FilterUnitsSitOnTheWetGroupInComponentOrderAndAnAddedOneJoinsAtOnce)
{
    AudioLowPassFilter* lowpass = AddFilterComponent<AudioLowPassFilter>(*speaker, "AudioLowPassFilter");
    AudioEchoFilter* echo = AddFilterComponent<AudioEchoFilter>(*speaker, "AudioEchoFilter");
    source->SetAudioClip(clips[0]);
    // Play builds the source's groups and puts the units of the filters already on the object into
    // the wet group.
    source->Play(0.0);
    // Signal runs from the group's fader up to its head: the first component is met first.
    AudioKit::DSP* head = nullptr;
    source->GetWetGroup()->getDSPHead(&head);
    // The echo was added last, so it sits at the head with the low-pass unit as its input.
    EXPECT_EQ(echo->GetDSP(), head);
    AudioKit::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(lowpass->GetDSP(), below);

    AudioDistortionFilter* distortion = AddFilterComponent<AudioDistortionFilter>(*speaker, "AudioDistortionFilter");
    source->GetWetGroup()->getDSPHead(&head);
    // The new filter reaches the head with no further Play or Update, as the source is already
    // playing.
    EXPECT_EQ(distortion->GetDSP(), head);

    // Bypassing effects switches every built-in unit off, and back on.
    source->SetBypassEffects(true);
    source->ApplyOutputRouting();
    for (AudioFilter* filter : {static_cast<AudioFilter*>(lowpass), static_cast<AudioFilter*>(echo)})
    {
        bool active = true;
        filter->GetDSP()->getActive(&active);
        // The units stay where they are and are only made inactive, so turning the bypass off is
        // enough to bring them back.
        EXPECT_FALSE(active);
    }
    source->SetBypassEffects(false);
    source->ApplyOutputRouting();
    bool active = false;
    lowpass->GetDSP()->getActive(&active);
    EXPECT_TRUE(active);

    // Stopping with nothing left takes the units out of the group.
    source->Stop(true);
    source->GetWetGroup()->getDSPHead(&head);
    // Only the head is checked: once the source has stopped, the echo's unit may no longer be it.
    EXPECT_NE(echo->GetDSP(), head);
}

TEST_F(AudioSourcePlayback, WithoutAClipOnlyAScriptFilterCanBePlayed)
{
    {
        // With neither a clip nor any filter, Play starts nothing and leaves out the message about
        // custom filters.
        ConsoleCapture console;
        source->Play(0.0);
        EXPECT_TRUE(source->m_Channel.IsNull());
        EXPECT_EQ(std::string::npos, console.Text().find("Only custom filters"));
    }
    // A built-in filter only changes sound that is already there, so with no clip it cannot be
    // played and the message names the object.
    AddFilterComponent<AudioLowPassFilter>(*speaker, "AudioLowPassFilter");
    ConsoleCapture console;
    source->Play(0.0);
    EXPECT_TRUE(source->m_Channel.IsNull());
    EXPECT_NE(std::string::npos,
              console.Text().find("Only custom filters can be played. Please add a custom filter or an audioclip to "
                                  "the audiosource (Speaker)."));
}

TEST_F(AudioSourcePlayback, TheLowPassCurveSetsTheCutoffByDistanceOnlyWithMoreThanOneKey)
{
    AudioLowPassFilter* lowpass = AddFilterComponent<AudioLowPassFilter>(*speaker, "AudioLowPassFilter");
    lowpass->CheckConsistency();
    ASSERT_EQ(1, lowpass->lowpassLevelCustomCurve.GetKeyCount());
    // The curve holds 1 - cutoff / 22000, so the default of 5000 Hz becomes a single key of about
    // 0.773.
    EXPECT_NEAR(1.0f - 5000.0f / 22000.0f, lowpass->lowpassLevelCustomCurve.GetKey(0).value, 1e-6f);
    Vantu::GameObject* ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    manager->AddListener(static_cast<AudioListener*>(ear->GetComponentExactClassID(ClassID(AudioListener))));
    source->SetAudioClip(clips[0]);
    source->SetMaxDistance(10.0f);
    source->Play(0.0);
    speaker->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    source->UpdateChannel3D(source->m_Channel.GetInstance());
    // One key is no curve over distance: even at the maximum distance the stored cutoff stays in
    // force.
    EXPECT_EQ(5000.0f, lowpass->m_CutoffFrequency);

    AnimationCurve::KeyframeType keys[2] = {{}, {}};
    keys[1].time = keys[1].value = 1.0f;
    // Slopes of 1 make a straight line from 0 to 1, so the curve's value is the distance divided
    // by 10.
    keys[0].outSlope = keys[1].inSlope = 1.0f;
    lowpass->lowpassLevelCustomCurve.Assign(keys, keys + 2);
    source->UpdateChannel3D(source->m_Channel.GetInstance());
    // At the maximum distance the curve reads 1, which would mean 0 Hz; the cutoff is held at 10
    // Hz and also reaches the unit.
    EXPECT_NEAR(10.0f, lowpass->m_CutoffFrequency, 1e-3f);
    EXPECT_NEAR(10.0f, Parameter(lowpass->GetDSP(), 0), 1e-3f);
    speaker->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    source->UpdateChannel3D(source->m_Channel.GetInstance());
    // At the listener the curve reads 0, which opens the filter to the full 22000 Hz.
    EXPECT_EQ(22000.0f, lowpass->m_CutoffFrequency);
    DestroyObjectHighLevel(ear, true);
}

TEST_F(AudioSourcePlayback, AStoredLowPassCurveIsRescaledByTheMaximumDistanceOnce)
{
    AudioLowPassFilter* lowpass = AddFilterComponent<AudioLowPassFilter>(*speaker, "AudioLowPassFilter");
    source->SetMaxDistance(500.0f);
    AnimationCurve::KeyframeType key = {};
    // This key's time is still in distance units: 250 of a maximum of 500 has to become 0.5.
    key.time = 250.0f;
    key.value = 0.5f;
    lowpass->lowpassLevelCustomCurve.Assign(&key, &key + 1);
    lowpass->m_UpgradePending = true;
    lowpass->OnAfterLoad(0);
    // The second load must change nothing, because the first one clears m_UpgradePending. Without
    // that, 0.5 would be divided by 500 again.
    lowpass->OnAfterLoad(0);
    EXPECT_FLOAT_EQ(0.5f, lowpass->lowpassLevelCustomCurve.GetKey(0).time);
    EXPECT_FALSE(lowpass->m_UpgradePending);
}

TEST_F(AudioSourcePlayback, BuiltInFiltersClampTheirSettingsAndSendThemByIndex)
{
    AudioEchoFilter* echo = AddFilterComponent<AudioEchoFilter>(*speaker, "AudioEchoFilter");
    AudioChorusFilter* chorus = AddFilterComponent<AudioChorusFilter>(*speaker, "AudioChorusFilter");
    AudioHighPassFilter* highpass = AddFilterComponent<AudioHighPassFilter>(*speaker, "AudioHighPassFilter");
    AudioDistortionFilter* distortion = AddFilterComponent<AudioDistortionFilter>(*speaker, "AudioDistortionFilter");
    // The last case shows that the delay is clamped as a signed number: 0x80000000 is negative
    // then and ends at the lower limit of 10, where an unsigned clamp would give 5000.
    struct EchoCase
    {
        uint32_t stored;
        uint32_t clamped;
    } echoCases[] = {{0, 10}, {6000, 5000}, {700, 700}, {0x80000000u, 10}};
    for (const EchoCase& c : echoCases)
    {
        echo->m_Delay = c.stored;
        echo->CheckConsistency();
        EXPECT_EQ(c.clamped, echo->m_Delay) << c.stored;
        echo->Update();
        EXPECT_EQ(float(c.clamped), Parameter(echo->GetOrCreateDSP(), 0));
    }
    echo->m_DryMix = 0.25f;
    echo->m_WetMix = 0.75f;
    echo->Update();
    // The dry mix is parameter 3 and the wet mix parameter 4, the reverse of their order in the
    // stored stream.
    EXPECT_EQ(0.25f, Parameter(echo->GetDSP(), 3));
    EXPECT_EQ(0.75f, Parameter(echo->GetDSP(), 4));

    chorus->m_Delay = 0.0f;
    chorus->m_Rate = 25.0f;
    chorus->m_Depth = 2.0f;
    chorus->CheckConsistency();
    EXPECT_FLOAT_EQ(0.1f, chorus->m_Delay);
    EXPECT_EQ(20.0f, chorus->m_Rate);
    EXPECT_EQ(1.0f, chorus->m_Depth);
    chorus->Update();
    // The chorus has its delay at index 4 and its rate at index 5, and the unit receives the
    // clamped values.
    EXPECT_FLOAT_EQ(0.1f, Parameter(chorus->GetOrCreateDSP(), 4));
    EXPECT_EQ(20.0f, Parameter(chorus->GetDSP(), 5));

    // The cutoff is raised to its lower limit of 10, while the resonance is cut to its upper
    // limit, also 10.
    highpass->m_CutoffFrequency = 1.0f;
    highpass->m_HighpassResonanceQ = 20.0f;
    distortion->m_DistortionLevel = -1.0f;
    highpass->CheckConsistency();
    distortion->CheckConsistency();
    EXPECT_EQ(10.0f, highpass->m_CutoffFrequency);
    EXPECT_EQ(10.0f, highpass->m_HighpassResonanceQ);
    EXPECT_EQ(0.0f, distortion->m_DistortionLevel);
    highpass->Reset();
    EXPECT_EQ(5000.0f, highpass->m_CutoffFrequency);
}

namespace
{
template <class T>
std::vector<uint8_t> WriteFilter(T& filter)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& t) { filter.VirtualTransferStreamWrite(t); });
}

// Reads the bytes as the tree describes them, not as the class is laid out now, so a changed
// version number in the tree makes the same bytes count as older data.
template <class T>
void SafeReadFilter(T& filter, TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes data(bytes, 64);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(data.Cacher(), 0, bytes.size());
    filter.VirtualTransferSafeRead(transfer);
}
}  // namespace

TEST_F(AudioSourcePlayback, AnOlderLowPassLayoutIsRescaledOnceAndTheEchoStoresWetBeforeDry)
{
    AudioLowPassFilter* lowpass = AddFilterComponent<AudioLowPassFilter>(*speaker, "AudioLowPassFilter");
    source->SetMaxDistance(500.0f);
    AnimationCurve::KeyframeType key = {};
    key.time = 250.0f;
    key.value = 0.25f;
    lowpass->lowpassLevelCustomCurve.Assign(&key, &key + 1);
    lowpass->m_CutoffFrequency = 700.0f;
    // Written once with the key at time 250 and read back under three version numbers, so the
    // version is the only difference between the cases.
    const std::vector<uint8_t> bytes = WriteFilter(*lowpass);
    // Versions 1 and 2 stored the time as a distance, which becomes 250 / 500 = 0.5 on load.
    // Version 3 is taken as already scaled and keeps 250.
    struct Case
    {
        int version;
        float time;
    } cases[] = {{1, 0.5f}, {2, 0.5f}, {3, 250.0f}};
    for (const Case& c : cases)
    {
        TypeTree tree;
        GenerateTypeTree(*lowpass, tree, 0);
        // Node 0 is the tree's root, the filter itself, so this changes the version of the filter
        // and not that of a field.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = uint16_t(c.version);
        // The curve and the flag are cleared so that nothing left from the previous case can
        // satisfy the checks.
        lowpass->lowpassLevelCustomCurve.RemoveKeys(0, lowpass->lowpassLevelCustomCurve.GetKeyCount());
        lowpass->m_UpgradePending = false;
        SafeReadFilter(*lowpass, tree, bytes);
        lowpass->OnAfterLoad(0);
        // Loaded twice to show that an upgrade requested by the read is applied only once.
        lowpass->OnAfterLoad(0);
        ASSERT_EQ(1, lowpass->lowpassLevelCustomCurve.GetKeyCount());
        EXPECT_FLOAT_EQ(c.time, lowpass->lowpassLevelCustomCurve.GetKey(0).time) << c.version;
        EXPECT_EQ(700.0f, lowpass->m_CutoffFrequency);
    }

    // The echo's stream: delay, decay, then wet before dry.
    AudioEchoFilter* echo = AddFilterComponent<AudioEchoFilter>(*speaker, "AudioEchoFilter");
    echo->m_DecayRatio = 0.4f;
    echo->m_WetMix = 0.2f;
    echo->m_DryMix = 0.8f;
    std::vector<uint8_t> stored = WriteFilter(*echo);
    // A delay and three floats of four bytes each come to 16 bytes.
    ASSERT_GE(stored.size(), 16u);
    float tail[3];
    // The last 12 bytes are the decay, wet and dry values in that order, copied out because a byte
    // vector need not be aligned for floats.
    std::memcpy(tail, &stored[stored.size() - 12], 12);
    EXPECT_EQ(0.4f, tail[0]);
    EXPECT_EQ(0.2f, tail[1]);
    EXPECT_EQ(0.8f, tail[2]);
    TypeTree tree;
    GenerateTypeTree(*echo, tree, 0);
    // Both mixes are zeroed first, so the values found afterwards must have come from the stream.
    // Distinct values would also expose a swap between the two.
    echo->m_WetMix = echo->m_DryMix = 0.0f;
    SafeReadFilter(*echo, tree, stored);
    EXPECT_EQ(0.2f, echo->m_WetMix);
    EXPECT_EQ(0.8f, echo->m_DryMix);
}
