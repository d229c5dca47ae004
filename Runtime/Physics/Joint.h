#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class Joint : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Joint, Vantu::Component, Joint)

public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
};
