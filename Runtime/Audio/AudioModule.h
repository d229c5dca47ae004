#pragma once

#include "Runtime/Startup/IAudio.h"

// The audio module: the one implementation of IAudio, over the audio
// manager, the sound layer, the script filters and the video textures.
class AudioModule final : public IAudio
{
public:
    void SetListenerPause(bool pause) override;
    void SetPlayerPause(bool pause) override;
    void FixedUpdate() override;
    void Update() override;
    void StopVideoTextures() override;
    void UpdateVideoTextures() override;
    void PauseVideoTextures() override;
    void SuspendVideoTextures() override;
    void ResumeVideoTextures() override;
    AudioClip* CreateAudioClipFromStream(WWW* stream, bool streamed, bool compressed, int audioType) override;
    bool IsFormatSupported(const char* extension) override;
    AudioKit::DSP* GetOrCreateDSP(AudioCustomFilter* filter) override;
    AudioCustomFilter* CreateAudioCustomFilter(Object* scriptBehaviour) override;
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override;
    AudioKit::DSP* GetDSP(AudioCustomFilter* filter) override;
    int SetBypass(AudioKit::DSP* dsp, bool bypass) override;
    void ReloadAudioSettings(int loadMode) override;
};

// Start and stop of the module: the interface and the script components'
// filter hooks are published from the first and cleared by the second.
void RegisterAudioModule();
void UnregisterAudioModule();
