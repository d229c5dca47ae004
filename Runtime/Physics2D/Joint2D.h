#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class Joint2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Joint2D, Behaviour, Joint2D)

public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
