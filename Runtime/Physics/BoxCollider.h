#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class BoxCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(BoxCollider, Collider, BoxCollider)

public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
