#include "Runtime/Utilities/ThreadSharedObject.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

void ThreadSharedObject::AddRef()
{
    AtomicAdd(&m_RefCount, 1);
}

void ThreadSharedObject::Release(MemLabelIdentifier label)
{
    // The full barrier of the decrement orders every write of this holder
    // before the destructor that another holder's last release may run.
    if (AtomicAdd(&m_RefCount, -1) == 0)
        VANTU_DELETE(this, label);
}

int32_t ThreadSharedObject::GetRefCount() const
{
    return AtomicLoad<kAtomicAcquire>(&m_RefCount);
}
