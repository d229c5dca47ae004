#pragma once

#include "Runtime/Physics/Joint.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class ConfigurableJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, ConfigurableJoint)

public:
    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);
};
