#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioMixer : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject, AudioMixer)

public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
};
