/*
 * Checks that a Mutex can be taken repeatedly by the thread that holds it and shuts out other
 * threads. Because the holder may always lock again, the first test probes from a short-lived
 * second thread, which gives the lock back if it got it. The second test sends four threads
 * through a nested-lock increment and compares the total.
 */
#include <gtest/gtest.h>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct TryLockProbe
{
    Mutex* mutex;
    bool taken;
};

void* TryLockAndRelease(void* data)
{
    TryLockProbe* probe = (TryLockProbe*)data;
    probe->taken = probe->mutex->TryLock();
    if (probe->taken)
        probe->mutex->Unlock();
    return nullptr;
}

bool TryLockFromOtherThread(Mutex& mutex)
{
    // The thread writes into this stack frame, so it must have ended before the probe is read and
    // the function returns.
    TryLockProbe probe = {&mutex, false};
    Thread thread;
    thread.Run(TryLockAndRelease, &probe);
    thread.WaitForExit(false);
    return probe.taken;
}
}  // namespace

// The holder may take the lock again, with Lock or TryLock, and every level
// must be released before another thread gets it.
TEST(ThreadsMutex, RecursiveLocksNeedOneUnlockEach)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Lock();
    // Three levels are held here, so the probe has to fail until the third Unlock.
    EXPECT_FALSE(TryLockFromOtherThread(mutex));

    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));

    {
        ScopedMutexLock outer(mutex);
        ScopedMutexLock inner(mutex);
        EXPECT_FALSE(TryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

namespace
{
struct SharedCounter
{
    Mutex mutex;
    int value = 0;
};

void* IncrementUnderLock(void* data)
{
    SharedCounter* counter = (SharedCounter*)data;
    for (int i = 0; i < 20000; ++i)
    {
        ScopedMutexLock outer(counter->mutex);
        // Nested on purpose: a read-modify-write split across two lock levels.
        int value = counter->value;
        ScopedMutexLock inner(counter->mutex);
        counter->value = value + 1;
    }
    return nullptr;
}
}  // namespace

TEST(ThreadsMutex, ExcludesOtherThreads)
{
    SharedCounter counter;
    Thread threads[4];
    for (Thread& thread : threads)
        thread.Run(IncrementUnderLock, &counter);
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    // One lost update would leave the total below 80000.
    EXPECT_EQ(4 * 20000, counter.value);
}
