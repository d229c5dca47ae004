/*
 * Checks that a submitted batch is unregistered and cleaned up on the main thread, then destructed
 * and freed on the deletion thread or, without that thread, before the call returns. DeletionProbe
 * counts these steps through g_Counts, and two recording allocators count what each label gets
 * back. The tests stop the thread before reading final counts, because stopping it lets the
 * submitted batches finish.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Testing/TestAllocators.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Raised with AtomicAdd and read with AtomicLoad, since destructors may run on another thread than
// the test.
struct DeletionCounts
{
    int cleanupsOnMainThread = 0;
    int destructed = 0;
    int destructedOnDeletionThread = 0;
};
DeletionCounts* g_Counts = nullptr;

// Counts where its clean-up and its destructor run.
class DeletionProbe : public EditorExtension
{
public:
    explicit DeletionProbe(MemLabelIdentifier label) : EditorExtension(label, kCreateObjectDefault) {}
    ~DeletionProbe() override
    {
        AtomicAdd(&g_Counts->destructed, 1);
        // Linux thread names hold at most 15 characters and a terminator, which is why the name
        // compared below has 15 letters.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (!IsMainThread() && std::strcmp(name, "BatchDeleteObje") == 0)
            AtomicAdd(&g_Counts->destructedOnDeletionThread, 1);
    }
    void CleanupBeforeDestroy() override
    {
        if (IsMainThread())
            AtomicAdd(&g_Counts->cleanupsOnMainThread, 1);
        EditorExtension::CleanupBeforeDestroy();
    }
};

class BaseClassesBatchDelete : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { g_Counts = &m_Counts; }
    void TearDown() override
    {
        // Must come before g_Counts is cleared: a destructor still running on the thread writes
        // through it.
        StopBatchDeleteThread();
        g_Counts = nullptr;
    }

    // Objects alternate between the two labels.
    std::vector<Object*> MakeProbes(int count)
    {
        std::vector<Object*> probes;
        for (int i = 0; i < count; ++i)
        {
            // The same label goes to the allocation and to the constructor, so the object is given
            // back to the allocator it came from.
            MemLabelIdentifier label = (i % 2 == 0 ? m_LabelA : m_LabelB).Label();
            void* storage = AllocateWithLabel(sizeof(DeletionProbe), 16, label, kAllocateOptionNone, "", __LINE__);
            Object* probe = new (storage) DeletionProbe(label);
            Object::AllocateAndAssignInstanceID(probe);
            probes.push_back(probe);
        }
        return probes;
    }
    void ExpectAllFreedWithTheirLabels(int count)
    {
        EXPECT_EQ(m_LabelA.LiveBlocks(), 0u);
        EXPECT_EQ(m_LabelB.LiveBlocks(), 0u);
        EXPECT_EQ(m_LabelA.Frees() + m_LabelB.Frees(), count);
        // Even positions use label A, so an odd count would give A the extra one. The totals add
        // up over several rounds because each round makes an even number of probes.
        EXPECT_EQ(m_LabelA.Frees(), (count + 1) / 2);
    }

    DeletionCounts m_Counts;
    RecordingAllocator m_LabelA;
    RecordingAllocator m_LabelB;
};

TEST_F(BaseClassesBatchDelete, ThreeHundredObjectsGoInTwoBatchesToTheDeletionThread)
{
    StartBatchDeleteThread();
    // An empty batch writes nothing: the thread keeps running.
    BatchDelete empty = BeginDeleteBatch(0);
    SubmitDeleteBatch(empty);

    std::vector<Object*> probes = MakeProbes(300);
    std::vector<int> ids;
    for (Object* probe : probes)
        ids.push_back(probe->GetInstanceID());

    // Filled the way a game object's hierarchy is: a full batch is submitted
    // and a new one of 256 begun.
    BatchDelete batch = BeginDeleteBatch((uint32_t)probes.size());
    // 300 were asked for, but one batch is capped at 256.
    EXPECT_EQ(batch.reservedObjectCount, 256u);
    int batches = 0;
    for (Object* probe : probes)
    {
        // True at the 257th probe: the first batch leaves with 256 objects, and the second ends
        // with 44.
        if (batch.objectCount == batch.reservedObjectCount)
        {
            SubmitDeleteBatch(batch);
            ++batches;
            batch = BeginDeleteBatch(kMaxBatchDeleteObjects);
        }
        batch.objects[batch.objectCount++] = probe;
    }
    SubmitDeleteBatch(batch);
    ++batches;
    EXPECT_EQ(batches, 2);

    // Unregistered and cleaned up at once, on the main thread.
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Read while the thread may still be destructing, so the clean-ups were done by the submit
    // itself.
    EXPECT_EQ(AtomicLoad(&m_Counts.cleanupsOnMainThread), 300);

    StopBatchDeleteThread();
    EXPECT_EQ(AtomicLoad(&m_Counts.destructed), 300);
    EXPECT_EQ(AtomicLoad(&m_Counts.destructedOnDeletionThread), 300);
    ExpectAllFreedWithTheirLabels(300);
}

TEST_F(BaseClassesBatchDelete, DeletingByIDSkipsDeadAndRepeatedIDs)
{
    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "deletion thread" : "no deletion thread");
        AtomicStore(&m_Counts.destructed, 0);
        AtomicStore(&m_Counts.destructedOnDeletionThread, 0);
        if (threaded)
            StartBatchDeleteThread();
        std::vector<Object*> probes = MakeProbes(260);
        std::vector<int> ids;
        for (Object* probe : probes)
            ids.push_back(probe->GetInstanceID());
        // The list becomes id0, id0, id1 and so on to id259, id259, -987654: 263 entries for 260
        // objects. Each object must still be destructed exactly once.
        ids.insert(ids.begin() + 1, ids[0]);
        ids.push_back(ids.back());
        ids.push_back(-987654);
        BatchDeleteObjectsByID(ids.data(), ids.size());
        // Without the thread a batch is deleted before the call returns.
        if (!threaded)
        {
            EXPECT_EQ(AtomicLoad(&m_Counts.destructed), 260);
        }
        StopBatchDeleteThread();
        EXPECT_EQ(AtomicLoad(&m_Counts.destructed), 260);
        EXPECT_EQ(AtomicLoad(&m_Counts.destructedOnDeletionThread), threaded ? 260 : 0);
    }
    // Two rounds of 260; the allocators keep counting across rounds, unlike the counters reset
    // above.
    ExpectAllFreedWithTheirLabels(520);

    // The slots a batch leaves unused are cleared before the thread reads them.
    StartBatchDeleteThread();
    std::vector<Object*> probes = MakeProbes(2);
    // Reserves far more slots than the two that are filled.
    BatchDelete batch = BeginDeleteBatch(300);
    batch.objects[0] = probes[0];
    batch.objects[1] = probes[1];
    batch.objectCount = 2;
    SubmitDeleteBatch(batch);
    StopBatchDeleteThread();
    EXPECT_EQ(AtomicLoad(&m_Counts.destructedOnDeletionThread), 2);
    ExpectAllFreedWithTheirLabels(522);
}
}  // namespace
