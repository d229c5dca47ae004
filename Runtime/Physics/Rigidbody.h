#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class Rigidbody : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Rigidbody, Vantu::Component, Rigidbody)

public:
    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
};
