#pragma once

#include "Runtime/Audio/AudioFilter.h"

// A high-pass filter on its game object's sound: the kit's resonant high-pass unit.
class AudioHighPassFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, AudioHighPassFilter)

public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Sends the settings to the unit, when there is one.
    void Update() override;

    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};
