#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class ParticleRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, ParticleRenderer)

public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
