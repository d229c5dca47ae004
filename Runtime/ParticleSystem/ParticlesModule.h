#pragma once

#include "Runtime/Startup/IParticleSystem.h"

// The particle module object: the core reaches the systems' update through
// it, and the player loop through its two frame hooks.
class ParticlesModule : public IParticleSystem
{
public:
    void CompletePendingUpdate() override;
};

// Waits for the scheduled update jobs and runs the end of the update of every
// listed system; nothing when no update is pending. Main thread only.
void CompletePendingParticleUpdate();
// The player loop's hooks: after the Update behaviours, and after audio.
void ScheduleParticleUpdate();
void FinishParticleUpdate();
// The same with the frame's delta given instead of read from the time
// manager: frames driven without a player loop.
void CompletePendingParticleUpdateFor(float delta);
void ScheduleParticleUpdateFor(float delta);
void FinishParticleUpdateFor(float delta);

// Creates the module object, publishes it and fills the hooks; the second
// undoes the first. Called from the engine's module list.
void InitializeParticlesModule();
void CleanupParticlesModule();
ParticlesModule* GetParticlesModule();

// Room for the first systems of the active list, taken at module start and
// given back at its end once no system is listed.
void ReserveActiveParticleSystems();
void ReleaseActiveParticleSystems();
