#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class PhysicMaterial : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, PhysicMaterial)

public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
};
