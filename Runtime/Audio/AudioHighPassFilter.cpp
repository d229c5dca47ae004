#include "Runtime/Audio/AudioHighPassFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_Type = AUDIOKIT_DSP_TYPE_HIGHPASS;
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, "AudioHighPassFilter")
