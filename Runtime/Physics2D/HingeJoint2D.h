#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class HingeJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D, HingeJoint2D)

public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
