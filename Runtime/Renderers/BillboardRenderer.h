#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class BillboardRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer, BillboardRenderer)

public:
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
