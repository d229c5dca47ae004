#pragma once

#include "Runtime/Physics/Joint.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class HingeJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(HingeJoint, Joint, HingeJoint)

public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);
};
