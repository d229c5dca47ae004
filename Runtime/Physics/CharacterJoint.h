#pragma once

#include "Runtime/Physics/Joint.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class CharacterJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(CharacterJoint, Joint, CharacterJoint)

public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);
};
