/*
 * Checks the bytes and the bookkeeping of BlobWriter as blocks are pushed, filled and popped. A
 * pointer is written in the current block before its target is pushed, and its offset counts from
 * the pointer field itself, so field position plus offset gives the target's position. The target
 * number passed to the constructor decides how wide a pointer field and its offset are. ReduceCopy
 * runs after the target's block is popped.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/BlobWriter.h"

namespace
{
int64_t ReadOffset(const dynamic_array<uint8_t>& output, uint64_t position, int width)
{
    // Copies the bytes in host order, since the tested fields may be unaligned. A 4-byte offset is
    // widened with its sign.
    if (width == 8)
    {
        int64_t value;
        memcpy(&value, output.data() + position, 8);
        return value;
    }
    int32_t value;
    memcpy(&value, output.data() + position, 4);
    return value;
}
}  // namespace

TEST(SerializeBlobWriter, PushAlignsTheBlockAndZeroesTheGap)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    output.ResizeFilled(5, 0xee);
    BlobWriter writer(output, 0, 9);
    int source = 0;
    // Five bytes are in use, so a 16-aligned block of 10 starts at 16 and ends at 26.
    writer.Push(10, &source, 16);
    ASSERT_EQ(output.size(), 26u);
    for (size_t i = 5; i < 26; ++i)
        EXPECT_EQ(output[i], 0) << i;
    EXPECT_EQ(writer.GetPendingBlock().offset, 16u);
    EXPECT_EQ(writer.GetPendingBlock().source, &source);
    EXPECT_FALSE(writer.GetOpenBlock());
}

TEST(SerializeBlobWriter, PointerFieldsFollowTheTargetsWidth)
{
    struct Case
    {
        int32_t target;
        uint64_t fieldSize;
        int offsetWidth;
    };
    const Case cases[] = {{-2, 16, 8}, {19, 8, 8}, {24, 8, 8}, {25, 8, 8}, {9, 4, 4}, {-3, 4, 4}, {26, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        dynamic_array<uint8_t> output(kMemTempAlloc);
        BlobWriter writer(output, 0, c.target);
        EXPECT_EQ(writer.CheckTarget(), c.target == -2);
        // The block of 40 bytes has room for the number and two of the widest fields: 4 + 16 + 16
        // = 36. The next 16-aligned block after it starts at 48, so the offset stored at 4 is 44.
        writer.Push(40, nullptr, 16);
        writer.TransferBasic((uint32_t)7);
        BlobWriter::PointerRecord record;
        writer.WritePointer(true, &record, 16);
        EXPECT_TRUE(writer.GetOpenBlock());
        EXPECT_EQ(writer.GetPendingBlock().written, 4 + c.fieldSize);
        EXPECT_EQ(record.position, 4u);
        EXPECT_EQ(record.targetOffset, 48u);
        EXPECT_EQ(record.outputLength, 40u);
        // The target's block starts where the offset says.
        writer.Push(4, nullptr, 16);
        EXPECT_EQ(4 + ReadOffset(output, 4, c.offsetWidth), (int64_t)writer.GetPendingBlock().offset);

        // Returns to the first block, where the null pointer follows the first field directly.
        writer.Pop();
        BlobWriter::PointerRecord none;
        writer.WritePointer(false, &none, 16);
        EXPECT_FALSE(writer.GetOpenBlock());
        EXPECT_EQ(ReadOffset(output, 4 + c.fieldSize, c.offsetWidth), 0);
        EXPECT_EQ(none.position, BlobWriter::kNoTarget);
        EXPECT_EQ(none.targetOffset, BlobWriter::kNoTarget);
        EXPECT_EQ(none.outputLength, BlobWriter::kNoTarget);
    }
}

TEST(SerializeBlobWriter, SwappedOffsetsAndValuesAreBigEndian)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, BlobWriter::kSwapEndianess, 19);
    writer.Push(32, nullptr, 16);
    writer.WriteOffsetAt(8, 16);
    const uint8_t expected[8] = {0, 0, 0, 0, 0, 0, 0, 16};
    EXPECT_EQ(memcmp(output.data() + 8, expected, 8), 0);
    writer.TransferBasic((uint16_t)0x1234);
    EXPECT_EQ(output[0], 0x12);
    EXPECT_EQ(output[1], 0x34);
}

TEST(SerializeBlobWriter, ReduceCopyPointsAtAnEarlierIdenticalBlock)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, 0, 9);
    // Eight bytes hold two 4-byte pointers, at 0 and 4. The first target lands at 8 and the second
    // at 12; after the reduction the second pointer holds 4, and 4 + 4 = 8.
    writer.Push(8, nullptr, 4);
    for (int copy = 0; copy < 2; ++copy)
    {
        BlobWriter::PointerRecord record;
        writer.WritePointer(true, &record, 4);
        writer.Push(4, nullptr, 4);
        writer.TransferBasic((uint32_t)0xabcdef01);
        writer.Pop();
        writer.SetReduceCopies(copy == 1);
        uint64_t before = output.size();
        writer.ReduceCopy(record, 4);
        if (copy == 0)
        {
            EXPECT_EQ(output.size(), before);
        }
        else
        {
            // The second target is dropped and its pointer aims at the first.
            EXPECT_EQ(output.size(), 12u);
            EXPECT_EQ(4 + ReadOffset(output, 4, 4), 8);
        }
    }
}
