#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioMixerSnapshot : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject, AudioMixerSnapshot)

public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
};
