#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class Collider : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Collider, Vantu::Component, Collider)

public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
};
