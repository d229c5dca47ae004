#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioBehaviour : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, AudioBehaviour)

public:
    AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
};
