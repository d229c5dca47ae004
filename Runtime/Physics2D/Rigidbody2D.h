#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class Rigidbody2D : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Rigidbody2D, Vantu::Component, Rigidbody2D)

public:
    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
