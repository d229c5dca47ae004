#include "Runtime/Threads/PlatformSemaphore.h"

#include <errno.h>
#include <stdint.h>
#include <time.h>

// The thread sanitizer of this toolchain does not intercept sem_clockwait. A
// thread blocked in a call it does not intercept never runs the signal
// handlers it holds back, and the collector stops the world by a signal to
// every registered thread, waiting for each one's answer: one such waiter
// stops the process for ever. That build waits on the wall clock instead.
#if defined(__SANITIZE_THREAD__)
#define VANTU_SEMAPHORE_WALL_CLOCK_WAIT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTU_SEMAPHORE_WALL_CLOCK_WAIT 1
#endif
#endif

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void PlatformSemaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal delivered to the waiting thread interrupts the wait without
    // taking a count; only a taken count ends it.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool PlatformSemaphore::WaitForSignal(double timeoutSeconds)
{
    // Measured on the monotonic clock: a change of the wall clock neither
    // cuts the wait short nor stretches it.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double whole = timeoutSeconds > 0.0 ? (double)(int64_t)timeoutSeconds : 0.0;
    const long nanoseconds = timeoutSeconds > 0.0 ? (long)((timeoutSeconds - whole) * 1e9) : 0;
    deadline.tv_sec += (time_t)whole;
    deadline.tv_nsec += nanoseconds;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    for (;;)
    {
#if defined(VANTU_SEMAPHORE_WALL_CLOCK_WAIT)
        timespec now, wallNow;
        clock_gettime(CLOCK_MONOTONIC, &now);
        clock_gettime(CLOCK_REALTIME, &wallNow);
        int64_t left = (int64_t)(deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left < 0)
            left = 0;
        const int64_t wallEnd = (int64_t)wallNow.tv_sec * 1000000000LL + wallNow.tv_nsec + left;
        const timespec wallDeadline = {(time_t)(wallEnd / 1000000000LL), (long)(wallEnd % 1000000000LL)};
        if (sem_timedwait(&m_Semaphore, &wallDeadline) == 0)
            return true;
#else
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
#endif
        if (errno != EINTR)
            return false;
    }
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
