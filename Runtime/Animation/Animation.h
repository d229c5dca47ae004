#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class Animation : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Animation, Behaviour, Animation)

public:
    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
};
