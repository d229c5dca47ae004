#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class SkinnedMeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, SkinnedMeshRenderer)

public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
