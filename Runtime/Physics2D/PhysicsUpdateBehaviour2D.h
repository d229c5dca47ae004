#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class PhysicsUpdateBehaviour2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour, PhysicsUpdateBehaviour2D)

public:
    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
