#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererParticleSystem)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleSystemRenderer, "ParticleSystemRenderer")
