#pragma once

#include "Runtime/Audio/AudioFilter.h"

// A reverb on its game object's sound: the kit's reverb unit, its character
// from a preset row or from its own fields (levels in millibels).
class AudioReverbFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, AudioReverbFilter)

public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    // Copies the preset's row into the fields (0..26; 27 and others copy nothing).
    void ApplyPreset();
    // Applies the preset, then sends the settings to the unit, when there is one.
    void Update() override;

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_RoomRolloff = 10.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    // Neither clamped nor taken from a preset; the kit refuses a value outside 0..0.3.
    float m_ReflectionsDelay = 0.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    int m_ReverbPreset = 27;
};
