#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class CircleCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D, CircleCollider2D)

public:
    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
