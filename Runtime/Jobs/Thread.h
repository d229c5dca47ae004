#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/AtomicOps.h"

// There is no value 3; any value other than 1, 2 and 4 counts as the lowest.
enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    // The default; a thread left at it is never touched.
    kNormalPriority = 2,
    kHighPriority = 4,
};

// The platform's side of a thread.
struct PlatformThread
{
    // 0 when no thread runs or after a join.
    pthread_t m_Thread;
    // The scheduling priority the thread had when it was created.
    int m_DefaultPriority;
    int32_t m_ProcessorMask;
};

// One engine thread. The owner joins it (WaitForExit) before destroying it,
// and the object can be run again once joined.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // A stack size of 0 takes the platform default; a processor mask of -1 has
    // no preference (the mask is a hint this platform ignores).
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int32_t processorMask = -1);
    // Joins the thread, first asking it to quit when signalQuit is set.
    void WaitForExit(bool signalQuit = false);
    // Asks the thread to leave its loop; does not wait.
    void SignalQuit();

    bool IsRunning() const { return AtomicLoad<kAtomicAcquire>(&m_Running); }
    bool IsQuitSignaled() const { return AtomicLoad<kAtomicAcquire>(&m_QuitRequested); }

    // Applied at once when the thread runs, otherwise at the next start.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return (ThreadPriority)m_Priority; }

    // Borrowed, not copied: the text must outlive the thread. Set before Run.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

private:
    static void* RunThreadWrapper(void* self);
    void ApplyPriority();
    void SetRunning(bool running);

    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_EntryFunction;
    bool m_Running;
    bool m_QuitRequested;
    int32_t m_Priority;
    const char* m_Name;
};

// The scheduling calls a priority change makes, replaceable so the arithmetic
// can be checked against any policy range.
struct ThreadSchedulingCalls
{
    int (*getSchedParam)(pthread_t thread, int* policy, sched_param* param);
    int (*getPriorityMin)(int policy);
    int (*getPriorityMax)(int policy);
    int (*setSchedParam)(pthread_t thread, int policy, const sched_param* param);
};
extern const ThreadSchedulingCalls kPlatformThreadSchedulingCalls;

// The platform priority that an engine priority maps to within a policy's range.
int ComputeThreadPriorityTarget(int priority, int defaultPriority, int minPriority, int maxPriority);
// Moves the thread to the target priority; makes no change call when it is there already.
void ApplyThreadPriority(pthread_t thread, int priority, int defaultPriority, const ThreadSchedulingCalls& calls);

// Platform thread names hold 15 bytes plus the terminator; longer names are cut.
enum
{
    kMaxPlatformThreadNameLength = 15
};
