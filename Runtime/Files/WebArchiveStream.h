#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class FileStream;

// Unpacks one downloading web archive while it downloads. The download hands
// its bytes to FeedData, which cuts them into blocks; the thread
// "WebStreamDecompression" parses the header from the first block and feeds
// the body to a file stream, which caches the archive's files in memory or,
// for a download from a URL, in the download cache. Once per frame the main
// thread counts the level ranges that are complete and makes the finished
// files of a memory cache available.
class WebArchiveStream
{
public:
    enum
    {
        kBlockSize = 131072,
        // Back-pressure: the download waits while this many blocks are in flight.
        kMaxBlocksInFlight = 9,
        // Free blocks kept for reuse by all streams.
        kMaxPooledBlocks = 4,
    };

    // An empty URL caches in memory. expectedCRC 0: no check. The stream
    // holds one reference and is in the list of loaded archives.
    static WebArchiveStream* Create(const std::string& url, uint64_t hash0, uint64_t hash1, uint32_t expectedCRC);

    void AddReference();
    // Drops a reference; the last one unlinks, destroys and frees the stream.
    void ReleaseWebArchiveStream();

    // The download's next bytes; allReceived on the last call.
    void FeedData(const uint8_t* bytes, uint64_t length, bool allReceived);
    // The player loop's per-frame step for every loaded archive.
    static void UpdateAll();
    // For a download waited for synchronously: joins the thread (which ends
    // once all data is handled, or on failure) and updates the progress.
    void WaitAndUpdate();
    // True on failure; false while a CRC was given and the stream is not
    // done; otherwise whether enough levels are complete.
    bool IsReady() const;

    // Whether finished files of a memory cache are made available.
    void SetRegisterFiles(bool registerFiles) { m_RegisterFiles = registerFiles; }
    bool HasError() const { return AtomicLoad<kAtomicAcquire>(&m_Error); }
    // Read once HasError is true.
    const std::string& GetError() const { return m_ErrorText; }
    bool IsDone() const { return AtomicLoad<kAtomicAcquire>(&m_Done); }
    // The URL the stream caches under; empty for a memory cache.
    const std::string& GetURL() const { return m_URL; }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    int32_t GetLevelsComplete() const { return m_LevelsComplete; }
    const WebArchiveHeader& GetHeader() const { return m_Header; }
    // Null until the header was read. The stream may replace it once, on its
    // first block, under the list mutex that this read takes too.
    FileStream* GetFileStream() const;

    // Joins every stream's thread at shutdown (the start-up registry's cleanup).
    static void AbortAll();

    // Made by Create and destroyed by the last ReleaseWebArchiveStream.
    WebArchiveStream(const std::string& url, uint64_t hash0, uint64_t hash1, uint32_t expectedCRC);
    ~WebArchiveStream();

private:
    struct QueuedBlock
    {
        uint64_t used;
        uint8_t* block;
    };

    WebArchiveStream(const WebArchiveStream&) = delete;
    WebArchiveStream& operator=(const WebArchiveStream&) = delete;

    static void* DecompressionThread(void* self);
    void RunDecompression();
    bool ProcessBlock(const uint8_t* bytes, uint64_t length);
    FileStream* CreateFileStream();
    void DestroyFileStream();
    bool CheckLength();
    void FinishStream();
    void Fail(const std::string& error);
    bool HasFailed() const;
    void ReleaseBlock(uint8_t* block);
    // Under the list mutex.
    void UpdateProgress();
    void RegisterFinishedFiles();

    int32_t m_BlocksInFlight;
    std::string m_URL;
    uint64_t m_Hash[2];
    int32_t m_LevelsComplete;
    int32_t m_ReferenceCount;
    uint64_t m_BytesFed;
    uint64_t m_BytesQueued;
    uint32_t m_ExpectedCRC;
    bool m_RegisterFiles;
    bool m_Ready;
    bool m_HeaderConsumed;
    bool m_Abort;
    bool m_AllReceived;
    bool m_Done;
    bool m_Error;
    // A stored archive that arrived complete in one call is handled by the
    // caller's thread; the decompression thread then only ends.
    bool m_ProcessedByFeeder;
    bool m_ThreadEnded;
    std::string m_ErrorText;
    WebArchiveHeader m_Header;
    Thread m_Thread;
    FileStream* m_FileStream;
    dynamic_array<QueuedBlock> m_Queue;
    Mutex m_QueueMutex;
    // Wakes the thread when a block is full or all data is there, and the
    // download when a block was handed back; both re-check their condition.
    Semaphore m_DataArrived;
    Semaphore m_BlockReleased;
};
