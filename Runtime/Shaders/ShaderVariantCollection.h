#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class ShaderVariantCollection : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject, ShaderVariantCollection)

public:
    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode);
};
