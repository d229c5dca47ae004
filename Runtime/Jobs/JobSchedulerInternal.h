#pragma once

// The records of the job scheduler and the lock-free structures they move
// through. Shared by the scheduler, the batcher and their tests.

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Threads/AtomicOps.h"

// One job. Pooled for the life of the scheduler.
struct JobItem
{
    // Link in a group's job list, the ready-job stack or the free list. Read
    // by threads holding a stale view of a stack, hence always accessed
    // atomically.
    JobItem* next;
    union
    {
        JobFunc single;
        JobForEachFunc forEach;
    } function;
    void* userData;
    // Bit 31 set: function.forEach(userData, i) for the indexCount indices
    // from the low 31 bits on, in order; clear: function.single(userData).
    uint32_t index;
    uint32_t indexCount;
    JobGroup* group;
};

// The unit a group moves through the group queue and the free list with. A
// dequeue hands the group over to the node in front of it, so a group's node
// changes as it passes through the queue; the group always knows its current one.
struct JobGroupNode
{
    JobGroupNode* next;
    JobGroup* group;
};

enum
{
    kJobIndexForEachBit = 0x80000000u,
    // Set in a group's pending count while the group queue still refers to its node.
    kJobPendingQueuedBit = 0x80000000u,
    kJobPendingCountMask = 0x7fffffffu,
};

struct alignas(64) JobGroup
{
    // {first job not yet taken, tag}. A fence for a use built at tag T holds
    // T + 2; taking the list moves the tag to T + 1, finishing the last job to
    // T + 2, so the tag is odd exactly while the group's jobs are being run.
    AtomicPair jobs;
    JobItem* last;
    JobFunc completion;
    void* completionData;
    JobGroupNode* node;
    // Must be complete before any job of the group runs; null for none.
    JobGroup* dependency;
    uint64_t dependencyTag;
    // Low 31 bits: jobs not yet finished; bit 31: the queue still refers to the
    // node. Every finished job changes it, so it has a cache line of its own,
    // away from the tag that waiters poll.
    alignas(64) int32_t pending;
};

// Lock-free LIFO of records with a `next` link. The head and a counter change
// together, so a head that was popped and pushed again never compares equal to
// one read before; records are never freed while the stack is in use.
template <class Node>
class AtomicStack
{
public:
    AtomicStack()
    {
        m_Head.pointer = nullptr;
        m_Head.counter = 0;
    }
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(Node* node) { PushChain(node, node); }

    // Pushes first..last, already linked through next, with one swap.
    void PushChain(Node* first, Node* last)
    {
        AtomicPair expected = AtomicLoadPair(&m_Head);
        AtomicPair desired;
        desired.pointer = first;
        for (;;)
        {
            AtomicStore<kAtomicRelaxed>(&last->next, (Node*)expected.pointer);
            desired.counter = expected.counter + 1;
            if (AtomicCompareExchangePair(&m_Head, expected, desired))
                return;
        }
    }

    Node* Pop()
    {
        AtomicPair expected = AtomicLoadPair(&m_Head);
        for (;;)
        {
            Node* head = (Node*)expected.pointer;
            if (head == nullptr)
                return nullptr;
            // The head may be popped and reused meanwhile; the counter makes
            // the swap fail then, whatever this read returned.
            AtomicPair desired;
            desired.pointer = AtomicLoad<kAtomicRelaxed>(&head->next);
            desired.counter = expected.counter + 1;
            if (AtomicCompareExchangePair(&m_Head, expected, desired))
                return head;
        }
    }

    // Empties the stack and returns the old head with its chain.
    Node* TakeAll()
    {
        AtomicPair expected = AtomicLoadPair(&m_Head);
        AtomicPair desired;
        desired.pointer = nullptr;
        do
        {
            desired.counter = expected.counter + 1;
        } while (!AtomicCompareExchangePair(&m_Head, expected, desired));
        return (Node*)expected.pointer;
    }

private:
    alignas(64) AtomicPair m_Head;
    char m_Padding[64 - sizeof(AtomicPair)];
};

// Lock-free FIFO of group nodes for many producers and many consumers, with
// one dummy node in front.
class JobGroupQueue
{
public:
    explicit JobGroupQueue(JobGroupNode* dummy);
    JobGroupQueue(const JobGroupQueue&) = delete;
    JobGroupQueue& operator=(const JobGroupQueue&) = delete;

    // Appends first..last, already linked through next, with one tail exchange.
    void Enqueue(JobGroupNode* first, JobGroupNode* last);
    // The returned node carries the group of the first queued node; null when empty.
    JobGroupNode* Dequeue();
    // The node in front, to be freed once the queue is no longer used.
    JobGroupNode* GetDummy() const { return (JobGroupNode*)m_Head.pointer; }

private:
    alignas(64) AtomicPair m_Head;
    alignas(64) JobGroupNode* m_Tail;
};

// Builds a group of one job that is held back: its job list can be taken by a
// waiter, but it is in no queue until ReleaseHeldJobGroups. Its pending count
// carries the queue bit already. Fills the fence.
JobGroup* BuildHeldJobGroup(JobFence& fence, JobFunc function, void* userData, const JobFence& dependsOn);
// Links a held group's node after another's, so they are released together.
void LinkHeldJobGroups(JobGroup* previous, JobGroup* next);
// Enqueues the held groups first..last (linked by LinkHeldJobGroups) with one
// tail exchange and wakes workers for their jobs.
void ReleaseHeldJobGroups(JobGroup* first, JobGroup* last);
// The root group's fence: the default dependency, which always reads complete.
JobFence GetRootJobFence();
