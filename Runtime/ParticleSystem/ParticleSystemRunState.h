#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystem;
struct ParticleSystemMainSettings;

// The emission module's running state: how the last step's rate particles
// are spaced, and the fraction of a particle carried to the next step.
struct EmissionState
{
    float spacing = 0.0f;
    float carry = 0.0f;

    void Clear()
    {
        spacing = 0.0f;
        carry = 0.0f;
    }
};

// One recorded emission of a procedurally simulated system.
struct EmissionBatch
{
    float loopTime;
    float age;
    float emissionFraction;
    float intervalTimesStep;
    int32_t count;
    int64_t spreadCount;
    int32_t zero;
};

// A sub-emitter trigger queued while the emitting system's update runs in a job.
struct SubEmissionEvent
{
    float emissionInterval;
    float emissionFraction;
    float position[3];
    float velocity[3];
    int32_t kind;
    int32_t subEmitterIndex;
    int32_t count;
    int32_t spreadCount;
    float span;
    float emissionTime;
    float age;
};

// One sub-emitter target of one kind for the length of an update.
struct SubEmitterRecord
{
    ParticleSystem* target = nullptr;
    float startDelay = 0.0f;
    float duration = 0.0f;
    float startLifetime = 0.0f;
};

// A particle system's state while it runs; not stored.
struct ParticleSystemRunState
{
    ParticleSystemRunState();

    float pendingTime = 0.0f;
    float delayLeft = 0.0f;
    bool playing = false;
    bool restartPending = true;
    bool stopEmitting = false;
    int rayBudget = 0;
    bool subEmitterTarget = false;
    bool deferringSubEmission = false;
    bool proceduralAllowed = true;
    bool proceduralSuspended = false;
    bool culled = false;
    double cullTime = 0.0;
    int loopCount = 0;
    Matrix4x4f emitterMatrix;
    Matrix4x4f emitterInverseMatrix;
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    MinMaxAABB bounds;
    float loopTime = 0.0f;
    dynamic_array<SubEmitterRecord> subEmitterRecords[3];
    dynamic_array<SubEmissionEvent> deferredEvents;
    dynamic_array<EmissionBatch> emissionBatches;
    EmissionState emissionState;
};

// One simulation step of the loop time (dt already scaled by the speed): a
// looping system wraps once per step past the duration, another stops at it.
// Queued sub-emitter triggers age by the same step.
void AdvanceLoopTime(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state, float dt);
