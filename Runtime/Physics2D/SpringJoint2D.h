#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class SpringJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D, SpringJoint2D)

public:
    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
