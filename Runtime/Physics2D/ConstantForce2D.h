#pragma once

#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    VANTU_DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D, ConstantForce2D)

public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
