#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class Texture : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Texture, NamedObject, Texture)

public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
