#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioReverbFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, AudioReverbFilter)

public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
