#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class MeshCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(MeshCollider, Collider, MeshCollider)

public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
