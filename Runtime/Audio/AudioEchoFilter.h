#pragma once

#include "Runtime/Audio/AudioFilter.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioEchoFilter : public AudioFilter
{
    VANTU_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, AudioEchoFilter)

public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
