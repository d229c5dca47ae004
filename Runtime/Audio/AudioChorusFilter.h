#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioChorusFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, AudioChorusFilter)

public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
