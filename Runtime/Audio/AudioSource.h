#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/Math/AnimationCurve.h"

// What the audio manager's registries, scheduled starts and 3D rolloff need
// of a source: its two links, its start time, its main channel and its
// distance settings. Playback and the stored settings come with the source's
// own work.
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

    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);

    // The gain for a listener this far away, 0..1 (1 without attenuation).
    float GetRolloffGain(float distance);
    // The main channel pauses under either pause flag or the source's own.
    void UpdatePauseState();
    // Stops the main channel (and, asked to, the one-shots) and leaves the
    // manager's lists.
    void Stop(bool stopOneShots);
    void CleanupBeforeDestroy() override;

    SoundLink<AudioSource> m_PlayingLink{this};
    SoundLink<AudioSource> m_ScheduledLink{this};
    double m_StartTime = 0.0;
    bool m_HasScheduledStartDelay = false;
    bool m_Paused = false;
    SoundChannel m_Channel;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    int m_RolloffMode = kRolloffLogarithmic;
    AnimationCurve m_RolloffCustomCurve{kMemAudio};
};
