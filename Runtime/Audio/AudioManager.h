#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

class SoundManager;
class AudioSource;
class AudioListener;
class AudioMixer;
class AudioReverbZone;
class AudioCustomFilter;
class AudioClip;
class WWW;
struct ScriptAudioBuffers;
namespace Vantu
{
class GameObject;
}

// The DSP clock other parts read without calling the kit: mixed samples since
// the system opened, the running and paused flags and the output rate.
struct DSPClockBlock
{
    std::atomic<uint64_t> dspTick{0};
    uint32_t flags = 0;
    uint32_t outputSampleRate = 0;
};
DSPClockBlock& GetDSPClockBlock();

// The project-wide audio settings and the owner of the kit's system, its four
// channel groups, the sound layer and the DSP clock.
class AudioManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, AudioManager)

public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool InitAudioKit();
    void CloseAudioKit();
    void ResetAudio();
    bool CheckAudioKitResult(AUDIOKIT_RESULT result, const char* message);
    void InvokeOnAudioConfigurationChanged();
    void RerouteSFXReverb();
    // The frame update: mixers, scheduled starts, the frame hooks of
    // listeners, playing sources and reverb zones, the clock block, the kit's
    // update, an asked-for reset, the configuration event; then the sound
    // layer's update. Nothing without a system.
    void Update();
    // The fixed-step hooks of every listener, then of every playing source.
    void FixedUpdate();

    // The registries of live audio objects. Joining one never allocates; an
    // object joins at the end, and joining the list it is in changes nothing.
    void AddPlayingSource(AudioSource* source);
    // Start time t: > 0 an absolute DSP time in seconds not counting paused
    // time, < 0 a delay of -t seconds from the next frame update, 0 at once.
    void ScheduleSource(AudioSource* source, double startTime);
    void RemoveSource(AudioSource* source);
    void RemoveScheduledSource(AudioSource* source);
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);
    void AddMixer(AudioMixer* mixer);
    void RemoveMixer(AudioMixer* mixer);
    // Releases every mixer whose output group belongs to the mixer.
    void ReleaseMixersRoutedTo(AudioMixer* mixer);
    // Routes every mixer again (after a mute or solo changed).
    void UpdateAllRouting();
    void AddReverbZone(AudioReverbZone* zone);
    void RemoveReverbZone(AudioReverbZone* zone);
    void AddCustomFilter(AudioCustomFilter* filter);
    void RemoveCustomFilter(AudioCustomFilter* filter);
    // The listener added last, or null.
    AudioListener* GetListener() const;
    const SoundList<AudioSource>& GetPlayingSources() const { return m_PlayingSources; }
    const SoundList<AudioSource>& GetScheduledSources() const { return m_ScheduledSources; }

    void SetListenerPause(bool pause);
    void SetPlayerPause(bool pause);
    // Player pause, or the listener pause unless it is ignored.
    bool IsAudioPaused(bool ignoreListenerPause) const;
    uint64_t GetDSPClock() const;
    void ProcessScheduledSources();
    // The kit sounds of the run-time clips: a download and a byte queue.
    // Null without a system or when the kit refuses (its error is kept).
    AudioKit::Sound* CreateAudioKitSoundFromStream(WWW* stream, int audioType, int soundFormat, int frequency,
                                                   int channels, bool streamed, bool compressed);
    AudioKit::Sound* CreateAudioKitSoundFromQueue(AudioClip* clip);
    void SetListenerAttributes(const float position[3], const float velocity[3], const float up[3],
                               const float forward[3]);

    AudioKit::System* GetAudioKitSystem() const { return m_AudioKitSystem; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_AudioKitMaster() const { return m_ChannelGroup_AudioKitMaster; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    ScriptAudioBuffers* GetScriptAudioBuffers();

    const std::string& GetLastAudioKitErrorString() const { return m_LastErrorString; }
    int GetLastAudioKitError() const { return m_LastError; }
    bool IsProfilerEnabled() const { return m_ProfilerEnabled; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    int GetActiveSampleRate() const { return m_ActiveSampleRate; }
    int GetConfigurationChangedDepth() const { return m_ConfigurationChangedDepth; }
    void RequestReset() { m_ResetRequested = true; }
    // The pause bookkeeping of the frame update (ticks spent paused, and the
    // tick the current pause began at, 0 while running).
    uint64_t GetPausedDSPTicks() const { return m_PausedDSPTicks; }
    uint64_t GetPauseStartTicks() const { return m_PauseStartTicks; }
    bool IsPauseRunning() const { return m_PauseRunning; }
    // The mode the last download sound was opened with.
    AUDIOKIT_MODE GetLastStreamSoundMode() const { return m_LastStreamSoundMode; }
    // Set by the device callback; read by the next frame update.
    void MarkDeviceChanged(bool resetRequested);

    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int m_SpeakerMode = 2;
    int m_SampleRate = 0;
    int m_DSPBufferSize = 0;
    int m_VirtualVoiceCount = 512;
    int m_RealVoiceCount = 32;
    bool m_DisableAudio = false;

private:
    bool InitOutput();
    void UpdatePauseState();
    void ReleaseObjectsBeforeClose();
    void RebuildObjectsAfterOpen();

    float m_AppliedVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_PlayerPause = false;
    bool m_ProfilerEnabled = false;
    AudioKit::System* m_AudioKitSystem = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_AudioKitMaster = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    AudioKit::DSP* m_MasterDSP = nullptr;
    AUDIOKIT_CAPS m_DriverCaps = 0;
    AUDIOKIT_SPEAKERMODE m_DriverSpeakerMode = AUDIOKIT_SPEAKERMODE_STEREO;
    int m_ActiveSpeakerMode = 2;
    int m_ActiveSampleRate = 0;
    int m_ActiveDSPBufferSize = 0;
    int m_ActiveVirtualVoiceCount = 512;
    int m_ActiveRealVoiceCount = 32;
    std::string m_LastErrorString;
    int m_LastError = 0;
    uint64_t m_PausedDSPTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    // A pause that began at tick 0 is still a pause: the start tick alone
    // cannot tell "none" from "at the first tick".
    bool m_PauseRunning = false;
    AUDIOKIT_MODE m_LastStreamSoundMode = 0;
    SoundList<AudioSource> m_PlayingSources;
    SoundList<AudioSource> m_ScheduledSources;
    SoundList<AudioListener> m_Listeners;
    SoundList<AudioMixer> m_Mixers;
    SoundList<AudioReverbZone> m_ReverbZones;
    SoundList<AudioCustomFilter> m_CustomFilters;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_ConfigurationChangedDepth = 0;
    ScriptAudioBuffers* m_ScriptAudioBuffers = nullptr;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerIfPresent();

// 1 when the game object or one up its parent chain has a rigid body (3D
// attributes follow the fixed step), else 2 (they follow the frame update).
int GetVelocityUpdateMode(Vantu::GameObject* gameObject);
// 1 - (1 - x)^(1/n) to about three digits, from the float's bits (n <= 0: 1).
float PerStepFraction(float x, float n);
// The kit's 3D rolloff: the owning source's gain for the distance, else 1.
float AudioRolloffCallback(AudioKit::Channel* channel, float distance);

// What raises the script event; tests put their own handler in.
typedef void (*AudioConfigurationChangedInvoker)(bool deviceWasChanged);
void SetAudioConfigurationChangedInvoker(AudioConfigurationChangedInvoker invoker);
