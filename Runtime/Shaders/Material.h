#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class Material : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Material, NamedObject, Material)

public:
    Material(MemLabelIdentifier label, ObjectCreationMode mode);
};
