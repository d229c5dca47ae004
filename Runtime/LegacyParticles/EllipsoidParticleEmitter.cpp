#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter")
