#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class Collider2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Collider2D, Behaviour, Collider2D)

public:
    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
