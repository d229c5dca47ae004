/*
 * Checks the temporary allocators: StackAllocator, which belongs to one thread, TLSAllocator,
 * which finds the calling thread's stack, and ThreadsafeLinearAllocator, which threads share.
 * Stack and linear allocators are built locally, so byte counts and addresses can be predicted
 * exactly. Requests that do not fit still leave them for the process-wide manager: a stack's go to
 * the TempJobAlloc allocator and a linear allocator's to label TempOverflow. Tests that need
 * several thread stacks use engine threads. Blocks are filled with a pattern and checked later, so
 * overlapping blocks or lost contents show up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
const size_t kKiB = 1024;
const size_t kMiB = 1024 * 1024;
const int kThreadsTakingBlocks = 4;

// Stacks send what does not fit to this allocator, so the tests ask it with Contains to tell an
// overflow block from one on the stack.
BaseAllocator* JobAllocator()
{
    return GetLabelledMemoryManager().GetAllocator(kMemTempJobAlloc);
}

TLSAllocator* ThreadTemporaryAllocator()
{
    // The cast is unchecked and relies on the manager's thread-temporary allocator being a
    // TLSAllocator.
    return static_cast<TLSAllocator*>(GetLabelledMemoryManager().GetThreadTemporaryAllocator());
}

// The header the linear allocator writes below each user pointer.
struct LinearHeader
{
    uint64_t size;
    // Three values packed together: bit 0 marks an overflow block, bits 1 to 8 hold the block
    // index, and the bits from 9 up hold the distance from the start of the taken space to the
    // user pointer. Block 2 with a distance of 16 gives (16 << 9) | (2 << 1) = 8196.
    uint32_t word;
    // 0xCACEF00D while the allocation is live and 0xCDCDCDCD once it is freed.
    uint32_t guard;
};

const LinearHeader* LinearHeaderOf(const void* p)
{
    // The header takes 8 + 4 + 4 = 16 bytes and ends right at the user pointer, so a pointer
    // aligned to 16 leaves the header aligned as well. Only pointers from a linear allocator have
    // this layout.
    return (const LinearHeader*)((const char*)p - sizeof(LinearHeader));
}

bool IsOverflowBlock(const void* p)
{
    return (LinearHeaderOf(p)->word & 1) != 0;
}

int BlockIndexOf(const void* p)
{
    // For the word 8196 the shift gives 4098, and the mask drops the distance bits and leaves
    // index 2.
    return (int)((LinearHeaderOf(p)->word >> 1) & 0xFF);
}

// Byte i gets token + i * 31, cut to 8 bits: token 1 gives 1, 32, 63 and so on. As 31 is odd, the
// pattern repeats only after 256 bytes, so contents moved by a smaller distance do not match.
void Fill(void* p, size_t size, uint64_t token)
{
    unsigned char* bytes = (unsigned char*)p;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(token + i * 31);
}

bool HasFill(const void* p, size_t size, uint64_t token)
{
    const unsigned char* bytes = (const unsigned char*)p;
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != (unsigned char)(token + i * 31))
            return false;
    }
    return true;
}

// Runs body(index) on count engine threads (each has its stack allocator),
// then onMain on this thread while they run, then joins them.
template <class Body, class OnMain>
void RunOnEngineThreads(int count, Body body, OnMain onMain)
{
    // A thread receives a single pointer, so the body and the index travel together in one of
    // these.
    struct Work
    {
        Body* body;
        int index;
    };
    // Sized once and not changed afterwards, because each thread holds a pointer to its element.
    // The elements and body itself stay alive until the joins at the end.
    std::vector<Work> work(count);
    std::vector<Thread> threads(count);
    for (int i = 0; i < count; ++i)
    {
        work[i] = {&body, i};
        threads[i].Run(
            [](void* data) -> void*
            {
                Work* w = (Work*)data;
                (*w->body)(w->index);
                return nullptr;
            },
            &work[i]);
    }
    // Runs between the start and the joins, which lets it release threads that wait for it. If it
    // left one waiting, the join below would not return.
    onMain();
    for (Thread& thread : threads)
        thread.WaitForExit();
}

template <class Body>
void RunOnEngineThreads(int count, Body body)
{
    RunOnEngineThreads(count, body, [] {});
}

// ---------------------------------------------------------------------------
// StackAllocator

TEST(MemoryStackAllocator, OutOfOrderFreesComeBackWithTheTop)
{
    StackAllocator stack(64 * kKiB, "test");
    char* a = (char*)stack.Allocate(100, 16);
    char* b = (char*)stack.Allocate(200, 16);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // At least 16 bytes for b's header lie between the end of a and b.
    EXPECT_GE(b, a + 100 + 16);
    EXPECT_EQ(300u, stack.GetAllocatedMemorySize());
    // Two headers of 16 bytes, counted apart from the 300 bytes the caller asked for.
    EXPECT_EQ(32u, stack.GetBookKeepingMemorySize());
    EXPECT_EQ(2, stack.GetNumberOfAllocations());

    // A is below the top: its bytes stop counting, its space stays taken.
    EXPECT_TRUE(stack.TryDeallocate(a));
    EXPECT_EQ(200u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(1, stack.GetNumberOfAllocations());
    char* c = (char*)stack.Allocate(50, 16);
    // The space of a is free but lies under the live b, so the new block goes on top and does not
    // fill the gap.
    EXPECT_GT(c, b);

    EXPECT_TRUE(stack.TryDeallocate(c));
    EXPECT_FALSE(stack.IsEmpty());
    // Freeing B pops it and the freed A under it.
    EXPECT_TRUE(stack.TryDeallocate(b));
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetBookKeepingMemorySize());
    EXPECT_EQ(0, stack.GetNumberOfAllocations());
    // The peak comes from a and b together, 100 + 200. With a freed, b and c reach only 250.
    EXPECT_EQ(300u, stack.GetPeakAllocatedMemorySize());
    EXPECT_EQ(64 * kKiB, stack.GetReservedMemorySize());

    void* again = stack.Allocate(100, 16);
    EXPECT_EQ(a, again);
    stack.Deallocate(again);
}

// Odd sizes at small or odd alignments: every block still honours its own
// alignment and the header below it stays aligned (the sanitizer run checks the
// header accesses), so popping the whole stack afterwards works.
TEST(MemoryStackAllocator, SmallAndOddAlignmentsKeepTheHeaderAligned)
{
    StackAllocator stack(4 * kKiB, "test");
    // 3, 12 and 24 are not powers of two, so rounding with a bit mask would not do for them.
    // Together with the pointer alignment checked below, a request for 3 must land on a multiple
    // of 24 where pointers are aligned to 8.
    const int kAlignments[] = {1, 2, 4, 3, 12, 24};
    std::vector<char*> blocks;
    for (int align : kAlignments)
    {
        char* p = (char*)stack.Allocate(3, align);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(stack.Contains(p)) << align;
        EXPECT_EQ(0u, (uintptr_t)p % (uintptr_t)align) << align;
        EXPECT_EQ(0u, (uintptr_t)p % alignof(void*)) << align;
        blocks.push_back(p);
    }
    EXPECT_EQ(3u * blocks.size(), stack.GetAllocatedMemorySize());
    for (auto i = blocks.rbegin(); i != blocks.rend(); ++i)
        EXPECT_TRUE(stack.TryDeallocate(*i));
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(MemoryStackAllocator, ContainsOnlyWhileTheStackHoldsBlocks)
{
    StackAllocator stack(4 * kKiB, "test");
    char* p = (char*)stack.Allocate(64, 16);
    char* q = (char*)stack.Allocate(64, 16);
    EXPECT_TRUE(stack.Contains(p));
    EXPECT_TRUE(stack.Contains(q));
    // An address inside a block counts as contained, not just the pointer that was handed out.
    EXPECT_TRUE(stack.Contains(p + 10));
    stack.Deallocate(q);
    stack.Deallocate(p);
    // The stack still has its memory, but an empty stack claims no address in it.
    EXPECT_FALSE(stack.Contains(p));
    EXPECT_FALSE(stack.Contains(p + 10));
    // The tests use the address 32 bytes in, so the place where a stack header would lie is still
    // inside this array.
    static char foreign[64];
    EXPECT_FALSE(stack.Contains(foreign + 32));
    // Not the stack's at all: left alone, and the caller frees it elsewhere.
    EXPECT_FALSE(stack.TryDeallocate(foreign + 32));
    // Resizing a pointer the stack does not own returns null and gives no new block in its place.
    EXPECT_EQ(nullptr, stack.Reallocate(foreign + 32, 8, 16));
}

TEST(MemoryStackAllocator, AlignsEachBlockAndKeepsItsSize)
{
    for (int align : {16, 32, 64, 256, 4096})
    {
        StackAllocator stack(64 * kKiB, "test");
        // One byte leaves the top at an uneven place, so the next block needs real padding to
        // reach its alignment.
        char* first = (char*)stack.Allocate(1, 16);
        char* p = (char*)stack.Allocate(24, align);
        ASSERT_NE(nullptr, p) << align;
        EXPECT_EQ(0u, (uintptr_t)p % align) << align;
        EXPECT_GE(p, first + 1 + 16) << align;
        EXPECT_EQ(24u, stack.GetPtrSize(p)) << align;
        // Shows that even the block aligned to 4096 stayed on the 64 KiB stack and did not go to
        // the overflow.
        EXPECT_FALSE(JobAllocator()->Contains(p)) << align;
        stack.Deallocate(p);
        stack.Deallocate(first);
        EXPECT_TRUE(stack.IsEmpty()) << align;
    }
}

// A stack size, one overflow request and the size expected after growth. 64 + 70 = 134 KiB gives
// 256 KiB; 64 + 960 is exactly 1 MiB and stays there, while 64 + 961 needs 2 MiB. From 1 MiB, a
// sum of 2.5 MiB gives 3 MiB, and one byte over 3 MiB gives 4 MiB.
struct GrowthCase
{
    size_t blockSize;
    size_t overflowSize;
    size_t grownSize;
};

// The grown block is the first size from 1 that holds block + overflow peak,
// doubling up to 1 MiB and stepping by 1 MiB after that.
const GrowthCase kGrowthCases[] = {
    {64 * kKiB, 70 * kKiB, 256 * kKiB},          {64 * kKiB, 960 * kKiB, 1 * kMiB},  {64 * kKiB, 961 * kKiB, 2 * kMiB},
    {1 * kMiB, 1 * kMiB + 512 * kKiB, 3 * kMiB}, {1 * kMiB, 2 * kMiB + 1, 4 * kMiB},
};

TEST(MemoryStackAllocator, OverflowGoesToTempJobAndGrowsTheStackOnceEmpty)
{
    for (const GrowthCase& c : kGrowthCases)
    {
        SCOPED_TRACE(c.overflowSize);
        StackAllocator stack(c.blockSize, "test");
        // A small live block keeps the stack from being empty, so the two conditions for growth,
        // no overflow in use and an empty stack, can be tested one after the other.
        void* keep = stack.Allocate(16, 16);
        void* p = stack.Allocate(c.overflowSize, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(JobAllocator()->Contains(p));
        EXPECT_EQ(c.overflowSize, stack.GetOverflowBytesInUse());
        EXPECT_EQ(c.overflowSize, stack.GetPtrSize(p));
        // Overflow bytes are counted apart, so only the 16 bytes of the small block show here.
        EXPECT_EQ(16u, stack.GetAllocatedMemorySize());

        // Nothing moves while overflow is live or the stack holds a block.
        stack.FrameMaintenance(false);
        EXPECT_EQ(c.blockSize, stack.GetBlockSize());
        EXPECT_TRUE(stack.TryDeallocate(p));
        EXPECT_EQ(0u, stack.GetOverflowBytesInUse());
        // The peak outlasts the block, because the stack grows later and takes the size it needs
        // from this value.
        EXPECT_EQ(c.overflowSize, stack.GetPeakOverflowBytes());
        stack.FrameMaintenance(false);
        EXPECT_EQ(c.blockSize, stack.GetBlockSize());

        stack.Deallocate(keep);
        stack.FrameMaintenance(false);
        EXPECT_EQ(c.grownSize, stack.GetBlockSize());
        EXPECT_EQ(c.grownSize, stack.GetReservedMemorySize());
        // Growing clears the peak; otherwise the next maintenance would add the same overflow
        // again.
        EXPECT_EQ(0u, stack.GetPeakOverflowBytes());

        // The same request now stays on the stack, and nothing grows further.
        void* q = stack.Allocate(c.overflowSize, 16);
        // The new size covers the old block plus the overflow, so at least the old block's size is
        // left for the header and padding.
        EXPECT_TRUE(stack.Contains(q));
        EXPECT_FALSE(JobAllocator()->Contains(q));
        EXPECT_EQ(0u, stack.GetOverflowBytesInUse());
        stack.Deallocate(q);
        stack.FrameMaintenance(false);
        EXPECT_EQ(c.grownSize, stack.GetBlockSize());
    }
}

TEST(MemoryStackAllocator, ReallocateResizesInPlaceOrMovesWithTheContents)
{
    StackAllocator stack(64 * kKiB, "test");
    char* a = (char*)stack.Allocate(100, 16);
    char* b = (char*)stack.Allocate(100, 16);
    Fill(a, 100, 1);
    Fill(b, 100, 2);

    // The top grows in place; a block under it shrinks in place.
    EXPECT_EQ(b, stack.Reallocate(b, 1000, 16));
    EXPECT_EQ(1000u, stack.GetPtrSize(b));
    EXPECT_EQ(a, stack.Reallocate(a, 50, 16));
    // 1000 bytes of b plus the 50 that a was cut down to.
    EXPECT_EQ(1050u, stack.GetAllocatedMemorySize());
    EXPECT_TRUE(HasFill(b, 100, 2));

    // Growing a block under the top moves it above the top.
    char* c = (char*)stack.Reallocate(a, 300, 16);
    EXPECT_GT(c, b);
    // Only 50 bytes can be expected, since a was shrunk to 50 before it moved.
    EXPECT_TRUE(HasFill(c, 50, 1));
    // 1000 + 300: the place that a left stops counting although it still lies under b.
    EXPECT_EQ(1300u, stack.GetAllocatedMemorySize());

    // A top that outgrows the block moves to the overflow, which tracks its size.
    char* d = (char*)stack.Reallocate(c, 100 * kKiB, 16);
    EXPECT_TRUE(JobAllocator()->Contains(d));
    EXPECT_TRUE(HasFill(d, 50, 1));
    EXPECT_EQ(100 * kKiB, stack.GetOverflowBytesInUse());
    char* e = (char*)stack.Reallocate(d, 200 * kKiB, 16);
    EXPECT_TRUE(HasFill(e, 50, 1));
    // Resizing in the overflow replaces the old size in the count. Counting the old and new block
    // together would have left a peak of 300 KiB, not 200.
    EXPECT_EQ(200 * kKiB, stack.GetOverflowBytesInUse());
    EXPECT_EQ(200 * kKiB, stack.GetPeakOverflowBytes());

    stack.Deallocate(e);
    stack.Deallocate(b);
    // b was the last live block on the stack; freeing it also takes back the place under it that a
    // had left.
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetOverflowBytesInUse());
}

TEST(MemoryStackAllocator, SetBlockSizeIsRefusedWhileBlocksAreLive)
{
    StackAllocator stack(64 * kKiB, "test");
    void* p = stack.Allocate(10, 16);
    EXPECT_FALSE(stack.SetBlockSize(256 * kKiB));
    EXPECT_EQ(64 * kKiB, stack.GetBlockSize());
    // The refused resize must leave the memory where it is, because p still points into it.
    EXPECT_TRUE(stack.Contains(p));
    stack.Deallocate(p);
    EXPECT_TRUE(stack.SetBlockSize(256 * kKiB));
    EXPECT_EQ(256 * kKiB, stack.GetBlockSize());
    EXPECT_EQ(256 * kKiB, stack.GetReservedMemorySize());
}

// ---------------------------------------------------------------------------
// TLSAllocator

struct LoggedEntry
{
    std::string text;
    std::string file;
    int line;
    int mode;
    // Carried over from entry to entry, while the other fields show the latest one. A count of 1
    // therefore proves that no further entry came.
    int count;
};
LoggedEntry s_LoggedEntry;

// The callback is a plain function that cannot capture a local, so the result goes into a static
// object. The file pointer must not be null, as a std::string is made from it.
void RecordEntry(const std::string& entry, int, const char* file, int line, int mode, int, int, void*)
{
    s_LoggedEntry = {entry, file, line, mode, s_LoggedEntry.count + 1};
}

TEST(MemoryTLSAllocator, SecondInstanceIsReportedAndLeavesTheFirstWorking)
{
    s_LoggedEntry = {};
    SetLogEntryCallback(RecordEntry);
    {
        // The inner scope ends the second instance before the checks, so they also cover what its
        // destruction does to the storage slot that all instances share.
        TLSAllocator second("second");
    }
    SetLogEntryCallback(nullptr);
    EXPECT_EQ(1, s_LoggedEntry.count);
    EXPECT_EQ(
        0u, s_LoggedEntry.text.find("Only one instance of the TLS allocator is allowed because of TLS implementation"));
    EXPECT_EQ("", s_LoggedEntry.file);
    EXPECT_EQ(19, s_LoggedEntry.line);
    EXPECT_EQ(1, s_LoggedEntry.mode);

    // This thread's stack must still be reachable through the shared slot after the second
    // instance is gone.
    void* p = AllocateWithLabel(64, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
    StackAllocator* mainStack = ThreadTemporaryAllocator()->GetCurrentAllocator();
    ASSERT_NE(nullptr, mainStack);
    EXPECT_TRUE(mainStack->Contains(p));
    FreeWithLabel(p, kMemTempAlloc);
}

TEST(MemoryTLSAllocator, EachThreadHasItsOwnStackAndTheSumsCoverTheListedOnes)
{
    TLSAllocator* tls = ThreadTemporaryAllocator();
    StackAllocator* mainStack = tls->GetCurrentAllocator();
    const size_t reservedBefore = tls->GetReservedMemorySize();
    const size_t usedBefore = tls->GetAllocatedMemorySize();

    // The main thread holds one of the 128 slots (threads an earlier test
    // left running may hold more): the threads that find a free slot get
    // listed, the last ones find none and must still be served by their own
    // stacks.
    const int kThreads = 130;
    // With only the main thread registered this is 128 - 1 = 127, so 3 of the 130 threads find no
    // slot. The two checks below make sure that both kinds of thread occur.
    const int kListed = TLSAllocator::kMaxRegisteredThreads - tls->GetRegisteredThreadCount();
    ASSERT_GE(kListed, 1);
    ASSERT_LT(kListed, kThreads);
    // Two meeting points: each thread signals ready once its block is filled, then waits on go
    // until the sums have been read.
    Semaphore ready;
    Semaphore go;
    std::vector<StackAllocator*> stacks(kThreads, nullptr);
    // Holds int and not bool because the threads write neighbouring elements at the same time. A
    // std::vector<bool> packs its values into shared words, which would be a data race.
    std::vector<int> servedByOwnStack(kThreads, 0);
    size_t reservedDuring = 0;
    size_t usedDuring = 0;

    RunOnEngineThreads(
        kThreads,
        [&](int index)
        {
            StackAllocator* stack = tls->GetCurrentAllocator();
            stacks[index] = stack;
            void* p = AllocateWithLabel(100, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
            servedByOwnStack[index] = stack != nullptr && stack->Contains(p) && !mainStack->Contains(p);
            Fill(p, 100, index);
            ready.Signal();
            go.WaitForSignal();
            // By now all threads have filled their blocks, so a block shared by two stacks would
            // show a foreign pattern.
            servedByOwnStack[index] &= HasFill(p, 100, index);
            FreeWithLabel(p, kMemTempAlloc);
        },
        [&]
        {
            for (int i = 0; i < kThreads; ++i)
                ready.WaitForSignal();
            // All threads wait on go here, so the sums hold still and can be compared exactly.
            reservedDuring = tls->GetReservedMemorySize();
            usedDuring = tls->GetAllocatedMemorySize();
            for (int i = 0; i < kThreads; ++i)
                go.Signal();
            // Summed while the threads tear their stacks down.
            for (int i = 0; i < 1000; ++i)
                EXPECT_GE(tls->GetReservedMemorySize(), reservedBefore);
        });

    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_NE(nullptr, stacks[i]) << i;
        EXPECT_NE(mainStack, stacks[i]) << i;
        EXPECT_TRUE(servedByOwnStack[i]) << i;
    }
    // With 127 listed threads of 64 KiB each, the sum grows by 8128 KiB, and the bytes in use grow
    // by 12700. Threads without a slot are served but not summed.
    EXPECT_EQ(reservedBefore + kListed * 64 * kKiB, reservedDuring);
    EXPECT_EQ(usedBefore + kListed * 100, usedDuring);
    EXPECT_EQ(reservedBefore, tls->GetReservedMemorySize());
    EXPECT_EQ(usedBefore, tls->GetAllocatedMemorySize());
}

TEST(MemoryTLSAllocator, SetTempAllocatorSizeResizesTheCallingThreadsStack)
{
    // Done on a thread of its own, so the main thread's stack keeps its size for other tests. The
    // new thread's stack holds no blocks yet, which a resize requires.
    RunOnEngineThreads(1,
                       [](int)
                       {
                           GetLabelledMemoryManager().SetTempAllocatorSize(256 * kKiB);
                           StackAllocator* stack = ThreadTemporaryAllocator()->GetCurrentAllocator();
                           ASSERT_NE(nullptr, stack);
                           EXPECT_EQ(256 * kKiB, stack->GetBlockSize());
                           EXPECT_EQ(256 * kKiB, stack->GetReservedMemorySize());
                           // 200 KiB is more than the 64 KiB a thread starts with, so it fits on
                           // the stack only after the resize.
                           void* p =
                               AllocateWithLabel(200 * kKiB, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
                           EXPECT_TRUE(stack->Contains(p));
                           EXPECT_FALSE(JobAllocator()->Contains(p));
                           FreeWithLabel(p, kMemTempAlloc);
                       });
}

// ---------------------------------------------------------------------------
// ThreadsafeLinearAllocator

TEST(MemoryThreadsafeLinearAllocator, HeadersCarrySizeIndexOffsetAndGuardWords)
{
    ThreadsafeLinearAllocator linear(4096, 4, "test");
    for (int align : {16, 64, 256})
    {
        char* p = (char*)linear.Allocate(100, align);
        ASSERT_NE(nullptr, p);
        const LinearHeader* header = LinearHeaderOf(p);
        EXPECT_EQ(0u, (uintptr_t)p % align);
        EXPECT_EQ(100u, header->size);
        EXPECT_EQ(100u, linear.GetPtrSize(p));
        EXPECT_EQ(0xCACEF00Du, header->guard);
        EXPECT_FALSE(IsOverflowBlock(p));
        EXPECT_EQ(0, BlockIndexOf(p));
        uint32_t lead = header->word >> 9;
        EXPECT_GE(lead, 16u);
        // The distance is the 16 bytes of the header plus at most align - 1 bytes of padding: for
        // alignment 64 it lies between 16 and 79.
        EXPECT_LE(lead, (uint32_t)align + 15);
        EXPECT_TRUE(linear.Contains(p));
        linear.Deallocate(p);
        // The block stays the allocator's, so the freed header can be read.
        EXPECT_EQ(0xCDCDCDCDu, header->guard);
    }

    // 5000 bytes cannot fit a 4096-byte block, so this one goes to the overflow. Its memory leaves
    // the allocator when freed, so its header must not be read afterwards, unlike those above.
    char* big = (char*)linear.Allocate(5000, 64);
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(IsOverflowBlock(big));
    EXPECT_EQ(0u, (uintptr_t)big % 64);
    EXPECT_EQ(5000u, LinearHeaderOf(big)->size);
    EXPECT_EQ(0xCACEF00Du, LinearHeaderOf(big)->guard);
    EXPECT_EQ(1, linear.GetOverflowAllocationCount());
    EXPECT_TRUE(linear.Contains(big));
    linear.Deallocate(big);
    EXPECT_EQ(0, linear.GetOverflowAllocationCount());
    EXPECT_FALSE(linear.Contains(big));
}

TEST(MemoryThreadsafeLinearAllocator, RequestsThatDoNotFitABlockGoToTempOverflow)
{
    const int kBlock = 0x40000;
    struct SizeCase
    {
        size_t size;
        // The space taken must be smaller than the block: kBlock - 32 takes kBlock - 1 bytes and
        // fits, while kBlock - 31 takes exactly kBlock and overflows.
        bool overflows;
    };
    // With alignment 16 a request takes size + 31 bytes of a block.
    const SizeCase cases[] = {
        {kBlock - 32, false},
        {kBlock - 31, true},
        {kBlock, true},
        // Would wrap to 15 bytes in 32-bit arithmetic.
        {((size_t)1 << 32) - 16, true},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.size);
        ThreadsafeLinearAllocator linear(kBlock, 64, "test");
        BaseAllocator* tempOverflow = GetLabelledMemoryManager().GetAllocator(kMemTempOverflow);
        size_t overflowUsedBefore = tempOverflow->GetAllocatedMemorySize();
        void* p = linear.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p);
        size_t overflowUsed = tempOverflow->GetAllocatedMemorySize() - overflowUsedBefore;
        EXPECT_EQ(c.overflows, IsOverflowBlock(p));
        EXPECT_EQ(c.overflows ? 1 : 0, linear.GetOverflowAllocationCount());
        EXPECT_EQ(c.overflows ? 0u : c.size + 31, linear.GetAllocatedMemorySize());
        // The overflow block carries a header too, so more than the requested size is charged to
        // the TempOverflow allocator, and none of it to the linear allocator.
        if (c.overflows)
            EXPECT_GT(overflowUsed, c.size);
        else
            EXPECT_EQ(0u, overflowUsed);
        EXPECT_TRUE(linear.Contains(p));
        EXPECT_EQ(c.size, linear.GetPtrSize(p));
        linear.Deallocate(p);
        EXPECT_EQ(0, linear.GetOverflowAllocationCount());
        EXPECT_EQ(overflowUsedBefore, tempOverflow->GetAllocatedMemorySize());
    }

    // A size whose total does not even fit 64 bits gets nothing.
    ThreadsafeLinearAllocator linear(kBlock, 64, "test");
    // In 64 bits the size plus 31 wraps around to 22. Without a check for this, a tiny piece would
    // be handed out for a huge request.
    EXPECT_EQ(nullptr, linear.Allocate(SIZE_MAX - 8, 16));
    EXPECT_EQ(0, linear.GetOverflowAllocationCount());
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
}

TEST(MemoryThreadsafeLinearAllocator, AllBlocksFullOverflowsUntilABlockDrains)
{
    // 100-byte requests take 131 bytes: seven to a 1 KiB block.
    ThreadsafeLinearAllocator linear(1024, 4, "test");
    std::vector<std::vector<void*>> perBlock(4);
    std::vector<void*> overflow;
    while (overflow.empty())
    {
        // Seven requests take 917 bytes, and the 107 that remain are too few for an eighth. So 28
        // requests fill the four blocks and the 29th ends the loop.
        void* p = linear.Allocate(100, 16);
        ASSERT_NE(nullptr, p);
        if (IsOverflowBlock(p))
            overflow.push_back(p);
        else
            perBlock[BlockIndexOf(p)].push_back(p);
    }
    EXPECT_EQ(4, linear.GetBlockCount());
    // -1 means that no block is current, so requests go to the overflow until a block has drained.
    EXPECT_EQ(-1, linear.GetCurrentBlockIndex());
    EXPECT_EQ(4u * 1024, linear.GetReservedMemorySize());
    // Full blocks report at most their size, whatever the adds that did not fit.
    EXPECT_GE(linear.GetAllocatedMemorySize(), 4u * 7 * 131);
    // The four blocks hold 4 * 917 = 3668 bytes of requests, and the sum may not pass 4096 even
    // where a failed request has pushed a block's count further.
    EXPECT_LE(linear.GetAllocatedMemorySize(), 4u * 1024);
    for (const std::vector<void*>& block : perBlock)
        EXPECT_EQ(7u, block.size());

    // Draining all but one block of block 2 changes nothing.
    for (size_t i = 1; i < perBlock[2].size(); ++i)
        linear.Deallocate(perBlock[2][i]);
    overflow.push_back(linear.Allocate(100, 16));
    EXPECT_TRUE(IsOverflowBlock(overflow.back()));

    // Its last free makes it current again, from its start.
    linear.Deallocate(perBlock[2][0]);
    EXPECT_EQ(2, linear.GetCurrentBlockIndex());
    void* p = linear.Allocate(100, 16);
    EXPECT_EQ(perBlock[2][0], p);
    // The two are the request that ended the loop and the one made while block 2 still had a live
    // allocation.
    EXPECT_EQ(2, linear.GetOverflowAllocationCount());

    linear.Deallocate(p);
    for (int block : {0, 1, 3})
    {
        for (void* q : perBlock[block])
            linear.Deallocate(q);
    }
    for (void* q : overflow)
        linear.Deallocate(q);
    EXPECT_EQ(0, linear.GetOverflowAllocationCount());
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
}

TEST(MemoryThreadsafeLinearAllocator, ABlockThatDrainedWhileCurrentStartsOverWhenItFills)
{
    // One block, emptied while still current: when a request no longer fits
    // behind the freed ones, the block starts over instead of every later
    // request going to the overflow.
    ThreadsafeLinearAllocator linear(1024, 1, "test");
    void* first = linear.Allocate(400, 16);
    void* second = linear.Allocate(400, 16);
    linear.Deallocate(second);
    linear.Deallocate(first);
    // A request of 400 takes 431 bytes. Two of them use 862 of the 1024, so a third fits only if
    // the drained block starts over.
    void* p = linear.Allocate(400, 16);
    EXPECT_EQ(first, p);
    EXPECT_EQ(0, linear.GetOverflowAllocationCount());
    linear.Deallocate(p);
}

TEST(MemoryThreadsafeLinearAllocator, ReallocateKeepsFittingBlocksAndMovesOthers)
{
    ThreadsafeLinearAllocator linear(4096, 4, "test");
    char* p = (char*)linear.Allocate(100, 16);
    Fill(p, 100, 7);
    EXPECT_EQ(p, linear.Reallocate(p, 60, 16));
    char* q = (char*)linear.Reallocate(p, 300, 16);
    ASSERT_NE(nullptr, q);
    EXPECT_NE(p, q);
    // All 100 bytes must survive although 60 were asked for in between, so the shrink in place
    // must not reduce what a later move copies.
    EXPECT_TRUE(HasFill(q, 100, 7));
    EXPECT_EQ(0xCDCDCDCDu, LinearHeaderOf(p)->guard);
    EXPECT_EQ(300u, linear.GetPtrSize(q));
    linear.Deallocate(q);
}

TEST(MemoryThreadsafeLinearAllocator, KeptBlocksAreReusedAndGivenBackWhenTheirThreadEnds)
{
    ThreadsafeLinearAllocator linear(4096, 4, "test");
    // Freed blocks are kept per thread only after this call; the tests above run without it.
    ASSERT_TRUE(linear.EnableThreadCaches());

    // A freed small block serves the next request of its class, with the
    // request's own size in its header.
    void* p = linear.Allocate(40, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(40u, linear.GetPtrSize(p));
    Fill(p, 40, 3);
    linear.Deallocate(p);
    EXPECT_EQ(0xCDCDCDCDu, LinearHeaderOf(p)->guard);
    void* again = linear.Allocate(48, 16);
    EXPECT_EQ(p, again);
    // Sizes 40 and 48 share a class, and the space is cut for the whole class. That is why a block
    // first asked for 40 bytes can serve 48.
    EXPECT_EQ(48u, linear.GetPtrSize(again));
    EXPECT_EQ(0xCACEF00Du, LinearHeaderOf(again)->guard);
    // A more aligned request of the class still has room for the whole class.
    void* aligned = linear.Allocate(33, 64);
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, (uintptr_t)aligned % 64);
    linear.Deallocate(aligned);
    void* reused = linear.Allocate(48, 16);
    // This block was made for 33 bytes at alignment 64 and now serves 48. The fill below would run
    // over its end if only 33 bytes had been set aside.
    EXPECT_EQ(aligned, reused);
    Fill(reused, 48, 5);
    EXPECT_TRUE(HasFill(reused, 48, 5));
    linear.Deallocate(reused);
    linear.Deallocate(again);

    // Kept and batch-taken blocks hold their block live until the thread
    // gives them back; then it drains and starts over from its start.
    EXPECT_GT(linear.GetAllocatedMemorySize(), 0u);
    linear.ThreadCleanup();
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());

    // A thread that ends gives back what it kept; a block freed by another
    // thread than the one that took it goes back at once.
    void* fromMain = linear.Allocate(100, 16);
    std::vector<void*> taken(kThreadsTakingBlocks);
    RunOnEngineThreads(kThreadsTakingBlocks,
                       [&](int index)
                       {
                           // The sizes run from 16 to 226 in steps of 30, so each thread goes
                           // through several size classes and still keeps blocks when it ends.
                           for (int i = 0; i < 50; ++i)
                               linear.Deallocate(linear.Allocate(16 + (size_t)(i % 8) * 30, 16));
                           // Left live when its thread ends, so that the main thread frees a block
                           // it did not take itself.
                           taken[index] = linear.Allocate(200, 16);
                       });
    for (void* q : taken)
        linear.Deallocate(q);
    linear.Deallocate(fromMain);
    // Needed for fromMain, which this thread took and may now keep. The blocks taken by the other
    // threads go back at once.
    linear.ThreadCleanup();
    EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
    EXPECT_EQ(0, linear.GetOverflowAllocationCount());
}

TEST(MemoryThreadsafeLinearAllocator, EightThreadsNeverShareABlock)
{
    for (bool kept : {false, true})
    {
        SCOPED_TRACE(kept);
        // Small blocks, so that threads switch, reuse and overflow all the time.
        ThreadsafeLinearAllocator linear(16 * 1024, 8, "test");
        if (kept)
        {
            ASSERT_TRUE(linear.EnableThreadCaches());
        }
        const int kThreads = 8;
        const int kSteps = 50000;
        // Each thread writes only its own element, and the results are read after the joins, so no
        // lock is needed.
        std::vector<int> corrupted(kThreads, 0);
        // Holds the threads back until all of them have been created, so that they really compete
        // for the blocks.
        Semaphore start;

        RunOnEngineThreads(
            kThreads,
            [&](int index)
            {
                start.WaitForSignal();
                struct Live
                {
                    void* p;
                    size_t size;
                    // The start value of the fill pattern, kept with the block so that its
                    // contents can be checked before it is freed.
                    uint64_t token;
                };
                std::vector<Live> live;
                // A fixed seed per thread repeats the same random numbers in each run, though the
                // order in which the threads meet can still differ.
                std::mt19937 random(1234 + index);
                uint64_t next = (uint64_t)index << 40;
                for (int step = 0; step < kSteps; ++step)
                {
                    // Allocates when nothing is live, frees when 32 blocks are live, and tosses a
                    // coin otherwise. Eight threads may hold up to 8 * 32 * 1500 = 384000 bytes
                    // against 131072 in the blocks, so the overflow is used as well.
                    bool allocate = live.empty() || (live.size() < 32 && random() % 2 == 0);
                    if (allocate)
                    {
                        size_t size = 1 + random() % 1500;
                        int align = 16 << (random() % 3);
                        void* p = linear.Allocate(size, align);
                        if (p == nullptr || (uintptr_t)p % align != 0)
                        {
                            ++corrupted[index];
                            continue;
                        }
                        Fill(p, size, ++next);
                        live.push_back({p, size, next});
                    }
                    else
                    {
                        size_t pick = random() % live.size();
                        // Copied first, because the last entry is moved over this one to remove it
                        // without shifting the others.
                        Live entry = live[pick];
                        live[pick] = live.back();
                        live.pop_back();
                        // Checked before the free, since afterwards another thread may already be
                        // writing to the same bytes.
                        if (!HasFill(entry.p, entry.size, entry.token) || linear.GetPtrSize(entry.p) != entry.size)
                            ++corrupted[index];
                        linear.Deallocate(entry.p);
                    }
                }
                // Blocks still live after the last step are checked and freed too; otherwise the
                // counts below could not reach zero.
                for (const Live& entry : live)
                {
                    if (!HasFill(entry.p, entry.size, entry.token))
                        ++corrupted[index];
                    linear.Deallocate(entry.p);
                }
            },
            [&]
            {
                for (int i = 0; i < kThreads; ++i)
                    start.Signal();
            });

        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(0, corrupted[i]) << i;
        EXPECT_LE(linear.GetBlockCount(), 8);
        EXPECT_EQ(0, linear.GetOverflowAllocationCount());
        // Holds for the run with kept blocks as well, without a ThreadCleanup here, because the
        // threads give theirs back when they end.
        EXPECT_EQ(0u, linear.GetAllocatedMemorySize());
    }
}
}  // namespace
