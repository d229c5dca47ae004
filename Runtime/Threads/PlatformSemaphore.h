#pragma once

#include <semaphore.h>

// One platform counting semaphore. Create before use; Destroy releases it.
class PlatformSemaphore
{
public:
    PlatformSemaphore() : m_Created(false) {}
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // A new semaphore with count 0.
    void Create();
    // Releases the semaphore; no thread may be waiting on it.
    void Destroy();
    // Waits without a time limit until the count can be decremented.
    void WaitForSignal();
    // Waits at most the given time; true when a count was taken.
    bool WaitForSignal(double timeoutSeconds);
    // Increments the count, waking one waiter.
    void Signal();
    // Releases the semaphore and creates a fresh one with count 0.
    void Reset();

    bool IsCreated() const { return m_Created; }

private:
    friend struct PlatformSemaphoreTestAccess;
    sem_t m_Semaphore;
    bool m_Created;
};
