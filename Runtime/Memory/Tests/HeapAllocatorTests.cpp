#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/HeapBlock.h"
#include "Runtime/Memory/KeptBlocks.h"
#include "Runtime/Memory/PointerTracker.h"
#include "Runtime/Memory/VantuDefaultAllocator.h"

TEST(MemoryDefaultAllocator, PaddedBlockLayout)
{
    VantuDefaultAllocator allocator("TEST");
    // The system heap returns 16-aligned blocks, so a 16-aligned user pointer
    // sits 16 bytes in: 4 bytes of 0xAA, the padding word 8, then the header.
    unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(100, 16));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, (uintptr_t)p % 16);
    uint64_t header;
    memcpy(&header, p - 8, 8);
    EXPECT_EQ((100u << 1) | 1u, header);
    uint32_t padding;
    memcpy(&padding, p - 12, 4);
    EXPECT_EQ(8u, padding);
    for (int i = 13; i <= 16; ++i)
        EXPECT_EQ(0xAA, p[-i]);
    EXPECT_EQ(100u, allocator.GetPtrSize(p));
    allocator.Deallocate(p);
}

TEST(MemoryDefaultAllocator, CountersAndOwnership)
{
    VantuDefaultAllocator allocator("TEST");
    void* a = allocator.Allocate(10, 16);
    void* b = allocator.Allocate(1000, 256);
    EXPECT_EQ(2, allocator.GetNumberOfAllocations());
    EXPECT_EQ(1010u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(1010u + 2 * 23, allocator.GetReservedMemorySize()) << "size + 23 per block, whatever the alignment";
    EXPECT_EQ(0u, (uintptr_t)b % 256);

    void* foreign = malloc(32);
    EXPECT_TRUE(allocator.Contains(a));
    EXPECT_TRUE(allocator.Contains(b));
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    free(foreign);

    allocator.Deallocate(a);
    EXPECT_FALSE(allocator.Contains(a));
    EXPECT_TRUE(allocator.TryDeallocate(b));
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    EXPECT_EQ(1010u, allocator.GetPeakAllocatedMemorySize());
}

// Each thread counts its share of the totals itself: blocks made on one thread
// and freed on another, by a thread that has ended, still add up, and a kept
// block freed a second time is not counted off twice.
TEST(MemoryDefaultAllocator, CountersAddUpAcrossThreadsAndIgnoreASecondFree)
{
    VantuDefaultAllocator allocator("TEST");
    std::vector<void*> blocks;
    std::thread maker(
        [&]
        {
            for (size_t size : {24u, 100u, 512u, 4000u})
                blocks.push_back(allocator.Allocate(size, 16));
            allocator.Deallocate(blocks.back());
            blocks.pop_back();
        });
    maker.join();
    EXPECT_EQ(3, allocator.GetNumberOfAllocations());
    EXPECT_EQ(636u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(4636u, allocator.GetPeakAllocatedMemorySize());

    void* twice = blocks[0];
    for (void* p : blocks)
        EXPECT_TRUE(allocator.TryDeallocate(p));
    EXPECT_TRUE(allocator.TryDeallocate(twice)) << "a kept block's second free is taken and ignored";
    EXPECT_FALSE(allocator.Contains(twice));
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());

    // The kept block serves the next request of its class, once.
    void* again = allocator.Allocate(20, 16);
    void* other = allocator.Allocate(20, 16);
    EXPECT_EQ(twice, again);
    EXPECT_NE(again, other);
    EXPECT_EQ(20u, allocator.GetPtrSize(again));
    EXPECT_TRUE(allocator.Contains(again));
    allocator.Deallocate(again);
    allocator.Deallocate(other);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(MemoryDefaultAllocator, ReallocateKeepsContentsAcrossMoves)
{
    VantuDefaultAllocator allocator("TEST");
    std::mt19937 random(7);
    const int alignments[] = {16, 32, 64, 128};
    for (int align : alignments)
    {
        size_t size = 8;
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(size, align));
        for (size_t i = 0; i < size; ++i)
            p[i] = (unsigned char)(i * 7 + 1);
        for (int step = 0; step < 40; ++step)
        {
            size_t newSize = 1 + random() % 20000;
            p = static_cast<unsigned char*>(allocator.Reallocate(p, newSize, align));
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, (uintptr_t)p % align);
            ASSERT_EQ(newSize, allocator.GetPtrSize(p));
            for (size_t i = 0; i < std::min(size, newSize); ++i)
                ASSERT_EQ((unsigned char)(i * 7 + 1), p[i]) << "align " << align << " step " << step;
            for (size_t i = size; i < newSize; ++i)
                p[i] = (unsigned char)(i * 7 + 1);
            size = newSize;
        }
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
}

TEST(MemoryPointerTracker, ManyAddressWindows)
{
    // Addresses are only recorded, never touched, so any value will do.
    PointerTracker tracker;
    uint64_t bookkeeping = 0;
    std::vector<void*> pointers;
    for (uint64_t window = 0; window < 40; ++window)
    {
        pointers.push_back((void*)((window << 32) | 0x12340));
        pointers.push_back((void*)((window << 32) | 0xFFFFFFF0));
    }
    for (void* p : pointers)
        ASSERT_TRUE(tracker.Add(p, bookkeeping));
    EXPECT_EQ(40, tracker.GetWindowCount());
    for (void* p : pointers)
    {
        EXPECT_TRUE(tracker.Contains(p));
        EXPECT_FALSE(tracker.Contains((char*)p + 16));
    }
    uint64_t afterAdding = bookkeeping;
    for (void* p : pointers)
        tracker.Remove(p, bookkeeping);
    for (void* p : pointers)
        EXPECT_FALSE(tracker.Contains(p));
    // Every leaf went back; the upper levels stay.
    EXPECT_EQ(afterAdding - 80 * PointerTracker::kLeafBytes, bookkeeping);
}

namespace
{
const uint32_t kPool = 0x100000;
}

TEST(MemoryDynamicHeapAllocator, LargeRequestsTryOnlyTheFirstPool)
{
    DynamicHeapAllocator allocator(kPool, 0, true, 0, "TEST");
    const size_t big = 280 * 1024;
    const size_t small = 100 * 1024;

    // Not below a quarter of the pool size: with no pool it is a large block.
    void* first = allocator.Allocate(big, 16);
    EXPECT_EQ(0, allocator.GetPoolCount());
    EXPECT_EQ(big, allocator.GetReservedMemorySize());

    void* creator = allocator.Allocate(small, 16);
    EXPECT_EQ(1, allocator.GetPoolCount());
    EXPECT_EQ(big + kPool, allocator.GetReservedMemorySize());

    std::vector<void*> bigs;
    for (int i = 0; i < 4; ++i)
        bigs.push_back(allocator.Allocate(big, 16));
    EXPECT_EQ(1, allocator.GetPoolCount()) << "a large request never makes a pool";
    EXPECT_EQ(2 * big + kPool, allocator.GetReservedMemorySize()) << "three fit in the pool, one is a large block";
    EXPECT_TRUE(allocator.CheckIntegrity());

    for (void* p : bigs)
        allocator.Deallocate(p);
    allocator.Deallocate(first);
    allocator.Deallocate(creator);
    EXPECT_EQ(0, allocator.GetPoolCount());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize()) << "freeing the last block of a pool releases it";
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
}

TEST(MemoryDynamicHeapAllocator, SmallRequestsSearchEveryPoolThenMakeOne)
{
    DynamicHeapAllocator allocator(kPool, 0, true, 0, "TEST");
    std::vector<void*> blocks;
    while (allocator.GetPoolCount() < 2)
        blocks.push_back(allocator.Allocate(100 * 1024, 16));
    EXPECT_EQ(2u * kPool, allocator.GetReservedMemorySize());

    // Space freed in the older pool is found again before a third pool is made.
    allocator.Deallocate(blocks[0]);
    blocks[0] = allocator.Allocate(100 * 1024, 16);
    EXPECT_EQ(2, allocator.GetPoolCount());

    // Every address inside a pool is contained, allocated or not.
    EXPECT_TRUE(allocator.Contains((char*)blocks[1] + 100 * 1024 + 64));
    int before = allocator.GetNumberOfAllocations();
    for (void* p : blocks)
        allocator.Deallocate(p);
    EXPECT_EQ(before - (int)blocks.size(), allocator.GetNumberOfAllocations());
    EXPECT_EQ(0, allocator.GetPoolCount());
}

TEST(MemoryDynamicHeapAllocator, ReallocateInsideAndOutOfPools)
{
    DynamicHeapAllocator allocator(kPool, 0, true, 0, "TEST");
    char* p = static_cast<char*>(allocator.Allocate(1000, 16));
    memset(p, 0x5A, 1000);
    p = static_cast<char*>(allocator.Reallocate(p, 4000, 64));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, (uintptr_t)p % 64);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0x5A, p[i]);
    // Grows past the pools into a large block and keeps the contents.
    p = static_cast<char*>(allocator.Reallocate(p, 2 * kPool, 16));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(2u * kPool, allocator.GetPtrSize(p));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0x5A, p[i]);
    EXPECT_EQ(nullptr, allocator.Reallocate(p, 0, 16));
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());

    int foreign = 0;
    EXPECT_FALSE(allocator.TryDeallocate(&foreign));
}

TEST(MemoryDynamicHeapAllocator, RoundsToSecondLevelSizeClasses)
{
    struct Case
    {
        size_t size;
        int align;
        size_t rounded;
    };
    const Case cases[] = {
        {1, 16, 16},      {32, 16, 32},         {33, 16, 48},         {100, 16, 112},
        {1000, 16, 1008}, {307200, 16, 311296}, {102400, 16, 102400}, {5, 64, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rounded, DynamicHeapAllocator::RoundedRequestSize(c.size, c.align)) << c.size;
}

// A thread's kept blocks are bounded in bytes over all classes, not per
// class: a burst of one class is kept whole up to the budget (many more than
// a few dozen blocks), and once the budget is spent no class keeps more until
// a kept block is taken again.
TEST(MemoryKeptBlocks, OneBudgetInBytesOverAllClasses)
{
    const size_t size = 344;
    const size_t classSize = KeptBlocks::ClassSize(KeptBlocks::ClassOf(size));
    const size_t fits = KeptBlocks::kMaxKeptBytes / classSize;
    // Each fake block: its header word, then its whole class (poisoned while kept).
    const size_t stride = (8 + classSize) / 8;
    std::vector<uint64_t> arena((fits + 2) * stride);
    auto block = [&](size_t i) { return static_cast<void*>(&arena[i * stride + 1]); };

    KeptBlocks::ClassLists lists{};
    size_t kept = 0;
    while (kept < fits + 2 && lists.Push(block(kept), size))
        ++kept;
    EXPECT_EQ(fits, kept);
    EXPECT_GT(kept, 1000u);
    EXPECT_FALSE(lists.HasRoom(16)) << "the budget is shared by every class";

    void* taken = lists.Pop(size);
    EXPECT_EQ(block(kept - 1), taken);
    EXPECT_EQ((uint64_t)(size << 1) | 1u, KeptBlocks::LoadHeader(taken));
    EXPECT_TRUE(lists.HasRoom(16));
    EXPECT_TRUE(lists.Push(block(kept), 16));
    EXPECT_EQ(nullptr, lists.Pop(32)) << "no block of another class";

    size_t drained = 0;
    lists.Drain([&](void*) { ++drained; });
    EXPECT_EQ(fits, drained);
    EXPECT_TRUE(lists.HasRoom(KeptBlocks::kMaxSize));
}
