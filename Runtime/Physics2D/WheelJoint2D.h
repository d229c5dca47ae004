#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class WheelJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D, WheelJoint2D)

public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
