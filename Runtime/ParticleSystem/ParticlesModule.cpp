/*
 * Creates the one particle module object at engine start, publishes it as the particle system
 * interface and puts the update functions into the player loop and level load hooks. Cleanup runs
 * the same steps backwards, after it has completed any pending update. The registration at the end
 * hands both to the engine's callback table.
 */
#include "Runtime/ParticleSystem/ParticlesModule.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
ParticlesModule* g_ParticlesModule = nullptr;

// Schedules and finishes in one call, with none of the frame work that the player loop puts
// between the two hooks.
void UpdateParticlesAfterLevelLoad()
{
    ScheduleParticleUpdate();
    FinishParticleUpdate();
}

EngineModuleCallbacks* InitializeParticlesModuleCallback(EngineModuleCallbacks* table)
{
    InitializeParticlesModule();
    return table;
}

EngineModuleCallbacks* CleanupParticlesModuleCallback(EngineModuleCallbacks* table)
{
    CleanupParticlesModule();
    return table;
}
}  // namespace

void ParticlesModule::CompletePendingUpdate()
{
    CompletePendingParticleUpdate();
}

void InitializeParticlesModule()
{
    // A second call keeps the existing object and leaves the hooks alone.
    if (g_ParticlesModule != nullptr)
        return;
    ReserveActiveParticleSystems();
    g_ParticlesModule = VANTU_NEW(ParticlesModule, kMemParticles);
    SetParticleSystemInterface(g_ParticlesModule);
    GetPlayerLoopHooks().particlesUpdate = &ScheduleParticleUpdate;
    GetPlayerLoopHooks().particlesFinishUpdate = &FinishParticleUpdate;
    GetPlayerLoopServices().particleSystemFrame = &CompletePendingParticleUpdate;
    GetLevelLoadHooks().particlesLevelLoaded = &UpdateParticlesAfterLevelLoad;
}

void CleanupParticlesModule()
{
    if (g_ParticlesModule == nullptr)
        return;
    // Comes first: a pending update must end before the object and the active list go away.
    CompletePendingParticleUpdate();
    // This slot and the hooks below are cleared only while they still hold this module's own
    // value, so a replacement set meanwhile survives.
    if (GetParticleSystemInterface() == g_ParticlesModule)
        SetParticleSystemInterface(nullptr);
    if (GetPlayerLoopHooks().particlesUpdate == &ScheduleParticleUpdate)
        GetPlayerLoopHooks().particlesUpdate = nullptr;
    if (GetPlayerLoopHooks().particlesFinishUpdate == &FinishParticleUpdate)
        GetPlayerLoopHooks().particlesFinishUpdate = nullptr;
    if (GetPlayerLoopServices().particleSystemFrame == &CompletePendingParticleUpdate)
        GetPlayerLoopServices().particleSystemFrame = nullptr;
    if (GetLevelLoadHooks().particlesLevelLoaded == &UpdateParticlesAfterLevelLoad)
        GetLevelLoadHooks().particlesLevelLoaded = nullptr;
    VANTU_DELETE(g_ParticlesModule, kMemParticles);
    g_ParticlesModule = nullptr;
    ReleaseActiveParticleSystems();
}

ParticlesModule* GetParticlesModule()
{
    return g_ParticlesModule;
}

VANTU_MODULE_REGISTRATION(ParticleSystem)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeParticlesModuleCallback,
                             DoNothingEngineModuleCallback, CleanupParticlesModuleCallback);
}
