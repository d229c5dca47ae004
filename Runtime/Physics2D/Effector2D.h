#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class Effector2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Effector2D, Behaviour, Effector2D)

public:
    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
