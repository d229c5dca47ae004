#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioDistortionFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, AudioDistortionFilter)

public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
