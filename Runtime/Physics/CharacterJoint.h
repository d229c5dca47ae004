#pragma once

#include "Runtime/Physics/Joint.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class CharacterJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(CharacterJoint, Joint, CharacterJoint)

public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    // Its kit joint is not built yet: none is made.
    void Create() override {}
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }
};
