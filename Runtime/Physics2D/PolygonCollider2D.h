#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class PolygonCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D, PolygonCollider2D)

public:
    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    // Builds no shape yet: the collider has no fixtures.
    void Create(Rigidbody2D*) override {}
};
