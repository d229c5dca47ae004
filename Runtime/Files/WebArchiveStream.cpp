/*
 * Takes downloaded archive bytes from a feeding thread to one decompression thread per stream and
 * lets another thread poll the outcome. FeedData packs the bytes into fixed-size blocks on a
 * queue; RunDecompression takes them in order and passes them to ProcessBlock, which parses the
 * header from the first block and feeds the body to a FileStream. After the last block CheckLength
 * has to pass before FinishStream completes the cache. UpdateProgress then turns the processed
 * size into finished levels and registers files of memory caches. Queue, list and block pool each
 * have their own mutex, and flags carry the rest between threads.
 */
#include "Runtime/Files/WebArchiveStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Files/ArchiveNaming.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/IWebArchiveFileLoading.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/WebArchiveCompressedStream.h"
#include "Runtime/Files/WebArchiveUncompressedStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const char kHeaderError[] = "Invalid Vantu Web File (Can't parse header).";
const char kLengthError[] = "Bad file length.";

// The loaded archives. The list mutex also guards creating and destroying a
// stream's file stream and the reference counts.
Mutex* g_ListMutex = nullptr;
dynamic_array<WebArchiveStream*>* g_LoadedArchives = nullptr;

// Free blocks shared by all streams.
Mutex* g_PoolMutex = nullptr;
dynamic_array<uint8_t*>* g_BlockPool = nullptr;

void InitializeWebArchiveStreams()
{
    g_ListMutex = VANTU_NEW(Mutex, kMemFile);
    g_LoadedArchives = VANTU_NEW(dynamic_array<WebArchiveStream*>, kMemFile, kMemFile);
    g_PoolMutex = VANTU_NEW(Mutex, kMemFile);
    g_BlockPool = VANTU_NEW(dynamic_array<uint8_t*>, kMemFile, kMemFile);
}

void CleanupWebArchiveStreams()
{
    // The threads have to end before anything below goes away, since they use both mutexes and the
    // pool. A stream released later finds null pointers, skips the locks and frees its blocks
    // directly.
    WebArchiveStream::AbortAll();
    VANTU_DELETE(g_LoadedArchives, kMemFile);
    g_LoadedArchives = nullptr;
    VANTU_DELETE(g_ListMutex, kMemFile);
    g_ListMutex = nullptr;
    for (uint8_t* block : *g_BlockPool)
        FreeWithLabel(block, kMemFile);
    VANTU_DELETE(g_BlockPool, kMemFile);
    g_BlockPool = nullptr;
    VANTU_DELETE(g_PoolMutex, kMemFile);
    g_PoolMutex = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_WebArchiveStreamRegistration(InitializeWebArchiveStreams,
                                                                   CleanupWebArchiveStreams);

// A lock that is a no-op once shutdown has destroyed the mutex.
class OptionalLock
{
public:
    explicit OptionalLock(Mutex* mutex) : m_Mutex(mutex)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

// The caller holds the list mutex. A stream that isn't listed is fine: UpdateProgress may have
// taken it out before its last reference goes.
void UnlinkFromList(WebArchiveStream* stream)
{
    if (g_LoadedArchives == nullptr)
        return;
    WebArchiveStream** found = std::find(g_LoadedArchives->begin(), g_LoadedArchives->end(), stream);
    if (found != g_LoadedArchives->end())
        g_LoadedArchives->erase(found);
}

// Doesn't count the block: the caller has already added it to m_BlocksInFlight, and ReleaseBlock
// takes it off again.
uint8_t* AcquirePooledBlock()
{
    {
        OptionalLock lock(g_PoolMutex);
        if (g_BlockPool != nullptr && !g_BlockPool->empty())
        {
            uint8_t* block = g_BlockPool->back();
            g_BlockPool->pop_back();
            return block;
        }
    }
    return static_cast<uint8_t*>(
        AllocateWithLabel(WebArchiveStream::kBlockSize, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
}

// Pairs with StoreFlag: a thread that sees the new value also sees everything written before the
// flag was stored. Data therefore has to be written first and its flag last.
bool LoadFlag(const bool& flag)
{
    return AtomicLoad<kAtomicAcquire>(&flag);
}

void StoreFlag(bool& flag, bool value)
{
    AtomicStore<kAtomicRelease>(&flag, value);
}
}  // namespace

WebArchiveStream* WebArchiveStream::Create(const std::string& url, uint64_t hash0, uint64_t hash1, uint32_t expectedCRC)
{
    return VANTU_NEW(WebArchiveStream, kMemFile, url, hash0, hash1, expectedCRC);
}

WebArchiveStream::WebArchiveStream(const std::string& url, uint64_t hash0, uint64_t hash1, uint32_t expectedCRC)
    : m_BlocksInFlight(0),
      m_URL(url),
      m_Hash{hash0, hash1},
      m_LevelsComplete(0),
      m_ReferenceCount(1),
      m_BytesFed(0),
      m_BytesQueued(0),
      m_ExpectedCRC(expectedCRC),
      m_RegisterFiles(false),
      m_Ready(false),
      m_HeaderConsumed(false),
      m_Abort(false),
      m_AllReceived(false),
      m_Done(false),
      m_Error(false),
      m_ProcessedByFeeder(false),
      m_ThreadEnded(false),
      m_FileStream(nullptr),
      m_Queue(kMemFile)
{
    m_Thread.SetName("WebStreamDecompression");
    // The thread uses the queue and the flags at once, so it starts only after the initializer
    // list has set them all.
    m_Thread.Run(DecompressionThread, this);
    OptionalLock lock(g_ListMutex);
    if (g_LoadedArchives != nullptr)
        g_LoadedArchives->push_back(this);
}

WebArchiveStream::~WebArchiveStream()
{
    // The flag goes before the signal, or the woken thread could find no abort and wait again.
    // Once the thread has been joined, the queue can be emptied without its mutex.
    StoreFlag(m_Abort, true);
    m_DataArrived.Signal();
    m_Thread.WaitForExit();
    DestroyFileStream();
    for (const QueuedBlock& queued : m_Queue)
        ReleaseBlock(queued.block);
    m_Queue.clear();
}

void WebArchiveStream::AddReference()
{
    OptionalLock lock(g_ListMutex);
    ++m_ReferenceCount;
}

void WebArchiveStream::ReleaseWebArchiveStream()
{
    {
        OptionalLock lock(g_ListMutex);
        // The count reaches zero and the stream leaves the list under one lock, so UpdateAll can't
        // pick up a stream that is about to be deleted.
        if (--m_ReferenceCount > 0)
            return;
        UnlinkFromList(this);
    }
    // Destroyed outside the lock: the thread may be waiting for it.
    VantuDelete(this, kMemFile);
}

void WebArchiveStream::Fail(const std::string& error)
{
    // Text before flag, so that a thread that sees the error can read its message.
    m_ErrorText = error;
    StoreFlag(m_Error, true);
}

// Also true once the decompression thread has ended without an error. The feeder asks this before
// it waits for room, and with the thread gone no block would be released to wake it.
bool WebArchiveStream::HasFailed() const
{
    return HasError() || LoadFlag(m_ThreadEnded);
}

void WebArchiveStream::ReleaseBlock(uint8_t* block)
{
    // Counted down before the signal at the end, so that a feeder woken by it finds the room.
    AtomicAdd(&m_BlocksInFlight, -1);
    bool pooled = false;
    {
        OptionalLock lock(g_PoolMutex);
        if (g_BlockPool != nullptr && g_BlockPool->size() < kMaxPooledBlocks)
        {
            g_BlockPool->push_back(block);
            pooled = true;
        }
    }
    if (!pooled)
        FreeWithLabel(block, kMemFile);
    m_BlockReleased.Signal();
}

void WebArchiveStream::FeedData(const uint8_t* bytes, uint64_t length, bool allReceived)
{
    // A stored archive that arrives whole in one call is unpacked right here.
    if (allReceived && m_BytesQueued == 0)
    {
        WebArchiveHeader header;
        if (ParseHeader(header, bytes, bytes + length) == kWebArchiveHeaderParsed && !header.m_Compressed)
        {
            {
                ScopedMutexLock lock(m_QueueMutex);
                // Set before m_AllReceived. In the other order the thread could see an empty queue
                // with everything received and fail the length check on a stream that the feeder
                // is still unpacking.
                m_ProcessedByFeeder = true;
            }
            StoreFlag(m_AllReceived, true);
            m_DataArrived.Signal();
            m_BytesQueued = length;
            if (ProcessBlock(bytes, length) && CheckLength())
                FinishStream();
            return;
        }
    }

    m_BytesQueued += length;
    while (length > 0)
    {
        bool full = false;
        {
            ScopedMutexLock lock(m_QueueMutex);
            // The thread takes a block only once it is full or everything
            // arrived, so the last queued block can still be topped up.
            if (!m_Queue.empty() && m_Queue.back().used < kBlockSize)
            {
                QueuedBlock& last = m_Queue.back();
                // With blocks of 100 bytes, for example, and 90 used, 30 new bytes put 10 here and
                // leave 20 for a new block.
                uint64_t count = std::min<uint64_t>(length, kBlockSize - last.used);
                memcpy(last.block + last.used, bytes, count);
                last.used += count;
                bytes += count;
                length -= count;
                full = last.used == kBlockSize;
            }
        }
        if (length > 0)
        {
            // Limits how much undecoded data a fast download can pile up. The queue mutex isn't
            // held here, because the thread needs it to take the blocks whose release ends this
            // wait. After a failure the remaining bytes are dropped, as nothing would process
            // them.
            while (AtomicAdd(&m_BlocksInFlight, 1) > kMaxBlocksInFlight)
            {
                AtomicAdd(&m_BlocksInFlight, -1);
                if (HasFailed())
                    return;
                m_BlockReleased.WaitForSignal();
            }
            uint8_t* block = AcquirePooledBlock();
            uint64_t count = std::min<uint64_t>(length, kBlockSize);
            memcpy(block, bytes, count);
            bytes += count;
            length -= count;
            full = count == kBlockSize;
            ScopedMutexLock lock(m_QueueMutex);
            m_Queue.push_back(QueuedBlock{count, block});
        }
        if (full)
            m_DataArrived.Signal();
    }
    if (allReceived)
    {
        StoreFlag(m_AllReceived, true);
        m_DataArrived.Signal();
    }
}

void* WebArchiveStream::DecompressionThread(void* self)
{
    static_cast<WebArchiveStream*>(self)->RunDecompression();
    return nullptr;
}

void WebArchiveStream::RunDecompression()
{
    bool finished = false;
    while (!finished && !LoadFlag(m_Abort))
    {
        // Read before the queue is looked at. If it is true, every block was queued already, so an
        // empty queue below really means the end; read afterwards, it could hide a block queued in
        // between.
        bool allReceived = LoadFlag(m_AllReceived);
        bool queueEmpty = false;
        for (;;)
        {
            QueuedBlock queued;
            {
                ScopedMutexLock lock(m_QueueMutex);
                // The feeding thread unpacks the whole archive itself, including the length check
                // and the finish, so this thread leaves without touching the file stream.
                if (m_ProcessedByFeeder)
                {
                    finished = true;
                    break;
                }
                if (m_Queue.empty())
                {
                    queueEmpty = true;
                    break;
                }
                // A block that is not full may still grow.
                if (!allReceived && m_Queue.front().used < kBlockSize)
                    break;
                queued = m_Queue.front();
                m_Queue.erase(m_Queue.begin());
            }
            // Runs without the queue mutex, so the feeder can go on queueing while this block is
            // unpacked.
            bool processed = ProcessBlock(queued.block, queued.used);
            ReleaseBlock(queued.block);
            if (!processed || LoadFlag(m_Abort))
            {
                finished = true;
                break;
            }
        }
        if (finished || LoadFlag(m_Abort))
            break;
        if (queueEmpty && allReceived)
        {
            if (CheckLength())
                FinishStream();
            break;
        }
        // Woken when a block fills up or the last data arrives.
        m_DataArrived.WaitForSignal();
    }
    if (LoadFlag(m_Abort))
    {
        // The lock keeps the file stream from being destroyed during the call.
        OptionalLock lock(g_ListMutex);
        if (m_FileStream != nullptr)
            m_FileStream->Abort();
    }
    // A download waiting for room must not wait for a thread that is gone.
    StoreFlag(m_ThreadEnded, true);
    m_BlockReleased.Signal();
}

// An empty URL selects a memory cache, any other the download cache. ProcessBlock relies on this
// when it clears the URL to fall back to memory.
FileStream* WebArchiveStream::CreateFileStream()
{
    FileStream* stream = nullptr;
    if (m_Header.m_Compressed)
    {
        if (!m_URL.empty())
            stream = VANTU_NEW(CompressedFileStreamDiskCache, kMemFile, m_URL, m_Hash[0], m_Hash[1]);
        else
            stream = VANTU_NEW(CompressedFileStreamMemory, kMemFile);
    }
    else
    {
        // ProcessBlock has already refused a stored archive whose file size is below its header
        // size, so this can't wrap. A file of 5000 bytes with a 60-byte header gives a body of
        // 4940.
        uint64_t total = (uint64_t)m_Header.m_FileSize - m_Header.m_HeaderSize;
        if (!m_URL.empty())
            stream = VANTU_NEW(UncompressedFileStreamDiskCache, kMemFile, total, m_URL, m_Hash[0], m_Hash[1]);
        else
            stream = VANTU_NEW(UncompressedFileStream, kMemFile, total);
    }
    stream->SetExpectedCRC(m_ExpectedCRC);
    return stream;
}

void WebArchiveStream::DestroyFileStream()
{
    // The pointer is cleared under the lock and the object deleted outside it, so other threads
    // find either a live stream or null.
    FileStream* stream;
    {
        OptionalLock lock(g_ListMutex);
        stream = m_FileStream;
        m_FileStream = nullptr;
    }
    if (stream != nullptr)
        VantuDelete(stream, kMemFile);
}

bool WebArchiveStream::ProcessBlock(const uint8_t* bytes, uint64_t length)
{
    const uint8_t* body = bytes;
    uint64_t bodyLength = length;
    if (!m_HeaderConsumed)
    {
        // The header has to fit in the first block. That block is either full or all there is, so
        // a header that needs more data is an error here and not a reason to wait.
        if (ParseHeader(m_Header, bytes, bytes + length) != kWebArchiveHeaderParsed)
        {
            Fail(kHeaderError);
            StoreFlag(m_Abort, true);
            return false;
        }
        // A stored body's size is the file size less the header: a header
        // without a file size (before version 2), or a smaller one, gives none.
        if (!m_Header.m_Compressed && m_Header.m_FileSize < m_Header.m_HeaderSize)
        {
            Fail(kHeaderError);
            StoreFlag(m_Abort, true);
            return false;
        }
        body += m_Header.m_HeaderSize;
        // Can't wrap, since ParseHeader succeeds only when the whole header is within these bytes.
        // A first block of 1000 bytes with a 60-byte header leaves 940 for the body.
        bodyLength -= m_Header.m_HeaderSize;
        m_HeaderConsumed = true;
    }

    bool created = false;
    if (m_FileStream == nullptr)
    {
        // Publishes the stream under the list mutex, after m_Header is complete. UpdateProgress
        // depends on that order.
        OptionalLock lock(g_ListMutex);
        m_FileStream = CreateFileStream();
        created = true;
    }

    m_FileStream->Feed(body, bodyLength);
    // Only the first piece can be replayed into a new stream, because later on the earlier blocks
    // have been released. A cache error after the first block is therefore final.
    if (m_FileStream->HasError() && created && !m_URL.empty())
    {
        // The download cache could not take the archive: keep it in memory.
        m_FileStream->Abort();
        DestroyFileStream();
        m_URL.clear();
        {
            OptionalLock lock(g_ListMutex);
            m_FileStream = CreateFileStream();
        }
        m_FileStream->Feed(body, bodyLength);
    }
    if (m_FileStream->HasError())
    {
        Fail(m_FileStream->GetError());
        m_FileStream->Abort();
        return false;
    }
    if (created)
    {
        // A level that ends past the body could never complete.
        for (const WebArchiveLevelRange& range : m_Header.m_LevelRanges)
        {
            if (range.end > m_FileStream->GetTotalSize())
            {
                Fail(kHeaderError);
                m_FileStream->Abort();
                return false;
            }
        }
    }
    m_BytesFed += length;
    return true;
}

bool WebArchiveStream::CheckLength()
{
    if (HasError())
        return false;
    // No file stream at this point means that no bytes came at all, which counts as a wrong
    // length. So does a body of 4940 bytes of which only 4900 were handled.
    if (m_FileStream == nullptr || m_FileStream->GetProcessedSize() != m_FileStream->GetTotalSize())
    {
        Fail(kLengthError);
        StoreFlag(m_Done, true);
        if (m_FileStream != nullptr)
            m_FileStream->Abort();
        return false;
    }
    return true;
}

void WebArchiveStream::FinishStream()
{
    m_FileStream->Finish();
    // The result of Finish is recorded before m_Done is stored, so whoever sees the stream done
    // also sees whether the cache was completed.
    if (m_FileStream->HasError())
        Fail(m_FileStream->GetError());
    StoreFlag(m_Done, true);
}

void WebArchiveStream::UpdateAll()
{
    // Held for the whole pass: dropping a reference needs the same lock, so no stream in the copy
    // can be deleted meanwhile.
    OptionalLock lock(g_ListMutex);
    if (g_LoadedArchives == nullptr)
        return;
    // A stream whose levels are all complete leaves the list on its way.
    dynamic_array<WebArchiveStream*> streams(*g_LoadedArchives);
    for (WebArchiveStream* stream : streams)
        stream->UpdateProgress();
}

void WebArchiveStream::WaitAndUpdate()
{
    // Joined before the list mutex is taken, because the thread needs that mutex to create its
    // file stream. The wait lasts until all data has been processed, an error ends the thread or
    // the stream is aborted.
    m_Thread.WaitForExit();
    OptionalLock lock(g_ListMutex);
    UpdateProgress();
}

// Both callers hold the list mutex, which guards m_FileStream and the unlinking at the end.
void WebArchiveStream::UpdateProgress()
{
    // A file stream exists only once the header was parsed, so this check also makes m_Header
    // readable below.
    if (HasError() || m_FileStream == nullptr)
        return;
    uint64_t processed = m_FileStream->GetProcessedSize();
    const dynamic_array<WebArchiveLevelRange>& levels = m_Header.m_LevelRanges;
    int32_t complete = m_LevelsComplete;
    // Levels count in order, up to the first whose end isn't reached. With ends at 100 and 300 and
    // 250 bytes processed, one level is complete.
    while (complete < (int32_t)levels.size() && levels[complete].end <= processed)
        ++complete;
    bool done = IsDone();
    // Without new levels only the end of the download changes anything (an
    // archive without levels becomes ready then).
    if (complete == m_LevelsComplete && !done)
        return;

    if (complete != m_LevelsComplete)
    {
        int kind = m_FileStream->GetCacheKind();
        // A memory cache makes its files usable level by level. For a disk cache the count stays
        // where it is until the stream is done, and then all its levels count together.
        if (kind == kWebArchiveCompressedInMemory || kind == kWebArchiveStoredInMemory)
        {
            RegisterFinishedFiles();
            m_LevelsComplete = complete;
        }
        else if (done)
        {
            m_LevelsComplete = complete;
        }
    }
    m_Ready = m_LevelsComplete >= (int32_t)m_Header.m_LevelsRequired;
    // The parser refuses a header that requires more levels than it lists, so a stream that leaves
    // the list here has become ready and needs no further updates.
    if (m_LevelsComplete == (int32_t)levels.size())
        UnlinkFromList(this);
}

// Goes through the whole directory each time more levels complete, and IsFileLoaded keeps a
// serialized file from being loaded twice. The locks are taken in the order list mutex, loading
// lock, stream mutex; code that needs more than one of them has to keep that order.
void WebArchiveStream::RegisterFinishedFiles()
{
    if (!m_RegisterFiles)
        return;
    IWebArchiveFileLoading* loading = GetModuleInterface<IWebArchiveFileLoading>();
    if (loading != nullptr)
        loading->Lock();
    {
        ScopedMutexLock lock(m_FileStream->GetMutex());
        for (const WebArchiveFileEntry& entry : m_FileStream->GetDirectory())
        {
            // The file's last byte isn't in the cache yet; a later update picks it up.
            if (entry.cachedPath.empty())
                continue;
            if (IsSerializedFileName(entry.name))
            {
                if (loading != nullptr && !loading->IsFileLoaded(entry.name))
                    loading->LoadFile(entry.name, entry.cachedPath);
            }
            else
            {
                GetAssetBundleFileSystem().AddRedirect(entry.name.c_str(), entry.cachedPath.c_str());
            }
        }
    }
    if (loading != nullptr)
        loading->Unlock();
}

// Null until the first block's header was accepted. The file stream remains owned by this object.
FileStream* WebArchiveStream::GetFileStream() const
{
    OptionalLock lock(g_ListMutex);
    return m_FileStream;
}

bool WebArchiveStream::IsReady() const
{
    // A failed stream counts as ready so that nobody waits for it forever; callers have to look at
    // the error as well.
    if (HasError())
        return true;
    // The CRC is checked only when the stream finishes, so with one expected no level is offered
    // before then, even if enough have arrived.
    if (m_ExpectedCRC != 0 && !IsDone())
        return false;
    return m_Ready;
}

void WebArchiveStream::AbortAll()
{
    // Works on a copy so that the lock can be let go before the joins. The streams are stopped and
    // taken off the list but not deleted; they live on until their last reference is released.
    dynamic_array<WebArchiveStream*> streams(kMemFile);
    {
        OptionalLock lock(g_ListMutex);
        if (g_LoadedArchives != nullptr)
            streams = *g_LoadedArchives;
    }
    // Joined outside the lock: a thread may be waiting for it.
    for (WebArchiveStream* stream : streams)
    {
        StoreFlag(stream->m_Abort, true);
        stream->m_DataArrived.Signal();
        stream->m_Thread.WaitForExit();
    }
    OptionalLock lock(g_ListMutex);
    if (g_LoadedArchives != nullptr)
        g_LoadedArchives->clear();
}
