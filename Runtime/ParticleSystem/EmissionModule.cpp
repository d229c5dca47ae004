/*
 * Turns the time or distance covered by a step into a whole number of particles. The fraction left
 * over waits in the caller's EmissionState, so slow rates still emit after several steps.
 * CheckConsistency clamps the stored fields, and ComputeEmissionCount guards its inputs again
 * while it counts.
 */
#include "Runtime/ParticleSystem/EmissionModule.h"

#include <cmath>

#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// A rate below 0 (or NaN) emits nothing.
float NonNegative(float value)
{
    // NaN fails this comparison and becomes 0; testing value < 0 instead would let it through.
    return value > 0.0f ? value : 0.0f;
}
}  // namespace

EmissionModule::EmissionModule() : ParticleSystemModule(true), m_Type(kEmissionByTime), m_BurstCount(0)
{
    for (int i = 0; i < kMaxBursts; i++)
    {
        burstTimes[i] = 0.0f;
        burstCounts[i] = 30;
    }
}

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    for (int i = 0; i < kMaxBursts; i++)
        transfer.Transfer(burstCounts[i], kCountNames[i]);
    for (int i = 0; i < kMaxBursts; i++)
        transfer.Transfer(burstTimes[i], kTimeNames[i]);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
}

void EmissionModule::CheckConsistency()
{
    if (rate.scalar < 0.0f)
    {
        rate.scalar = 0.0f;
        rate.BuildCubicPairs();
    }
    // The table holds four bursts; a larger stored count would read past it.
    if (m_BurstCount > kMaxBursts)
        m_BurstCount = kMaxBursts;
    // Must follow the clamp of the count, or the index could pass the end of burstTimes.
    for (int i = 0; i < m_BurstCount; i++)
        if (burstTimes[i] < 0.0f)
            burstTimes[i] = 0.0f;
}

EmissionModule::Counts EmissionModule::ComputeEmissionCount(EmissionState& state, const Vector3f& emitterVelocity,
                                                            float fromTime, float toTime, float dt, float lengthInSec,
                                                            int room)
{
    if (room < 0)
        room = 0;
    float amount;
    const float from = fromTime > 0.0f ? fromTime : 0.0f;
    const float to = toTime > 0.0f ? toTime : 0.0f;
    // The loop restarted within the step: in a 5 s loop, 4.9 to 0.1 counts 0.1 s at each end.
    const bool wrapped = to < from;
    if (m_Type == kEmissionByDistance)
    {
        const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y +
                                      emitterVelocity.z * emitterVelocity.z);
        amount = speed * NonNegative(rate.Evaluate(toTime / lengthInSec, 1.0f)) * dt;
    }
    else if (wrapped)
    {
        amount = to * NonNegative(rate.Evaluate(to / lengthInSec, 1.0f)) +
                 (lengthInSec - from) * NonNegative(rate.Evaluate(1.0f, 1.0f));
    }
    else
    {
        amount = (to - from) * NonNegative(rate.Evaluate(to / lengthInSec, 1.0f));
    }
    // A non-finite amount (an infinite rate, or infinity times zero) has no
    // count: it emits nothing and keeps the carry.
    if (!std::isfinite(amount))
        amount = 0.0f;

    // The share of the step between two particles: an amount of 4 gives 0.25. Tiny amounts use 1,
    // which also avoids dividing by zero.
    state.spacing = amount >= 1e-4f ? 1.0f / amount : 1.0f;
    const float s = amount + state.carry;
    // Truncated in double: a huge amount saturates at the room instead of
    // overflowing the integer.
    const double whole = std::floor((double)s);
    // With amount 2.5 and carry 0.75, s is 3.25: 3 go out and 0.25 stays. What room cuts off is
    // dropped, not carried.
    state.carry = (float)((double)s - whole);
    const int n = whole >= (double)room ? room : (int)whole;

    Counts counts{n, n};
    if (m_Type == kEmissionByDistance)
        return counts;
    // 64 bits, since four bursts of up to 65535 each on top of n could overflow an int.
    int64_t total = n;
    const int bursts = m_BurstCount < kMaxBursts ? m_BurstCount : kMaxBursts;
    for (int i = 0; i < bursts; i++)
    {
        const float time = burstTimes[i];
        // Half-open, so a burst exactly at the end is left to the step that starts there and does
        // not fire twice. The wrapped window also takes a burst at lengthInSec itself.
        const bool inWindow = wrapped ? (time >= 0.0f && time < to) || (time >= from && time < lengthInSec + 1e-4f)
                                      : (time >= from && time < to);
        if (inWindow)
            total += burstCounts[i];
    }
    // n already fits the room, so bursts are cut first: room 10, n 8 and a burst of 30 give total
    // 10, rate 8.
    counts.total = total > room ? room : (int)total;
    return counts;
}

VANTU_INSTANTIATE_TRANSFER(EmissionModule)
