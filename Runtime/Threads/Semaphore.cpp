/*
 * Forwards every call to a platform semaphore that the class's constructor has already created.
 */
#include "Runtime/Threads/Semaphore.h"

void Semaphore::WaitForSignal()
{
    m_Semaphore.WaitForSignal();
}

bool Semaphore::WaitForSignal(double timeoutSeconds)
{
    return m_Semaphore.WaitForSignal(timeoutSeconds);
}

void Semaphore::Signal()
{
    m_Semaphore.Signal();
}

void Semaphore::Reset()
{
    m_Semaphore.Reset();
}
