#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct EmissionState;

enum EmissionType
{
    kEmissionByTime = 0,
    kEmissionByDistance = 1,
};

// How many particles a system emits in one step: a rate per second of loop
// time or per unit of emitter travel, and up to four bursts at fixed loop
// times. It only counts; the update adds and starts the particles.
class EmissionModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(EmissionModule)
    static constexpr int kMaxBursts = 4;

    EmissionModule();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // A negative rate becomes 0, the burst count at most 4 and the bursts in
    // use start at 0 or later.
    void CheckConsistency();

    struct Counts
    {
        int total;
        int rate;
    };
    // Particles to emit between two loop times (bursts included in total, not
    // in rate), at most room. A non-finite amount counts as nothing and keeps
    // the carry.
    Counts ComputeEmissionCount(EmissionState& state, const Vector3f& emitterVelocity, float fromTime, float toTime,
                                float dt, float lengthInSec, int room);

    int32_t m_Type;
    MinMaxCurve rate;
    float burstTimes[kMaxBursts];
    uint16_t burstCounts[kMaxBursts];
    uint8_t m_BurstCount;
};
