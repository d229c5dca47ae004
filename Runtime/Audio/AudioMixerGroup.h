#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioMixerGroup : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject, AudioMixerGroup)

public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
};
