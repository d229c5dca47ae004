#include "Runtime/Jobs/JobScheduler.h"

#include <climits>
#include <cstring>
#include <new>

#include "Runtime/Jobs/JobSchedulerInternal.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const int32_t kMaxJobWorkers = 128;
const char* const kJobWorkerThreadName = "VantuWorker";
// Group fences hold even tags, so an odd one marks a fence whose group word
// holds a fence list instead.
const uint64_t kJobFenceListTag = 1;
// A for-each over at most this many indices gets one item per index.
const uint32_t kMinForEachItemsBeforeSplit = 64;

// The pools exist from CreateJobScheduler until DestroyJobScheduler. Records
// are only freed then, which is what lets the lock-free structures read a
// record that another thread has just recycled.
AtomicStack<JobGroupNode>* s_GroupNodePool = nullptr;
AtomicStack<JobItem>* s_JobItemPool = nullptr;
JobScheduler* s_Scheduler = nullptr;

// A waiter never sleeps, but the thread whose job it waits for may have lost
// its processor to it: on a loaded machine, spinning on would only burn the
// time slice that thread needs. So a long spin gives the processor away now
// and then, staying runnable.
class SpinWait
{
public:
    void Pause()
    {
        if (++m_Spins < kSpinsBeforeYield)
        {
            SpinLoopPause();
            return;
        }
        m_Spins = 0;
        ThreadYield();
    }

private:
    enum
    {
        kSpinsBeforeYield = 64
    };
    uint32_t m_Spins = 0;
};

// Reads the pair, not the tag word alone: the acquiring read of the pointer
// word, where the pair's compare-and-swap is made, is what orders the work of
// a finished group before whatever the reader does next (and what the thread
// sanitizer follows).
inline uint64_t LoadTag(const JobGroup* group)
{
    return AtomicLoadPair(&group->jobs).counter;
}

inline void StorePair(AtomicPair* target, void* pointer, uint64_t counter)
{
    AtomicPair value;
    value.pointer = pointer;
    value.counter = counter;
    AtomicExchangePair(target, value);
}

inline JobItem* LoadNext(JobItem* item)
{
    return AtomicLoad<kAtomicRelaxed>(&item->next);
}

inline void StoreNext(JobItem* item, JobItem* next)
{
    AtomicStore<kAtomicRelaxed>(&item->next, next);
}

JobGroup* AcquireGroup()
{
    JobGroupNode* node = s_GroupNodePool->Pop();
    JobGroup* group;
    if (node != nullptr)
    {
        group = AtomicLoad<kAtomicRelaxed>(&node->group);
    }
    else
    {
        node =
            (JobGroupNode*)AllocateWithLabel(sizeof(JobGroupNode), 16, kMemThread, kAllocateOptionNone, "", __LINE__);
        group =
            new (AllocateWithLabel(sizeof(JobGroup), alignof(JobGroup), kMemThread, kAllocateOptionNone, "", __LINE__))
                JobGroup();
        group->jobs.pointer = nullptr;
        group->jobs.counter = 0;
        AtomicStore<kAtomicRelaxed>(&node->group, group);
    }
    AtomicStore<kAtomicRelaxed>(&node->next, (JobGroupNode*)nullptr);
    AtomicStore<kAtomicRelaxed>(&group->node, node);
    group->last = nullptr;
    group->completion = nullptr;
    group->completionData = nullptr;
    group->dependency = nullptr;
    group->dependencyTag = 0;
    return group;
}

JobItem* AllocateJobItem()
{
    return (JobItem*)AllocateWithLabel(sizeof(JobItem), 16, kMemThread, kAllocateOptionNone, "", __LINE__);
}

// Takes count items for the group, linked in order, and lets fill(item, i)
// set each one's function, data and index.
template <class Fill>
void AcquireJobItems(uint32_t count, JobGroup* group, JobItem** first, JobItem** last, Fill fill)
{
    JobItem* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        JobItem* item = s_JobItemPool->Pop();
        if (item == nullptr)
            item = AllocateJobItem();
        item->group = group;
        fill(item, i);
        if (previous != nullptr)
            StoreNext(previous, item);
        else
            *first = item;
        previous = item;
    }
    StoreNext(previous, nullptr);
    *last = previous;
}

// A fence list: one block of temporary job memory, a header and then the fences.
struct alignas(16) JobFenceList
{
    uint32_t capacity;
    uint32_t count;
    uint32_t closed;
    uint32_t padding;

    JobFence* Fences() { return (JobFence*)(this + 1); }
};

bool IsFenceList(const JobFence& fence)
{
    return fence.group != nullptr && fence.tag == kJobFenceListTag;
}

JobFenceList* GetFenceList(const JobFence& fence)
{
    return (JobFenceList*)(void*)fence.group;
}

JobFenceList* AllocateFenceList(uint32_t capacity)
{
    JobFenceList* list = (JobFenceList*)AllocateWithLabel(sizeof(JobFenceList) + sizeof(JobFence) * capacity, 16,
                                                          kMemTempJobAlloc, kAllocateOptionNone, "", __LINE__);
    list->capacity = capacity;
    list->count = 0;
    list->closed = 0;
    list->padding = 0;
    return list;
}

void WaitForFenceListFences(JobFenceList* list)
{
    for (uint32_t i = 0; i < list->count; ++i)
    {
        JobFence fence = list->Fences()[i];
        SyncJobFence(fence);
    }
}

void FenceListJob(void* userData)
{
    JobFenceList* list = (JobFenceList*)userData;
    WaitForFenceListFences(list);
    FreeWithLabel(list, kMemTempJobAlloc);
}
}  // namespace

// Wakes sleeping workers. The count and its maximum live here so that a
// signal without a sleeper costs one compare-and-swap, and a burst of
// signals never banks more wake-ups than there are workers.
class JobWakeSemaphore
{
public:
    explicit JobWakeSemaphore(int32_t maximum) : m_Count(0), m_Maximum(maximum) {}

    void Signal(uint32_t times)
    {
        MemoryBarrier();
        for (uint32_t i = 0; i < times; ++i)
        {
            for (;;)
            {
                int32_t count = AtomicLoad<kAtomicRelaxed>(&m_Count);
                if (count >= m_Maximum)
                    return;
                if (AtomicCompareExchange(&m_Count, count + 1, count))
                {
                    if (count < 0)
                        m_Semaphore.Signal();
                    break;
                }
            }
        }
    }

    void Wait()
    {
        // Work often arrives right after a worker ran out of it: a short
        // spin catches that signal without the two system calls of a sleep
        // and a wake-up. The spin gives the processor away now and then: a
        // worker just woken is usually placed on its waker's processor, and
        // on a loaded machine, spinning there would keep the thread that
        // schedules and waits for the work off it for a whole time slice.
        for (uint32_t spin = 0; spin < kSpinsBeforeSleep; ++spin)
        {
            int32_t count = AtomicLoad<kAtomicRelaxed>(&m_Count);
            if (count > 0 && AtomicCompareExchange(&m_Count, count - 1, count))
            {
                MemoryBarrier();
                return;
            }
            if ((spin & 63) == 63)
                ThreadYield();
            else
                SpinLoopPause();
        }
        for (;;)
        {
            int32_t count = AtomicLoad<kAtomicRelaxed>(&m_Count);
            if (count <= INT32_MIN + 1)
                return;
            if (AtomicCompareExchange(&m_Count, count - 1, count))
            {
                if (count <= 0)
                    m_Semaphore.WaitForSignal();
                break;
            }
        }
        MemoryBarrier();
    }

private:
    enum
    {
        kSpinsBeforeSleep = 2000
    };
    alignas(64) volatile int32_t m_Count;
    int64_t m_Maximum;
    Semaphore m_Semaphore;
};

class JobScheduler
{
public:
    explicit JobScheduler(int32_t workerCount);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    int32_t GetWorkerCount() const { return m_WorkerCount; }
    const JobFence& GetRootFence() const { return m_RootFence; }

    void ResolveDependency(const JobFence& dependsOn, int flags, JobGroup* group);
    void Kick(JobGroup* group, JobItem* first, uint32_t count, int flags, JobFence& fence);
    void ReleaseHeldGroups(JobGroup* first, JobGroup* last);
    void WaitForGroup(JobGroup* group, uint64_t fenceTag);
    bool ExecuteOne();

private:
    static void* WorkerMain(void* userData);

    void WakeWorkers(uint32_t jobs)
    {
        if (m_WorkerCount > 0)
            m_Wake.Signal(jobs < (uint32_t)m_WorkerCount ? jobs : (uint32_t)m_WorkerCount);
    }
    bool RunJobItem(JobItem* item, uint64_t finishingTag, uint32_t decrement);
    bool RunReadyJob();
    int TakeJobList(JobGroup* group, AtomicPair pair, uint32_t decrement);
    void DropQueueReference(JobGroup* group);
    JobGroup* DequeueGroup();
    bool TakeQueuedGroup();
    void MoveQueuedGroupToReadyStack();

    AtomicStack<JobItem> m_ReadyJobs;
    JobGroupQueue m_GroupQueue;
    JobWakeSemaphore m_Wake;
    JobGroup* m_RootGroup;
    JobFence m_RootFence;
    int32_t m_WorkerCount;
    Thread* m_Workers;
    alignas(64) int32_t m_Quit;
};

JobGroupQueue::JobGroupQueue(JobGroupNode* dummy)
{
    AtomicStore<kAtomicRelaxed>(&dummy->next, (JobGroupNode*)nullptr);
    m_Head.pointer = dummy;
    m_Head.counter = 0;
    m_Tail = dummy;
}

void JobGroupQueue::Enqueue(JobGroupNode* first, JobGroupNode* last)
{
    AtomicStore<kAtomicRelaxed>(&last->next, (JobGroupNode*)nullptr);
    // A plain exchange, with no counter beside it: nobody compares against the tail.
    JobGroupNode* previous = AtomicExchange(&m_Tail, last);
    // Until this store the chain is cut after previous and the queue reads
    // shorter than it is; the kick that follows wakes the workers again.
    AtomicStore<kAtomicRelease>(&previous->next, first);
}

JobGroupNode* JobGroupQueue::Dequeue()
{
    AtomicPair head = AtomicLoadPair(&m_Head);
    for (;;)
    {
        JobGroupNode* front = (JobGroupNode*)head.pointer;
        JobGroupNode* next = AtomicLoad<kAtomicAcquire>(&front->next);
        if (next == nullptr)
            return nullptr;
        // Read before the swap: once next is the new front, the dequeue after
        // this one writes its successor's group into it.
        JobGroup* group = AtomicLoad<kAtomicRelaxed>(&next->group);
        AtomicPair desired;
        desired.pointer = next;
        desired.counter = head.counter + 1;
        if (AtomicCompareExchangePair(&m_Head, head, desired))
        {
            // The old front leaves with the group; next stays as the dummy.
            AtomicStore<kAtomicRelaxed>(&front->group, group);
            return front;
        }
    }
}

JobScheduler::JobScheduler(int32_t workerCount)
    : m_GroupQueue(
          (JobGroupNode*)AllocateWithLabel(sizeof(JobGroupNode), 16, kMemThread, kAllocateOptionNone, "", __LINE__)),
      m_Wake(workerCount),
      m_WorkerCount(workerCount),
      m_Workers(nullptr),
      m_Quit(0)
{
    AtomicStore<kAtomicRelaxed>(&m_GroupQueue.GetDummy()->group, (JobGroup*)nullptr);

    // The root group never gets jobs: its tag stays where it was built, so its
    // fence would read pending forever; dependency checks skip it instead.
    m_RootGroup = AcquireGroup();
    m_RootFence.group = m_RootGroup;
    m_RootFence.tag = m_RootGroup->jobs.counter + 2;

    if (m_WorkerCount > 0)
    {
        m_Workers = (Thread*)AllocateWithLabel(sizeof(Thread) * m_WorkerCount, alignof(Thread), kMemJobScheduler,
                                               kAllocateOptionNone, "", __LINE__);
        for (int32_t i = 0; i < m_WorkerCount; ++i)
        {
            new (&m_Workers[i]) Thread();
            m_Workers[i].SetName(kJobWorkerThreadName);
        }
        for (int32_t i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].Run(WorkerMain, this);
    }
}

JobScheduler::~JobScheduler()
{
    AtomicStore(&m_Quit, 1);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Wake.Signal(1);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
    {
        m_Workers[i].WaitForExit(true);
        m_Workers[i].~Thread();
    }
    FreeWithLabel(m_Workers, kMemJobScheduler);
    m_Workers = nullptr;
    m_WorkerCount = 0;

    // Work nobody waited for (all of it can be left over without workers)
    // runs now, so that its records come home and no fence stays pending.
    while (ExecuteOne())
    {
    }

    s_GroupNodePool->Push(m_RootGroup->node);
    FreeWithLabel(m_GroupQueue.GetDummy(), kMemThread);
}

void* JobScheduler::WorkerMain(void* userData)
{
    JobScheduler* scheduler = (JobScheduler*)userData;
    while (AtomicLoad<kAtomicAcquire>(&scheduler->m_Quit) == 0)
    {
        if (scheduler->RunReadyJob())
            continue;
        if (scheduler->TakeQueuedGroup())
            continue;
        scheduler->m_Wake.Wait();
    }
    return nullptr;
}

void JobScheduler::ResolveDependency(const JobFence& dependsOn, int flags, JobGroup* group)
{
    JobFence dependency = dependsOn;
    if (IsFenceList(dependsOn))
    {
        // An open list belongs to its fence, which may grow or free it at any
        // time, so no job may keep a pointer to it. The group depends instead
        // on one job that waits for a copy of the fences collected so far;
        // scheduling never waits.
        JobFenceList* open = GetFenceList(dependsOn);
        dependency.Clear();
        if (open->count > 0)
        {
            JobFenceList* copy = AllocateFenceList(open->count);
            memcpy(copy->Fences(), open->Fences(), sizeof(JobFence) * open->count);
            copy->count = open->count;
            copy->closed = 1;
            ::ScheduleJob(dependency, FenceListJob, copy, 0);
        }
    }
    if (dependency.group == nullptr)
    {
        if ((flags & kScheduleJobNoDefaultDependency) == 0)
        {
            group->dependency = m_RootFence.group;
            group->dependencyTag = m_RootFence.tag;
        }
        return;
    }
    group->dependency = dependency.group;
    group->dependencyTag = dependency.tag;
}

void JobScheduler::Kick(JobGroup* group, JobItem* first, uint32_t count, int flags, JobFence& fence)
{
    uint64_t tag = AtomicLoad<kAtomicRelaxed>(&group->jobs.counter);
    if (first == nullptr)
    {
        AtomicStore<kAtomicRelaxed>(&group->pending, 0);
        s_GroupNodePool->Push(group->node);
        fence.Clear();
        return;
    }
    // Set before the group is published: from then on it may finish and be
    // reused at any moment.
    fence.group = group;
    fence.tag = tag + 2;
    if (flags & kScheduleJobDirect)
    {
        AtomicStore<kAtomicRelaxed>(&group->pending, (int32_t)count);
        StorePair(&group->jobs, nullptr, tag + 1);
        m_ReadyJobs.PushChain(first, group->last);
    }
    else
    {
        AtomicStore<kAtomicRelaxed>(&group->pending, (int32_t)(count | kJobPendingQueuedBit));
        StorePair(&group->jobs, first, tag);
        m_GroupQueue.Enqueue(group->node, group->node);
    }
    WakeWorkers(count);
}

void JobScheduler::ReleaseHeldGroups(JobGroup* first, JobGroup* last)
{
    uint32_t jobs = 0;
    for (JobGroup* group = first;;)
    {
        jobs += (uint32_t)AtomicLoad<kAtomicRelaxed>(&group->pending) & kJobPendingCountMask;
        if (group == last)
            break;
        JobGroupNode* next = AtomicLoad<kAtomicRelaxed>(&group->node->next);
        group = AtomicLoad<kAtomicRelaxed>(&next->group);
    }
    m_GroupQueue.Enqueue(first->node, last->node);
    WakeWorkers(jobs);
}

bool JobScheduler::RunJobItem(JobItem* item, uint64_t finishingTag, uint32_t decrement)
{
    JobGroup* group = item->group;
    JobGroup* dependency = group->dependency;
    if (dependency != nullptr && dependency != m_RootGroup)
        WaitForGroup(dependency, group->dependencyTag);

    if (item->index & kJobIndexForEachBit)
    {
        const uint32_t first = item->index & kJobPendingCountMask;
        for (uint32_t i = first; i < first + item->indexCount; ++i)
            item->function.forEach(item->userData, i);
    }
    else
        item->function.single(item->userData);

    int32_t result = AtomicAdd(&group->pending, (int32_t)(0u - decrement));
    bool finished = ((uint32_t)result & kJobPendingCountMask) == 0;
    if (finished)
    {
        if (group->completion != nullptr)
            group->completion(group->completionData);
        StorePair(&group->jobs, nullptr, finishingTag);
        // Nobody else refers to the group any more: neither a job nor the queue.
        if (result == 0)
            s_GroupNodePool->Push(AtomicLoad<kAtomicRelaxed>(&group->node));
    }
    s_JobItemPool->Push(item);
    return finished;
}

bool JobScheduler::RunReadyJob()
{
    JobItem* item = m_ReadyJobs.Pop();
    if (item == nullptr)
        return false;
    RunJobItem(item, LoadTag(item->group) + 1, 1);
    return true;
}

// Takes the job list read as pair; pushes all but its head onto the ready
// stack and runs the head. 1: the list had one job, which ran; -1: it had more;
// 0: someone else took it first.
int JobScheduler::TakeJobList(JobGroup* group, AtomicPair pair, uint32_t decrement)
{
    AtomicPair expected = pair;
    AtomicPair desired;
    desired.pointer = nullptr;
    desired.counter = pair.counter + 1;
    while (!AtomicCompareExchangePair(&group->jobs, expected, desired))
    {
        // A read of the pair may mix two states and fail without anything
        // having changed; only a list that is really gone is lost.
        if (expected.pointer == nullptr || expected.counter != pair.counter)
        {
            if (decrement & kJobPendingQueuedBit)
                DropQueueReference(group);
            return 0;
        }
    }
    JobItem* head = (JobItem*)expected.pointer;
    JobItem* next = LoadNext(head);
    int result = 1;
    if (next != nullptr)
    {
        // Counted before the jobs are out: from then on the group may finish
        // and be reused.
        uint32_t jobs = (uint32_t)AtomicLoad<kAtomicRelaxed>(&group->pending) & kJobPendingCountMask;
        m_ReadyJobs.PushChain(next, group->last);
        result = -1;
        // The workers woken for this group may have looked before the jobs
        // were here and gone back to sleep.
        WakeWorkers(jobs);
    }
    RunJobItem(head, pair.counter + 2, decrement);
    return result;
}

void JobScheduler::DropQueueReference(JobGroup* group)
{
    int32_t result = AtomicAdd(&group->pending, (int32_t)kJobPendingQueuedBit);
    if (result != 0)
        return;
    // The last job has counted itself out but may still be storing the
    // finished tag; the record must not be reused before that store.
    SpinWait spin;
    while (LoadTag(group) & 1)
        spin.Pause();
    s_GroupNodePool->Push(AtomicLoad<kAtomicRelaxed>(&group->node));
}

JobGroup* JobScheduler::DequeueGroup()
{
    JobGroupNode* node = m_GroupQueue.Dequeue();
    if (node == nullptr)
        return nullptr;
    JobGroup* group = AtomicLoad<kAtomicRelaxed>(&node->group);
    AtomicStore<kAtomicRelaxed>(&group->node, node);
    return group;
}

bool JobScheduler::TakeQueuedGroup()
{
    JobGroup* group = DequeueGroup();
    if (group == nullptr)
        return false;
    AtomicPair pair = AtomicLoadPair(&group->jobs);
    if (pair.pointer != nullptr)
        TakeJobList(group, pair, kJobPendingQueuedBit | 1);
    else
        DropQueueReference(group);
    return true;
}

// Without workers nobody drains the queue; each wait moves one group's jobs
// to the ready stack, where they run when someone waits for that group.
void JobScheduler::MoveQueuedGroupToReadyStack()
{
    JobGroup* group = DequeueGroup();
    if (group == nullptr)
        return;
    AtomicPair pair = AtomicLoadPair(&group->jobs);
    if (pair.pointer != nullptr)
    {
        AtomicPair desired;
        desired.pointer = nullptr;
        desired.counter = pair.counter + 1;
        if (AtomicCompareExchangePair(&group->jobs, pair, desired))
            m_ReadyJobs.PushChain((JobItem*)pair.pointer, group->last);
    }
    DropQueueReference(group);
}

void JobScheduler::WaitForGroup(JobGroup* group, uint64_t fenceTag)
{
    AtomicPair pair = AtomicLoadPair(&group->jobs);
    bool done = false;
    SpinWait spin;
    if (pair.counter == fenceTag - 2 && pair.pointer != nullptr)
        done = TakeJobList(group, pair, 1) == 1;

    while (!done && LoadTag(group) == fenceTag - 1)
    {
        // Look for a job of this group; jobs of other groups are set aside and
        // given back before the found one runs, since it may wait for them.
        JobItem* asideFirst = nullptr;
        JobItem* asideLast = nullptr;
        uint32_t asideCount = 0;
        JobItem* found = nullptr;
        while (JobItem* item = m_ReadyJobs.Pop())
        {
            if (item->group == group && LoadTag(group) == fenceTag - 1)
            {
                found = item;
                break;
            }
            StoreNext(item, nullptr);
            if (asideLast != nullptr)
                StoreNext(asideLast, item);
            else
                asideFirst = item;
            asideLast = item;
            ++asideCount;
        }
        if (asideFirst != nullptr)
        {
            m_ReadyJobs.PushChain(asideFirst, asideLast);
            WakeWorkers(asideCount);
        }
        if (found != nullptr)
            done = RunJobItem(found, fenceTag, 1);
        else
            spin.Pause();
    }

    if (m_WorkerCount == 0)
        MoveQueuedGroupToReadyStack();
}

bool JobScheduler::ExecuteOne()
{
    return RunReadyJob() || TakeQueuedGroup();
}

void CreateJobScheduler()
{
    CreateJobSchedulerForProcessorCount(GetAvailableProcessorCount());
}

void CreateJobSchedulerForProcessorCount(int32_t processorCount)
{
    s_GroupNodePool = VANTU_NEW(AtomicStack<JobGroupNode>, kMemJobScheduler);
    s_JobItemPool = VANTU_NEW(AtomicStack<JobItem>, kMemJobScheduler);
    int32_t workers = processorCount - 1;
    if (workers < 0)
        workers = 0;
    if (workers > kMaxJobWorkers)
        workers = kMaxJobWorkers;
    s_Scheduler = VANTU_NEW(JobScheduler, kMemJobScheduler, workers);
}

void DestroyJobScheduler()
{
    if (s_Scheduler == nullptr)
        return;
    VANTU_DELETE(s_Scheduler, kMemJobScheduler);
    s_Scheduler = nullptr;

    JobGroupNode* node = s_GroupNodePool->TakeAll();
    while (node != nullptr)
    {
        JobGroupNode* next = node->next;
        FreeWithLabel(node->group, kMemThread);
        FreeWithLabel(node, kMemThread);
        node = next;
    }
    JobItem* item = s_JobItemPool->TakeAll();
    while (item != nullptr)
    {
        JobItem* next = item->next;
        FreeWithLabel(item, kMemThread);
        item = next;
    }
    VANTU_DELETE(s_GroupNodePool, kMemJobScheduler);
    VANTU_DELETE(s_JobItemPool, kMemJobScheduler);
    s_GroupNodePool = nullptr;
    s_JobItemPool = nullptr;
}

JobScheduler* GetJobScheduler()
{
    return s_Scheduler;
}

int32_t GetJobWorkerCount()
{
    return s_Scheduler != nullptr ? s_Scheduler->GetWorkerCount() : 0;
}

namespace
{
// Waits on and empties the fence a scheduling call is about to fill.
inline void PrepareFence(JobFence& fence)
{
    if (fence.group != nullptr)
        SyncJobFence(fence);
}

// How many items a for-each over count indices is split into. Up to a few
// items per thread every index is an item of its own; beyond that, items run
// consecutive indices. Each item costs every thread that takes it a turn on
// the shared ready stack, and thousands of tiny items would spend more time
// there than in their work.
uint32_t ForEachItemCount(uint32_t count, int32_t workers)
{
    uint32_t most = 8 * (uint32_t)(workers + 1);
    if (most < kMinForEachItemsBeforeSplit)
        most = kMinForEachItemsBeforeSplit;
    return count < most ? count : most;
}

void ScheduleJobArray(JobFence& fence, const JobInfo* jobs, uint32_t count, const JobFence& dependsOn, int flags)
{
    // Copied first: the dependency may be the very fence about to be emptied.
    JobFence dependency = dependsOn;
    PrepareFence(fence);
    JobGroup* group = AcquireGroup();
    s_Scheduler->ResolveDependency(dependency, flags, group);
    JobItem* first = nullptr;
    if (count > 0)
    {
        AcquireJobItems(count, group, &first, &group->last,
                        [jobs](JobItem* item, uint32_t i)
                        {
                            item->function.single = jobs[i].function;
                            item->userData = jobs[i].userData;
                            item->index = 0;
                            item->indexCount = 1;
                        });
    }
    s_Scheduler->Kick(group, first, count, flags, fence);
}
}  // namespace

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn, int flags)
{
    JobInfo job = {function, userData};
    ScheduleJobArray(fence, &job, 1, dependsOn, flags);
}

void ScheduleJobGroup(JobFence& fence, const JobInfo* jobs, uint32_t count, int flags)
{
    ScheduleJobGroupDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleJobGroupDepends(JobFence& fence, const JobInfo* jobs, uint32_t count, const JobFence& dependsOn, int flags)
{
    if (count == 0)
        return;
    ScheduleJobArray(fence, jobs, count, dependsOn, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobFunc completion,
                        int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), completion, flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                               const JobFence& dependsOn, JobFunc completion, int flags)
{
    JobFence dependency = dependsOn;
    PrepareFence(fence);
    JobGroup* group = AcquireGroup();
    s_Scheduler->ResolveDependency(dependency, flags, group);
    JobItem* first = nullptr;
    uint32_t items = ForEachItemCount(count, s_Scheduler->GetWorkerCount());
    if (count > 0)
    {
        // Item i runs the indices from i * count / items up to the next item's first.
        AcquireJobItems(items, group, &first, &group->last,
                        [function, userData, count, items](JobItem* item, uint32_t i)
                        {
                            uint32_t start = (uint32_t)((uint64_t)i * count / items);
                            uint32_t end = (uint32_t)((uint64_t)(i + 1) * count / items);
                            item->function.forEach = function;
                            item->userData = userData;
                            item->index = start | kJobIndexForEachBit;
                            item->indexCount = end - start;
                        });
        group->completion = completion;
        group->completionData = userData;
    }
    s_Scheduler->Kick(group, first, items, flags, fence);
}

void SyncJobFence(JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    if (fence.tag == kJobFenceListTag)
    {
        JobFenceList* list = GetFenceList(fence);
        fence.Clear();
        WaitForFenceListFences(list);
        FreeWithLabel(list, kMemTempJobAlloc);
        return;
    }
    s_Scheduler->WaitForGroup(fence.group, fence.tag);
    fence.Clear();
}

bool ExecuteOneJob()
{
    return s_Scheduler->ExecuteOne();
}

int CalculateJobRanges(JobRange* ranges, int64_t elements, int64_t minimumPerRange)
{
    int64_t workers = GetJobWorkerCount();
    int64_t count = 1;
    if (workers > 0)
    {
        int64_t byMinimum = minimumPerRange > 0 ? elements / minimumPerRange : 0;
        count = 2 * workers + 2;
        if (byMinimum + 1 < count)
            count = byMinimum + 1;
        if (count > kMaxJobRanges)
            count = kMaxJobRanges;
        // A negative element count must not give no ranges, or zero of them to divide by.
        if (count < 1)
            count = 1;
    }
    int64_t perRange = elements / count;
    for (int64_t i = 0; i < count; ++i)
    {
        ranges[i].start = i * perRange;
        ranges[i].count = perRange;
        ranges[i].rangeCount = count;
    }
    ranges[count - 1].count = elements - perRange * (count - 1);
    return (int)count;
}

void BeginJobFenceList(JobFence& fence, uint32_t capacity)
{
    PrepareFence(fence);
    fence.group = (JobGroup*)(void*)AllocateFenceList(capacity);
    fence.tag = kJobFenceListTag;
}

void ScheduleJobForEachIntoList(JobFence& listFence, JobForEachFunc function, void* userData, uint32_t count,
                                const JobFence& dependsOn, JobFunc completion, int flags)
{
    if (!IsFenceList(listFence))
    {
        // Without a list there is nothing to append to; the fence stands for
        // the new work alone.
        ScheduleJobForEachDepends(listFence, function, userData, count, dependsOn, completion, flags);
        return;
    }
    JobFenceList* list = GetFenceList(listFence);
    if (list->count == list->capacity)
    {
        // Writing past the block would corrupt whatever follows it: the list
        // grows instead.
        JobFenceList* grown = AllocateFenceList(list->capacity > 0 ? list->capacity * 2 : 4);
        memcpy(grown->Fences(), list->Fences(), sizeof(JobFence) * list->count);
        grown->count = list->count;
        FreeWithLabel(list, kMemTempJobAlloc);
        list = grown;
        listFence.group = (JobGroup*)(void*)list;
    }
    JobFence fence;
    ScheduleJobForEachDepends(fence, function, userData, count, dependsOn, completion, flags);
    list->Fences()[list->count++] = fence;
}

void EndJobFenceList(JobFence& listFence, int flags)
{
    if (!IsFenceList(listFence))
        return;
    JobFenceList* list = GetFenceList(listFence);
    listFence.Clear();
    list->closed = 1;
    ScheduleJob(listFence, FenceListJob, list, flags);
}

JobGroup* BuildHeldJobGroup(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn)
{
    JobGroup* group = AcquireGroup();
    s_Scheduler->ResolveDependency(dependsOn, kScheduleJobNoDefaultDependency, group);
    JobItem* first = nullptr;
    AcquireJobItems(1, group, &first, &group->last,
                    [function, userData](JobItem* item, uint32_t)
                    {
                        item->function.single = function;
                        item->userData = userData;
                        item->index = 0;
                        item->indexCount = 1;
                    });
    uint64_t tag = AtomicLoad<kAtomicRelaxed>(&group->jobs.counter);
    AtomicStore<kAtomicRelaxed>(&group->pending, (int32_t)(1u | kJobPendingQueuedBit));
    StorePair(&group->jobs, first, tag);
    fence.group = group;
    fence.tag = tag + 2;
    return group;
}

void LinkHeldJobGroups(JobGroup* previous, JobGroup* next)
{
    AtomicStore<kAtomicRelaxed>(&previous->node->next, next->node);
}

void ReleaseHeldJobGroups(JobGroup* first, JobGroup* last)
{
    s_Scheduler->ReleaseHeldGroups(first, last);
}

JobFence GetRootJobFence()
{
    return s_Scheduler->GetRootFence();
}
