#pragma once

#include "Runtime/Graphics/Texture.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class WebCamTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(WebCamTexture, Texture, WebCamTexture)

public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
};
