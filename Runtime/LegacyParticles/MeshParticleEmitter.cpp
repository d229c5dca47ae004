#include "Runtime/LegacyParticles/MeshParticleEmitter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, "MeshParticleEmitter")
