#pragma once

#include "Runtime/LegacyParticles/ParticleEmitter.h"

// Registered by id, name and base; its data and behaviour belong with the legacy particles.
class EllipsoidParticleEmitter : public ParticleEmitter
{
    VANTU_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, EllipsoidParticleEmitter)

public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
};
