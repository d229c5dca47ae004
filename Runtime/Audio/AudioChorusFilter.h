#pragma once

#include "Runtime/Audio/AudioFilter.h"

// A chorus on its game object's sound: the kit's three-tap modulated delay. The kit's feedback stays at its default.
class AudioChorusFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, AudioChorusFilter)

public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Sends the settings to the unit, when there is one.
    void Update() override;

    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};
