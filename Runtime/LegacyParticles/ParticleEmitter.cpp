#include "Runtime/LegacyParticles/ParticleEmitter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter, "ParticleEmitter")
