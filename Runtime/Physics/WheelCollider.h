#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class WheelCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(WheelCollider, Collider, WheelCollider)

public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);
};
