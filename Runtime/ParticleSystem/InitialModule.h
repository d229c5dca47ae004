#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Matrix4x4f;
class ParticleArrays;
struct EmissionBatch;
struct ParticleSystemRunState;

// Start values of new particles, gravity and the per-step velocity resets,
// the particle cap, and the generator every particle's own seed comes from.
// Runs whatever its switch holds; it is always stored as enabled.
class InitialModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(InitialModule)

    InitialModule();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Lifetime in [0.05, 100000], size and the cap at least 0.
    void CheckConsistency();

    // The seed is the settings' when not 0, else the next automatic one.
    void ResetSeed(const ParticleSystemMainSettings& settings);
    // Gravity in simulation space: zero without a physics module, or in local
    // space under an emitter whose matrix cannot be inverted.
    Vector3f GetGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state) const;
    // Gravity (a negligible step is skipped) and the reset of the velocities
    // the other modules rebuild each step, for particles [first, end).
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, size_t end, float dt) const;
    // Start values of the particles [first, count) just added, at the loop
    // time systemTime. The matrix is the emitter's in world space and the
    // identity in local space.
    void Start(const ParticleSystemMainSettings& settings, ParticleArrays& particles, const Matrix4x4f& emitterMatrix,
               size_t first, float systemTime);
    // Appends the particles of one recorded emission that are still alive.
    void StartProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                         ParticleArrays& particles, const EmissionBatch& batch);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier;
    float inheritVelocity;
    // The engine's cap on one system's live particles (and on what one frame
    // adds to its pending list), whatever the stored maximum says: past it a
    // single system's arrays and geometry outgrow any frame's budget.
    static constexpr int32_t kMaxLiveParticles = 100000;
    int32_t maxNumParticles;
    Rand seedGenerator;

private:
    struct StartSamples;
    StartSamples SampleStartValues(float tn);
    void StartParticle(ParticleArrays& particles, size_t i, const StartSamples& samples, const Vector3f& position,
                       const Vector3f& direction, float lifetimeFloor, float remaining, bool useRemaining);
};

// Start speed and inherited emitter velocity of particles [first, end) after
// the shape has set their directions, at the loop time systemTime.
void ApplyStartSpeed(InitialModule& initial, const ParticleSystemMainSettings& settings,
                     const ParticleSystemRunState& state, ParticleArrays& particles, size_t first, size_t end,
                     float systemTime);
