#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class ProceduralTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture, ProceduralTexture)

public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return false; }
};
