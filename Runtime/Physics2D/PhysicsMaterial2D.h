#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class PhysicsMaterial2D : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject, PhysicsMaterial2D)

public:
    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
