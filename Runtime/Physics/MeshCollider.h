#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; until its own shape is built it has none.
class MeshCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(MeshCollider, Collider, MeshCollider)

public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CreateShape(Rigidbody*) override {}
    void RefitToScale() override {}
};
