#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Testing/TestAllocators.h"

using namespace Kinemot;

namespace
{
struct SharedBlocks
{
    MemLabelIdentifier label;
    void* blocks[16];
};

// Each job allocates through an allocator of its own and frees the block
// its neighbour allocated through yet another one.
void AllocateJob(void* userData, uint32_t index)
{
    SharedBlocks& shared = *static_cast<SharedBlocks*>(userData);
    memory::KinemotAllocator allocator(shared.label);
    shared.blocks[index] = allocator.Allocate(32 + index, 16);
}

void FreeJob(void* userData, uint32_t index)
{
    SharedBlocks& shared = *static_cast<SharedBlocks*>(userData);
    memory::KinemotAllocator other(shared.label);
    other.Deallocate(shared.blocks[(index + 1) % 16]);
}
}  // namespace

TEST(AnimationRuntimeAllocator, AllocatesUnderItsLabelAtTheAlignmentsTheRuntimeAsks)
{
    RecordingAllocator recording;
    memory::KinemotAllocator allocator(recording.Label());
    for (size_t alignment : {4u, 8u, 16u})
    {
        void* block = allocator.Allocate(24, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ((uintptr_t)block % alignment, 0u);
        EXPECT_TRUE(recording.Contains(block));
        EXPECT_EQ(recording.Requests().back().size, 24u);
        // The labelled allocation may round small alignments up.
        EXPECT_GE(recording.Requests().back().align, (int)alignment);
        // Freed through a second allocator of the same label.
        memory::KinemotAllocator second(recording.Label());
        second.Deallocate(block);
        EXPECT_FALSE(recording.Contains(block));
    }
    EXPECT_EQ(recording.Frees(), 3);
    EXPECT_EQ(recording.LiveBlocks(), 0u);
}

TEST(AnimationRuntimeAllocator, SharedFromJobsAndTheMainThread)
{
    RecordingAllocator recording;
    CreateJobSchedulerForProcessorCount(3);
    SharedBlocks shared{recording.Label(), {}};
    JobFence fence;
    ScheduleJobForEach(fence, AllocateJob, &shared, 16);
    SyncJobFence(fence);
    EXPECT_EQ(recording.LiveBlocks(), 16u);
    ScheduleJobForEach(fence, FreeJob, &shared, 8);
    SyncJobFence(fence);
    // The main thread frees the rest through one more allocator.
    memory::KinemotAllocator main(recording.Label());
    for (uint32_t i = 9; i <= 16; ++i)
        main.Deallocate(shared.blocks[i % 16]);
    DestroyJobScheduler();
    EXPECT_EQ(recording.Frees(), 16);
    EXPECT_EQ(recording.LiveBlocks(), 0u);
}
