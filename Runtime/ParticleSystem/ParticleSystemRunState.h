#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ParticleSystem/EmissionModule.h"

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

// One sub-emitter target of one kind for the length of an update. The
// emission data is copied on the main thread: the target's own update may
// run beside the emitting system's. A trigger emits over a span that starts
// at loop time 0, so the rate is sampled there once.
struct SubEmitterRecord
{
    ParticleSystem* target = nullptr;
    int32_t emissionType = 0;
    float rateAtStart = 0.0f;
    float burstTimes[EmissionModule::kMaxBursts] = {};
    uint16_t burstCounts[EmissionModule::kMaxBursts] = {};
    int32_t burstCount = 0;
    int32_t maxParticles = 0;
    float startDelay = 0.0f;
    float duration = 0.0f;
    float startLifetime = 0.0f;
};

// One wind zone as a system's update sees it: gathered on the main thread,
// read by the update's job.
struct WindZoneRecord
{
    Vector3f position;
    Vector3f direction;
    int32_t mode;
    float radius;
    float strength;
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
    // Where the next budgeted world-collision queries start.
    size_t collisionCursor = 0;
    // The collision planes of this update (normal x, y, z and offset).
    dynamic_array<Vector4f> collisionPlanes;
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
    // Triggers past this many in one update are dropped.
    int32_t deferredCapacity = 0;
    // Decided on the main thread, where the renderer can be looked at.
    bool analyticBounds = false;
    dynamic_array<EmissionBatch> emissionBatches;
    dynamic_array<WindZoneRecord> windZones;
    EmissionState emissionState;
};

// One simulation step of the loop time (dt already scaled by the speed): a
// looping system wraps once per step past the duration, another stops at it.
// Queued sub-emitter triggers age by the same step.
void AdvanceLoopTime(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state, float dt);
