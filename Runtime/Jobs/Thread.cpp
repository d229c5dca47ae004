#include "Runtime/Jobs/Thread.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

static_assert(sizeof(pthread_t) == sizeof(uintptr_t), "a thread handle is one word, 0 meaning none");

namespace
{
typedef int (*SetThreadNameFunction)(pthread_t thread, const char* name);

void NameCurrentThread(const char* name)
{
    // Looked up by name so that a C library without the call still runs the
    // thread, only unnamed.
    SetThreadNameFunction setName = (SetThreadNameFunction)dlsym(RTLD_DEFAULT, "pthread_setname_np");
    if (setName == nullptr)
        return;
    char shortName[kMaxPlatformThreadNameLength + 1];
    strncpy(shortName, name, kMaxPlatformThreadNameLength);
    shortName[kMaxPlatformThreadNameLength] = '\0';
    setName(pthread_self(), shortName);
}

int GetSchedParam(pthread_t thread, int* policy, sched_param* param)
{
    return pthread_getschedparam(thread, policy, param);
}

int SetSchedParam(pthread_t thread, int policy, const sched_param* param)
{
    return pthread_setschedparam(thread, policy, param);
}
}  // namespace

const ThreadSchedulingCalls kPlatformThreadSchedulingCalls = {GetSchedParam, sched_get_priority_min,
                                                              sched_get_priority_max, SetSchedParam};

int ComputeThreadPriorityTarget(int priority, int defaultPriority, int minPriority, int maxPriority)
{
    switch (priority)
    {
        case kHighPriority:
            return maxPriority;
        case kNormalPriority:
            return defaultPriority;
        case kBelowNormalPriority:
            return minPriority + (defaultPriority - minPriority) / 2;
        default:
            return minPriority;
    }
}

void ApplyThreadPriority(pthread_t thread, int priority, int defaultPriority, const ThreadSchedulingCalls& calls)
{
    int policy;
    sched_param param;
    if (calls.getSchedParam(thread, &policy, &param) != 0)
        return;
    int target = ComputeThreadPriorityTarget(priority, defaultPriority, calls.getPriorityMin(policy),
                                             calls.getPriorityMax(policy));
    if (target == param.sched_priority)
        return;
    param.sched_priority = target;
    calls.setSchedParam(thread, policy, &param);
}

Thread::Thread()
    : m_UserData(nullptr),
      m_EntryFunction(nullptr),
      m_Running(false),
      m_QuitRequested(false),
      m_Priority(kNormalPriority),
      m_Name(nullptr)
{
    m_Thread.m_Thread = 0;
    m_Thread.m_DefaultPriority = 0;
    m_Thread.m_ProcessorMask = -1;
}

Thread::~Thread() {}

void Thread::SetRunning(bool running)
{
    AtomicStore<kAtomicRelease>(&m_Running, running);
    MemoryBarrier();
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int32_t processorMask)
{
    AtomicStore<kAtomicRelease>(&m_QuitRequested, false);
    m_EntryFunction = entry;
    m_UserData = userData;
    SetRunning(true);

    m_Thread.m_ProcessorMask = processorMask;
    m_Thread.m_DefaultPriority = 0;

    pthread_attr_t attributes;
    pthread_attr_t* creationAttributes = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        // The platform refuses stacks below its minimum, and a thread's own
        // start (its memory record, the sanitizers' allocators behind it)
        // overflows one that small: a smaller request gets a floor above both.
        const size_t kSmallestStack = 64 * 1024;
        const size_t platformMinimum = size_t(PTHREAD_STACK_MIN);
        size_t minimum = platformMinimum > kSmallestStack ? platformMinimum : kSmallestStack;
        pthread_attr_setstacksize(&attributes, stackSize < minimum ? minimum : stackSize);
        creationAttributes = &attributes;
    }

    // Created straight into the record: the new thread may look at its own
    // handle (a self-join) before this call returns.
    int error = pthread_create(&m_Thread.m_Thread, creationAttributes, RunThreadWrapper, this);
    if (creationAttributes != nullptr)
        pthread_attr_destroy(creationAttributes);
    if (error != 0)
    {
        // A thread that never started must not read as running: its owner
        // would wait for work that nobody does.
        m_Thread.m_Thread = 0;
        SetRunning(false);
        ErrorString(Format("Failed to create thread '%s': %d", m_Name != nullptr ? m_Name : "", error));
        return;
    }

    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread.m_Thread, &policy, &param) == 0)
        m_Thread.m_DefaultPriority = param.sched_priority;

    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = (Thread*)self;
    GetLabelledMemoryManager().ThreadInitialize(0);

    // The processor mask is only a hint, and this platform has nothing to apply it to.

    if (thread->m_Name != nullptr)
        NameCurrentThread(thread->m_Name);

    void* result = thread->m_EntryFunction(thread->m_UserData);

    // After this the owner may join and destroy the Thread: touch it no more.
    thread->SetRunning(false);

    GetLabelledMemoryManager().ThreadCleanup();
    return result;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();

    pthread_t handle = m_Thread.m_Thread;
    bool joinsItself = handle != 0 && pthread_equal(handle, pthread_self());
    if (joinsItself)
        ErrorStringAtLine(Format("***Thread '%s' tried to join itself!***", m_Name != nullptr ? m_Name : ""), 97);

    if (handle != 0)
    {
        // A thread cannot wait for its own end. Some platforms answer such a
        // join with EDEADLK, others never return, so it is answered here the
        // way the former do. Nobody can join the thread once the handle is
        // dropped: it releases its own stack when it ends.
        int error = joinsItself ? EDEADLK : pthread_join(handle, nullptr);
        if (error != 0)
            ErrorStringAtLine(Format("Error joining threads: %d", error), 104);
        if (joinsItself)
            pthread_detach(handle);
        m_Thread.m_Thread = 0;
    }

    SetRunning(false);
}

void Thread::SignalQuit()
{
    AtomicStore<kAtomicRelease>(&m_QuitRequested, true);
    MemoryBarrier();
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning() && m_Thread.m_Thread != 0)
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    ApplyThreadPriority(m_Thread.m_Thread, m_Priority, m_Thread.m_DefaultPriority, kPlatformThreadSchedulingCalls);
}
