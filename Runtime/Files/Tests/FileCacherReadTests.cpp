/*
 * Checks a file cacher that hands out a file block by block, reads ahead, and can bypass its
 * blocks with direct reads or serve them from a held range. The files are mostly virtual ones
 * whose bytes follow from their offset, so any buffer can be checked against the place it should
 * have come from. The test handler also records the offset of each read, injects faults and counts
 * open files, which lets the tests assert when reads happen as well as what they deliver. Several
 * tests go through a CachedReader on top of the cacher to cover moves between locked blocks and
 * direct reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/FileCacherRead.h"
#include "Runtime/Files/Tests/AsyncReadTestSupport.h"
#include "Runtime/Serialize/CachedReader.h"

namespace
{
class FilesFileCacherRead : public AsyncReadFixture
{
protected:
    // Waits for the read thread first, so a read-ahead still under way is included and cannot turn
    // up in a later check. Taking the reads also clears the record: each call returns just those
    // since the last one, and some tests call it only to start from an empty record.
    std::vector<uint64_t> ReadOffsets()
    {
        WaitForReadThread();
        std::vector<uint64_t> offsets;
        for (const AsyncReadTestHandler::ReadCall& read : m_Files.TakeReads())
            offsets.push_back(read.offset);
        return offsets;
    }

    // Compares each byte with the one the test file has at that offset. An empty range passes, so
    // callers check the length separately where it matters.
    static bool HoldsFileBytes(const uint8_t* begin, const uint8_t* end, uint64_t offset)
    {
        for (const uint8_t* p = begin; p < end; ++p)
        {
            if (*p != AsyncReadTestHandler::ByteAt(offset + (uint64_t)(p - begin)))
                return false;
        }
        return true;
    }

    // Outlives the cachers, which are locals of the test bodies, so a cacher's destructor can
    // still close its file through the handler.
    AsyncReadTestHandler m_Files;
};

TEST_F(FilesFileCacherRead, SequentialBlocksArriveByReadAheadAndAreReadOnce)
{
    m_Files.AddFile("virtual:/three.bin", 3 * 256);
    FileCacherRead cacher("virtual:/three.bin", 256);
    EXPECT_EQ(cacher.GetFileSize(), 768u);
    EXPECT_STREQ(cacher.GetPathName(), "virtual:/three.bin");

    // Block 0 on demand with block 1 behind it, then each lock reads the
    // block after it ahead; nothing is read past the end.
    const std::vector<uint64_t> readsAfterLock[] = {{0, 256}, {512}, {}};
    for (uint64_t block = 0; block < 3; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockBlock(block, begin, end));
        EXPECT_EQ(end - begin, 256);
        EXPECT_TRUE(HoldsFileBytes(begin, end, block * 256)) << block;
        cacher.UnlockBlock(block);
        // Taken after every lock, so the list shows which lock caused which read. Block 1 is
        // missing from the second list because it had already arrived behind block 0.
        EXPECT_EQ(ReadOffsets(), readsAfterLock[block]) << block;
    }

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(cacher.LockBlock(2, begin, end));
    cacher.UnlockBlock(2);
    ASSERT_TRUE(cacher.LockBlock(2, begin, end));
    cacher.UnlockBlock(2);
    EXPECT_TRUE(ReadOffsets().empty()) << "a held block is not read again";
}

// A large file in small blocks is read in spans of 512 KiB: one request to
// the read thread per span, every block still its own bytes, the last one
// short and nothing past the end.
TEST_F(FilesFileCacherRead, SmallBlocksOfALargeFileArriveInSpans)
{
    const uint64_t kSpan = 512u << 10;
    const uint64_t kSize = 3 * kSpan + 1000;
    const uint64_t kBlock = 7168;
    m_Files.AddFile("virtual:/large.bin", kSize);
    FileCacherRead cacher("virtual:/large.bin", kBlock);
    // Spans hold whole blocks only: 524288 / 7168 gives 73 blocks, or 523264 bytes, a little less
    // than 512 KiB.
    const uint64_t spanBlocks = kSpan / kBlock;
    // Rounded up: 1573864 bytes make 219 full blocks and a last one of 4072 bytes, 220 in all.
    const uint64_t blockCount = (kSize + kBlock - 1) / kBlock;
    std::vector<uint64_t> offsets;
    for (uint64_t block = 0; block < blockCount; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockBlock(block, begin, end)) << block;
        ASSERT_EQ((uint64_t)(end - begin), std::min(kBlock, kSize - block * kBlock)) << block;
        ASSERT_TRUE(HoldsFileBytes(begin, end, block * kBlock)) << block;
        cacher.UnlockBlock(block);
        // Collected on every pass, so that the reads are listed in the order the blocks were asked
        // for.
        std::vector<uint64_t> reads = ReadOffsets();
        offsets.insert(offsets.end(), reads.begin(), reads.end());
    }
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // Past the last block the lock fails with an empty range, so a caller that loops from begin to
    // end does nothing.
    EXPECT_FALSE(cacher.LockBlock(blockCount, begin, end));
    EXPECT_EQ(begin, end);

    // Four reads are expected, starting at blocks 0, 73, 146 and 219: offsets 0, 523264, 1046528
    // and 1569792. The last span is the short block alone.
    std::vector<uint64_t> expected;
    for (uint64_t span = 0; span < blockCount; span += spanBlocks)
        expected.push_back(span * kBlock);
    EXPECT_EQ(offsets, expected);
}

// Blocks of 512 KiB and more are read by the caller: every block its own
// bytes, the last one short, a failure reported as zeros and read again.
TEST_F(FilesFileCacherRead, LargeBlocksAreReadOnTheCallersThread)
{
    const uint64_t kBlock = 512u << 10;
    const uint64_t kSize = 2 * kBlock + 1000;
    m_Files.AddFile("virtual:/largeblocks.bin", kSize);
    // Held by pointer so that the test can destroy the cacher midway and then look at the open
    // count.
    auto cacher = std::make_unique<FileCacherRead>("virtual:/largeblocks.bin", kBlock);
    for (uint64_t block = 0; block < 3; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher->LockBlock(block, begin, end)) << block;
        EXPECT_EQ((uint64_t)(end - begin), std::min(kBlock, kSize - block * kBlock)) << block;
        EXPECT_TRUE(HoldsFileBytes(begin, end, block * kBlock)) << block;
        cacher->UnlockBlock(block);
    }
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    EXPECT_FALSE(cacher->LockBlock(3, begin, end));
    EXPECT_EQ(begin, end);

    // A fault is tied to the offset a read starts at and is used up by one read, which is why the
    // second lock of block 1 succeeds.
    m_Files.InjectFault(kBlock, AsyncReadTestHandler::kShortRead);
    AsyncReadLogCapture log;
    // A failed lock still hands out the full block range, filled with zeros, and is not followed
    // by an UnlockBlock here.
    EXPECT_FALSE(cacher->LockBlock(1, begin, end));
    ASSERT_EQ((uint64_t)(end - begin), kBlock);
    EXPECT_TRUE(std::all_of(begin, end, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Could not read block 1 of file 'virtual:/largeblocks.bin'"});
    ASSERT_TRUE(cacher->LockBlock(1, begin, end));
    EXPECT_TRUE(HoldsFileBytes(begin, end, kBlock));
    cacher->UnlockBlock(1);
    // Opened once for every block the caller read, and let go with the cacher.
    EXPECT_EQ(m_Files.GetOpenCount(), 1);
    cacher.reset();
    EXPECT_EQ(m_Files.GetOpenCount(), 0);
}

TEST_F(FilesFileCacherRead, TheLastBlockEndsAtTheEndOfTheFile)
{
    m_Files.AddFile("virtual:/short.bin", 1000);
    FileCacherRead cacher("virtual:/short.bin", 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(cacher.LockBlock(3, begin, end));
    // 1000 - 3 * 256 = 232 bytes are left for block 3. Block 4 would start at 1024, past the end.
    EXPECT_EQ(end - begin, 232);
    EXPECT_TRUE(HoldsFileBytes(begin, end, 768));
    cacher.UnlockBlock(3);

    // A block that starts at or past the end has nothing to hand out.
    EXPECT_FALSE(cacher.LockBlock(4, begin, end));
    EXPECT_EQ(begin, end);
}

TEST_F(FilesFileCacherRead, AFailedOrShortBlockReadIsReportedAndReadAgain)
{
    // A read that fails outright and one that delivers too little must look the same to the
    // caller.
    const AsyncReadTestHandler::Fault faults[] = {AsyncReadTestHandler::kFailRead, AsyncReadTestHandler::kShortRead};
    for (AsyncReadTestHandler::Fault fault : faults)
    {
        m_Files.AddFile("virtual:/faulty.bin", 1024);
        FileCacherRead cacher("virtual:/faulty.bin", 256);
        m_Files.InjectFault(0, fault);
        // Must exist before the failing lock, whose message it is there to catch.
        AsyncReadLogCapture log;
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        EXPECT_FALSE(cacher.LockBlock(0, begin, end)) << fault;
        ASSERT_EQ(end - begin, 256);
        // Never the bytes of some other block, nor half a block passed off as whole.
        for (const uint8_t* p = begin; p < end; ++p)
            ASSERT_EQ(*p, 0) << fault;
        EXPECT_EQ(log.Take(), std::vector<std::string>{"Could not read block 0 of file 'virtual:/faulty.bin'"});

        // The failed block was not kept as if it were loaded: the same lock now reads it again and
        // delivers the real bytes.
        EXPECT_TRUE(cacher.LockBlock(0, begin, end)) << fault;
        EXPECT_TRUE(HoldsFileBytes(begin, end, 0));
        cacher.UnlockBlock(0);
        m_Files.TakeReads();
    }
}

TEST_F(FilesFileCacherRead, AFailedReadAheadIsReadAgainWhenItsBlockIsLocked)
{
    m_Files.AddFile("virtual:/ahead.bin", 1024);
    FileCacherRead cacher("virtual:/ahead.bin", 256);
    // Offset 256 is block 1, which is read only as the read-ahead of block 0. Its failure must not
    // affect the lock of block 0.
    m_Files.InjectFault(256, AsyncReadTestHandler::kFailRead);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(cacher.LockBlock(0, begin, end));
    cacher.UnlockBlock(0);
    EXPECT_EQ(ReadOffsets(), (std::vector<uint64_t>{0, 256}));

    ASSERT_TRUE(cacher.LockBlock(1, begin, end));
    EXPECT_TRUE(HoldsFileBytes(begin, end, 256));
    cacher.UnlockBlock(1);
    // 256 appears a second time because the failed read-ahead left nothing usable; 512 is the
    // usual read-ahead behind block 1.
    EXPECT_EQ(ReadOffsets(), (std::vector<uint64_t>{256, 512}));
}

TEST_F(FilesFileCacherRead, DirectReadsReportRangesPastTheEnd)
{
    m_Files.AddFile("virtual:/direct.bin", 1000);
    FileCacherRead cacher("virtual:/direct.bin", 256);
    struct Case
    {
        uint64_t position;
        uint64_t size;
        bool result;
        bool logged;
    };
    // Reading up to the end exactly is fine, and so is reading nothing at the end. From 900 only
    // 100 bytes are left, so 101 fail with a report. An empty read at 1001 is reported too, yet
    // succeeds because there is nothing to deliver.
    const Case cases[] = {
        {100, 700, true, false}, {1000, 0, true, false}, {0, 1000, true, false},
        {900, 101, false, true}, {1001, 0, true, true},  {4000, 8, false, true},
    };
    for (const Case& c : cases)
    {
        AsyncReadLogCapture log;
        // The extra byte keeps the vector non-empty, so that data() points to real storage even
        // for a size of 0.
        std::vector<uint8_t> buffer(c.size + 1);
        EXPECT_EQ(cacher.DirectRead(buffer.data(), c.position, c.size), c.result) << c.position << "+" << c.size;
        if (c.result)
        {
            EXPECT_TRUE(HoldsFileBytes(buffer.data(), buffer.data() + c.size, c.position));
        }
        std::vector<std::string> messages = log.Take();
        EXPECT_EQ(messages.size(), c.logged ? 1u : 0u) << c.position << "+" << c.size;
        if (c.logged && !messages.empty())
        {
            EXPECT_EQ(messages[0], "m_FileSize - position < size");
        }
    }
}

// Large direct reads are made on the caller's thread: the same bytes, the
// same failures, one open file for all of them, let go with the cacher.
TEST_F(FilesFileCacherRead, LargeDirectReadsDeliverExactlyTheirBytesOrFail)
{
    // 1 MiB, far more than the 7168-byte blocks of this cacher. The start at 1000 is not on a
    // block boundary.
    const uint64_t kLarge = 1u << 20;
    m_Files.AddFile("virtual:/big.bin", 3 * kLarge);
    auto cacher = std::make_unique<FileCacherRead>("virtual:/big.bin", 7168);
    struct Case
    {
        uint64_t position;
        int fault;
        bool result;
    };
    // A fault of -1 means none. The last range ends one byte past the 3 MiB file and must fail
    // without a fault.
    const Case cases[] = {
        {1000, -1, true},
        {1000, AsyncReadTestHandler::kFailRead, false},
        {1000, AsyncReadTestHandler::kShortRead, false},
        {2 * kLarge + 1, -1, false},
    };
    std::vector<uint8_t> buffer(kLarge);
    for (const Case& c : cases)
    {
        if (c.fault >= 0)
            m_Files.InjectFault(c.position, (AsyncReadTestHandler::Fault)c.fault);
        AsyncReadLogCapture log;
        EXPECT_EQ(cacher->DirectRead(buffer.data(), c.position, kLarge), c.result) << c.position << " " << c.fault;
        if (c.result)
        {
            EXPECT_TRUE(HoldsFileBytes(buffer.data(), buffer.data() + kLarge, c.position));
        }
        // Only the range past the end is logged. A read that fails inside the file is told to the
        // caller through the result alone.
        EXPECT_EQ(log.Take().size(), c.position + kLarge > 3 * kLarge ? 1u : 0u) << c.position;
        // Holds after failed reads as well: the file is neither closed nor opened a second time.
        EXPECT_EQ(m_Files.GetOpenCount(), 1);
    }
    cacher.reset();
    EXPECT_EQ(m_Files.GetOpenCount(), 0);
}

TEST_F(FilesFileCacherRead, BlocksBeyondFourGiBReadTheirOwnBytes)
{
    const uint64_t kSize = ((uint64_t)5 << 30) + 1000;
    m_Files.AddFile("virtual:/huge.bin", kSize);
    FileCacherRead cacher("virtual:/huge.bin", 7168);
    EXPECT_EQ(cacher.GetFileSize(), kSize);
    // The first is the block after the one containing 2^32: block 599187 starts at 4294972416,
    // which cut to 32 bits would be 5120. The second is the file's last block, 748982, with 7144
    // bytes.
    const uint64_t blocks[] = {((uint64_t)1 << 32) / 7168 + 1, (kSize - 1) / 7168};
    for (uint64_t block : blocks)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockBlock(block, begin, end));
        uint64_t start = block * 7168;
        EXPECT_EQ((uint64_t)(end - begin), std::min<uint64_t>(7168, kSize - start));
        EXPECT_TRUE(HoldsFileBytes(begin, end, start)) << block;
        cacher.UnlockBlock(block);
    }
    std::vector<uint8_t> buffer(4096);
    // The last 4096 bytes of the file, so a direct read has to carry a 64-bit position as well.
    ASSERT_TRUE(cacher.DirectRead(buffer.data(), kSize - 4096, 4096));
    EXPECT_TRUE(HoldsFileBytes(buffer.data(), buffer.data() + 4096, kSize - 4096));
}

TEST_F(FilesFileCacherRead, DestroyingTheCacherClosesTheReadThreadsFile)
{
    m_Files.AddFile("virtual:/closed.bin", 600);
    {
        // Lives in an inner scope so that its destructor has run before the last check.
        FileCacherRead cacher("virtual:/closed.bin", 256);
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockBlock(0, begin, end));
        cacher.UnlockBlock(0);
        EXPECT_EQ(m_Files.GetOpenCount(), 1);

        AsyncReadLogCapture log;
        // This cacher has no single address for the whole file, so asking for one gives null and a
        // message.
        EXPECT_EQ(cacher.GetAddressOfMemory(), nullptr);
        EXPECT_EQ(log.Take(),
                  std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it"});
    }
    // The destructor waited for the read-ahead and for the close.
    EXPECT_EQ(m_Files.GetOpenCount(), 0);
}

TEST_F(FilesFileCacherRead, ALargeReadGoesAroundTheBlocksAndReadsItsTailBlockOnlyWhenUsed)
{
    m_Files.AddFile("virtual:/ten.bin", 10 * 256);
    FileCacherRead cacher("virtual:/ten.bin", 256);
    CachedReader reader;
    reader.Init(&cacher, 0, cacher.GetFileSize());
    reader.SetPosition(100);
    // Discards the reads made so far and waits for a read-ahead in flight, so that neither is
    // mistaken for part of the large read below.
    ReadOffsets();

    // From the middle of block 0 to the middle of block 3: the head from the
    // locked block, everything after it in one direct read; block 3 is not
    // read for bytes the caller already has.
    std::vector<uint8_t> bytes(700);
    // 156 bytes (100 to 255) come from block 0, the other 544 from one direct read at 256, ending
    // at 800 inside block 3, which spans 768 to 1023.
    reader.Read(bytes.data(), bytes.size());
    EXPECT_TRUE(HoldsFileBytes(bytes.data(), bytes.data() + bytes.size(), 100));
    EXPECT_EQ(reader.GetPosition(), 800u);
    EXPECT_EQ(ReadOffsets(), std::vector<uint64_t>{256});

    // Reading on locks block 3, once, and the reads around it stay in step.
    uint8_t next[4] = {};
    reader.Read(next, 1);
    EXPECT_EQ(next[0], AsyncReadTestHandler::ByteAt(800));
    // The one-byte read left the position at 801; aligning moves it up to the next multiple of
    // four.
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 804u);
    reader.Read(next, 4);
    EXPECT_TRUE(HoldsFileBytes(next, next + 4, 804));
    std::vector<uint64_t> offsets = ReadOffsets();
    // Counts only block 3, since locking it may also bring in the block behind it.
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 768u), 1) << "block 3 is read once";
}

// A large read that ends between blocks leaves the reader there with no
// block held: every way of reading on must find the right bytes, and a
// failed direct read reads as zeros with one report.
TEST_F(FilesFileCacherRead, ReadingOnAfterALargeReadFindsTheRightBytes)
{
    m_Files.AddFile("virtual:/on.bin", 10 * 256);
    FileCacherRead cacher("virtual:/on.bin", 256);
    enum Next
    {
        kSmallRead,
        kReadAt,
        kSkip,
        kAlign,
        kAnotherLargeRead,
        kEnd,
    };
    // Each way of reading on gets a new reader, so none can profit from a block that an earlier
    // case left locked. The cacher is shared by all of them.
    for (int next = kSmallRead; next <= kEnd; ++next)
    {
        CachedReader reader;
        reader.Init(&cacher, 0, cacher.GetFileSize());
        // 601 lies inside block 2 (512 to 767) and off a four-byte boundary, so Align has three
        // bytes to skip.
        std::vector<uint8_t> bytes(601);
        reader.Read(bytes.data(), bytes.size());
        ASSERT_TRUE(HoldsFileBytes(bytes.data(), bytes.data() + bytes.size(), 0)) << next;
        ASSERT_EQ(reader.GetPosition(), 601u) << next;
        uint8_t value[2] = {};
        switch (next)
        {
            case kSmallRead:
                reader.Read(value, 2);
                EXPECT_TRUE(HoldsFileBytes(value, value + 2, 601)) << next;
                EXPECT_EQ(reader.GetPosition(), 603u);
                break;
            case kReadAt:
                // Reads at an absolute position and leaves the reader just behind it, at 1001.
                EXPECT_EQ(reader.ReadUInt8At(1000), AsyncReadTestHandler::ByteAt(1000));
                EXPECT_EQ(reader.GetPosition(), 1001u);
                break;
            case kSkip:
                reader.Skip(2);
                reader.Read(value, 1);
                EXPECT_EQ(value[0], AsyncReadTestHandler::ByteAt(603));
                break;
            case kAlign:
                reader.Align();
                EXPECT_EQ(reader.GetPosition(), 604u);
                reader.Read(value, 1);
                EXPECT_EQ(value[0], AsyncReadTestHandler::ByteAt(604));
                break;
            case kAnotherLargeRead:
                reader.Read(bytes.data(), bytes.size());
                EXPECT_TRUE(HoldsFileBytes(bytes.data(), bytes.data() + bytes.size(), 601));
                // The second large read starts where the first ended, in the middle of a block:
                // 601 + 601 = 1202.
                EXPECT_EQ(reader.GetPosition(), 1202u);
                break;
            case kEnd:
                // Returns the position reached, even though no block is locked there.
                EXPECT_EQ(reader.End(), 601u);
                break;
        }
        EXPECT_FALSE(reader.HasError()) << next;
    }

    CachedReader reader;
    reader.Init(&cacher, 0, cacher.GetFileSize());
    reader.SetPosition(100);
    ReadOffsets();
    // Injected only after the earlier reads have finished, because the read-ahead of block 1 also
    // starts at 256 and could use up the fault meant for the direct read.
    m_Files.InjectFault(256, AsyncReadTestHandler::kFailRead);
    AsyncReadLogCapture log;
    // Filled with 0xAB so that the zeros checked below must have been written by the failed read.
    std::vector<uint8_t> bytes(700, 0xAB);
    reader.Read(bytes.data(), bytes.size());
    EXPECT_TRUE(std::all_of(bytes.begin() + 156, bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(HoldsFileBytes(bytes.data(), bytes.data() + 156, 100)) << "the head came from the locked block";
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(log.Take().size(), 1u);
}

// A held range is read once, on the caller's thread, rounded out to whole
// blocks: its blocks, direct reads and readers inside it are served from that
// copy without another read, and a reader still reports reads past its range.
// Outside it, and once dropped, blocks are read as before.
TEST_F(FilesFileCacherRead, AHeldRangeIsReadOnceAndServesWhatLiesInside)
{
    const uint64_t kSize = 10 * 256 + 100;
    m_Files.AddFile("virtual:/held.bin", kSize);
    FileCacherRead cacher("virtual:/held.bin", 256);
    // 300 to 1800 is rounded out to 256 to 2048, which is blocks 1 to 7.
    ASSERT_TRUE(cacher.HoldRange(300, 1500));
    // No wait for the read thread is needed, since the read was made inside HoldRange.
    EXPECT_EQ(m_Files.TakeReads().size(), 1u);

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    for (uint64_t block = 1; block < 8; ++block)
    {
        ASSERT_TRUE(cacher.LockBlock(block, begin, end)) << block;
        EXPECT_EQ(end - begin, 256) << block;
        EXPECT_TRUE(HoldsFileBytes(begin, end, block * 256)) << block;
        cacher.UnlockBlock(block);
    }
    std::vector<uint8_t> bytes(1000);
    ASSERT_TRUE(cacher.DirectRead(bytes.data(), 500, bytes.size()));
    EXPECT_TRUE(HoldsFileBytes(bytes.data(), bytes.data() + bytes.size(), 500));
    const uint8_t* held = cacher.HeldBytes(300, 1500);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(HoldsFileBytes(held, held + 1500, 300));
    // 200 to 300 starts before the held 256, and 2000 to 2100 runs past the held 2048. A range
    // only partly inside gives null, so a caller never gets a pointer to fewer bytes than it asked
    // for.
    EXPECT_EQ(cacher.HeldBytes(200, 100), nullptr);
    EXPECT_EQ(cacher.HeldBytes(2000, 100), nullptr);

    // Read in pieces that straddle the block boundaries, then past the end.
    CachedReader reader;
    // The reader starts at 300 without a SetPosition, and its positions are offsets in the file,
    // not in its range.
    reader.Init(&cacher, 300, 1500);
    std::vector<uint8_t> piece(7);
    // Seven does not divide 256, so some pieces cross a boundary: the one from 510 to 517 takes
    // bytes from blocks 1 and 2.
    for (uint64_t at = 300; at + piece.size() <= 1800; at += piece.size())
    {
        reader.Read(piece.data(), piece.size());
        ASSERT_TRUE(HoldsFileBytes(piece.data(), piece.data() + piece.size(), at)) << at;
    }
    EXPECT_EQ(reader.ReadUInt8At(1000), AsyncReadTestHandler::ByteAt(1000));
    EXPECT_EQ(reader.GetPosition(), 1001u);
    EXPECT_TRUE(m_Files.TakeReads().empty()) << "everything inside came from the held copy";
    {
        AsyncReadLogCapture log;
        // Ten bytes from 1795 end at 1805, beyond the reader's 1800 although the held copy goes on
        // to 2048. The reader's own range decides: the whole piece reads as zeros, including the
        // five bytes that were still inside.
        reader.SetPosition(1795);
        std::vector<uint8_t> past(10, 0xAB);
        reader.Read(past.data(), past.size());
        EXPECT_TRUE(std::all_of(past.begin(), past.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(reader.HasError());
        EXPECT_EQ(log.Take().size(), 1u);
    }

    ASSERT_TRUE(cacher.LockBlock(0, begin, end));
    EXPECT_TRUE(HoldsFileBytes(begin, end, 0));
    cacher.UnlockBlock(0);
    EXPECT_FALSE(ReadOffsets().empty()) << "a block outside the held range is read";

    // The file's last, short block can be held; past the end nothing is.
    ASSERT_TRUE(cacher.HoldRange(2500, 1000));
    ASSERT_TRUE(cacher.LockBlock(10, begin, end));
    EXPECT_EQ(end - begin, 100);
    EXPECT_TRUE(HoldsFileBytes(begin, end, 2560));
    cacher.UnlockBlock(10);
    EXPECT_FALSE(cacher.LockBlock(11, begin, end));

    cacher.DropHeldRange();
    EXPECT_FALSE(cacher.HoldsRange());
    EXPECT_EQ(cacher.HeldBytes(2500, 10), nullptr);
    // Clears the record, so that a read seen after the next lock must come from that lock.
    ReadOffsets();
    ASSERT_TRUE(cacher.LockBlock(4, begin, end));
    EXPECT_TRUE(HoldsFileBytes(begin, end, 1024));
    cacher.UnlockBlock(4);
    EXPECT_FALSE(ReadOffsets().empty()) << "a dropped range is read again";
}

// Nothing is held for an empty range, one past the end, one above the limit
// or one whose read fails; the blocks are then read as before.
TEST_F(FilesFileCacherRead, ARangeThatCannotBeHeldLeavesTheBlocksAsTheyWere)
{
    m_Files.AddFile("virtual:/unheld.bin", 1024);
    FileCacherRead cacher("virtual:/unheld.bin", 256);
    EXPECT_FALSE(cacher.HoldRange(0, 0));
    EXPECT_FALSE(cacher.HoldRange(1024, 10));
    // The size asked for is refused although the file itself has only 1024 bytes.
    EXPECT_FALSE(cacher.HoldRange(0, FileCacherRead::kHoldLimitBytes + 1));
    // Set at 256 because the range from 300 is rounded down to the start of block 1. HoldRange
    // uses the fault up, so the lock below can read the same block.
    m_Files.InjectFault(256, AsyncReadTestHandler::kFailRead);
    EXPECT_FALSE(cacher.HoldRange(300, 500));
    EXPECT_FALSE(cacher.HoldsRange());
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(cacher.LockBlock(1, begin, end));
    EXPECT_TRUE(HoldsFileBytes(begin, end, 256));
    cacher.UnlockBlock(1);
}

TEST_F(FilesFileCacherRead, ReadsALocalFile)
{
    std::string bytes;
    // 251 does not divide 1024, so consecutive blocks start with different bytes and a block read
    // from the wrong place would show.
    for (int i = 0; i < 5000; ++i)
        bytes += (char)(i % 251);
    std::string path = m_Folder.Write("local.bin", bytes);
    FileCacherRead cacher(path.c_str(), 1024);
    ASSERT_EQ(cacher.GetFileSize(), 5000u);
    std::string seen;
    // Five blocks, the last with 5000 - 4096 = 904 bytes. Joined in order they must give back the
    // whole file.
    for (uint64_t block = 0; block * 1024 < 5000; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.LockBlock(block, begin, end));
        seen.append((const char*)begin, (size_t)(end - begin));
        cacher.UnlockBlock(block);
    }
    EXPECT_EQ(seen, bytes);
}
}  // namespace
