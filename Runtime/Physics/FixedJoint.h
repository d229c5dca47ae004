#pragma once

#include "Runtime/Physics/Joint.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class FixedJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(FixedJoint, Joint, FixedJoint)

public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);
};
