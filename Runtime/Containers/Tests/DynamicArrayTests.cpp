/*
 * Checks the growth, borrowing, copying and failure rules of dynamic_array. Most tests give their
 * arrays the label of a recording allocator, so they can compare not just elements and capacity
 * but also how many blocks were requested, reallocated and freed, and how large they were. An
 * array either owns its block or borrows outside memory, and many checks are about the moment it
 * passes from one state to the other. The out-of-memory test uses an allocator that refuses
 * requests instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

namespace
{
typedef dynamic_array<int32_t> IntArray;

// Copies the elements out, so that a whole array can be compared in one check and printed when it
// fails.
std::vector<int32_t> Elements(const IntArray& array)
{
    return std::vector<int32_t>(array.begin(), array.end());
}

// Reserves first, so with a capacity no smaller than the number of values the array is filled
// without growing and starts the test with exactly that capacity.
IntArray MakeArray(MemLabelIdentifier label, std::initializer_list<int32_t> values, size_t capacity)
{
    IntArray array(label);
    array.reserve(capacity);
    for (int32_t v : values)
        array.push_back(v);
    return array;
}

class ContainersDynamicArray : public testing::Test
{
protected:
    // New for every test, so its counts start from nothing. Arrays are locals of the test body and
    // are gone before the allocator is.
    RecordingAllocator m_Allocator;
    MemLabelIdentifier Label() const { return m_Allocator.Label(); }
};
}  // namespace

TEST_F(ContainersDynamicArray, PushBackDoublesCapacityFromOne)
{
    IntArray array(Label());
    // Capacity after each append. It changes at elements 1, 2, 3, 5 and 9, which are the five
    // growths counted below.
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i)
    {
        // The slot has no value yet and is written at once, because the next append may move the
        // block.
        int32_t* slot = array.push_back_uninitialized();
        *slot = i * 10;
        EXPECT_EQ(expected[i], array.capacity()) << "after " << i + 1 << " elements";
    }
    EXPECT_EQ(std::vector<int32_t>({0, 10, 20, 30, 40, 50, 60, 70, 80}), Elements(array));
    // Five growths, each one block under the array's label.
    ASSERT_EQ(5u, m_Allocator.Requests().size());
    // The last block holds 16 elements of 4 bytes.
    EXPECT_EQ(64u, m_Allocator.Requests().back().size);

    // A full array of capacity 3 grows to 6 and keeps its elements.
    IntArray three = MakeArray(Label(), {7, 8, 9}, 3);
    three.push_back(10);
    EXPECT_EQ(6u, three.capacity());
    EXPECT_EQ(std::vector<int32_t>({7, 8, 9, 10}), Elements(three));
}

TEST_F(ContainersDynamicArray, PushBackOfOwnElementSurvivesGrowth)
{
    IntArray array = MakeArray(Label(), {5, 6}, 2);
    // The argument refers into the full block that this append replaces, so its value has to
    // outlive the move. The next append finds room for a fourth element and copies from the block
    // in place.
    array.push_back(array[0]);
    array.push_back(array[2]);
    EXPECT_EQ(std::vector<int32_t>({5, 6, 5, 5}), Elements(array));
}

TEST_F(ContainersDynamicArray, ReserveGivesExactlyWhatIsAsked)
{
    struct Case
    {
        size_t capacity;
        size_t request;
        size_t expected;
        int newBlocks;
    };
    const Case cases[] = {
        {8, 5, 8, 0},  // already holds it
        {2, 5, 5, 1},  // exactly 5, not a doubling
        {0, 3, 3, 1}, {4, 4, 4, 0}, {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        IntArray array(Label());
        // A capacity of 0 stands for an array that has not reserved anything.
        if (c.capacity != 0)
            array.reserve(c.capacity);
        for (size_t i = 0; i < c.capacity && i < 2; ++i)
            array.push_back((int32_t)i + 1);
        // Taken after the setup, so that the difference counts just the reserve under test.
        size_t before = m_Allocator.Requests().size();
        array.reserve(c.request);
        EXPECT_EQ(c.expected, array.capacity()) << c.capacity << " reserve " << c.request;
        EXPECT_EQ(c.newBlocks, (int)(m_Allocator.Requests().size() - before));
        for (size_t i = 0; i < array.size(); ++i)
            EXPECT_EQ((int32_t)i + 1, array[i]);
    }
}

TEST_F(ContainersDynamicArray, BorrowedBufferIsCopiedOutOnGrowthAndNeverFreed)
{
    int32_t borrowed[4] = {1, 2, 3, 4};
    {
        IntArray array(Label());
        // The borrowed range is full from the start: its length is both the size and the capacity.
        array.AssignExternal(borrowed, borrowed + 4);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(4u, array.capacity());

        // Reserving what it already has keeps the borrowed block.
        array.reserve(3);
        EXPECT_EQ(borrowed, array.data());

        array.push_back(5);
        EXPECT_TRUE(array.owns_data());
        // Growth out of borrowed memory doubles like any other, from 4 to 8, which makes the
        // single request 32 bytes.
        EXPECT_EQ(8u, array.capacity());
        EXPECT_NE(borrowed, array.data());
        EXPECT_EQ(std::vector<int32_t>({1, 2, 3, 4, 5}), Elements(array));
        ASSERT_EQ(1u, m_Allocator.Requests().size());
        EXPECT_EQ(32u, m_Allocator.Requests()[0].size);
    }
    EXPECT_EQ(1, m_Allocator.Frees()) << "only the owned copy is freed";
    EXPECT_EQ(0, m_Allocator.Reallocations()) << "a borrowed block is never reallocated";
    EXPECT_EQ(1, borrowed[0]);
    EXPECT_EQ(4, borrowed[3]);

    // Destroying an array that still borrows frees nothing.
    {
        // This array takes no block of its own, so the count of frees has to stay at 1.
        IntArray array(Label());
        array.AssignExternal(borrowed, borrowed + 4);
    }
    EXPECT_EQ(1, m_Allocator.Frees());
}

TEST_F(ContainersDynamicArray, ResizeFilledOverBorrowedElements)
{
    const int32_t original[5] = {11, 12, 13, 14, 15};
    int32_t borrowed[5];
    memcpy(borrowed, original, sizeof(borrowed));

    // Growing past the borrowed capacity copies into an owned block of exactly that size.
    IntArray grown(Label());
    grown.AssignExternal(borrowed, borrowed + 5);
    EXPECT_EQ(5u, grown.size());
    EXPECT_EQ(5u, grown.capacity());
    // Without the doubling flag the new block holds exactly the 6 elements asked for, not 10.
    grown.ResizeFilled(6, 0);
    EXPECT_TRUE(grown.owns_data());
    EXPECT_EQ(6u, grown.capacity());
    EXPECT_EQ(std::vector<int32_t>({11, 12, 13, 14, 15, 0}), Elements(grown));

    // Shrinking keeps borrowing.
    IntArray shrunk(Label());
    shrunk.AssignExternal(borrowed, borrowed + 5);
    shrunk.ResizeFilled(3, 0);
    EXPECT_FALSE(shrunk.owns_data());
    EXPECT_EQ(3u, shrunk.size());
    EXPECT_EQ(borrowed, shrunk.data());

    // Writes past the size never land in the borrowed memory: appending,
    // growing within the borrowed capacity and erasing copy out first.
    shrunk.push_back(99);
    EXPECT_TRUE(shrunk.owns_data());
    // Four elements fit the borrowed capacity of 5, so the owned copy keeps that capacity instead
    // of doubling it.
    EXPECT_EQ(5u, shrunk.capacity());
    EXPECT_EQ(std::vector<int32_t>({11, 12, 13, 99}), Elements(shrunk));

    IntArray refilled(Label());
    refilled.AssignExternal(borrowed, borrowed + 5);
    refilled.ResizeFilled(2, 0);
    // Growing from 2 to 4 stays within the borrowed capacity, yet the two new elements must not
    // overwrite the 13 and 14 still held there.
    refilled.ResizeFilled(4, 7);
    EXPECT_EQ(std::vector<int32_t>({11, 12, 7, 7}), Elements(refilled));

    IntArray erased(Label());
    erased.AssignExternal(borrowed, borrowed + 5);
    // Erasing shifts the later elements down, which would change the lender's memory if it were
    // done in place.
    erased.erase(erased.begin());
    EXPECT_EQ(std::vector<int32_t>({12, 13, 14, 15}), Elements(erased));

    // After all four arrays the borrowed memory still holds its first values.
    EXPECT_EQ(0, memcmp(original, borrowed, sizeof(borrowed)));
}

TEST_F(ContainersDynamicArray, AssignExternalFreesAnOwnedBlock)
{
    int32_t borrowed[3] = {1, 2, 3};
    IntArray array = MakeArray(Label(), {4, 5}, 2);
    // An empty range still counts as borrowing: the array gives up its own block and is left
    // without capacity, but keeps its label.
    array.AssignExternal(borrowed, borrowed);
    EXPECT_EQ(1, m_Allocator.Frees());
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
    EXPECT_EQ(0u, array.size());
    EXPECT_EQ(0u, array.capacity());
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(Label(), array.get_memory_label());
}

TEST_F(ContainersDynamicArray, ResizeFilledGrowsExactlyOrDoubles)
{
    IntArray array = MakeArray(Label(), {1, 2}, 2);
    array.ResizeFilled(4, 0);
    EXPECT_EQ(std::vector<int32_t>({1, 2, 0, 0}), Elements(array));
    EXPECT_EQ(4u, array.capacity());
    // Shrinking cuts the size and leaves the block as it is.
    array.ResizeFilled(1, 0);
    EXPECT_EQ(std::vector<int32_t>({1}), Elements(array));
    EXPECT_EQ(4u, array.capacity());

    struct Case
    {
        size_t capacity;
        size_t size;
        size_t expected;
    };
    // With the doubling flag: the larger of twice the capacity and the size.
    const Case cases[] = {{2, 3, 4}, {4, 10, 10}, {0, 3, 3}, {8, 6, 8}};
    for (const Case& c : cases)
    {
        IntArray doubled(Label());
        doubled.reserve(c.capacity);
        // From capacity 2, size 3 gives 4, as doubling is enough. From 4, size 10 gives 10, since
        // 8 is too small. Size 6 fits into 8 and changes nothing.
        doubled.ResizeFilled(c.size, -1, true);
        EXPECT_EQ(c.expected, doubled.capacity()) << c.capacity << " -> " << c.size;
        EXPECT_EQ(c.size, doubled.size());
        EXPECT_EQ(-1, doubled.back());
    }
}

TEST_F(ContainersDynamicArray, ShrinkAndClearAndFree)
{
    IntArray array = MakeArray(Label(), {1, 2, 3}, 10);
    // The spare room for 7 elements goes, leaving one block of 3 elements, or 12 bytes.
    array.shrink_to_fit();
    EXPECT_EQ(3u, array.capacity());
    EXPECT_EQ(12u, m_Allocator.Requests().back().size);
    EXPECT_EQ(std::vector<int32_t>({1, 2, 3}), Elements(array));

    array.clear();
    EXPECT_EQ(3u, array.capacity()) << "clear keeps the block";
    // Shrinking an empty array frees the block altogether, unlike clear.
    array.shrink_to_fit();
    EXPECT_EQ(0u, array.capacity());
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());

    IntArray freed = MakeArray(Label(), {1, 2}, 4);
    freed.ClearAndFree();
    EXPECT_EQ(0u, freed.size());
    EXPECT_EQ(0u, freed.capacity());
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(ContainersDynamicArray, InsertEraseAndAssign)
{
    IntArray array = MakeArray(Label(), {1, 2, 3}, 3);
    const int32_t more[] = {8, 9};
    // Five elements do not fit into 3, so the capacity doubles to 6.
    array.insert(array.begin() + 1, more, more + 2);
    EXPECT_EQ(std::vector<int32_t>({1, 8, 9, 2, 3}), Elements(array));
    EXPECT_EQ(6u, array.capacity());

    // A range from the array itself, which the growth and the shift both move.
    array.insert(array.begin(), array.begin() + 1, array.end());
    // The four elements 8, 9, 2, 3 stand in front of the old five, with the values they had before
    // the insertion began.
    EXPECT_EQ(std::vector<int32_t>({8, 9, 2, 3, 1, 8, 9, 2, 3}), Elements(array));

    // The end is exclusive: the elements at positions 2, 3 and 4 go, which are 2, 3 and 1.
    array.erase(array.begin() + 2, array.begin() + 5);
    EXPECT_EQ(std::vector<int32_t>({8, 9, 8, 9, 2, 3}), Elements(array));
    array.erase(array.end() - 1);
    EXPECT_EQ(std::vector<int32_t>({8, 9, 8, 9, 2}), Elements(array));

    // The source is the array's own tail, so the elements have to be read before they are
    // overwritten.
    array.assign(array.begin() + 3, array.end());
    EXPECT_EQ(std::vector<int32_t>({9, 2}), Elements(array));
    const int32_t many[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    array.assign(many, many + 13);
    // Assigning more than fits makes room for exactly the 13 elements, without doubling.
    EXPECT_EQ(13u, array.capacity());
    EXPECT_EQ(13, array.back());
}

TEST_F(ContainersDynamicArray, CopiesOwnTheirBlockAndMovesLeaveTheSourceEmpty)
{
    int32_t borrowed[2] = {3, 4};
    IntArray source(Label());
    source.AssignExternal(borrowed, borrowed + 2);
    // A copy of a borrowing array does not borrow too: it takes its own block, under the label of
    // the source.
    IntArray copy(source);
    EXPECT_TRUE(copy.owns_data());
    EXPECT_EQ(Label(), copy.get_memory_label());
    EXPECT_EQ(std::vector<int32_t>({3, 4}), Elements(copy));

    IntArray moved(std::move(copy));
    EXPECT_EQ(std::vector<int32_t>({3, 4}), Elements(moved));
    EXPECT_EQ(0u, copy.size());
    EXPECT_EQ(nullptr, copy.data());

    // A moved-from array can be used again. Its new block then passes to the target, whose earlier
    // block is freed, so one block is left alive.
    copy = moved;
    moved = std::move(copy);
    EXPECT_EQ(std::vector<int32_t>({3, 4}), Elements(moved));
    EXPECT_EQ(1u, m_Allocator.LiveBlocks());
}

TEST_F(ContainersDynamicArray, LabelChangesOnlyWithoutAnOwnedBlock)
{
    IntArray array;
    EXPECT_EQ(kMemDynamicArray, array.get_memory_label());
    array.set_memory_label(Label());
    array.push_back(1);
    // Ignored, because the array owns a block that has to be freed under the label it came from.
    array.set_memory_label(kMemDefault);
    EXPECT_EQ(Label(), array.get_memory_label());
    array.ClearAndFree();
    EXPECT_EQ(0u, m_Allocator.LiveBlocks()) << "freed under the label it was taken with";
}

TEST(ContainersDynamicArrayFailure, OutOfMemoryLeavesTheArrayIntactAndNamesTheLine)
{
    ExhaustedAllocator exhausted;
    MemLabelIdentifier label = GetLabelledMemoryManager().RegisterCustomAllocator(&exhausted);
    int32_t borrowed[2] = {1, 2};
    {
        IntArray array(label);
        array.AssignExternal(borrowed, borrowed + 2);
        ConsoleCapture console;
        // The new block is requested before anything in the array changes, so after the exception
        // it still borrows the same two elements.
        EXPECT_THROW(array.push_back(3), std::bad_alloc);
        EXPECT_NE(std::string::npos, console.Text().find("Allocation happend at: Line:352 in \n"));
        EXPECT_EQ(2u, array.size());
        EXPECT_EQ(borrowed, array.data());
        EXPECT_FALSE(array.owns_data());

        // 2 to the power 62 elements of 4 bytes make 2 to the power 64 bytes, which wraps to 0 in
        // a 64-bit size. The request must fail and not pass as a tiny one.
        EXPECT_THROW(array.reserve((size_t)1 << 62), std::bad_alloc);
        EXPECT_EQ(2u, array.capacity());
    }
    {
        // An owned array (here without a block yet) grows by reallocation.
        IntArray array(label);
        ConsoleCapture console;
        EXPECT_THROW(array.reserve(4), std::bad_alloc);
        // Growth of an owned array reports another place than growth out of borrowed memory. The
        // text is compared literally, so it has to be kept in step with the array's code.
        EXPECT_NE(std::string::npos, console.Text().find("Allocation happend at: Line:370 in \n"));
        EXPECT_EQ(0u, array.capacity());
        EXPECT_EQ(nullptr, array.data());
    }
    GetLabelledMemoryManager().UnregisterCustomAllocator(label);
}

TEST_F(ContainersDynamicArray, BlocksTakeTheArraysAlignment)
{
    dynamic_array<int32_t, 64> aligned(Label());
    aligned.push_back(1);
    // The second block comes from growing an owned array, so the alignment has to hold on that
    // path as well as for the first block.
    aligned.reserve(100);
    ASSERT_EQ(2u, m_Allocator.Requests().size());
    EXPECT_EQ(64, m_Allocator.Requests()[0].align);
    EXPECT_EQ(64, m_Allocator.Requests()[1].align);
    EXPECT_EQ(0u, (uintptr_t)aligned.data() % 64);
}
