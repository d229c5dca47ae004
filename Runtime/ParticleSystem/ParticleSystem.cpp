#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleSystem, "ParticleSystem")
