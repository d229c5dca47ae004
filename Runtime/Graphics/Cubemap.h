#pragma once

#include "Runtime/Graphics/Texture2D.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class Cubemap : public Texture2D
{
    VANTU_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, Cubemap)

public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);
};
