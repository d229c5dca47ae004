#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class RenderTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(RenderTexture, Texture, RenderTexture)

public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
};
