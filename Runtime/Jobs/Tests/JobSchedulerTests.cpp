#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Jobs/JobBatcher.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Names of the threads of this process, from the kernel's own list.
std::vector<std::string> ProcessThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE* file = fopen(path.c_str(), "r");
        if (file == nullptr)
            continue;
        char name[64] = {};
        if (fgets(name, sizeof(name), file) != nullptr)
        {
            name[strcspn(name, "\n")] = '\0';
            names.push_back(name);
        }
        fclose(file);
    }
    closedir(tasks);
    return names;
}

int CountThreadsNamed(const char* name)
{
    int count = 0;
    for (const std::string& each : ProcessThreadNames())
        count += each == name ? 1 : 0;
    return count;
}

// A new thread names itself once it runs, which may be after its creator has
// moved on. Gives up after a generous deadline so that a fault fails the test
// instead of hanging it.
int CountThreadsNamedOnceSettled(const char* name, int expected)
{
    const uint64_t deadline = GetMonotonicTicks() + 30ull * 1000000000ull;
    int count = CountThreadsNamed(name);
    while (count != expected && GetMonotonicTicks() < deadline)
    {
        SpinLoopPause();
        count = CountThreadsNamed(name);
    }
    return count;
}

// A scheduler for the length of one test.
class ScopedJobScheduler
{
public:
    explicit ScopedJobScheduler(int32_t processorCount) { CreateJobSchedulerForProcessorCount(processorCount); }
    ~ScopedJobScheduler() { DestroyJobScheduler(); }
};

// What ran, in order, and on which thread. Only for schedulers without
// workers, where everything runs on the waiting thread.
struct RunLog
{
    std::vector<int> entries;
    std::vector<ThreadId> threads;

    void Add(int entry)
    {
        entries.push_back(entry);
        threads.push_back(CurrentThreadID());
    }
    bool AllOnThisThread() const
    {
        for (ThreadId thread : threads)
        {
            if (thread != CurrentThreadID())
                return false;
        }
        return true;
    }
};

void LogIndex(void* userData, uint32_t index)
{
    ((RunLog*)userData)->Add((int)index);
}

void LogCompletion(void* userData)
{
    ((RunLog*)userData)->Add(-1);
}

struct Tagged
{
    RunLog* log;
    int value;
};

void LogTagged(void* userData)
{
    Tagged* tagged = (Tagged*)userData;
    tagged->log->Add(tagged->value);
}

void LogTaggedIndex(void* userData, uint32_t index)
{
    Tagged* tagged = (Tagged*)userData;
    tagged->log->Add(tagged->value + (int)index);
}

// Counts runs from any thread.
struct Counter
{
    int32_t runs = 0;
    int32_t completions = 0;
    // The number of runs the completion saw; every item must precede it.
    int32_t runsAtCompletion = -1;
};

void CountRun(void* userData)
{
    AtomicAdd(&((Counter*)userData)->runs, 1);
}

void CountIndexedRun(void* userData, uint32_t)
{
    AtomicAdd(&((Counter*)userData)->runs, 1);
}

void CountCompletion(void* userData)
{
    Counter* counter = (Counter*)userData;
    counter->runsAtCompletion = AtomicLoad<kAtomicAcquire>(&counter->runs);
    AtomicAdd(&counter->completions, 1);
}

// Marks each index it is called with; a second call for one index counts too.
struct IndexMarks
{
    std::vector<int32_t> marks;
    explicit IndexMarks(size_t count) : marks(count, 0) {}
};

void MarkIndex(void* userData, uint32_t index)
{
    AtomicAdd(&((IndexMarks*)userData)->marks[index], 1);
}

// A job that holds its worker until released, so a test can keep a group
// running for as long as it needs.
struct Gate
{
    int32_t open = 0;
    int32_t entered = 0;
};

void WaitAtGate(void* userData)
{
    Gate* gate = (Gate*)userData;
    AtomicAdd(&gate->entered, 1);
    while (AtomicLoad<kAtomicAcquire>(&gate->open) == 0)
        SpinLoopPause();
}

void OpenGate(Gate& gate)
{
    AtomicStore<kAtomicRelease>(&gate.open, 1);
}
}  // namespace

TEST(JobsSchedulerSetup, WorkerCountIsOneFewerThanTheCoresAtMost128)
{
    struct Case
    {
        int32_t processors;
        int32_t workers;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {129, 128}, {200, 128}};
    // A worker an earlier test joined may still be listed for a moment: a
    // joined thread leaves the process's thread list shortly after the join.
    const int before = CountThreadsNamedOnceSettled("VantuWorker", 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.processors);
        {
            ScopedJobScheduler scheduler(c.processors);
            EXPECT_EQ(c.workers, GetJobWorkerCount());
            EXPECT_EQ(before + c.workers, CountThreadsNamedOnceSettled("VantuWorker", before + c.workers));
        }
        // Destruction wakes the sleeping workers and joins every one.
        EXPECT_EQ(before, CountThreadsNamedOnceSettled("VantuWorker", before));
    }
    EXPECT_EQ(0, GetJobWorkerCount());
}

TEST(JobsSchedulerSetup, DefaultSchedulerSizesItselfFromTheProcessorsItMayRunOn)
{
    ASSERT_GE(GetProcessorCount(), 1);
    CreateJobScheduler();
    int32_t expected = GetAvailableProcessorCount() - 1 < 128 ? GetAvailableProcessorCount() - 1 : 128;
    EXPECT_EQ(expected, GetJobWorkerCount());
    DestroyJobScheduler();

    // Under a mask of two processors (taskset -c a,b) two workers would
    // only fight the main thread: one worker.
    cpu_set_t saved;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(saved), &saved));
    if (CPU_COUNT(&saved) < 2)
        GTEST_SKIP() << "needs two processors";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    {
        if (CPU_ISSET(cpu, &saved))
        {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(two), &two));
    EXPECT_EQ(2, GetAvailableProcessorCount());
    CreateJobScheduler();
    EXPECT_EQ(1, GetJobWorkerCount());
    DestroyJobScheduler();
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(saved), &saved));
    EXPECT_EQ(std::min(CPU_COUNT(&saved), GetProcessorCount()), GetAvailableProcessorCount());
}

// Without workers the waiter runs everything, in a fixed order: the item it
// takes with the group first, then the rest newest-pushed-first from the
// ready stack, which is index order; the completion after the last.
TEST(JobsZeroWorkers, ForEachRunsOnTheWaiterInIndexOrderThenCompletes)
{
    ScopedJobScheduler scheduler(1);
    ASSERT_EQ(0, GetJobWorkerCount());
    RunLog log;
    JobFence fence;
    ScheduleJobForEach(fence, LogIndex, &log, 10, LogCompletion);
    EXPECT_TRUE(log.entries.empty());
    SyncJobFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}), log.entries);
    EXPECT_TRUE(log.AllOnThisThread());
}

TEST(JobsZeroWorkers, PendingDependencyRunsFirstOnTheSameThread)
{
    ScopedJobScheduler scheduler(1);
    RunLog log;
    Tagged first = {&log, 100};
    Tagged second = {&log, 200};
    JobFence dependency;
    JobFence dependent;
    ScheduleJobForEach(dependency, LogTaggedIndex, &first, 3);
    ScheduleJobForEachDepends(dependent, LogTaggedIndex, &second, 2, dependency);
    SyncJobFence(dependent);
    EXPECT_EQ((std::vector<int>{100, 101, 102, 200, 201}), log.entries);
    EXPECT_TRUE(log.AllOnThisThread());
    // The dependency is complete now; waiting on it finds nothing to do.
    SyncJobFence(dependency);
    EXPECT_EQ(5u, log.entries.size());
}

TEST(JobsZeroWorkers, OpenFenceListDependencyRunsWhenTheDependentRuns)
{
    ScopedJobScheduler scheduler(1);
    RunLog log;
    Tagged listed = {&log, 100};
    Tagged later = {&log, 300};
    Tagged dependent = {&log, 200};
    JobFence list;
    BeginJobFenceList(list, 4);
    ScheduleJobForEachIntoList(list, LogTaggedIndex, &listed, 2, JobFence());
    JobFence fence;
    // Scheduling against the open list waits for nothing: the list's work
    // becomes the new group's dependency.
    ScheduleJobForEachDepends(fence, LogTaggedIndex, &dependent, 2, list);
    EXPECT_TRUE(log.entries.empty());
    // Work added to the list afterwards is not part of that dependency.
    ScheduleJobForEachIntoList(list, LogTaggedIndex, &later, 1, JobFence());
    SyncJobFence(fence);
    EXPECT_EQ((std::vector<int>{100, 101, 200, 201}), log.entries);
    EXPECT_TRUE(log.AllOnThisThread());

    EndJobFenceList(list);
    SyncJobFence(list);
    EXPECT_EQ((std::vector<int>{100, 101, 200, 201, 300}), log.entries);

    // An empty open list is no dependency at all.
    BeginJobFenceList(list, 1);
    ScheduleJobForEachDepends(fence, LogTaggedIndex, &dependent, 1, list);
    SyncJobFence(fence);
    EXPECT_EQ(200, log.entries.back());
    SyncJobFence(list);
}

TEST(JobsZeroWorkers, ExecuteOneJobRunsQueuedWorkUntilNoneIsLeft)
{
    ScopedJobScheduler scheduler(1);
    RunLog log;
    Tagged a = {&log, 1};
    Tagged b = {&log, 2};
    JobFence fenceA;
    JobFence fenceB;
    ScheduleJob(fenceA, LogTagged, &a);
    ScheduleJob(fenceB, LogTagged, &b);
    EXPECT_TRUE(ExecuteOneJob());
    EXPECT_TRUE(ExecuteOneJob());
    EXPECT_FALSE(ExecuteOneJob());
    // Queued groups run in the order they were scheduled.
    EXPECT_EQ((std::vector<int>{1, 2}), log.entries);
    SyncJobFence(fenceA);
    SyncJobFence(fenceB);
    EXPECT_EQ(2u, log.entries.size());
}

// Every wait without workers also drains one group from the queue: a group
// whose single job ran on the waiter leaves the queue that way and its record
// is used again, so a stream of single jobs does not grow the pools.
TEST(JobsZeroWorkers, SingleJobGroupsAreReusedAfterTheirWait)
{
    ScopedJobScheduler scheduler(1);
    Counter counter;
    std::vector<JobGroup*> groups;
    for (int i = 0; i < 100; ++i)
    {
        JobFence fence;
        ScheduleJob(fence, CountRun, &counter);
        if (std::find(groups.begin(), groups.end(), fence.group) == groups.end())
            groups.push_back(fence.group);
        SyncJobFence(fence);
    }
    EXPECT_EQ(100, counter.runs);
    EXPECT_EQ(1u, groups.size());
}

// Work nobody waited for still runs when the scheduler goes away, so no
// record is lost and no fence reads pending forever.
TEST(JobsZeroWorkers, DestructionRunsWorkThatNobodyWaitedFor)
{
    Counter counter;
    {
        ScopedJobScheduler scheduler(1);
        JobFence fences[3];
        ScheduleJob(fences[0], CountRun, &counter);
        ScheduleJobForEach(fences[1], CountIndexedRun, &counter, 5, CountCompletion);
        ScheduleJob(fences[2], CountRun, &counter, kScheduleJobDirect);
        EXPECT_EQ(0, counter.runs);
    }
    EXPECT_EQ(7, counter.runs);
    EXPECT_EQ(1, counter.completions);
}

// Every behaviour below must hold whether the waiter or the workers run the jobs.
class JobsScheduler : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override { CreateJobSchedulerForProcessorCount(GetParam()); }
    void TearDown() override { DestroyJobScheduler(); }
};

TEST_P(JobsScheduler, ForEachRunsEveryIndexOnceAndCompletesAfterTheLast)
{
    const int flagCases[] = {kScheduleJobDefault, kScheduleJobDirect, kScheduleJobNoDefaultDependency};
    for (int flags : flagCases)
    {
        SCOPED_TRACE(flags);
        const uint32_t kCount = 1000;
        IndexMarks marks(kCount);
        JobFence fence;
        ScheduleJobForEach(fence, MarkIndex, &marks, kCount, nullptr, flags);
        SyncJobFence(fence);
        for (uint32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(1, marks.marks[i]) << "index " << i;

        Counter counter;
        ScheduleJobForEach(fence, CountIndexedRun, &counter, kCount, CountCompletion, flags);
        SyncJobFence(fence);
        EXPECT_EQ((int32_t)kCount, counter.runs);
        EXPECT_EQ(1, counter.completions);
        EXPECT_EQ((int32_t)kCount, counter.runsAtCompletion);
    }
}

TEST_P(JobsScheduler, JobArrayRunsEachEntryOnce)
{
    Counter counters[5];
    JobInfo jobs[5];
    for (int i = 0; i < 5; ++i)
        jobs[i] = JobInfo{CountRun, &counters[i]};
    JobFence fence;
    ScheduleJobGroup(fence, jobs, 5);
    SyncJobFence(fence);
    for (const Counter& counter : counters)
        EXPECT_EQ(1, counter.runs);
}

TEST_P(JobsScheduler, CountZeroSchedulesNothing)
{
    Gate gate;
    OpenGate(gate);
    Counter counter;

    // A for-each of nothing still waits on the fence it fills, then leaves it empty.
    JobFence fence;
    ScheduleJob(fence, CountRun, &counter);
    ScheduleJobForEach(fence, CountIndexedRun, &counter, 0, CountCompletion);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(1, counter.runs);
    EXPECT_EQ(0, counter.completions);

    // A group of nothing does not even touch the fence.
    ScheduleJob(fence, WaitAtGate, &gate);
    JobFence before = fence;
    ScheduleJobGroup(fence, nullptr, 0);
    EXPECT_EQ(before.group, fence.group);
    EXPECT_EQ(before.tag, fence.tag);
    SyncJobFence(fence);
    EXPECT_EQ(1, gate.entered);
}

// A fence stays valid forever: once its work is done, waiting on it returns
// at once, even when its group record already carries other work.
TEST_P(JobsScheduler, OldFenceReadsCompleteAfterItsGroupIsReused)
{
    Counter counter;
    JobFence first;
    ScheduleJob(first, CountRun, &counter);
    JobFence firstCopy = first;
    SyncJobFence(first);
    EXPECT_TRUE(first.IsEmpty());

    // Keep new work pending in the pool's records until the old waits are over.
    Gate gate;
    JobFence blocked[4];
    bool reused = false;
    for (JobFence& fence : blocked)
    {
        ScheduleJob(fence, WaitAtGate, &gate);
        reused = reused || fence.group == firstCopy.group;
    }
    if (GetJobWorkerCount() == 0)
    {
        EXPECT_TRUE(reused) << "a scheduler without workers recycles a waited group at once";
    }

    JobFence again = firstCopy;
    SyncJobFence(again);
    SyncJobFence(firstCopy);
    EXPECT_EQ(1, counter.runs);

    OpenGate(gate);
    for (JobFence& fence : blocked)
        SyncJobFence(fence);
    EXPECT_EQ(4, gate.entered);
}

TEST_P(JobsScheduler, DependentGroupStartsAfterItsDependencyCompleted)
{
    // The dependency is held open until the dependent group is scheduled.
    struct Stage
    {
        Gate gate;
        int32_t firstDone = 0;
        int32_t sawFirstDone = 0;
        int32_t runs = 0;
    } stage;
    JobFence first;
    JobFence second;
    ScheduleJob(
        first,
        [](void* data)
        {
            Stage* s = (Stage*)data;
            WaitAtGate(&s->gate);
            AtomicStore<kAtomicRelease>(&s->firstDone, 1);
        },
        &stage);
    ScheduleJobForEachDepends(
        second,
        [](void* data, uint32_t)
        {
            Stage* s = (Stage*)data;
            AtomicAdd(&s->sawFirstDone, AtomicLoad<kAtomicAcquire>(&s->firstDone));
            AtomicAdd(&s->runs, 1);
        },
        &stage, 50, first);
    OpenGate(stage.gate);
    SyncJobFence(second);
    EXPECT_EQ(50, stage.runs);
    EXPECT_EQ(50, stage.sawFirstDone);
}

TEST_P(JobsScheduler, SchedulingFromManyThreadsAtOnce)
{
    struct Producer
    {
        Thread thread;
        int64_t sum = 0;
        int32_t parts[64] = {};
    };
    Producer producers[4];
    for (Producer& producer : producers)
    {
        producer.thread.Run(
            [](void* data) -> void*
            {
                Producer* p = (Producer*)data;
                for (int round = 0; round < 200; ++round)
                {
                    JobFence fence;
                    ScheduleJobForEach(
                        fence, [](void* d, uint32_t i) { ((Producer*)d)->parts[i] = (int32_t)i + 1; }, p, 64, nullptr,
                        round % 3 == 0 ? kScheduleJobDirect : kScheduleJobDefault);
                    SyncJobFence(fence);
                    for (int32_t& part : p->parts)
                    {
                        p->sum += part;
                        part = 0;
                    }
                }
                return nullptr;
            },
            &producer);
    }
    for (Producer& producer : producers)
    {
        producer.thread.WaitForExit(false);
        EXPECT_EQ(200 * (64 * 65 / 2), producer.sum);
    }
}

// A chain in which every job depends on the one before, each filling a fence
// that was used before: the jobs run strictly in order although any worker
// may take any of them. The counter is plain memory on purpose, so the
// thread sanitizer sees whether the fences order the accesses.
TEST_P(JobsScheduler, MillionDependentJobsWithReusedFencesRunInOrder)
{
    struct Chain
    {
        int64_t counter = 0;
        int64_t outOfOrder = 0;
    };
    struct Link
    {
        Chain* chain;
        int64_t expected;
    };
    // The fences are used in turn: each is filled again this many jobs later.
    const int kFenceCount = 64;
    // A million jobs with one to three workers. Without workers the waiter
    // runs every job itself and the ordering is trivial: a tenth does. With
    // more workers nearly all of them spin on the one job before theirs,
    // which on a loaded machine (a sanitizer build, other tests at once)
    // takes minutes without testing anything more: a short chain does.
    const int32_t workers = GetJobWorkerCount();
    const int64_t kJobs = workers == 0 ? 100000 : workers <= 3 ? 1000000 : 20000;

    Chain chain;
    JobFence fences[kFenceCount];
    Link links[kFenceCount];
    for (int64_t i = 0; i < kJobs; ++i)
    {
        JobFence& fence = fences[i % kFenceCount];
        const JobFence& previous = fences[(i + kFenceCount - 1) % kFenceCount];
        // Filling a used fence waits for it first, so its link is free again.
        SyncJobFence(fence);
        Link& link = links[i % kFenceCount];
        link = Link{&chain, i};
        ScheduleJobDepends(
            fence,
            [](void* data)
            {
                Link* l = (Link*)data;
                if (l->chain->counter != l->expected)
                    ++l->chain->outOfOrder;
                l->chain->counter = l->expected + 1;
            },
            &link, previous);
    }
    for (JobFence& fence : fences)
        SyncJobFence(fence);
    EXPECT_EQ(kJobs, chain.counter);
    EXPECT_EQ(0, chain.outOfOrder);
}

TEST_P(JobsScheduler, FenceListWaitsForEveryFenceItCollected)
{
    Counter counters[3];
    JobFence list;
    // Capacity 2 with three entries: the list must grow rather than overrun.
    BeginJobFenceList(list, 2);
    for (Counter& counter : counters)
        ScheduleJobForEachIntoList(list, CountIndexedRun, &counter, 20, JobFence(), CountCompletion);
    EndJobFenceList(list);
    ASSERT_FALSE(list.IsEmpty());
    SyncJobFence(list);
    for (const Counter& counter : counters)
    {
        EXPECT_EQ(20, counter.runs);
        EXPECT_EQ(1, counter.completions);
    }

    // Waiting on a list that was never ended waits for its fences and frees it.
    Counter open;
    BeginJobFenceList(list, 4);
    ScheduleJobForEachIntoList(list, CountIndexedRun, &open, 7, JobFence());
    SyncJobFence(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(7, open.runs);
}

TEST_P(JobsScheduler, BatchedJobsAllRunOnce)
{
    const int kJobs = 300;
    std::vector<Counter> counters(kJobs);
    std::vector<JobFence> fences(kJobs);
    {
        JobBatcher batcher;
        for (int i = 0; i < kJobs; ++i)
            batcher.ScheduleJob(fences[i], CountRun, &counters[i], i > 0 ? fences[i - 1] : JobFence());
    }
    for (JobFence& fence : fences)
        SyncJobFence(fence);
    for (const Counter& counter : counters)
        EXPECT_EQ(1, counter.runs);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobsScheduler, testing::Values(1, 2, 4, GetProcessorCount()),
                         [](const testing::TestParamInfo<int32_t>& info)
                         { return "Processors" + std::to_string(info.index) + "_" + std::to_string(info.param); });

// Released groups are in the queue, where ExecuteOneJob finds them; held ones
// are not. Without workers nothing else takes them, so this shows exactly
// when a batch is released.
TEST(JobsBatcher, ReleasesWhenTheLimitIsReachedOrOnKick)
{
    ScopedJobScheduler scheduler(1);
    struct Case
    {
        int32_t limit;
        // After each of five jobs: how many jobs have been released so far.
        int released[5];
    };
    const Case cases[] = {
        {2, {0, 2, 2, 4, 4}},
        {JobBatcher::kReleaseOnKickOnly, {0, 0, 0, 0, 0}},
        // Per worker count: without workers that is every job.
        {JobBatcher::kReleasePerWorkerCount, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        Counter counter;
        JobFence fences[5];
        int executed = 0;
        {
            JobBatcher batcher(kScheduleJobDefault, c.limit);
            for (int i = 0; i < 5; ++i)
            {
                batcher.ScheduleJob(fences[i], CountRun, &counter);
                while (ExecuteOneJob())
                    ++executed;
                EXPECT_EQ(c.released[i], executed) << "after job " << i;
            }
        }
        // Destruction releases whatever is left.
        while (ExecuteOneJob())
            ++executed;
        EXPECT_EQ(5, executed);
        EXPECT_EQ(5, counter.runs);
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
}

TEST(JobsBatcher, UnreleasedJobRunsOnTheThreadThatWaitsForIt)
{
    ScopedJobScheduler scheduler(4);
    RunLog log;
    Tagged tagged = {&log, 7};
    JobFence fence;
    JobBatcher batcher(kScheduleJobDefault, JobBatcher::kReleaseOnKickOnly);
    batcher.ScheduleJob(fence, LogTagged, &tagged);
    SyncJobFence(fence);
    EXPECT_EQ((std::vector<int>{7}), log.entries);
    EXPECT_TRUE(log.AllOnThisThread());
    // Releasing it afterwards must not run it again.
    batcher.Kick();
    JobFence after;
    ScheduleJob(after, LogTagged, &tagged);
    SyncJobFence(after);
    EXPECT_EQ(2u, log.entries.size());
}

TEST(JobsRanges, SplitsByWorkersMinimumAndTheCap)
{
    struct Case
    {
        int32_t processors;
        int64_t elements;
        int64_t minimum;
        std::vector<int64_t> counts;
    };
    const Case cases[] = {
        {4, 100000, 4096, {12500, 12500, 12500, 12500, 12500, 12500, 12500, 12500}},
        {4, 100000, 0, {100000}},
        {2, 10, 4, {3, 3, 4}},
        // Without workers everything is one range.
        {1, 100000, 1, {100000}},
        // Never more than 16, however many workers.
        {64, 1600, 1, std::vector<int64_t>(16, 100)},
        {4, 0, 1, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.processors << " " << c.elements << " " << c.minimum);
        ScopedJobScheduler scheduler(c.processors);
        JobRange ranges[kMaxJobRanges];
        int count = CalculateJobRanges(ranges, c.elements, c.minimum);
        ASSERT_EQ(c.counts.size(), (size_t)count);
        int64_t start = 0;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(start, ranges[i].start);
            EXPECT_EQ(c.counts[i], ranges[i].count);
            EXPECT_EQ(count, ranges[i].rangeCount);
            start += ranges[i].count;
        }
    }
}
