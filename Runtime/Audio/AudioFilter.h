#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioFilter : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour, AudioFilter)

public:
    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
