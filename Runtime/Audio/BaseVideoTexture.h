#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class BaseVideoTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture, BaseVideoTexture)

public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
};
