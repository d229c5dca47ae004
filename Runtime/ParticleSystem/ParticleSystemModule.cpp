/*
 * Holds the upkeep shared by particle systems: bringing main settings into range, handing out
 * automatic seeds, giving a run state its starting matrices and moving loop time forward. The seed
 * counter is shared by the whole process and has no lock.
 */
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"

namespace
{
// The first automatic seed is 4920.
uint32_t g_AutomaticSeed = 4919;

// value clamped to [low, high]; NaN becomes low.
float ClampOrLow(float value, float low, float high)
{
    // NaN fails every comparison, so the negated test catches it along with low values.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}
}  // namespace

void ParticleSystemMainSettings::CheckConsistency()
{
    lengthInSec = ClampOrLow(lengthInSec, 0.1f, 100000.0f);
    if (!(startDelay >= 0.0f))
        startDelay = 0.0f;
    speed = ClampOrLow(speed, 0.0f, kMaxSpeed);
}

uint32_t NextAutomaticSeed()
{
    return ++g_AutomaticSeed;
}

ParticleSystemRunState::ParticleSystemRunState()
    : subEmitterRecords{dynamic_array<SubEmitterRecord>(kMemParticles), dynamic_array<SubEmitterRecord>(kMemParticles),
                        dynamic_array<SubEmitterRecord>(kMemParticles)},
      deferredEvents(kMemParticles),
      emissionBatches(kMemParticles)
{
    emitterMatrix.SetIdentity();
    emitterInverseMatrix.SetIdentity();
}

void AdvanceLoopTime(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state, float dt)
{
    state.loopTime += dt;
    // Waiting events age with the system, so they are not taken for newer than they are.
    for (SubEmissionEvent& event : state.deferredEvents)
        event.age += dt;
    if (settings.looping)
    {
        if (state.loopTime > settings.lengthInSec)
        {
            // Keeps the remainder instead of starting at 0: length 5, time 4.9 and dt 0.2 give 0.1
            // in the next loop. One call takes off a single length.
            state.loopTime -= settings.lengthInSec;
            state.loopCount++;
        }
    }
    else if (state.loopTime > settings.lengthInSec)
    {
        state.loopTime = settings.lengthInSec;
    }
}
