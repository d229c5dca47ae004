#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class TrailRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, TrailRenderer)

public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
