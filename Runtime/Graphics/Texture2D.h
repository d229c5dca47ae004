#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class Texture2D : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(Texture2D, Texture, Texture2D)

public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
};
