#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"

class AudioClip;
class AudioMixerGroup;

// The room level of a channel's reverb for a reverb-zone mix of 0..1.1: mixes
// above 1 boost the room up to +1000, mixes down to 0 fade it on a log scale.
int ReverbMixToRoom(float mix);
// Stored keys are outside input: keys without a finite time or value leave
// (with a warning naming the owner's class and curve), the rest are sorted.
void RepairStoredKeys(AnimationCurve& curve, const char* owner, const char* name, int instanceID);
// The low-pass cutoff for a distance curve's value: 22000 Hz at 0, 10 Hz at 1.
float LowpassLevelToCutoff(float level);

// The component that plays audio clips at its game object: its stored
// settings, their limits, and the channels they are pushed to.
class AudioSource : public AudioBehaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, AudioSource)

public:
    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    enum VelocitySource
    {
        kVelocityUnknown = 0,
        kVelocityFromRigidbody = 1,
        kVelocityFromPosition = 2,
    };

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // The gain for a listener this far away, 0..1 (1 without attenuation).
    float GetRolloffGain(float distance);
    // Every channel pauses under either pause flag or while the source is
    // held (until its first play).
    void UpdatePauseState();
    // Stops the main channel (and, asked to, the one-shots) and leaves the
    // manager's lists once nothing plays.
    void Stop(bool stopOneShots);
    // Starts the clip: 0 at once, -s in s seconds, s > 0 at that DSP-clock
    // time. A paused main channel resumes instead.
    void Play(double delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // A channel record of this source is being destroyed.
    void OnChannelEnded(void* sharedData);
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Feeds position, velocity and the distance curves to every channel.
    void Update3D();
    bool UpdateChannel3D(SoundChannelInstance* channel);
    void CreateChannelGroups();
    void ApplyOutputRouting();
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    // Takes effect at once for the channels that exist.
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    // Ends the suspension of the output group's mixer chain.
    void WakeOutputMixer();
    // The filter units of the game object in component order: built-in
    // filters' always (made on demand), script filters' made on demand only
    // with create. Answers whether there is any.
    bool GetFilterDSPs(std::vector<AudioKit::DSP*>& dsps, bool create);
    // Puts every filter unit but the one played as the main channel on the
    // wet group, in component order.
    void AttachFilterDSPs();
    static void InitializeClass();
    AudioKit::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    // Stops everything and releases the channel groups.
    void Cleanup();
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
    void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    // Moves a scheduled start by the DSP ticks a pause held it.
    void ShiftScheduledDelays(uint64_t delta);

    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetPan(float pan);
    float GetPan() const { return m_Pan2D; }
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    void SetConeInsideAngle(float angle);
    void SetConeOutsideAngle(float angle);
    void SetConeOutsideVolume(float volume);
    float GetConeOutsideVolume() const { return m_ConeOutsideVolume; }
    int GetRolloffMode() const { return m_RolloffMode; }
    AnimationCurve& GetRolloffCustomCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCustomCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCustomCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCustomCurve() { return m_ReverbZoneMixCustomCurve; }
    bool GetUpgraded() const { return m_Upgraded; }

    // Assigning another clip stops everything the source plays.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    // Pushes every stored setting to every channel of the source.
    void ApplyChannelSettings();
    // Rolloff of the first layout: the three volume fields as a custom curve
    // over distance.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);

    SoundLink<AudioSource> m_PlayingLink{this};
    SoundLink<AudioSource> m_ScheduledLink{this};
    double m_StartTime = 0.0;
    bool m_HasScheduledStartDelay = false;
    // Set from construction until the first play: the channels stay paused.
    bool m_Held = true;
    SoundChannel m_Channel;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    AnimationCurve m_RolloffCustomCurve{kMemAudio};

    // A clip played once over the source's settings, freed when its channel ends.
    struct OneShot
    {
        SoundLink<OneShot> link{this};
        AudioSource* owner = nullptr;
        PPtr<AudioClip> clip;
        SoundChannel channel;
    };
    const SoundList<OneShot>& GetOneShots() const { return m_OneShots; }

private:
    bool IsActiveAndEnabled() const;
    // Play's path without a clip: the first filter unit, when it is a script
    // filter free to play, becomes the main channel.
    void PlayFilterDSP();
    // The distance step of the game object's low-pass filter.
    void UpdateLowpassByDistance(float t);
    void ApplySettingsToChannel(SoundChannelInstance& channel, bool oneShot);
    Vector3f GetWorldPosition() const;
    template <class Function>
    void ForEachChannel(Function function);

    AnimationCurve m_PanLevelCustomCurve{kMemAudio};
    AnimationCurve m_ReverbZoneMixCustomCurve{kMemAudio};
    AnimationCurve m_SpreadCustomCurve{kMemAudio};
    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    PPtr<AudioClip> m_AudioClip;
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    bool m_PlayOnAwake = true;
    int m_VelocitySource = kVelocityUnknown;
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    uint64_t m_PauseStartTicks = 0;
    uint32_t m_StartPositionSamples = 0;
    bool m_Upgraded = false;
    SoundList<OneShot> m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    // A script filter played as the main channel of a source without a clip.
    AudioKit::DSP* m_PlayingDSP = nullptr;
};
