#include <gtest/gtest.h>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
struct Waiters
{
    Semaphore semaphore;
    volatile int32_t woken = 0;
};

void* WaitOnce(void* data)
{
    Waiters* waiters = (Waiters*)data;
    waiters->semaphore.WaitForSignal();
    AtomicAdd(&waiters->woken, 1);
    return nullptr;
}
}  // namespace

// Each signal lets one waiter through, whether it came before or after the wait.
TEST(ThreadsSemaphore, EverySignalWakesOneWaiter)
{
    Waiters waiters;
    waiters.semaphore.Signal();
    Thread threads[4];
    for (Thread& thread : threads)
        thread.Run(WaitOnce, &waiters);
    for (int i = 1; i < 4; ++i)
        waiters.semaphore.Signal();
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    EXPECT_EQ(4, (int32_t)waiters.woken);

    // Signals given with nobody waiting are kept for later waits.
    waiters.semaphore.Signal();
    waiters.semaphore.Signal();
    waiters.semaphore.WaitForSignal();
    waiters.semaphore.WaitForSignal();
}
