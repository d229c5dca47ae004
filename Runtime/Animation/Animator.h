#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class Animator : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Animator, Behaviour, Animator)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
};
