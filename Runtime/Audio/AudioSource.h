#pragma once

#include "Runtime/Audio/AudioBehaviour.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioSource : public AudioBehaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, AudioSource)

public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
};
