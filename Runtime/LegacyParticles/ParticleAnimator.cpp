#include "Runtime/LegacyParticles/ParticleAnimator.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleAnimator, "ParticleAnimator")
