#include "Runtime/Threads/ThreadUtility.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cmath>
#include <limits>

#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/SanitizerSignals.h"

namespace
{
// Written once at start-up and read from every thread. Constant-initialised,
// so nothing runs before main.
ThreadId s_MainThreadID = 0;

struct Timebase
{
    uint32_t numerator;
    uint32_t denominator;
};

// CLOCK_MONOTONIC counts nanoseconds, so one tick is one nanosecond.
Timebase QueryMonotonicTimebase()
{
    return Timebase{1, 1};
}
}  // namespace

ThreadId CurrentThreadID()
{
    return (ThreadId)pthread_self();
}

void SetMainThreadID()
{
    AtomicStore<kAtomicRelease>(&s_MainThreadID, CurrentThreadID());
}

ThreadId GetMainThreadID()
{
    return AtomicLoad<kAtomicAcquire>(&s_MainThreadID);
}

bool IsMainThread()
{
    return CurrentThreadID() == GetMainThreadID();
}

bool SleepSecondsToTimespec(double seconds, timespec* result)
{
    // Also catches NaN, which compares false with everything.
    if (!(seconds >= 0.0))
        return false;

    double whole = std::floor(seconds);
    // Converting a double beyond the range of time_t is undefined; such a
    // sleep is forever in practice.
    const double kMaxSeconds = 9.0e18;
    if (whole >= kMaxSeconds)
    {
        result->tv_sec = std::numeric_limits<time_t>::max();
        result->tv_nsec = 0;
        return true;
    }
    long microseconds = (long)((seconds - whole) * 1000000.0);
    result->tv_sec = (time_t)whole;
    result->tv_nsec = microseconds * 1000;
    return true;
}

void ThreadYield()
{
    sched_yield();
}

void ThreadSleep(double seconds)
{
    timespec request;
    if (!SleepSecondsToTimespec(seconds, &request))
        return;
    // A signal handler cuts the sleep short; sleep the rest of it.
    timespec remaining;
    for (;;)
    {
#if defined(VANTU_THREAD_SANITIZER)
        // A thread that sleeps in a loop (waiting for the loading thread,
        // say) must still answer the collector's stop signal.
        UnblockSignalsForCollector();
#endif
        if (nanosleep(&request, &remaining) == 0 || errno != EINTR)
            break;
        request = remaining;
    }
}

uint64_t GetMonotonicTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

uint64_t ScaleTicksByTimebase(uint64_t ticks, uint32_t numerator, uint32_t denominator)
{
    if (denominator == 0)
        return 0;
    // The product of a 64-bit count and a 32-bit factor needs more than 64 bits.
    return (uint64_t)((unsigned __int128)ticks * numerator / denominator);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    static const Timebase timebase = QueryMonotonicTimebase();
    return ScaleTicksByTimebase(ticks, timebase.numerator, timebase.denominator);
}
