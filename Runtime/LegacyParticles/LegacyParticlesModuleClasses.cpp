// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"

// Ties each class id to its record function and to optional set-up and clean-up functions, with
// null where a class has none.
VANTU_MODULE_CLASS_LIST(LegacyParticles)
{
    RegisterClassCallbacks(ClassID(ParticleAnimator), &ParticleAnimator::RegisterClassRecord,
                           &ParticleAnimator::InitializeClass, nullptr, &ParticleAnimator::CleanupClass);
    // The initializer registers the reseeding of the shared random stream, and the cleanup has to
    // be paired with it to remove that callback.
    RegisterClassCallbacks(ClassID(EllipsoidParticleEmitter), &EllipsoidParticleEmitter::RegisterClassRecord,
                           &EllipsoidParticleEmitter::InitializeClass, nullptr,
                           &EllipsoidParticleEmitter::CleanupClass);
    RegisterClassCallbacks(ClassID(ParticleRenderer), &ParticleRenderer::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(WorldParticleCollider), &WorldParticleCollider::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
    // Besides reseeding, this initializer publishes the interface through which mesh filters read
    // and write the emitter's mesh.
    RegisterClassCallbacks(ClassID(MeshParticleEmitter), &MeshParticleEmitter::RegisterClassRecord,
                           &MeshParticleEmitter::InitializeClass, nullptr, &MeshParticleEmitter::CleanupClass);
    // The base class is listed after the two emitters derived from it, so the list does not follow
    // inheritance order.
    RegisterClassCallbacks(ClassID(ParticleEmitter), &ParticleEmitter::RegisterClassRecord,
                           &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass);
}
