#pragma once

#include "Runtime/Mono/TextAsset.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class CGProgram : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(CGProgram, TextAsset, CGProgram)

public:
    CGProgram(MemLabelIdentifier label, ObjectCreationMode mode);
};
