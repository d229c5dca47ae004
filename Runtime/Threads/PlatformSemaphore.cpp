#include "Runtime/Threads/PlatformSemaphore.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <time.h>

#include "Runtime/Threads/SanitizerSignals.h"

namespace
{
timespec MonotonicDeadline(double timeoutSeconds)
{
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
    return deadline;
}

#if defined(VANTU_THREAD_SANITIZER)
// The collector stops the world by a signal to every registered thread and
// waits for each one's answer, so a waiting thread must take signals. The
// thread sanitizer of this toolchain breaks that twice: it does not intercept
// sem_clockwait, and a thread blocked in a call it does not intercept never
// runs the handlers it holds back; and when it runs held-back handlers nested
// it can leave the thread with every signal blocked. Either stops the process
// for ever. That build waits in short slices on the wall clock (which it
// intercepts) and unblocks signals between slices: no engine thread blocks
// any on purpose.
const int64_t kSliceNanoseconds = 50 * 1000000LL;

// True when a count was taken before the deadline (none: no deadline).
bool WaitInSlices(sem_t& semaphore, const timespec* deadline)
{
    for (;;)
    {
        timespec now, wallNow;
        clock_gettime(CLOCK_MONOTONIC, &now);
        clock_gettime(CLOCK_REALTIME, &wallNow);
        int64_t slice = kSliceNanoseconds;
        if (deadline != nullptr)
        {
            const int64_t left =
                (int64_t)(deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
            if (left < slice)
                slice = left > 0 ? left : 0;
        }
        const int64_t wallEnd = (int64_t)wallNow.tv_sec * 1000000000LL + wallNow.tv_nsec + slice;
        const timespec wallDeadline = {(time_t)(wallEnd / 1000000000LL), (long)(wallEnd % 1000000000LL)};
        if (sem_timedwait(&semaphore, &wallDeadline) == 0)
            return true;
        if (errno != EINTR && errno != ETIMEDOUT)
            return false;
        if (errno == ETIMEDOUT && deadline != nullptr && slice < kSliceNanoseconds)
            return false;
        UnblockSignalsForCollector();
    }
}
#endif
}  // namespace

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
#if defined(VANTU_THREAD_SANITIZER)
    WaitInSlices(m_Semaphore, nullptr);
#else
    // A signal delivered to the waiting thread interrupts the wait without
    // taking a count; only a taken count ends it.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
#endif
}

bool PlatformSemaphore::WaitForSignal(double timeoutSeconds)
{
    // Measured on the monotonic clock: a change of the wall clock neither
    // cuts the wait short nor stretches it.
    const timespec deadline = MonotonicDeadline(timeoutSeconds);
#if defined(VANTU_THREAD_SANITIZER)
    return WaitInSlices(m_Semaphore, &deadline);
#else
    for (;;)
    {
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
#endif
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
