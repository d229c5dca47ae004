#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioHighPassFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, AudioHighPassFilter)

public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
