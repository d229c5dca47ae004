#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class ComputeShader : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject, ComputeShader)

public:
    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
};
