#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class LineRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(LineRenderer, Renderer, LineRenderer)

public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
