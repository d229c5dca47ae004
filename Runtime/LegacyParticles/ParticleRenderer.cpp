#include "Runtime/LegacyParticles/ParticleRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererLegacyParticles)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleRenderer, "ParticleRenderer")
