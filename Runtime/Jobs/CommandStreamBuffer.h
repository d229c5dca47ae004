#pragma once

#include <cstdint>
#include <cstring>

// The sanitizers do not see streaming stores; under them every copy is a
// plain one, so their checks still cover the stream's bytes.
#if defined(__x86_64__) && !defined(VANTU_ASAN) && !defined(VANTU_TSAN)
#include <emmintrin.h>
#define VANTU_STREAM_STORES 1
#else
#define VANTU_STREAM_STORES 0
#endif

class Semaphore;

enum CommandStreamMode
{
    // A ring between one writer thread and one reader thread; a side that
    // cannot go on spins, then sleeps on its own semaphore.
    kCommandStreamThreaded = 0,
    // Borrowed memory that is only read, or a stream not created yet.
    kCommandStreamBorrowed = 1,
    // A recording on one thread: the writer grows the storage instead of waiting.
    kCommandStreamGrowable = 2,
};

// A byte stream from exactly one writer thread to exactly one reader thread.
// Each side keeps private positions and publishes a running total; an item
// never straddles the end of the ring, so everything is read and written in
// place. Positions stay multiples of 4 when every item is.
class alignas(64) CommandStreamBuffer
{
public:
    // Called with true before a side sleeps and with false after it woke.
    typedef void (*WaitHook)(bool sleeping);

    CommandStreamBuffer();
    CommandStreamBuffer(CommandStreamMode mode, uint32_t capacity);
    ~CommandStreamBuffer();
    CommandStreamBuffer(const CommandStreamBuffer&) = delete;
    CommandStreamBuffer& operator=(const CommandStreamBuffer&) = delete;

    void Create(CommandStreamMode mode, uint32_t capacity);
    // A read-only stream over bytes the caller keeps; everything is readable at once.
    void CreateFromMemory(const void* buffer, uint32_t size);
    // Back to the constructed state; borrowed memory is not freed.
    void Destroy();
    // Restarts a recording: both sides back to the start, the published totals left.
    void Reset();

    void* GetBuffer() const { return m_Buffer; }
    CommandStreamMode GetMode() const { return (CommandStreamMode)m_Mode; }
    uint32_t GetCapacity() const { return m_Capacity; }
    // The bytes recorded in a growable stream, otherwise the capacity.
    uint32_t GetCurrentSize() const;
    // Where the writer's next item starts in the current lap, before its
    // alignment: lets a writer that reserves several items at once place
    // each one where reserving them one by one would.
    uint32_t GetWriteOffset() const { return m_Writer.position; }
    // Blocks at least this large must be streamed (WriteStreamingData).
    uint32_t GetHalfCapacity() const { return m_Capacity / 2; }

    // Reserves size bytes at the writer position rounded up to the alignment
    // and returns where to write them. A request that can never fit (larger
    // than the ring, or any write to borrowed memory) is reported and gets null.
    // The common case, room within the current limit, stays inline: a
    // recording writes a few items per device call.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        return Reserve<&CommandStreamBuffer::WaitForSpace>(m_Writer, size, alignment);
    }
    // The same reservation where it fits within the current limit, else null
    // instead of waiting, growing or moving to the next lap. Lets a writer
    // reserve several items at once where one by one they would land on the
    // same bytes.
    void* TryGetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        return Reserve<nullptr, false>(m_Writer, size, alignment);
    }
    // Copies into bytes just reserved for writing. Into a ring the copy goes
    // past the writer's caches: the reader, on another core, pulls each line
    // over once, and storing into such a line again a lap later costs the
    // writer a transfer back first, where a streaming store needs no line at
    // all. Stores made this way are fenced before the next publication.
    // Anything else (growable or borrowed streams, targets or sizes that are
    // not multiples of 4) is a plain copy.
    __attribute__((always_inline)) void CopyToWrite(void* target, const void* source, uint32_t size)
    {
        if (VANTU_STREAM_STORES && m_StreamStores && (((uintptr_t)target | size) & 3) == 0)
        {
            StreamCopy((uint8_t*)target, (const uint8_t*)source, size);
            m_Writer.streamedUnfenced = true;
            return;
        }
        memcpy(target, source, size);
    }
    // Stores words computed in registers into bytes just reserved for
    // writing, the first at an 8-aligned target, the same way CopyToWrite
    // would copy them. A command laid out word by word this way is never
    // put together in memory and read back, and takes one store per word.
    template <uint32_t kCount>
    __attribute__((always_inline)) void StoreWords(void* target, const uint64_t (&words)[kCount])
    {
        uint8_t* out = (uint8_t*)target;
#if VANTU_STREAM_STORES
        if (m_StreamStores)
        {
#pragma GCC unroll 16
            for (uint32_t i = 0; i < kCount; ++i)
                _mm_stream_si64((long long*)(out + 8 * i), (long long)words[i]);
            m_Writer.streamedUnfenced = true;
            return;
        }
#endif
#pragma GCC unroll 16
        for (uint32_t i = 0; i < kCount; ++i)
            memcpy(out + 8 * i, &words[i], 8);
    }
    // One 4-byte word at a 4-aligned target, likewise.
    __attribute__((always_inline)) void StoreWord32(void* target, uint32_t word)
    {
#if VANTU_STREAM_STORES
        if (m_StreamStores)
        {
            _mm_stream_si32((int*)target, (int)word);
            m_Writer.streamedUnfenced = true;
            return;
        }
#endif
        memcpy(target, &word, 4);
    }
    template <class T>
    void WriteValue(const T& value)
    {
        void* target = GetWriteDataPointer(sizeof(T), 1);
        if (target != nullptr)
            memcpy(target, &value, sizeof(T));
    }
    // False when the request can never be satisfied (see GetWriteDataPointer).
    bool WaitForSpace(uint32_t& start, uint32_t& end);
    // Publishes what was written so far and wakes a sleeping reader. The
    // full fence that keeps a reader from falling asleep just as data comes
    // is taken once per batch of bytes, not per call: a reader that slips
    // through between fences sleeps until the next one, or its sleep's time
    // limit, at the latest.
    void SubmitWriteData();
    // Publishes with the full fence now: before the writer waits for the
    // reader by any other way than the stream.
    void FlushWriteData();
    // Publishes only once a batch of bytes is waiting: a reader that keeps
    // up then never reads the cache lines the writer is still filling. What
    // is left unpublished goes with the next publication, at the latest when
    // the writer waits for room; before it waits for the reader any other way
    // the writer must flush.
    void SubmitWriteDataInBatches()
    {
        if (m_Writer.lapBase + m_Writer.position - m_Writer.fencedTotal >= kFenceBatchBytes)
            FlushWriteData();
    }
    // Streams a block of any size in chunks through the ring; a chunk size of
    // 0 sends the block as one chunk.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Reserves size bytes at the reader position rounded up to the alignment
    // and returns where to read them. Where the reader could only wait
    // forever (beyond the data of a borrowed or growable stream, or larger
    // than the ring) the request is reported and gets null.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        return Reserve<&CommandStreamBuffer::WaitForData>(m_Reader, size, alignment);
    }
    // The same reservation where it fits what the reader already knows to be
    // published; null, with nothing moved, where it would have to wait or
    // wrap.
    const void* TryGetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        return Reserve<nullptr, false>(m_Reader, size, alignment);
    }
    template <class T>
    T ReadValue()
    {
        T value{};
        const void* source = GetReadDataPointer(sizeof(T), 1);
        if (source != nullptr)
            memcpy(&value, source, sizeof(T));
        return value;
    }
    // False when the request can never be satisfied (see GetReadDataPointer).
    bool WaitForData(uint32_t& start, uint32_t& end);
    // Publishes what was read so far and wakes a sleeping writer; the full
    // fence is batched as in SubmitWriteData.
    void ReleaseReadData();
    // Publishes only once a batch of bytes was read: for items that come by
    // the thousand, like draws. What is left goes with the next release, at
    // the latest when the reader waits for data with SetReleaseBeforeWait.
    void ReleaseReadDataInBatches()
    {
        if (m_Reader.lapBase + m_Reader.position - m_Reader.fencedTotal >= kFenceBatchBytes)
            FlushReadData();
    }
    // Publishes with the full fence now.
    void FlushReadData();
    // Reads a block written by WriteStreamingData with the same size, alignment
    // and chunk size; a null destination skips it.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Reads a block written by WriteStreamingData one chunk at a time, where
    // the chunk lies in the stream: a reader that copies the data somewhere
    // anyway needs no block of its own to gather it in first.
    class StreamingReader
    {
    public:
        StreamingReader(CommandStreamBuffer& stream, uint32_t size, uint32_t alignment, uint32_t chunkSize);
        StreamingReader(const StreamingReader&) = delete;
        StreamingReader& operator=(const StreamingReader&) = delete;
        // The next chunk and its size, readable until the next call; null
        // once the block is read or the stream cannot give more.
        const void* Next(uint32_t& count);
        // Passes over the chunks not asked for and gives the stream back
        // what was read.
        void Finish();
        uint32_t GetRemaining() const { return m_Remaining; }

    private:
        CommandStreamBuffer& m_Stream;
        uint32_t m_Remaining;
        uint32_t m_ChunkSize;
        uint32_t m_Unit;
        uint32_t m_ChunkAlignment;
        uint32_t m_Unreleased = 0;
        // A chunk's marker is passed over only when the chunk is done with:
        // reading it could release the chunk to the writer.
        bool m_MarkerPending = false;
        bool m_Failed = false;
    };

    // Seconds each side has slept in total.
    double GetReaderWaitTime() const;
    double GetWriterWaitTime() const;
    void SetReaderWaitHook(WaitHook hook)
    {
        m_ReaderWaitHook = hook;
    }
    void SetWriterWaitHook(WaitHook hook)
    {
        m_WriterWaitHook = hook;
    }
    // A reader that must wait for data first gives back what it has read.
    // Without it a writer that publishes more than a ring's worth between two
    // of the reader's releases would wait for room that is already consumed.
    void SetReleaseBeforeWait(bool release)
    {
        m_ReleaseBeforeWait = release;
    }

    enum
    {
        kMinimumGrowth = 8192,
        kSpinCount = 10000,
        kStreamingChunkMarker = 1234,
        // How many streamed bytes a side hands over at once, at most.
        kStreamingBatchBytes = 262144,
        // How many bytes a side publishes between two full fences, at most.
        kFenceBatchBytes = 16384,
    };
    // How long a sleeping side sleeps before it looks at the other side's
    // total again, in seconds: the bound on a wake-up missed between fences.
    static constexpr double kSleepRecheckSeconds = 0.002;

private:
    static uint32_t AlignUp(uint32_t value, uint32_t alignment)
    {
        if (alignment <= 1)
            return value;
        return (value + alignment - 1) & ~(alignment - 1);
    }
    bool GrowForWrite(uint32_t start, uint32_t end);
    // Streaming stores of 4 and 8 bytes; target and size are multiples of 4.
    __attribute__((always_inline)) static void StreamCopy(uint8_t* target, const uint8_t* source, uint32_t size)
    {
#if VANTU_STREAM_STORES
        if (((uintptr_t)target & 4) != 0 && size >= 4)
        {
            int32_t word;
            memcpy(&word, source, 4);
            _mm_stream_si32((int*)target, word);
            target += 4;
            source += 4;
            size -= 4;
        }
        for (; size >= 8; size -= 8, target += 8, source += 8)
        {
            long long word;
            memcpy(&word, source, 8);
            _mm_stream_si64((long long*)target, word);
        }
        if (size != 0)
        {
            int32_t word;
            memcpy(&word, source, 4);
            _mm_stream_si32((int*)target, word);
        }
#else
        memcpy(target, source, size);
#endif
    }
    // Streaming stores are weakly ordered: they must be visible before the
    // total that publishes them.
    void FenceStreamedStores()
    {
#if VANTU_STREAM_STORES
        if (m_Writer.streamedUnfenced)
        {
            _mm_sfence();
            m_Writer.streamedUnfenced = false;
        }
#endif
    }
    // Sleeps until woken or until the recheck time ran out.
    void Sleep(int32_t* sleeping, Semaphore* semaphore, double* waitTime, WaitHook hook);
    void ClearPositions();
    void ReportRequestTooLarge(uint32_t size) const;

    // Read by both sides, written only when the stream is created.
    int32_t m_Mode;
    uint8_t* m_Buffer;
    uint32_t m_Capacity;
    uint32_t m_MinimumGrowth;
    uint32_t m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    // Create allocates; CreateFromMemory borrows, and the borrowed bytes are never freed.
    bool m_OwnsBuffer;
    bool m_ReleaseBeforeWait = false;
    // A ring's writer copies with streaming stores.
    bool m_StreamStores = false;

    // Touched only on the way into and out of a sleep.
    alignas(64) int32_t m_WriterSleeping;
    int32_t m_ReaderSleeping;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;

    // Each side updates its own lines constantly; they never share one with
    // the other side's.
    alignas(64) uint32_t m_ReadTotal;
    alignas(64) uint32_t m_WriteTotal;

    struct alignas(64) SideState
    {
        uint32_t position;
        uint32_t limit;
        uint32_t lapBase;
        // The total published with the last full fence.
        uint32_t fencedTotal;
        // The writer made streaming stores the next publication must fence.
        bool streamedUnfenced;
    };
    SideState m_Reader;
    SideState m_Writer;

    // A side's reservation: start = position rounded up to the alignment,
    // end = start + size; beyond the limit the side's wait may move both (or,
    // without one, the request gets null). Kept inline for the common case.
    // (Whether there is a wait is its own parameter: g++ cannot fold a
    // member-pointer comparison under the undefined-behaviour sanitizer.)
    // Forced inline: left to itself the compiler calls it, once per item of
    // every command on both threads.
    template <bool (CommandStreamBuffer::*Wait)(uint32_t&, uint32_t&), bool kCanWait = true>
    __attribute__((always_inline)) uint8_t* Reserve(SideState& side, uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(side.position, alignment);
        uint32_t end = start + size;
        if (end < start || end > side.limit) [[unlikely]]
        {
            if constexpr (!kCanWait)
                return nullptr;
            else if (!(this->*Wait)(start, end))
                return nullptr;
        }
        side.position = end;
        return m_Buffer + start;
    }
    // Whether a side can take size bytes at its position within its current
    // limit, without waiting or moving to the next lap.
    static bool Fits(const SideState& side, uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignUp(side.position, alignment);
        return start + size >= start && start + size <= side.limit;
    }

    // One side's view of the wait: its own state and sleep flag, and the
    // other side's published total, which moves this side's limit.
    struct WaitingSide
    {
        SideState& state;
        const uint32_t& peerTotal;
        uint32_t peerTotalOffset;  // the writer may run a whole ring ahead of the reader
        int32_t& sleeping;
        Semaphore* semaphore;
        double* waitTime;
        WaitHook hook;
        int32_t& peerSleeping;
        Semaphore* peerSemaphore;
    };
    // Spins, then sleeps, until the other side has moved far enough for end.
    void WaitUntilLimitReaches(const WaitingSide& side, uint32_t end);
    // Refuses a request larger than the ring; one that passes the end of the
    // ring moves to the start of the next lap.
    bool PlaceInLap(SideState& side, uint32_t& start, uint32_t& end);
};
