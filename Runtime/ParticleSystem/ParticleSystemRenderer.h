#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with particle systems.
class ParticleSystemRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer, ParticleSystemRenderer)

public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
