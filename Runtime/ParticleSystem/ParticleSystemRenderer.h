#pragma once

#include "Runtime/Renderers/Renderer.h"

// Registered by id, name and base; its data and behaviour belong with particle systems.
class ParticleSystemRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer, ParticleSystemRenderer)

public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    // 0 billboards; 1 stretched billboards, whose particles the system cannot
    // rebuild analytically.
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }

private:
    int m_RenderMode = 0;
};
