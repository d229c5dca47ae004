#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class SpriteRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer, SpriteRenderer)

public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
