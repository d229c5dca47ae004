#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
struct LoggedErrors
{
    std::vector<std::string> texts;
};
LoggedErrors* s_LoggedErrors = nullptr;

void RecordEntry(const std::string& entry, int, const char*, int, int mode, int, int, void*)
{
    if (s_LoggedErrors != nullptr && mode == kLogModeError)
        s_LoggedErrors->texts.push_back(entry);
}

// Collects the errors logged while it lives.
class ErrorCapture
{
public:
    ErrorCapture()
    {
        s_LoggedErrors = &m_Errors;
        SetLogEntryCallback(RecordEntry);
    }
    ~ErrorCapture()
    {
        SetLogEntryCallback(nullptr);
        s_LoggedErrors = nullptr;
    }
    const std::vector<std::string>& Texts() const { return m_Errors.texts; }

private:
    LoggedErrors m_Errors;
};

uint32_t OffsetOf(const CommandStreamBuffer& stream, const void* pointer)
{
    return (uint32_t)((const uint8_t*)pointer - (const uint8_t*)stream.GetBuffer());
}

// A deterministic byte source, so writer and reader can agree on contents.
struct XorShift
{
    uint32_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

uint64_t Mix(uint64_t hash, uint8_t byte)
{
    return (hash ^ byte) * 1099511628211ull;
}
}  // namespace

// An item never straddles the end of the ring: a request ending exactly at the
// capacity stays, one ending beyond moves to the start of the next lap, and
// the reader's identical request lands on the same bytes.
TEST(JobsCommandStream, RequestPastTheEndWrapsToTheNextLapOnBothSides)
{
    struct Case
    {
        uint32_t second;
        uint32_t expectedOffset;
    };
    const Case cases[] = {{24, 1000}, {25, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.second);
        CommandStreamBuffer stream(kCommandStreamThreaded, 1024);
        memset(stream.GetWriteDataPointer(1000, 4), 0x11, 1000);
        stream.SubmitWriteData();
        ASSERT_NE(nullptr, stream.GetReadDataPointer(1000, 4));
        stream.ReleaseReadData();

        void* written = stream.GetWriteDataPointer(c.second, 4);
        ASSERT_NE(nullptr, written);
        EXPECT_EQ(c.expectedOffset, OffsetOf(stream, written));
        memset(written, 0x22, c.second);
        stream.SubmitWriteData();

        const void* read = stream.GetReadDataPointer(c.second, 4);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(c.expectedOffset, OffsetOf(stream, read));
        EXPECT_EQ(0x22, ((const uint8_t*)read)[c.second - 1]);
        stream.ReleaseReadData();
    }
}

// The writer fills the whole ring without waiting, then sleeps until the
// reader publishes progress; the sleep is reported through its hook and time.
TEST(JobsCommandStream, FullRingMakesTheWriterWaitForTheReader)
{
    struct Shared
    {
        CommandStreamBuffer stream{kCommandStreamThreaded, 1024};
        Semaphore writerSleeps;
        int32_t filled = 0;
        int32_t done = 0;
    };
    static Shared* s_Shared;
    Shared shared;
    s_Shared = &shared;
    shared.stream.SetWriterWaitHook(
        [](bool sleeping)
        {
            if (sleeping)
                s_Shared->writerSleeps.Signal();
        });

    Thread writer;
    writer.Run(
        [](void* data) -> void*
        {
            Shared* s = (Shared*)data;
            for (uint32_t i = 0; i < 1024 / 4; ++i)
                s->stream.WriteValue<uint32_t>(i);
            s->stream.SubmitWriteData();
            AtomicStore<kAtomicRelease>(&s->filled, 1);
            s->stream.WriteValue<uint32_t>(0xabcdef);
            s->stream.SubmitWriteData();
            AtomicStore<kAtomicRelease>(&s->done, 1);
            return nullptr;
        },
        &shared);

    shared.writerSleeps.WaitForSignal();
    EXPECT_EQ(1, AtomicLoad<kAtomicAcquire>(&shared.filled));
    EXPECT_EQ(0, AtomicLoad<kAtomicAcquire>(&shared.done));

    EXPECT_EQ(0u, shared.stream.ReadValue<uint32_t>());
    shared.stream.ReleaseReadData();
    for (uint32_t i = 1; i < 1024 / 4; ++i)
        EXPECT_EQ(i, shared.stream.ReadValue<uint32_t>());
    EXPECT_EQ(0xabcdefu, shared.stream.ReadValue<uint32_t>());
    shared.stream.ReleaseReadData();
    writer.WaitForExit(false);
    EXPECT_EQ(1, shared.done);
    EXPECT_GT(shared.stream.GetWriterWaitTime(), 0.0);
}

TEST(JobsCommandStream, GrowableStreamGrowsByAtLeastTheMinimum)
{
    struct Case
    {
        uint32_t initial;
        uint32_t firstSize;
        uint32_t firstAlignment;
        uint32_t secondSize;
        uint32_t secondAlignment;
        uint32_t capacityAfter;
        uint32_t recorded;
    };
    const Case cases[] = {
        // The first 4-byte write of an empty recording grows it by the minimum.
        {0, 4, 4, 0, 0, 8192, 4},
        // A request above the minimum grows it by exactly the request.
        {0, 10000, 4, 0, 0, 10000, 10000},
        {8192, 8192, 4, 4, 4, 16384, 8196},
        // An aligned start beyond the old capacity: growing by the request
        // alone would leave 28 bytes of it outside the storage.
        {100, 96, 4, 9000, 64, 9128, 9128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.initial << " " << c.firstSize << " " << c.secondSize);
        CommandStreamBuffer stream(kCommandStreamGrowable, c.initial);
        memset(stream.GetWriteDataPointer(c.firstSize, c.firstAlignment), 1, c.firstSize);
        if (c.secondSize > 0)
        {
            uint8_t* second = (uint8_t*)stream.GetWriteDataPointer(c.secondSize, c.secondAlignment);
            ASSERT_NE(nullptr, second);
            memset(second, 2, c.secondSize);
            EXPECT_LE(OffsetOf(stream, second) + c.secondSize, stream.GetCapacity());
        }
        EXPECT_EQ(c.capacityAfter, stream.GetCapacity());
        EXPECT_EQ(c.recorded, stream.GetCurrentSize());
        // Contents survive the growth.
        EXPECT_EQ(1, ((uint8_t*)stream.GetBuffer())[0]);
    }
}

// A long recording grows its storage by doubling: 100,000 bytes in 4-byte
// writes end in 131,072 bytes of storage, where steps of the minimum would
// have reallocated (and copied) a dozen times to end at 106,496.
TEST(JobsCommandStream, GrowableStreamGrowsGeometrically)
{
    CommandStreamBuffer stream(kCommandStreamGrowable, 0);
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 25000; ++i)
    {
        stream.WriteValue<uint32_t>(i * 2654435761u);
        if (capacities.empty() || capacities.back() != stream.GetCapacity())
            capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ((std::vector<uint32_t>{8192, 16384, 32768, 65536, 131072}), capacities);
    EXPECT_EQ(100000u, stream.GetCurrentSize());
    const uint32_t* words = (const uint32_t*)stream.GetBuffer();
    for (uint32_t i = 0; i < 25000; ++i)
        ASSERT_EQ(i * 2654435761u, words[i]) << i;
}

// The streamed layout: the size word, then each chunk followed by the marker 1234.
TEST(JobsCommandStream, StreamingDataIsChunkedWithMarkersAndReadsBack)
{
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7 + 3);

    CommandStreamBuffer recording(kCommandStreamGrowable, 0);
    recording.WriteStreamingData(data.data(), 10000, 4, 4096);
    ASSERT_EQ(4u + (4096 + 4) + (4096 + 4) + (1808 + 4), recording.GetCurrentSize());
    const uint8_t* bytes = (const uint8_t*)recording.GetBuffer();
    uint32_t word;
    memcpy(&word, bytes, 4);
    EXPECT_EQ(10000u, word);
    const uint32_t chunkStarts[] = {4, 4104, 8204};
    const uint32_t chunkSizes[] = {4096, 4096, 1808};
    uint32_t source = 0;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, memcmp(bytes + chunkStarts[i], data.data() + source, chunkSizes[i])) << "chunk " << i;
        memcpy(&word, bytes + chunkStarts[i] + chunkSizes[i], 4);
        EXPECT_EQ(1234u, word) << "chunk " << i;
        source += chunkSizes[i];
    }

    // Played back over the recorded bytes, with and without a destination.
    const uint32_t alignments[] = {4, 16};
    for (uint32_t alignment : alignments)
    {
        SCOPED_TRACE(alignment);
        CommandStreamBuffer record(kCommandStreamGrowable, 0);
        record.WriteStreamingData(data.data(), 10000, alignment, 4096);
        record.WriteStreamingData(data.data(), 10000, alignment, 4096);
        record.WriteValue<uint32_t>(77);
        CommandStreamBuffer playback;
        playback.CreateFromMemory(record.GetBuffer(), record.GetCurrentSize());
        std::vector<uint8_t> read(10000, 0);
        playback.ReadStreamingData(nullptr, 10000, alignment, 4096);
        playback.ReadStreamingData(read.data(), 10000, alignment, 4096);
        EXPECT_EQ(data, read);
        EXPECT_EQ(77u, playback.ReadValue<uint32_t>());
    }
}

TEST(JobsCommandStream, BorrowedMemoryIsReadWithoutWaitingAndNeverFreed)
{
    uint8_t memory[256];
    for (int i = 0; i < 256; ++i)
        memory[i] = (uint8_t)i;
    CommandStreamBuffer stream;
    stream.CreateFromMemory(memory, sizeof(memory));
    const uint8_t* all = (const uint8_t*)stream.GetReadDataPointer(256, 4);
    ASSERT_EQ(memory, all);
    EXPECT_EQ(255, all[255]);

    {
        // Nothing more will ever arrive, and there is nobody to wait for.
        ErrorCapture errors;
        EXPECT_EQ(nullptr, stream.GetReadDataPointer(4, 4));
        EXPECT_EQ(0u, stream.ReadValue<uint32_t>());
        EXPECT_EQ(nullptr, stream.GetWriteDataPointer(4, 4));
        ASSERT_EQ(3u, errors.Texts().size());
        EXPECT_EQ(0u,
                  errors.Texts()[0].find("Command stream read of 4 bytes at offset 256 passes the end of its data"));
        EXPECT_EQ(0u, errors.Texts()[2].find("Command stream over borrowed memory cannot be written"));
    }

    stream.Destroy();
    EXPECT_EQ(nullptr, stream.GetBuffer());
    EXPECT_EQ(kCommandStreamBorrowed, stream.GetMode());
    // Still ours: a free of it would have failed before this.
    memory[0] = 9;
    EXPECT_EQ(9, memory[0]);
}

// A request larger than the ring can never be satisfied; it is reported
// instead of waiting forever, and the stream stays usable.
TEST(JobsCommandStream, RequestLargerThanTheRingIsReportedInsteadOfWaitingForever)
{
    CommandStreamBuffer stream(kCommandStreamThreaded, 1024);
    ErrorCapture errors;
    EXPECT_EQ(nullptr, stream.GetWriteDataPointer(1028, 4));
    EXPECT_EQ(nullptr, stream.GetReadDataPointer(2048, 4));
    ASSERT_EQ(2u, errors.Texts().size());
    EXPECT_EQ(0u,
              errors.Texts()[0].find("Command stream request of 1028 bytes does not fit its capacity of 1024 bytes"));

    stream.WriteValue<uint32_t>(5);
    stream.SubmitWriteData();
    EXPECT_EQ(5u, stream.ReadValue<uint32_t>());
}

// One thread writes records of random sizes, some far larger than the ring
// and therefore streamed; another reads them. Both hash what they saw.
// A small ring is far smaller than the batches streamed chunks are handed
// over in; a large one holds several batches and laps many times.
struct RandomRecordsCase
{
    uint32_t capacity;
    uint32_t chunk;
    uint32_t records;
};

class JobsCommandStreamRandomRecords : public testing::TestWithParam<RandomRecordsCase>
{
};

TEST_P(JobsCommandStreamRandomRecords, TwoThreadStreamArrivesIntact)
{
    struct Shared
    {
        CommandStreamBuffer stream{kCommandStreamThreaded, GetParam().capacity};
        uint64_t writerHash = 14695981039346656037ull;
        uint64_t readerHash = 14695981039346656037ull;
        uint32_t records = GetParam().records;
        uint32_t chunk = GetParam().chunk;
    };
    const uint32_t kStreamed = 0x80000000u;
    const uint32_t kChunk = GetParam().chunk;
    static uint32_t s_Streamed;
    s_Streamed = kStreamed;
    Shared shared;

    Thread writer;
    writer.Run(
        [](void* data) -> void*
        {
            Shared* s = (Shared*)data;
            XorShift sizes = {12345};
            XorShift bytes = {678};
            std::vector<uint8_t> block;
            for (uint32_t record = 0; record < s->records; ++record)
            {
                uint32_t pick = sizes.Next();
                // Mostly small commands, now and then a block several times the ring.
                const uint32_t ring = s->stream.GetCapacity();
                uint32_t size = pick % 16 == 0 ? ring + pick % (ring * 5) : pick % 600;
                block.resize(size);
                for (uint8_t& b : block)
                {
                    b = (uint8_t)bytes.Next();
                    s->writerHash = Mix(s->writerHash, b);
                }
                if (size >= s->stream.GetHalfCapacity())
                {
                    s->stream.WriteValue<uint32_t>(size | s_Streamed);
                    s->stream.WriteStreamingData(block.data(), size, 4, s->chunk);
                }
                else
                {
                    s->stream.WriteValue<uint32_t>(size);
                    uint8_t* target = (uint8_t*)s->stream.GetWriteDataPointer((size + 3) & ~3u, 4);
                    // Whole words go into the ring with the writer's own
                    // copy, at every offset an item can take.
                    s->stream.CopyToWrite(target, block.data(), size);
                    s->stream.SubmitWriteData();
                }
            }
            return nullptr;
        },
        &shared);

    std::vector<uint8_t> block;
    for (uint32_t record = 0; record < shared.records; ++record)
    {
        uint32_t word = shared.stream.ReadValue<uint32_t>();
        uint32_t size = word & ~kStreamed;
        block.resize(size);
        if (word & kStreamed)
        {
            shared.stream.ReadStreamingData(block.data(), size, 4, kChunk);
        }
        else
        {
            const uint8_t* source = (const uint8_t*)shared.stream.GetReadDataPointer((size + 3) & ~3u, 4);
            ASSERT_NE(nullptr, source);
            memcpy(block.data(), source, size);
            shared.stream.ReleaseReadData();
        }
        for (uint8_t b : block)
            shared.readerHash = Mix(shared.readerHash, b);
    }
    writer.WaitForExit(false);
    EXPECT_EQ(shared.writerHash, shared.readerHash);
}

INSTANTIATE_TEST_SUITE_P(JobsCommandStream, JobsCommandStreamRandomRecords,
                         testing::Values(RandomRecordsCase{4096, 2048, 20000}, RandomRecordsCase{1048576, 4096, 300}));

// Small items published one at a time, each answered outside the stream:
// the writer never sends more, so an item the reader slept through would
// stall both threads for good. Most items are published without the full
// fence; every one must still arrive.
TEST(JobsCommandStream, ItemsAnsweredOutsideTheStreamAlwaysArrive)
{
    struct Shared
    {
        CommandStreamBuffer stream{kCommandStreamThreaded, 1 << 20};
        Semaphore answer;
        uint32_t sum = 0;
    };
    const uint32_t kRounds = 300;
    Shared shared;
    // As on the device's stream.
    shared.stream.SetReleaseBeforeWait(true);

    Thread reader;
    reader.Run(
        [](void* data) -> void*
        {
            Shared* s = (Shared*)data;
            for (uint32_t i = 0; i < kRounds; ++i)
            {
                s->sum += s->stream.ReadValue<uint32_t>();
                s->stream.ReleaseReadData();
                s->answer.Signal();
            }
            return nullptr;
        },
        &shared);

    uint32_t expected = 0;
    for (uint32_t i = 0; i < kRounds; ++i)
    {
        shared.stream.WriteValue<uint32_t>(i + 1);
        expected += i + 1;
        shared.stream.SubmitWriteData();
        shared.answer.WaitForSignal();
    }
    reader.WaitForExit(false);
    EXPECT_EQ(expected, shared.sum);
}
