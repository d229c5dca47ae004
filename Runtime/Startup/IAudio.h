#pragma once

// The audio module's interface, as the player loop, pause and quit handling,
// level loading and the script bridge reach it. The module publishes it when
// it starts; every caller tests GetAudioInterface() for null first and skips
// its audio step without a module. Main thread only.

class AudioClip;
class AudioCustomFilter;
class WWW;
class Object;
namespace AudioKit
{
class DSP;
}

class IAudio
{
public:
    virtual void SetListenerPause(bool pause) = 0;
    virtual void SetPlayerPause(bool pause) = 0;
    // Once per fixed step, before the behaviours' FixedUpdate.
    virtual void FixedUpdate() = 0;
    // Once per frame, after the LateUpdate behaviours.
    virtual void Update() = 0;
    virtual void StopVideoTextures() = 0;
    virtual void UpdateVideoTextures() = 0;
    virtual void PauseVideoTextures() = 0;
    virtual void SuspendVideoTextures() = 0;
    virtual void ResumeVideoTextures() = 0;
    // A clip fed by the download; the flags and the audio type (0: from the
    // URL's extension) go to the clip's stream set-up. Null on failure.
    virtual AudioClip* CreateAudioClipFromStream(WWW* stream, bool streamed, bool compressed, int audioType) = 0;
    virtual bool IsFormatSupported(const char* extension) = 0;
    virtual AudioKit::DSP* GetOrCreateDSP(AudioCustomFilter* filter) = 0;
    // The filter that runs OnAudioFilterRead of the script component.
    virtual AudioCustomFilter* CreateAudioCustomFilter(Object* scriptBehaviour) = 0;
    virtual void DestroyAudioCustomFilter(AudioCustomFilter* filter) = 0;
    // Never creates the DSP.
    virtual AudioKit::DSP* GetDSP(AudioCustomFilter* filter) = 0;
    // The kit's result code.
    virtual int SetBypass(AudioKit::DSP* dsp, bool bypass) = 0;
    virtual void ReloadAudioSettings(int loadMode) = 0;

protected:
    ~IAudio() = default;
};
