#pragma once

#include <atomic>

#include "Runtime/Audio/sound/SoundLists.h"

namespace AudioKit
{
class DSP;
}
struct AUDIOKIT_DSP_STATE;
struct ScriptingDomain;
class ScriptBehaviour;
class AudioSource;
class AudioListener;

// Logged by whichever of a game object's source and listener comes second
// to its script filter.
extern const char kSharedScriptFilterWarning[];

// The DSP unit that runs a script component's OnAudioFilterRead on every
// block the kit's mixer pulls through it. A new one starts bypassed; the
// script bridge switches the bypass as the component is enabled and
// disabled.
class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(ScriptBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit when there is none (a refused creation leaves none),
    // and records the current script domain either way.
    void Init();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays the unit (with its one-shots) and releases it.
    void Release();
    // Around a reset of the kit: the bypass is kept, the unit is made again.
    void ReleaseForClose();
    void RestoreAfterOpen();

    static int ReadCallback(AUDIOKIT_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                            int inchannels, int outchannels);

    ScriptingDomain* m_Domain = nullptr;
    AudioKit::DSP* m_DSP = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr;
    std::atomic<bool> m_InCallback{false};
    bool m_SavedBypassState = true;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_OwningListener = nullptr;
    // Only the first exception of a component reaches the log.
    std::atomic<bool> m_ExceptionReported{false};
    SoundLink<AudioCustomFilter> m_ManagerLink{this};
};
