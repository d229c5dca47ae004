#include "Runtime/Jobs/CommandStreamBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const int kBufferAlignment = 64;

// How far a side may go in its current lap: the other side's published total
// minus this side's lap base, within 0 .. capacity. Totals and lap bases wrap
// at 32 bits, so the difference is taken as signed.
inline uint32_t LimitFrom(uint32_t available, uint32_t capacity)
{
    int32_t limit = (int32_t)available;
    if (limit < 0)
        return 0;
    return (uint32_t)limit < capacity ? (uint32_t)limit : capacity;
}

// Takes a side's sleeping flag from 1 to 0 and, when that succeeded, gives
// its semaphore the one signal that flag asked for. The flag is read first so
// that the common case, nobody sleeping, writes nothing to the shared line.
inline void WakeIfSleeping(int32_t* sleeping, Semaphore* semaphore)
{
    if (AtomicLoad(sleeping) == 1 && AtomicCompareExchange(sleeping, 0, 1))
        semaphore->Signal();
}
}  // namespace

CommandStreamBuffer::CommandStreamBuffer()
    : m_Mode(kCommandStreamBorrowed),
      m_Buffer(nullptr),
      m_Capacity(0),
      m_MinimumGrowth(kMinimumGrowth),
      m_SpinCount(kSpinCount),
      m_WriterSemaphore(nullptr),
      m_ReaderSemaphore(nullptr),
      m_ReaderWaitHook(nullptr),
      m_WriterWaitHook(nullptr),
      m_OwnsBuffer(false),
      m_WriterSleeping(0),
      m_ReaderSleeping(0),
      m_ReaderWaitTime(0.0),
      m_WriterWaitTime(0.0),
      m_ReadTotal(0),
      m_WriteTotal(0)
{
    ClearPositions();
}

CommandStreamBuffer::CommandStreamBuffer(CommandStreamMode mode, uint32_t capacity) : CommandStreamBuffer()
{
    Create(mode, capacity);
}

CommandStreamBuffer::~CommandStreamBuffer()
{
    Destroy();
}

void CommandStreamBuffer::ClearPositions()
{
    m_Reader.position = 0;
    m_Reader.limit = 0;
    m_Reader.lapBase = 0;
    m_Reader.fencedTotal = 0;
    m_Reader.streamedUnfenced = false;
    m_Writer.position = 0;
    m_Writer.limit = 0;
    m_Writer.lapBase = 0;
    m_Writer.fencedTotal = 0;
    m_Writer.streamedUnfenced = false;
}

void CommandStreamBuffer::Create(CommandStreamMode mode, uint32_t capacity)
{
    Destroy();
    m_Mode = mode;
    m_Capacity = capacity;
    if (capacity > 0)
    {
        m_Buffer =
            (uint8_t*)AllocateWithLabel(capacity, kBufferAlignment, kMemUtility, kAllocateOptionNone, "", __LINE__);
        m_OwnsBuffer = true;
    }
    ClearPositions();
    m_Writer.limit = capacity;
    AtomicStore<kAtomicRelaxed>(&m_ReadTotal, 0u);
    AtomicStore<kAtomicRelaxed>(&m_WriteTotal, 0u);
    m_StreamStores = mode == kCommandStreamThreaded;
    if (mode == kCommandStreamThreaded)
    {
        m_WriterSemaphore = VANTU_NEW(Semaphore, kMemUtility);
        m_ReaderSemaphore = VANTU_NEW(Semaphore, kMemUtility);
    }
}

void CommandStreamBuffer::CreateFromMemory(const void* buffer, uint32_t size)
{
    Destroy();
    m_Mode = kCommandStreamBorrowed;
    m_Buffer = (uint8_t*)buffer;
    m_Capacity = size;
    m_OwnsBuffer = false;
    ClearPositions();
    m_Reader.limit = size;
    AtomicStore<kAtomicRelaxed>(&m_ReadTotal, 0u);
    AtomicStore<kAtomicRelaxed>(&m_WriteTotal, size);
}

void CommandStreamBuffer::Destroy()
{
    if (m_Buffer != nullptr && m_OwnsBuffer)
        FreeWithLabel(m_Buffer, kMemUtility);
    // A threaded ring created without storage still made its semaphores.
    VANTU_DELETE(m_WriterSemaphore, kMemUtility);
    VANTU_DELETE(m_ReaderSemaphore, kMemUtility);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_Buffer = nullptr;
    m_OwnsBuffer = false;
    m_Mode = kCommandStreamBorrowed;
    m_StreamStores = false;
    m_Capacity = 0;
    m_WriterSleeping = 0;
    m_ReaderSleeping = 0;
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    AtomicStore<kAtomicRelaxed>(&m_ReadTotal, 0u);
    AtomicStore<kAtomicRelaxed>(&m_WriteTotal, 0u);
    ClearPositions();
}

void CommandStreamBuffer::Reset()
{
    m_Reader.position = 0;
    m_Reader.limit = 0;
    m_Reader.lapBase = 0;
    m_Reader.fencedTotal = 0;
    m_Writer.position = 0;
    m_Writer.lapBase = 0;
    m_Writer.fencedTotal = 0;
    m_Writer.limit = m_Capacity;
}

uint32_t CommandStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kCommandStreamGrowable ? m_Writer.position : m_Capacity;
}

double CommandStreamBuffer::GetReaderWaitTime() const
{
    return AtomicLoad<kAtomicRelaxed>(&m_ReaderWaitTime);
}

double CommandStreamBuffer::GetWriterWaitTime() const
{
    return AtomicLoad<kAtomicRelaxed>(&m_WriterWaitTime);
}

void CommandStreamBuffer::ReportRequestTooLarge(uint32_t size) const
{
    // Waiting would never end: no amount of progress by the other side frees
    // more than the whole ring. Such blocks must be streamed.
    ErrorString(Format("Command stream request of %u bytes does not fit its capacity of %u bytes", size, m_Capacity));
}

bool CommandStreamBuffer::GrowForWrite(uint32_t start, uint32_t end)
{
    uint32_t size = end - start;
    // Growth is geometric: a recording of n bytes is copied O(log n) times
    // instead of once per minimum step. The minimum still sets the first
    // steps, and a request above both grows by exactly the request.
    const uint32_t growth = size > m_MinimumGrowth ? size : m_MinimumGrowth;
    uint64_t capacity = (uint64_t)m_Capacity + (growth > m_Capacity ? growth : m_Capacity);
    // Near the 32-bit end the doubling gives way to the least growth.
    if (capacity > UINT32_MAX)
        capacity = (uint64_t)m_Capacity + growth;
    // The aligned start may lie past the old capacity; growing by the request
    // alone would then leave its tail outside the storage.
    if (capacity < end)
        capacity = end;
    if (end < start || capacity > UINT32_MAX)
    {
        ReportRequestTooLarge(size);
        return false;
    }
    void* grown = ReallocateWithLabel(m_Buffer, (size_t)capacity, kBufferAlignment, kMemUtility, kAllocateOptionNone,
                                      "", __LINE__);
    if (grown == nullptr)
        return false;
    m_Buffer = (uint8_t*)grown;
    m_OwnsBuffer = true;
    m_Capacity = (uint32_t)capacity;
    m_Writer.limit = m_Capacity;
    return true;
}

void CommandStreamBuffer::Sleep(int32_t* sleeping, Semaphore* semaphore, double* waitTime, WaitHook hook)
{
    if (hook != nullptr)
        hook(true);
    uint64_t start = GetMonotonicTicks();
    // When the time runs out the side takes its own flag back; a waker that
    // took it first has a signal on its way, which must be consumed.
    if (!semaphore->WaitForSignal(kSleepRecheckSeconds) && !AtomicCompareExchange(sleeping, 0, 1))
        semaphore->WaitForSignal();
    double slept = (float)((double)TicksToNanoseconds(GetMonotonicTicks() - start) * 1e-9);
    AtomicStore<kAtomicRelaxed>(waitTime, AtomicLoad<kAtomicRelaxed>(waitTime) + slept);
    if (hook != nullptr)
        hook(false);
}

bool CommandStreamBuffer::PlaceInLap(SideState& side, uint32_t& start, uint32_t& end)
{
    if (end < start || end - start > m_Capacity)
    {
        ReportRequestTooLarge(end - start);
        return false;
    }
    if (end > m_Capacity)
    {
        // The rest of this lap is skipped; the other side skips the same
        // bytes because it makes the same request.
        end -= start;
        start = 0;
        side.position = 0;
        side.lapBase += m_Capacity;
    }
    return true;
}

bool CommandStreamBuffer::WaitForSpace(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kCommandStreamGrowable)
        return GrowForWrite(start, end);
    VANTU_FAIL_IF(m_Mode != kCommandStreamThreaded, false, "Command stream over borrowed memory cannot be written");
    // What a batched submission left unpublished may be what the reader
    // needs before it can make room.
    FlushWriteData();
    if (!PlaceInLap(m_Writer, start, end))
        return false;

    WaitUntilLimitReaches(WaitingSide{m_Writer, m_ReadTotal, m_Capacity, m_WriterSleeping, m_WriterSemaphore,
                                      &m_WriterWaitTime, m_WriterWaitHook, m_ReaderSleeping, m_ReaderSemaphore},
                          end);
    return true;
}

void CommandStreamBuffer::WaitUntilLimitReaches(const WaitingSide& side, uint32_t end)
{
    uint32_t spins = 0;
    for (;;)
    {
        uint32_t peerTotal = AtomicLoad<kAtomicAcquire>(&side.peerTotal);
        side.state.limit = LimitFrom(peerTotal + side.peerTotalOffset - side.state.lapBase, m_Capacity);
        if (end <= side.state.limit)
            return;
        if (spins < m_SpinCount)
        {
            ++spins;
            SpinLoopPause();
            continue;
        }

        AtomicAdd(&side.sleeping, 1);
        MemoryBarrier();
        // The other side may have moved on between the check and the flag:
        // then the sleep is cancelled by giving ourselves the signal.
        if (AtomicLoad<kAtomicAcquire>(&side.peerTotal) != peerTotal)
        {
            if (AtomicCompareExchange(&side.sleeping, 0, 1))
                side.semaphore->Signal();
        }
        WakeIfSleeping(&side.peerSleeping, side.peerSemaphore);
        Sleep(&side.sleeping, side.semaphore, side.waitTime, side.hook);
    }
}

void CommandStreamBuffer::SubmitWriteData()
{
    const uint32_t total = m_Writer.lapBase + m_Writer.position;
    if (total - m_Writer.fencedTotal >= kFenceBatchBytes)
    {
        FlushWriteData();
        return;
    }
    FenceStreamedStores();
    // The release store orders the written bytes before the total; only
    // the store-then-load order against a reader going to sleep needs the
    // fence, and a reader asleep for a while is seen by the plain load.
    AtomicStore<kAtomicRelease>(&m_WriteTotal, total);
    if (m_ReaderSemaphore != nullptr)
        WakeIfSleeping(&m_ReaderSleeping, m_ReaderSemaphore);
}

void CommandStreamBuffer::FlushWriteData()
{
    const uint32_t total = m_Writer.lapBase + m_Writer.position;
    FenceStreamedStores();
    AtomicStore<kAtomicRelease>(&m_WriteTotal, total);
    MemoryBarrier();
    m_Writer.fencedTotal = total;
    if (m_ReaderSemaphore != nullptr)
        WakeIfSleeping(&m_ReaderSleeping, m_ReaderSemaphore);
}

bool CommandStreamBuffer::WaitForData(uint32_t& start, uint32_t& end)
{
    if (m_Mode != kCommandStreamThreaded)
    {
        // Everything that will ever be readable here is readable now, and
        // there is no semaphore to sleep on.
        m_Reader.limit = LimitFrom(AtomicLoad<kAtomicAcquire>(&m_WriteTotal) - m_Reader.lapBase, m_Capacity);
        if (end >= start && end <= m_Reader.limit)
            return true;
        ErrorString(
            Format("Command stream read of %u bytes at offset %u passes the end of its data", end - start, start));
        return false;
    }
    // Released before the lap may move on, so the total never runs ahead of
    // what the writer has published.
    if (m_ReleaseBeforeWait)
        FlushReadData();
    if (!PlaceInLap(m_Reader, start, end))
        return false;

    WaitUntilLimitReaches(WaitingSide{m_Reader, m_WriteTotal, 0, m_ReaderSleeping, m_ReaderSemaphore, &m_ReaderWaitTime,
                                      m_ReaderWaitHook, m_WriterSleeping, m_WriterSemaphore},
                          end);
    return true;
}

void CommandStreamBuffer::ReleaseReadData()
{
    const uint32_t total = m_Reader.lapBase + m_Reader.position;
    if (total - m_Reader.fencedTotal >= kFenceBatchBytes)
    {
        FlushReadData();
        return;
    }
    AtomicStore<kAtomicRelease>(&m_ReadTotal, total);
    if (m_WriterSemaphore != nullptr)
        WakeIfSleeping(&m_WriterSleeping, m_WriterSemaphore);
}

void CommandStreamBuffer::FlushReadData()
{
    const uint32_t total = m_Reader.lapBase + m_Reader.position;
    AtomicStore<kAtomicRelease>(&m_ReadTotal, total);
    MemoryBarrier();
    m_Reader.fencedTotal = total;
    if (m_WriterSemaphore != nullptr)
        WakeIfSleeping(&m_WriterSleeping, m_WriterSemaphore);
}

void CommandStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    WriteValue<uint32_t>(size);
    const uint32_t unit = alignment > 4 ? alignment : 4;
    const uint32_t chunkAlignment = alignment > 4 ? alignment : 1;
    const uint8_t* source = (const uint8_t*)data;
    uint32_t remaining = size;
    uint32_t unpublished = 0;
    while (remaining > 0)
    {
        uint32_t count = chunkSize != 0 && chunkSize < remaining ? chunkSize : remaining;
        const uint32_t padded = AlignUp(count, unit);
        // Chunks are handed over in batches: each publication costs barriers
        // and a cache line moving to the reader. Whatever is written is
        // published before the writer could wait, so a reader that waits
        // for it never waits on a writer that waits for room.
        if (unpublished >= kStreamingBatchBytes || !Fits(m_Writer, padded + 4, chunkAlignment))
        {
            SubmitWriteData();
            unpublished = 0;
        }
        void* target = GetWriteDataPointer(padded, chunkAlignment);
        if (target == nullptr)
            return;
        memcpy(target, source, count);
        WriteValue<uint32_t>(kStreamingChunkMarker);
        unpublished += padded + 4;
        source += count;
        remaining -= count;
    }
    SubmitWriteData();
}

void CommandStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    StreamingReader reader(*this, size, alignment, chunkSize);
    uint8_t* target = (uint8_t*)destination;
    uint32_t count = 0;
    while (const void* source = reader.Next(count))
    {
        if (target != nullptr)
        {
            memcpy(target, source, count);
            target += count;
        }
    }
    reader.Finish();
}

CommandStreamBuffer::StreamingReader::StreamingReader(CommandStreamBuffer& stream, uint32_t size, uint32_t alignment,
                                                      uint32_t chunkSize)
    : m_Stream(stream),
      m_Remaining(size),
      m_ChunkSize(chunkSize),
      m_Unit(alignment > 4 ? alignment : 4),
      m_ChunkAlignment(alignment > 4 ? alignment : 1)
{
    // The size word is skipped: the caller knows the size.
    m_Failed = stream.GetReadDataPointer(sizeof(uint32_t), 1) == nullptr;
}

const void* CommandStreamBuffer::StreamingReader::Next(uint32_t& count)
{
    if (m_MarkerPending)
    {
        m_Stream.GetReadDataPointer(sizeof(uint32_t), 1);
        m_MarkerPending = false;
    }
    if (m_Failed || m_Remaining == 0)
        return nullptr;
    count = m_ChunkSize != 0 && m_ChunkSize < m_Remaining ? m_ChunkSize : m_Remaining;
    const uint32_t padded = AlignUp(count, m_Unit);
    // Released in batches, as the writer publishes, and always before the
    // reader could wait, so the writer never waits for room that was
    // already read.
    if (m_Unreleased >= kStreamingBatchBytes || !Fits(m_Stream.m_Reader, padded + 4, m_ChunkAlignment))
    {
        m_Stream.ReleaseReadData();
        m_Unreleased = 0;
    }
    const void* source = m_Stream.GetReadDataPointer(padded, m_ChunkAlignment);
    if (source == nullptr)
    {
        m_Failed = true;
        return nullptr;
    }
    m_MarkerPending = true;
    m_Unreleased += padded + 4;
    m_Remaining -= count;
    return source;
}

void CommandStreamBuffer::StreamingReader::Finish()
{
    uint32_t count = 0;
    while (Next(count) != nullptr)
    {
    }
    if (!m_Failed)
        m_Stream.ReleaseReadData();
}
