#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioLowPassFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, AudioLowPassFilter)

public:
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
