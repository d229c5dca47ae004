#pragma once

#include "Runtime/Audio/SampleClip.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioClip : public SampleClip
{
    VANTU_DECLARE_OBJECT_CLASS(AudioClip, SampleClip, AudioClip)

public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
};
