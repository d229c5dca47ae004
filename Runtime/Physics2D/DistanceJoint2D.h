#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class DistanceJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D, DistanceJoint2D)

public:
    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
