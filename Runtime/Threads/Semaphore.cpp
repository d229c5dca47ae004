#include "Runtime/Threads/Semaphore.h"

void Semaphore::WaitForSignal()
{
    m_Semaphore.WaitForSignal();
}

void Semaphore::Signal()
{
    m_Semaphore.Signal();
}

void Semaphore::Reset()
{
    m_Semaphore.Reset();
}
