#pragma once

#include "Runtime/Audio/BaseVideoTexture.h"

class WebCamTexture : public BaseVideoTexture
{
    VANTU_DECLARE_OBJECT_CLASS(WebCamTexture, Texture, WebCamTexture)

public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    void UpdateVideoTexture() override {}
};
