#include "Runtime/Audio/AudioLowPassFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Type = AUDIOKIT_DSP_TYPE_LOWPASS;
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter")
