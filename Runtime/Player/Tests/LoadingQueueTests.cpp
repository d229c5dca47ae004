/*
 * Checks an id queue that grows by blocks, and a manager that loads operations on a second thread
 * and finishes them on the main thread. The manager tests queue recording operations, whose flags
 * decide when loading, integration and activation may proceed, and then drive the updates by hand.
 * What happened is read back from a log guarded by a mutex, from counters in the operations and
 * from file-level counters that the fixture resets before each test. Semaphores fix the thread
 * timing where a result depends on it. Tests release the references they create, so destruction
 * can be counted too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/InstanceIDQueue.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
TEST(PlayerInstanceIDQueue, GrowsByDoublingAndFreesReadBlocksInOrder)
{
    InstanceIDQueue queue(kMemSerialization);
    EXPECT_EQ(queue.GetTotalCapacity(), 4096);
    EXPECT_EQ(queue.GetBlockCount(), 1);
    int32_t id = 0;
    EXPECT_FALSE(queue.Pop(id));

    // 1024 ids fill the first block; the push that fills it links the next.
    struct Step
    {
        int pushedTotal;
        int blocks;
        int capacity;
    };
    // Each new block is as large as all earlier ones together. The second adds 4096 bytes and is
    // full at 2048 ids, the third adds 8192 and is full at 4096 ids, and the fourth adds 16384,
    // which gives 32768.
    const Step steps[] = {{1023, 1, 4096}, {1024, 2, 8192}, {2048, 3, 16384}, {4096, 4, 32768}};
    // Carries over from step to step, so the totals are cumulative. Ids start at 1, so the pop
    // with index i must return i + 1.
    int pushed = 0;
    for (const Step& step : steps)
    {
        for (; pushed < step.pushedTotal; ++pushed)
            ASSERT_TRUE(queue.Push(pushed + 1));
        EXPECT_EQ(queue.GetBlockCount(), step.blocks) << step.pushedTotal;
        EXPECT_EQ(queue.GetTotalCapacity(), step.capacity) << step.pushedTotal;
    }
    EXPECT_EQ(queue.GetQueuedBytes(), 4096 * 4);

    // Reading the first block out frees it once a later block exists.
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_TRUE(queue.Pop(id));
        ASSERT_EQ(id, i + 1);
    }
    EXPECT_EQ(queue.GetBlockCount(), 3);
    // A freed block leaves the capacity as well as the block count.
    EXPECT_EQ(queue.GetTotalCapacity(), 32768 - 4096);
    for (int i = 1024; i < pushed; ++i)
    {
        ASSERT_TRUE(queue.Pop(id));
        ASSERT_EQ(id, i + 1);
    }
    EXPECT_FALSE(queue.Pop(id));
    EXPECT_EQ(queue.GetQueuedBytes(), 0);
    // The last block stays to be written.
    EXPECT_EQ(queue.GetBlockCount(), 1);
}

TEST(PlayerInstanceIDQueue, ASizeLimitRefusesIdsBeyondIt)
{
    // The limit is in bytes: 8 bytes hold two ids of 4 bytes. Id 3 is refused and lost, not
    // postponed. Popping id 1 makes room again, so id 4 is accepted and 2, 4 remain.
    InstanceIDQueue queue(kMemSerialization, 8);
    EXPECT_TRUE(queue.Push(1));
    EXPECT_TRUE(queue.Push(2));
    EXPECT_FALSE(queue.Push(3));
    int32_t id = 0;
    ASSERT_TRUE(queue.Pop(id));
    EXPECT_TRUE(queue.Push(4));
    std::vector<int32_t> read;
    while (queue.Pop(id))
        read.push_back(id);
    EXPECT_EQ(read, (std::vector<int32_t>{2, 4}));
}

TEST(PlayerInstanceIDQueue, OneProducerThreadAndOneConsumerSeeEveryIdOnce)
{
    InstanceIDQueue queue(kMemSerialization);
    // Far more than the 1024 ids of the first block, so new blocks are linked while the other
    // thread reads.
    const int count = 20000;
    Thread producer;
    struct Shared
    {
        InstanceIDQueue* queue;
        int count;
    } shared = {&queue, count};
    producer.Run(
        [](void* data) -> void*
        {
            Shared& s = *static_cast<Shared*>(data);
            for (int i = 1; i <= s.count; ++i)
                s.queue->Push(i);
            return nullptr;
        },
        &shared);
    // Ids are pushed in ascending order, so a lost, repeated or reordered id shows up as a
    // mismatch here.
    int expected = 1;
    int32_t id = 0;
    while (expected <= count)
    {
        if (!queue.Pop(id))
        {
            // An empty queue only means that the consumer has caught up; the same id is tried
            // again.
            ThreadYield();
            continue;
        }
        ASSERT_EQ(id, expected);
        ++expected;
    }
    // The producer uses the queue and the shared struct on this stack through pointers, so it has
    // to end before they go out of scope.
    producer.WaitForExit();
    EXPECT_FALSE(queue.Pop(id));
}

// ---------------------------------------------------------------------------

int s_CallbackCalls = 0;
// Callbacks are plain functions without an object, so their effects are counted in file-level
// variables.
int s_CleanupCalls = 0;
Object* s_CallbackTarget = nullptr;

void CountCallback(Object* target, void*)
{
    ++s_CallbackCalls;
    s_CallbackTarget = target;
}

void CountCleanup(void*)
{
    ++s_CleanupCalls;
}

// An operation of the loading queue that records what the queue does with it.
class RecordingOperation : public PreloadManagerOperation
{
public:
    // Keeps references to the log and the mutex and stores the name pointer without copying the
    // text, so all three must outlive the operation.
    RecordingOperation(std::vector<std::string>& log, Mutex& lock, const char* name, int priority = 0)
        : m_Log(log), m_Lock(lock), m_Name(name)
    {
        SetPriority(priority);
    }
    // Counting in a static lets a test check destruction without touching the dead object.
    ~RecordingOperation() override { ++s_Destroyed; }

    void RunOnLoadingThread() override
    {
        // Signalled before the gate is waited on, so a test can know that the thread holds this
        // operation while it is still blocked. The log entry comes after the gate and therefore
        // marks the end of loading.
        started.Signal();
        if (gate != nullptr)
            gate->WaitForSignal();
        ScopedMutexLock lock(m_Lock);
        m_Log.push_back(m_Name);
    }
    bool IntegrateStep(int budgetMs) override
    {
        lastBudget = budgetMs;
        // Returning false keeps the operation from finishing, and a later update calls this again.
        return integrationDone;
    }
    void FinishOnMainThread() override { ++finished; }
    bool GetMustCompleteNextFrame() override { return mustComplete; }
    bool MayRunAheadOfIntegration() override { return mayRunAhead; }
    bool GetAllowSceneActivation() override { return allowActivation; }

    Semaphore started;
    // Null means that loading doesn't wait. A gate must outlive the wait on it.
    Semaphore* gate = nullptr;
    bool integrationDone = true;
    bool mustComplete = false;
    bool mayRunAhead = true;
    bool allowActivation = true;
    // Stays -1 until the first integration step, which tells "not integrated" from any real
    // budget.
    int lastBudget = -1;
    int finished = 0;
    static int s_Destroyed;

private:
    std::vector<std::string>& m_Log;
    Mutex& m_Lock;
    const char* m_Name;
};
int RecordingOperation::s_Destroyed = 0;

// Holds the log and its mutex as members, so they outlive the managers and operations that a test
// body creates.
class PlayerPreloadManager : public testing::Test
{
protected:
    void SetUp() override
    {
        s_CallbackCalls = 0;
        s_CleanupCalls = 0;
        s_CallbackTarget = nullptr;
        RecordingOperation::s_Destroyed = 0;
    }
    RecordingOperation* Make(const char* name, int priority = 0)
    {
        // The caller receives one reference and must release it; the queue holds its own.
        return VANTU_NEW(RecordingOperation, kMemDefault, m_Log, m_LogLock, name, priority);
    }
    std::vector<std::string> Log()
    {
        // Returns a copy taken under the lock, as the loading thread may still be appending.
        ScopedMutexLock lock(m_LogLock);
        return m_Log;
    }
    // The loading half of the operation has ended: the main thread may finish it.
    static void WaitUntilLoaded(RecordingOperation& operation)
    {
        // Waits for exactly this state. A finished operation is in kDone, so the wait must come
        // before the update that finishes it.
        while (operation.GetState() != PreloadManagerOperation::kLoaded)
            ThreadYield();
    }

    std::vector<std::string> m_Log;
    Mutex m_LogLock;
};

TEST_F(PlayerPreloadManager, TheHighestPriorityWaitingRunsFirstAndTiesKeepArrivalOrder)
{
    PreloadManager manager;
    Semaphore gate;
    RecordingOperation* first = Make("first");
    first->gate = &gate;
    manager.AddToQueue(first);
    EXPECT_TRUE(manager.HasPendingOperations());
    // The first update starts the loading thread.
    manager.UpdateStep(false);
    EXPECT_TRUE(manager.IsLoadingThreadRunning());
    // The thread holds the first while the others arrive.
    first->started.WaitForSignal();
    const char* names[] = {"low-a", "low-b", "high", "low-c"};
    const int priorities[] = {0, 0, 5, 0};
    std::vector<RecordingOperation*> operations = {first};
    for (int i = 0; i < 4; ++i)
    {
        operations.push_back(Make(names[i], priorities[i]));
        manager.AddToQueue(operations.back());
    }
    // Opened only after all four are queued; otherwise the thread could take "low-a" before "high"
    // arrives.
    gate.Signal();
    manager.DrainQueues();
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_EQ(Log(), (std::vector<std::string>{"first", "high", "low-a", "low-b", "low-c"}));
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->finished, 1);
        // Draining integrates with the highest priority's budget.
        EXPECT_EQ(operation->lastBudget, 50);
        operation->Release();
    }
    EXPECT_EQ(RecordingOperation::s_Destroyed, 5);
}

TEST_F(PlayerPreloadManager, BudgetsFollowTheThreadPriority)
{
    // Each row is a priority and its budget in milliseconds. Values outside the range, here 7 and
    // -1, get 4, as 1 and 3 do.
    const int budgets[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {7, 4}, {-1, 4}};
    for (const auto& row : budgets)
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetMs(row[0]), row[1]) << row[0];
}

TEST_F(PlayerPreloadManager, AMustCompleteOperationDrainsBothQueuesInOneUpdateAndRestoresThePriority)
{
    PreloadManager manager;
    EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
    RecordingOperation* plain = Make("plain");
    RecordingOperation* urgent = Make("urgent");
    urgent->mustComplete = true;
    manager.AddToQueue(plain);
    manager.AddToQueue(urgent);
    // No earlier update or wait is needed: this one call starts the loading, waits for it and
    // finishes both.
    manager.UpdatePreloading();
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_TRUE(plain->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_EQ(manager.GetThreadPriority(), kBelowNormalPriority);
    plain->Release();
    urgent->Release();
}

TEST_F(PlayerPreloadManager, FinishingWaitsForIntegrationAndSceneActivation)
{
    PreloadManager manager;
    RecordingOperation* held = Make("held");
    held->allowActivation = false;
    held->integrationDone = false;
    RecordingOperation* behind = Make("behind");
    held->SetCompletionCallback(CountCallback, nullptr, nullptr, CountCleanup);
    manager.AddToQueue(held);
    manager.AddToQueue(behind);
    manager.UpdateStep(false);
    // Without this wait the next update could come before loading ends and leave no budget
    // recorded.
    WaitUntilLoaded(*held);
    // Integration not done: nothing finishes, at the default budget.
    manager.UpdateStep(false);
    EXPECT_EQ(held->lastBudget, 4);
    EXPECT_EQ(held->finished, 0);
    held->integrationDone = true;
    // Integrated but not allowed to activate: it stays at the front.
    for (int i = 0; i < 3; ++i)
        manager.UpdateStep(false);
    EXPECT_EQ(held->finished, 0);
    EXPECT_FALSE(behind->IsDone());
    EXPECT_TRUE(manager.HasPendingOperations());
    held->allowActivation = true;
    manager.UpdateStep(false);
    EXPECT_TRUE(held->IsDone());
    EXPECT_EQ(held->GetState(), PreloadManagerOperation::kDone);
    // No target: the callback is skipped, its clean-up runs, once.
    EXPECT_EQ(s_CallbackCalls, 0);
    EXPECT_EQ(s_CleanupCalls, 1);
    // Unlike a single update, draining waits for an operation that is still loading.
    manager.DrainQueues();
    EXPECT_TRUE(behind->IsDone());
    held->Release();
    behind->Release();
}

TEST_F(PlayerPreloadManager, StoppingFinishesTheOperationInHandAndDropsTheWaitingOnes)
{
    RecordingOperation* inHand = Make("in hand");
    // The thread waits after it until the main thread finished it.
    inHand->mayRunAhead = false;
    inHand->allowActivation = false;
    std::vector<RecordingOperation*> waiting = {Make("w1"), Make("w2")};
    {
        PreloadManager manager;
        manager.AddToQueue(inHand);
        for (RecordingOperation* operation : waiting)
        {
            operation->SetCompletionCallback(CountCallback, nullptr, nullptr, CountCleanup);
            manager.AddToQueue(operation);
            // Only the queue holds them.
            operation->Release();
        }
        manager.UpdateStep(false);
        // Stopping before the thread has taken the operation would drop it like the waiting ones.
        inHand->started.WaitForSignal();
        manager.StopLoadingThread();
        EXPECT_FALSE(manager.IsLoadingThreadRunning());
        EXPECT_FALSE(manager.HasPendingOperations());
        // Forced: finished although it does not allow activation.
        EXPECT_TRUE(inHand->IsDone());
        EXPECT_EQ(s_CallbackCalls, 0);
        EXPECT_EQ(s_CleanupCalls, 2);
        // The queue held the last references, so dropping the two operations destroys them.
        EXPECT_EQ(RecordingOperation::s_Destroyed, 2);
    }
    EXPECT_EQ(Log(), std::vector<std::string>{"in hand"});
    inHand->Release();
    EXPECT_EQ(RecordingOperation::s_Destroyed, 3);
}

TEST_F(PlayerPreloadManager, StoppingANeverStartedThreadDropsTheWaitingOperations)
{
    PreloadManager manager;
    RecordingOperation* waiting = Make("never");
    waiting->SetCompletionCallback(CountCallback, nullptr, nullptr, CountCleanup);
    manager.AddToQueue(waiting);
    manager.StopLoadingThread();
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_FALSE(waiting->IsDone());
    EXPECT_EQ(s_CleanupCalls, 1);
    // The queue has given up its reference and only the one from Make is left.
    EXPECT_EQ(waiting->GetReferenceCount(), 1);
    waiting->Release();
    EXPECT_TRUE(Log().empty());
}

TEST_F(PlayerPreloadManager, TheQueuesReferenceOutlivesTheCreatorsRelease)
{
    PreloadManager manager;
    RecordingOperation* operation = Make("released early");
    manager.AddToQueue(operation);
    operation->Release();
    EXPECT_EQ(RecordingOperation::s_Destroyed, 0);
    manager.DrainQueues();
    EXPECT_EQ(RecordingOperation::s_Destroyed, 1);
    EXPECT_EQ(Log(), std::vector<std::string>{"released early"});
}

// ---------------------------------------------------------------------------

TEST_F(PlayerPreloadManager, CompletionCallbacksRunOnceForALiveTarget)
{
    TestScene scene;
    Vantu::GameObject& target = scene.MakeGameObject("target");
    RecordingOperation* operation = Make("callback");
    operation->SetCompletionCallback(CountCallback, &target, nullptr, CountCleanup);
    EXPECT_TRUE(operation->HasCompletionCallback());
    operation->RunCompletionCallback();
    // The first run used up the callback, so this one does nothing.
    operation->RunCompletionCallback();
    EXPECT_EQ(s_CallbackCalls, 1);
    EXPECT_EQ(s_CallbackTarget, &target);
    EXPECT_EQ(s_CleanupCalls, 1);
    EXPECT_FALSE(operation->HasCompletionCallback());

    // Dropped: the clean-up only.
    operation->SetCompletionCallback(CountCallback, &target, nullptr, CountCleanup);
    operation->DropCompletionCallback();
    operation->RunCompletionCallback();
    EXPECT_EQ(s_CallbackCalls, 1);
    // One clean-up from the run and one from the drop; running after the drop adds none.
    EXPECT_EQ(s_CleanupCalls, 2);
    operation->Release();
}

TEST_F(PlayerPreloadManager, ALastReleaseOffTheMainThreadDestroysOnTheMainThread)
{
    RecordingOperation* operation = Make("finalised");
    operation->Retain();
    operation->Release();
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    Thread finaliser;
    finaliser.Run(
        [](void* data) -> void*
        {
            static_cast<AsyncOperation*>(data)->Release();
            return nullptr;
        },
        operation);
    finaliser.WaitForExit();
    // The thread has exited, so its release has happened, yet the object still exists until the
    // main thread processes the released operations.
    EXPECT_EQ(RecordingOperation::s_Destroyed, 0);
    ProcessReleasedAsyncOperations();
    EXPECT_EQ(RecordingOperation::s_Destroyed, 1);
    // A second pass finds nothing left, so the object isn't destroyed twice.
    ProcessReleasedAsyncOperations();
    EXPECT_EQ(RecordingOperation::s_Destroyed, 1);
}
}  // namespace
