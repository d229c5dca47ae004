#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class Texture3D : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(Texture3D, Texture, Texture3D)

public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
};
