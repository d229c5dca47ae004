// The internal calls behind the scripting API's particle system.

#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

// Allows prewarm, just as playOnAwake does. If the script object yields no system the call ends
// here, and Play itself ignores an object inactive in the hierarchy.
static void ParticleSystem_Internal_Play(ScriptingObject* self)
{
    ParticleSystem* system = ScriptingReceiver<ParticleSystem>(self);
    if (system == nullptr)
        return;
    ParticleSystem::CompletePendingUpdate();
    system->Play(true);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.ParticleSystem::Internal_Play", ParticleSystem_Internal_Play)
