// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

// ParticleSystem's InitializeClass is what attaches its mesh message handlers, so without this
// registration the shape cache would not follow mesh edits. The renderer gets its own setup the
// same way.
VANTU_MODULE_CLASS_LIST(ParticleSystem)
{
    RegisterClassCallbacks(ClassID(ParticleSystem), &ParticleSystem::RegisterClassRecord,
                           &ParticleSystem::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ParticleSystemRenderer), &ParticleSystemRenderer::RegisterClassRecord,
                           &ParticleSystemRenderer::InitializeClass, nullptr, nullptr);
}
