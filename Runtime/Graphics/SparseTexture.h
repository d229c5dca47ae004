#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class SparseTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(SparseTexture, Texture, SparseTexture)

public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
};
