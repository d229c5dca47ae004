#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class CapsuleCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, CapsuleCollider)

public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
