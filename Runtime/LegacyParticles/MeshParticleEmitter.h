#pragma once

#include "Runtime/LegacyParticles/ParticleEmitter.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class MeshParticleEmitter : public ParticleEmitter
{
    VANTU_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, MeshParticleEmitter)

public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
};
