#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <string>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Collects what the log writes to the console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_File(tmpfile()) { SetConsoleOutputStream(m_File); }
    ~ConsoleCapture()
    {
        SetConsoleOutputStream(stdout);
        fclose(m_File);
    }

    std::string Text()
    {
        fflush(m_File);
        long size = ftell(m_File);
        std::string text(size, '\0');
        rewind(m_File);
        size_t read = fread(&text[0], 1, size, m_File);
        text.resize(read);
        fseek(m_File, 0, SEEK_END);
        return text;
    }

private:
    FILE* m_File;
};

// Waits for a flag that another thread clears, without sleeping. Gives up after
// a generous deadline so that a fault fails the test instead of hanging it.
bool SpinUntilNotRunning(const Thread& thread)
{
    const uint64_t deadline = GetMonotonicTicks() + 30ull * 1000000000ull;
    while (thread.IsRunning())
    {
        if (GetMonotonicTicks() > deadline)
            return false;
        SpinLoopPause();
    }
    return true;
}

struct SumJob
{
    int from;
    int to;
    long long sum;
    bool wasMainThread;
};

void* SumRange(void* data)
{
    SumJob* job = (SumJob*)data;
    job->sum = 0;
    for (int i = job->from; i <= job->to; ++i)
        job->sum += i;
    job->wasMainThread = IsMainThread();
    return nullptr;
}
}  // namespace

// One object run again and again, with the default stack, an explicit one and
// one below the platform's minimum.
TEST(JobsThread, RunsEntryAndJoinsForEveryStackSize)
{
    const size_t stackSizes[] = {0, 256 * 1024, 1};
    Thread thread;
    for (size_t stackSize : stackSizes)
    {
        SCOPED_TRACE(stackSize);
        SumJob job = {1, 1000, -1, true};
        thread.Run(SumRange, &job, stackSize);
        thread.WaitForExit(false);
        EXPECT_EQ(500500, job.sum);
        EXPECT_FALSE(job.wasMainThread);
        EXPECT_FALSE(thread.IsRunning());
    }
}

namespace
{
// Uses 48 KiB of its own stack, three times the platform's minimum.
void* UseDeepStack(void* userData)
{
    volatile char buffer[48 * 1024];
    for (size_t i = 0; i < sizeof(buffer); i += 512)
        buffer[i] = char(i);
    *static_cast<int*>(userData) = buffer[sizeof(buffer) - 512];
    return nullptr;
}
}  // namespace

// A request below the platform's minimum gets a stack that holds the thread's
// own start and a modest frame: at the bare minimum the sanitizer's allocator
// overflowed it in the memory record's set-up.
TEST(JobsThread, TinyStackRequestsStillHoldTheThreadsStartAndAModestFrame)
{
    Thread thread;
    int seen = 0;
    thread.Run(UseDeepStack, &seen, 1);
    thread.WaitForExit(false);
    EXPECT_EQ(char(48 * 1024 - 512), char(seen));
}

TEST(JobsThread, NewThreadIsIdleAndJoiningItOnlyClearsRunning)
{
    ConsoleCapture console;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(nullptr, thread.GetName());

    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ("", console.Text());
}

namespace
{
void* ReturnAtOnce(void*)
{
    return nullptr;
}
}  // namespace

TEST(JobsThread, ThreadClearsRunningWhenItsEntryReturns)
{
    Thread thread;
    thread.Run(ReturnAtOnce, nullptr);
    EXPECT_TRUE(SpinUntilNotRunning(thread));
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
struct QuitLoop
{
    Thread* thread;
    Semaphore started;
    bool quitSeenAtStart = true;
};

void* SpinUntilQuit(void* data)
{
    QuitLoop* loop = (QuitLoop*)data;
    loop->quitSeenAtStart = loop->thread->IsQuitSignaled();
    loop->started.Signal();
    while (!loop->thread->IsQuitSignaled())
        SpinLoopPause();
    return nullptr;
}

struct WorkLoop
{
    Thread* thread;
    Semaphore work;
    Semaphore done;
    int wakeUps = 0;
};

void* ServeUntilQuit(void* data)
{
    WorkLoop* loop = (WorkLoop*)data;
    for (;;)
    {
        loop->work.WaitForSignal();
        if (loop->thread->IsQuitSignaled())
            break;
        ++loop->wakeUps;
        loop->done.Signal();
    }
    return nullptr;
}
}  // namespace

// WaitForExit(true) asks the thread to quit before joining; the next Run
// starts without the old request.
TEST(JobsThread, WaitForExitWithQuitStopsLoopAndNextRunClearsRequest)
{
    Thread thread;
    QuitLoop loop;
    loop.thread = &thread;
    thread.Run(SpinUntilQuit, &loop);
    loop.started.WaitForSignal();
    thread.WaitForExit(true);
    EXPECT_FALSE(loop.quitSeenAtStart);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());

    loop.quitSeenAtStart = true;
    thread.Run(SpinUntilQuit, &loop);
    loop.started.WaitForSignal();
    EXPECT_FALSE(loop.quitSeenAtStart);
    thread.SignalQuit();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

// The usual shutdown of a sleeping service thread: quit request, a signal of
// its semaphore, then the join.
TEST(JobsThread, SignalQuitEndsThreadSleepingOnSemaphore)
{
    Thread thread;
    WorkLoop loop;
    loop.thread = &thread;
    thread.Run(ServeUntilQuit, &loop);
    for (int i = 0; i < 3; ++i)
    {
        loop.work.Signal();
        loop.done.WaitForSignal();
    }
    thread.SignalQuit();
    loop.work.Signal();
    thread.WaitForExit(false);
    EXPECT_EQ(3, loop.wakeUps);
    EXPECT_FALSE(thread.IsRunning());
}

namespace
{
struct SelfJoin
{
    Thread* thread;
    Semaphore runReturned;
    Semaphore joined;
    bool runningAfterJoin = true;
};

void* JoinSelf(void* data)
{
    SelfJoin* selfJoin = (SelfJoin*)data;
    selfJoin->runReturned.WaitForSignal();
    selfJoin->thread->WaitForExit(false);
    selfJoin->runningAfterJoin = selfJoin->thread->IsRunning();
    selfJoin->joined.Signal();
    return nullptr;
}
}  // namespace

TEST(JobsThread, SelfJoinLogsBothErrorsAndEndsJoined)
{
    struct Case
    {
        const char* name;
        const char* shownName;
    };
    const Case cases[] = {{"SelfJoiner", "SelfJoiner"}, {nullptr, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shownName);
        // The thread finishes after the test has looked at it, and it touches
        // its Thread until the very end: both must outlive the test.
        static Thread threads[2];
        static SelfJoin records[2];
        int index = (int)(&c - cases);
        Thread& thread = threads[index];
        SelfJoin& selfJoin = records[index];
        selfJoin.thread = &thread;
        thread.SetName(c.name);

        ConsoleCapture console;
        thread.Run(JoinSelf, &selfJoin);
        selfJoin.runReturned.Signal();
        selfJoin.joined.WaitForSignal();

        std::string text = console.Text();
        std::string joinText = std::string("***Thread '") + c.shownName + "' tried to join itself!***";
        EXPECT_NE(std::string::npos, text.find(joinText + "\n \n(Filename:  Line: 97)")) << text;
        EXPECT_NE(std::string::npos, text.find(Format("Error joining threads: %d\n \n(Filename:  Line: 104)", EDEADLK)))
            << text;
        EXPECT_FALSE(selfJoin.runningAfterJoin);

        // Joined already: a second join has no thread left to wait for.
        size_t lengthBefore = text.size();
        thread.WaitForExit(false);
        EXPECT_EQ(lengthBefore, console.Text().size());
    }
}

TEST(JobsThread, FailedCreationLogsAndLeavesThreadIdle)
{
    ConsoleCapture console;
    Thread thread;
    thread.SetName("Unstartable");
    SumJob job = {1, 10, -1, true};
    // No address space holds a stack this large.
    thread.Run(SumRange, &job, (size_t)1 << 52);

    EXPECT_FALSE(thread.IsRunning());
    std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("Failed to create thread 'Unstartable': ")) << text;

    thread.WaitForExit(false);
    EXPECT_EQ(text, console.Text());
    EXPECT_EQ(-1, job.sum);
}

namespace
{
struct NameProbe
{
    char name[64];
};

void* ReadOwnName(void* data)
{
    NameProbe* probe = (NameProbe*)data;
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    return nullptr;
}
}  // namespace

TEST(JobsThread, NamesThreadWithinPlatformLimit)
{
    char creatorName[64];
    pthread_getname_np(pthread_self(), creatorName, sizeof(creatorName));

    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A thread without a name keeps the one it inherits from its creator.
    const Case cases[] = {{"VantuWorker", "VantuWorker"},
                          {"FifteenCharsXYZ", "FifteenCharsXYZ"},
                          {"WebStreamDecompression", "WebStreamDecomp"},
                          {nullptr, creatorName}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe = {};
        thread.Run(ReadOwnName, &probe);
        thread.WaitForExit(false);
        EXPECT_STREQ(c.expected, probe.name);
    }
}

namespace
{
// A scheduler with a configurable policy range, recording change calls.
struct FakeScheduler
{
    bool getFails;
    int policy;
    int current;
    int min;
    int max;
    int setCalls;
    int setPolicy;
    int setPriority;
};
FakeScheduler s_Fake;

int FakeGet(pthread_t, int* policy, sched_param* param)
{
    if (s_Fake.getFails)
        return ESRCH;
    *policy = s_Fake.policy;
    param->sched_priority = s_Fake.current;
    return 0;
}
int FakeMin(int policy)
{
    return policy == s_Fake.policy ? s_Fake.min : -1000;
}
int FakeMax(int policy)
{
    return policy == s_Fake.policy ? s_Fake.max : -1000;
}
int FakeSet(pthread_t, int policy, const sched_param* param)
{
    ++s_Fake.setCalls;
    s_Fake.setPolicy = policy;
    s_Fake.setPriority = param->sched_priority;
    return 0;
}
}  // namespace

TEST(JobsThreadPriority, MovesToTargetWithinPolicyRangeOnlyWhenItDiffers)
{
    struct Case
    {
        int priority;
        int defaultPriority;
        int min;
        int max;
        int current;
        bool getFails;
        int expectedTarget;  // -1: no change call
    };
    const Case cases[] = {
        // Highest goes to the maximum, lowest and unknown values to the minimum.
        {kHighPriority, 10, 1, 99, 10, false, 99},
        {kLowPriority, 10, 1, 99, 10, false, 1},
        {3, 10, 1, 99, 10, false, 1},
        {7, 10, 1, 99, 10, false, 1},
        {-1, 10, 1, 99, 10, false, 1},
        // Normal goes back to the priority the thread was created with.
        {kNormalPriority, 10, 1, 99, 50, false, 10},
        {kNormalPriority, 10, 1, 99, 10, false, -1},
        // Below normal: halfway from the minimum to normal, rounded toward zero.
        {kBelowNormalPriority, 10, 1, 99, 10, false, 5},
        {kBelowNormalPriority, 11, 0, 99, 11, false, 5},
        {kBelowNormalPriority, 10, 0, 99, 5, false, -1},
        {kBelowNormalPriority, 5, 10, 20, 0, false, 8},
        {kBelowNormalPriority, -20, -20, 19, 0, false, -20},
        // The default policy of this platform has the single priority 0.
        {kHighPriority, 0, 0, 0, 0, false, -1},
        {kBelowNormalPriority, 0, 0, 0, 0, false, -1},
        // Without the thread's parameters nothing is changed.
        {kHighPriority, 10, 1, 99, 10, true, -1},
    };
    const ThreadSchedulingCalls fakeCalls = {FakeGet, FakeMin, FakeMax, FakeSet};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "priority " << c.priority << " default " << c.defaultPriority << " range "
                                        << c.min << ".." << c.max << " current " << c.current);
        s_Fake = FakeScheduler{c.getFails, 7, c.current, c.min, c.max, 0, 0, 0};
        ApplyThreadPriority(pthread_self(), c.priority, c.defaultPriority, fakeCalls);
        if (c.expectedTarget == -1)
        {
            EXPECT_EQ(0, s_Fake.setCalls);
        }
        else
        {
            EXPECT_EQ(1, s_Fake.setCalls);
            EXPECT_EQ(7, s_Fake.setPolicy);
            EXPECT_EQ(c.expectedTarget, s_Fake.setPriority);
        }
    }
}

namespace
{
struct PriorityProbe
{
    Semaphore changed;
    int policy = -1;
    int priority = -1;
};

void* ReadOwnSchedule(void* data)
{
    PriorityProbe* probe = (PriorityProbe*)data;
    probe->changed.WaitForSignal();
    sched_param param;
    pthread_getschedparam(pthread_self(), &probe->policy, &param);
    probe->priority = param.sched_priority;
    return nullptr;
}
}  // namespace

// On the real scheduler: a priority set before the start is kept for it, and
// changes while running go through; the default policy has nothing to move.
TEST(JobsThreadPriority, SettingPriorityBeforeAndWhileRunningOnPlatform)
{
    Thread thread;
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(kBelowNormalPriority, thread.GetPriority());
    EXPECT_FALSE(thread.IsRunning());

    PriorityProbe probe;
    thread.Run(ReadOwnSchedule, &probe);
    thread.SetPriority(kHighPriority);
    thread.SetPriority(kLowPriority);
    probe.changed.Signal();
    thread.WaitForExit(false);

    EXPECT_EQ(kLowPriority, thread.GetPriority());
    EXPECT_EQ(SCHED_OTHER, probe.policy);
    EXPECT_EQ(sched_get_priority_min(SCHED_OTHER), probe.priority);
}
