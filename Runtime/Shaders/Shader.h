#pragma once

#include "Runtime/Mono/TextAsset.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class Shader : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(Shader, TextAsset, Shader)

public:
    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
};
