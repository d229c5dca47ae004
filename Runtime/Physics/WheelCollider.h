#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; until its own shape is built it has none.
class WheelCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(WheelCollider, Collider, WheelCollider)

public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CreateShape(Rigidbody*) override {}
    void RefitToScale() override {}
};
