#pragma once

#include "Runtime/Physics2D/Joint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class AnchoredJoint2D : public Joint2D
{
    VANTU_DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D, AnchoredJoint2D)

public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
