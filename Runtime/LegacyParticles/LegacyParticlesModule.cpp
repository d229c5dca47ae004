// The module's frame step: every listed emitter once per frame, and once
// more after a level load.

#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Hooks the emitters' update into the player loop and the after-level callbacks.
EngineModuleCallbacks* InitializeLegacyParticlesModule(EngineModuleCallbacks* table)
{
    GetPlayerLoopHooks().legacyParticlesUpdate = &LegacyParticles::UpdateAll;
    // The slots are searched first, so that initializing twice does not make UpdateAll run twice
    // after a level load. Without an array the search is skipped and the callback is registered
    // directly.
    GlobalCallback* slots = GetGlobalCallbackArray(kAfterLevelLiveCallbacks);
    for (int slot = 0; slots != nullptr && slot < kGlobalCallbackSlots; ++slot)
        if (slots[slot] == &LegacyParticles::UpdateAll)
            return table;
    RegisterGlobalCallback(kAfterLevelLiveCallbacks, &LegacyParticles::UpdateAll);
    return table;
}

EngineModuleCallbacks* CleanupLegacyParticlesModule(EngineModuleCallbacks* table)
{
    // The hook is cleared only while it still points to this module's update; one installed by
    // someone else stays.
    if (GetPlayerLoopHooks().legacyParticlesUpdate == &LegacyParticles::UpdateAll)
        GetPlayerLoopHooks().legacyParticlesUpdate = nullptr;
    UnregisterGlobalCallback(kAfterLevelLiveCallbacks, &LegacyParticles::UpdateAll);
    return table;
}
}  // namespace

VANTU_MODULE_REGISTRATION(LegacyParticles)
{
    // Only the first and last callbacks do work; the middle one is a placeholder.
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeLegacyParticlesModule, DoNothingEngineModuleCallback,
                             CleanupLegacyParticlesModule);
}
