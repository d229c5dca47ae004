#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

class SoundManager;
struct ScriptAudioBuffers;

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
    // The manager's share of the frame update: an asked-for reset, the
    // configuration event, the kit's update, the clock block, the sound layer.
    void Update();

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
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_ConfigurationChangedDepth = 0;
    ScriptAudioBuffers* m_ScriptAudioBuffers = nullptr;
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerIfPresent();

// What raises the script event; tests put their own handler in.
typedef void (*AudioConfigurationChangedInvoker)(bool deviceWasChanged);
void SetAudioConfigurationChangedInvoker(AudioConfigurationChangedInvoker invoker);
