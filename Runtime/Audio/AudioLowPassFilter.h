#pragma once

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

// A resonant low-pass filter on its game object's sound. The game object's
// audio source drives the cutoff over distance through the curve.
class AudioLowPassFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, AudioLowPassFilter)

public:
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void OnAfterLoad(int mode) override;
    // Sends the settings to the unit, when there is one.
    void Update() override;

    // Over distance / the source's maximum distance: 0 no filtering, 1 the lowest cutoff.
    AnimationCurve lowpassLevelCustomCurve{kMemAudio};
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
    // Data stored before the curve's time axis was relative to the maximum distance.
    bool m_UpgradePending = false;
};
