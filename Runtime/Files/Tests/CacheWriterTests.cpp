/*
 * Checks the block memory writer and the reader that serves its blocks, with blocks of 256 bytes
 * throughout. Bytes go in through locked blocks, and the written length set afterwards decides how
 * many blocks the writer keeps and where the reader's last block ends. The reader works on the
 * writer's own block list without copying it, so the writer has to outlive the reader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Files/Tests/AsyncReadTestSupport.h"

namespace
{
// Writes bytes through the writer the way the cached writer does: one block
// locked at a time, then the written length.
void WriteThroughBlocks(BlockMemoryCacheWriter& writer, const std::vector<uint8_t>& bytes)
{
    for (uint64_t position = 0; position < bytes.size(); position += 256)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(writer.LockBlock(position / 256, begin, end));
        // The writer hands out whole blocks, even for the tail: of 600 bytes, the third block
        // receives 88.
        ASSERT_EQ(end - begin, 256);
        size_t count = std::min<size_t>(256, bytes.size() - position);
        memcpy(begin, bytes.data() + position, count);
        writer.UnlockBlock(position / 256);
    }
    // Locking counts whole blocks only, here 768 bytes for 600, so the true length has to be given
    // separately.
    EXPECT_TRUE(writer.SetWrittenLength(bytes.size()));
}

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // As 13 is odd, all 256 values occur before the pattern repeats, so a shift of less than a
    // block shows up.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t)(i * 13 + 5);
    return bytes;
}

TEST(FilesBlockMemoryCacheWriter, WrittenBlocksReadBackInPlace)
{
    BlockMemoryCacheWriter writer(kMemDefault);
    std::vector<uint8_t> bytes = Pattern(600);
    WriteThroughBlocks(writer, bytes);
    EXPECT_EQ(writer.GetFileSize(), 600u);
    EXPECT_EQ(writer.GetLockCount(), 0);
    ASSERT_EQ(writer.GetBlockCount(), 3u);

    MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileSize(), 256);
    EXPECT_EQ(reader.GetAddressOfMemory(), writer.GetBlocks()[0]);
    std::vector<uint8_t> seen;
    for (uint64_t block = 0; block < 3; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(reader.LockBlock(block, begin, end));
        // Read in place: the reader hands out the writer's own blocks.
        EXPECT_EQ(begin, writer.GetBlocks()[block]);
        // The last block ends at the stream's length: 600 - 2 * 256 = 88.
        EXPECT_EQ(end - begin, block < 2 ? 256 : 88);
        seen.insert(seen.end(), begin, end);
        reader.UnlockBlock(block);
    }
    EXPECT_EQ(seen, bytes);

    std::vector<uint8_t> direct(300);
    // The range crosses a block border: 56 bytes come from block 0 and 244 from block 1.
    ASSERT_TRUE(reader.DirectRead(direct.data(), 200, 300));
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), bytes.begin() + 200));
}

TEST(FilesBlockMemoryCacheWriter, TheWrittenLengthDecidesTheBlocksKept)
{
    struct Case
    {
        uint64_t length;
        size_t blocks;
    };
    // The count is length / 256 + 1, so a length on a border keeps one more, empty block: 256
    // gives 2. Starting from three blocks, the cases drop, keep and add blocks, as 1024 gives 4 +
    // 1 = 5.
    const Case cases[] = {{0, 1}, {255, 1}, {256, 2}, {700, 3}, {1024, 5}};
    for (const Case& c : cases)
    {
        BlockMemoryCacheWriter writer(kMemDefault);
        for (uint64_t block = 0; block < 3; ++block)
        {
            uint8_t* begin = nullptr;
            uint8_t* end = nullptr;
            ASSERT_TRUE(writer.LockBlock(block, begin, end));
            writer.UnlockBlock(block);
        }
        ASSERT_EQ(writer.GetBlockCount(), 3u);
        EXPECT_TRUE(writer.SetWrittenLength(c.length));
        EXPECT_EQ(writer.GetBlockCount(), c.blocks) << c.length;
        EXPECT_EQ(writer.GetFileSize(), c.length);
    }
}

TEST(FilesBlockMemoryCacheWriter, NamesAndMemoryAddress)
{
    BlockMemoryCacheWriter writer(kMemDefault);
    EXPECT_STREQ(writer.GetPathName(), "MemoryStream");
    EXPECT_EQ(writer.GetBlockSize(), 256u);
    EXPECT_EQ(writer.GetFileSize(), 0u);
    EXPECT_FALSE(writer.ConstantQuery8());
    AsyncReadLogCapture log;
    // The writer has no single address to give: it returns null and logs the message, whereas the
    // reader above returns its first block.
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Take(),
              std::vector<std::string>{"GetAddressOfMemory called on CacheWriterBase which does not support it"});

    MemoryCacherReadBlocks reader(nullptr, 0, 256);
    EXPECT_STREQ(reader.GetPathName(), "none");
}

TEST(FilesMemoryCacherReadBlocks, RefusesBlocksAndRangesOutsideTheStream)
{
    std::vector<uint8_t> first(256, 1), second(256, 2);
    uint8_t* blocks[] = {first.data(), second.data()};
    MemoryCacherReadBlocks reader(blocks, 512, 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // The list holds two blocks; a third would be read from past its end.
    EXPECT_FALSE(reader.LockBlock(2, begin, end));
    EXPECT_EQ(begin, nullptr);
    EXPECT_EQ(end, nullptr);
    ASSERT_TRUE(reader.LockBlock(1, begin, end));
    EXPECT_EQ(end - begin, 256);

    uint8_t buffer[16] = {};
    // 510 + 3 passes the end at 512, so the whole read is refused rather than shortened; 510 + 2
    // just fits, and a read of no bytes may start at the end itself.
    EXPECT_FALSE(reader.DirectRead(buffer, 510, 3));
    EXPECT_TRUE(reader.DirectRead(buffer, 510, 2));
    EXPECT_EQ(buffer[0], 2);
    EXPECT_TRUE(reader.DirectRead(buffer, 512, 0));

    // An empty stream still has its first block, with no bytes in it.
    MemoryCacherReadBlocks empty(blocks, 0, 256);
    ASSERT_TRUE(empty.LockBlock(0, begin, end));
    EXPECT_EQ(begin, end);
    EXPECT_FALSE(empty.LockBlock(1, begin, end));
}
}  // namespace
