#include "Runtime/Threads/PlatformSemaphore.h"

#include <errno.h>
#include <stdint.h>
#include <time.h>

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
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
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
