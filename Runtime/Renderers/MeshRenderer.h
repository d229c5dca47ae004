#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class MeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, MeshRenderer)

public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
