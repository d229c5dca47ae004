#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

struct PlatformSemaphoreTestAccess
{
    static int Count(PlatformSemaphore& semaphore)
    {
        int value = -1;
        sem_getvalue(&semaphore.m_Semaphore, &value);
        return value;
    }
};

TEST(ThreadsPlatformSemaphore, CountFollowsSignalsWaitsAndReset)
{
    PlatformSemaphore semaphore;
    EXPECT_FALSE(semaphore.IsCreated());
    semaphore.Create();
    EXPECT_TRUE(semaphore.IsCreated());
    EXPECT_EQ(0, PlatformSemaphoreTestAccess::Count(semaphore));

    semaphore.Signal();
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    EXPECT_EQ(2, PlatformSemaphoreTestAccess::Count(semaphore));

    semaphore.Reset();
    EXPECT_TRUE(semaphore.IsCreated());
    EXPECT_EQ(0, PlatformSemaphoreTestAccess::Count(semaphore));
    semaphore.Signal();
    semaphore.WaitForSignal();
    EXPECT_EQ(0, PlatformSemaphoreTestAccess::Count(semaphore));

    semaphore.Destroy();
    EXPECT_FALSE(semaphore.IsCreated());
    semaphore.Destroy();
    EXPECT_FALSE(semaphore.IsCreated());
}

namespace
{
volatile int32_t s_InterruptsHandled = 0;

void CountInterrupt(int)
{
    AtomicAdd(&s_InterruptsHandled, 1);
}

struct InterruptedWaiter
{
    PlatformSemaphore semaphore;
    volatile int32_t threadId = 0;
};

void* WaitForOneSignal(void* data)
{
    InterruptedWaiter* waiter = (InterruptedWaiter*)data;
    AtomicStore<kAtomicRelease>(&waiter->threadId, (int32_t)syscall(SYS_gettid));
    waiter->semaphore.WaitForSignal();
    return nullptr;
}

// The scheduler state of one of this process's threads, from /proc.
char ThreadState(int32_t threadId)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/stat", threadId);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return '?';
    char line[512] = {};
    size_t length = fread(line, 1, sizeof(line) - 1, file);
    fclose(file);
    line[length] = '\0';
    // The state follows the parenthesised command name.
    const char* close = strrchr(line, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : '?';
}

template <class Condition>
bool SpinUntil(Condition condition)
{
    const uint64_t deadline = GetMonotonicTicks() + 30ull * 1000000000ull;
    while (!condition())
    {
        if (GetMonotonicTicks() > deadline)
            return false;
        SpinLoopPause();
    }
    return true;
}
}  // namespace

// A signal handler run on the waiting thread ends the platform wait early;
// the wait must go on until a real signal of the semaphore takes the count.
TEST(ThreadsPlatformSemaphore, WaitOutlastsInterruptions)
{
    struct sigaction action = {};
    struct sigaction previous;
    action.sa_handler = CountInterrupt;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    InterruptedWaiter waiter;
    waiter.semaphore.Create();
    Thread thread;
    // Leaves nothing waiting on this stack frame when an assertion ends the test early.
    struct Finish
    {
        InterruptedWaiter& waiter;
        Thread& thread;
        struct sigaction& previous;
        ~Finish()
        {
            if (waiter.semaphore.IsCreated())
            {
                waiter.semaphore.Signal();
                thread.WaitForExit(false);
                waiter.semaphore.Destroy();
            }
            sigaction(SIGUSR1, &previous, nullptr);
        }
    } finish = {waiter, thread, previous};
    thread.Run(WaitForOneSignal, &waiter);

    ASSERT_TRUE(SpinUntil([&] { return AtomicLoad<kAtomicAcquire>(&waiter.threadId) != 0; }));
    int32_t threadId = waiter.threadId;
    for (int interrupt = 0; interrupt < 3; ++interrupt)
    {
        // Asleep in the wait, the only place where this thread blocks; a wait
        // that gave up on the interruption ends the thread instead.
        ASSERT_TRUE(SpinUntil([&] { return ThreadState(threadId) == 'S' || !thread.IsRunning(); }));
        ASSERT_TRUE(thread.IsRunning()) << "the wait ended without a signal of the semaphore";
        int32_t handledBefore = AtomicLoad<kAtomicAcquire>(&s_InterruptsHandled);
        ASSERT_EQ(0, (int)syscall(SYS_tgkill, getpid(), threadId, SIGUSR1));
        ASSERT_TRUE(SpinUntil([&] { return AtomicLoad<kAtomicAcquire>(&s_InterruptsHandled) > handledBefore; }));
    }
    EXPECT_TRUE(thread.IsRunning());

    waiter.semaphore.Signal();
    thread.WaitForExit(false);
    // A wait that gave up early would leave this signal untaken.
    EXPECT_EQ(0, PlatformSemaphoreTestAccess::Count(waiter.semaphore));
    waiter.semaphore.Destroy();
}

// A wait with a time limit ends when the time runs out without taking a
// count, and takes a pending signal at once.
TEST(ThreadsPlatformSemaphore, TimedWaitRunsOutOrTakesASignal)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    const uint64_t start = GetMonotonicTicks();
    EXPECT_FALSE(semaphore.WaitForSignal(0.02));
    EXPECT_GE(TicksToNanoseconds(GetMonotonicTicks() - start), 19000000u);
    EXPECT_EQ(0, PlatformSemaphoreTestAccess::Count(semaphore));

    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal(10.0));
    EXPECT_EQ(1, PlatformSemaphoreTestAccess::Count(semaphore));
    // No time at all still takes what is there.
    EXPECT_TRUE(semaphore.WaitForSignal(0.0));
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
    semaphore.Destroy();
}
