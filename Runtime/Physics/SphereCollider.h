#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class SphereCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(SphereCollider, Collider, SphereCollider)

public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
