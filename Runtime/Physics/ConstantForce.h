#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class ConstantForce : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, ConstantForce)

public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
};
