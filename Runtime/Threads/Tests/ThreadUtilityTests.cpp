/*
 * Checks the time conversions, the sleep and the main-thread test of ThreadUtility. The
 * conversions run through tables of inputs and exact results, with the edge cases beside the plain
 * ones. The sleep is measured with the same monotonic clock the conversions serve, and thread
 * identity is compared between the test's thread and a second one.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/ThreadUtility.h"

TEST(ThreadsThreadUtility, SleepTimeSplitsIntoWholeSecondsAndMicroseconds)
{
    struct Case
    {
        double seconds;
        bool sleeps;
        time_t wholeSeconds;
        long nanoseconds;
    };
    // Truncation shows in 0.0000019 seconds: 1.9 microseconds become 1, which is 1000 nanoseconds.
    // 1e300 does not fit time_t and is capped at its largest value.
    const Case cases[] = {
        {0.25, true, 0, 250000000},
        {1.5, true, 1, 500000000},
        {0.0, true, 0, 0},
        {2.0, true, 2, 0},
        // The rest below one microsecond is dropped, not rounded.
        {3.0000004, true, 3, 0},
        {0.0000019, true, 0, 1000},
        {-0.5, false, 0, 0},
        {-1e-12, false, 0, 0},
        {std::nan(""), false, 0, 0},
        {1e300, true, std::numeric_limits<time_t>::max(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // Starts with values no case expects, so a field that a successful call leaves unwritten
        // fails the comparison.
        timespec result = {-7, -7};
        ASSERT_EQ(c.sleeps, SleepSecondsToTimespec(c.seconds, &result));
        if (!c.sleeps)
            continue;
        EXPECT_EQ(c.wholeSeconds, result.tv_sec);
        EXPECT_EQ(c.nanoseconds, result.tv_nsec);
    }
}

// A sleep lasts at least as long as asked on the monotonic clock; a negative
// one returns.
TEST(ThreadsThreadUtility, ThreadSleepWaitsOnMonotonicClock)
{
    uint64_t before = GetMonotonicTicks();
    ThreadSleep(0.002);
    uint64_t after = GetMonotonicTicks();
    EXPECT_GE(TicksToNanoseconds(after - before), 2000000u);
    ThreadSleep(-1.0);
}

TEST(ThreadsThreadUtility, TicksScaleByTimebase)
{
    struct Case
    {
        uint64_t ticks;
        uint32_t numerator;
        uint32_t denominator;
        uint64_t nanoseconds;
    };
    // The division truncates: 1000 * 125 / 3 is 41666.67 and gives 41666. A zero denominator gives
    // 0 instead of dividing.
    const Case cases[] = {
        {1000, 1, 1, 1000},
        {1000, 125, 3, 41666},
        {123456789, 0, 5, 0},
        {123456789, 1, 0, 0},
        // The product overflows 64 bits before the division brings it back.
        {(uint64_t)1 << 62, 4, 2, (uint64_t)1 << 63},
        {~0ull, 1, 1, ~0ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ticks << " * " << c.numerator << " / " << c.denominator);
        EXPECT_EQ(c.nanoseconds, ScaleTicksByTimebase(c.ticks, c.numerator, c.denominator));
    }
    // The monotonic clock counts nanoseconds here.
    EXPECT_EQ(987654321u, TicksToNanoseconds(987654321u));
}

namespace
{
struct Identity
{
    ThreadId id;
    bool isMain;
};

void* ReadIdentity(void* data)
{
    Identity* identity = (Identity*)data;
    identity->id = CurrentThreadID();
    identity->isMain = IsMainThread();
    return nullptr;
}
}  // namespace

TEST(ThreadsThreadUtility, OnlyTheRecordedThreadIsMain)
{
    // The test program records its main thread before running the tests.
    EXPECT_EQ(CurrentThreadID(), GetMainThreadID());
    EXPECT_TRUE(IsMainThread());

    // Both fields start opposite to what is expected, so a thread that never ran would fail the
    // checks.
    Identity identity = {0, true};
    Thread thread;
    thread.Run(ReadIdentity, &identity);
    thread.WaitForExit(false);
    EXPECT_NE(0u, identity.id);
    EXPECT_NE(CurrentThreadID(), identity.id);
    EXPECT_FALSE(identity.isMain);
}
