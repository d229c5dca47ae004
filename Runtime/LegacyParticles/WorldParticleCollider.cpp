#include "Runtime/LegacyParticles/WorldParticleCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, "WorldParticleCollider")
