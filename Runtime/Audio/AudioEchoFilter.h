#pragma once

#include <cstdint>

#include "Runtime/Audio/AudioFilter.h"

// An echo on its game object's sound: the kit's delay line with feedback.
class AudioEchoFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, AudioEchoFilter)

public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Sends the settings to the unit, when there is one.
    void Update() override;

    // Milliseconds.
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};
