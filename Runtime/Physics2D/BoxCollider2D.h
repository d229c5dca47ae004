#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class BoxCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D, BoxCollider2D)

public:
    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
