#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioReverbZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, AudioReverbZone)

public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
};
