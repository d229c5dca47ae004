#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with mesh data.
class Mesh : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Mesh, NamedObject, Mesh)

public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
