#pragma once

#include "Runtime/Threads/PlatformSemaphore.h"

// A sleeping hand-off between threads. Starts at count 0; every Signal lets
// one WaitForSignal through, whether the waiter arrives before or after it.
class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal();
    // True when a signal came within the time; false when the time ran out.
    bool WaitForSignal(double timeoutSeconds);
    void Signal();
    // Drops every pending signal; no thread may be waiting.
    void Reset();

private:
    PlatformSemaphore m_Semaphore;
};
