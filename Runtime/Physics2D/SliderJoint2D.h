#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class SliderJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D, SliderJoint2D)

public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
