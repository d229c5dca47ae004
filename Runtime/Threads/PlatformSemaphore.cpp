#include "Runtime/Threads/PlatformSemaphore.h"

#include <errno.h>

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

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
