#include "Runtime/BaseClasses/AsyncOperation.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Operations whose last reference went on another thread, newest first. The
// lock is innermost and held for a link change only.
Mutex g_ReleasedLock;
AsyncOperation* g_Released = nullptr;
volatile int32_t g_ReleasedCount = 0;
}  // namespace

AsyncOperation::AsyncOperation()
    : m_RefCount(1),
      m_Callback(nullptr),
      m_Cleanup(nullptr),
      m_UserData(nullptr),
      m_TargetInstanceID(0),
      m_NextReleased(nullptr)
{
}

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Retain()
{
    AtomicAdd(&m_RefCount, 1);
}

void AsyncOperation::Release()
{
    if (AtomicAdd(&m_RefCount, -1) != 0)
        return;
    if (IsMainThread())
    {
        VANTU_DELETE(this, kMemDefault);
        return;
    }
    // The destructor may touch main-thread state (objects, queues): it runs
    // there instead.
    ScopedMutexLock lock(g_ReleasedLock);
    m_NextReleased = g_Released;
    g_Released = this;
    AtomicAdd(&g_ReleasedCount, 1);
}

int32_t AsyncOperation::GetReferenceCount() const
{
    return AtomicLoad(&m_RefCount);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* target, void* userData,
                                           CompletionCleanup cleanup)
{
    m_Callback = callback;
    m_TargetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::RunCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    CompletionCallback callback = m_Callback;
    CompletionCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    // Cleared first: the callback may yield this operation again.
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    if (Object* target = Object::IDToPointer(m_TargetInstanceID))
        callback(target, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::DropCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    CompletionCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    if (cleanup != nullptr)
        cleanup(userData);
}

void ProcessReleasedAsyncOperations()
{
    if (AtomicLoad<kAtomicRelaxed>(&g_ReleasedCount) == 0)
        return;
    AsyncOperation* released;
    {
        ScopedMutexLock lock(g_ReleasedLock);
        released = g_Released;
        g_Released = nullptr;
        AtomicStore(&g_ReleasedCount, 0);
    }
    while (released != nullptr)
    {
        AsyncOperation* next = released->m_NextReleased;
        VANTU_DELETE(released, kMemDefault);
        released = next;
    }
}
