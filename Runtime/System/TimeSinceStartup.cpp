/*
 * Subtracts an origin captured once in a static from each later tick reading.
 */
#include "Runtime/System/TimeSinceStartup.h"

#include "Runtime/Threads/ThreadUtility.h"

double GetTimeSinceStartup()
{
    static const uint64_t s_Origin = GetMonotonicTicks();
    return (double)TicksToNanoseconds(GetMonotonicTicks() - s_Origin) * 1e-9;
}
