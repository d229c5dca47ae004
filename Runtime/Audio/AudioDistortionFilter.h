#pragma once

#include "Runtime/Audio/AudioFilter.h"

// A distortion on its game object's sound: the kit's soft-clip unit.
class AudioDistortionFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, AudioDistortionFilter)

public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Sends the settings to the unit, when there is one.
    void Update() override;

    float m_DistortionLevel = 0.5f;
};
