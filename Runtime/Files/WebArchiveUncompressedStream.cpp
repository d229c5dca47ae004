/*
 * Passes a stored archive body to the file cache as it arrives, without decoding. Feed cuts the
 * bytes into chunks and writes each at the running count m_Handled, so calls must bring the body
 * in order. The base class calls back through the cache hooks, which put the files in the memory
 * file system or, in the derived class, in the download cache. Once Abort was called, Feed ignores
 * further bytes.
 */
#include "Runtime/Files/WebArchiveUncompressedStream.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
// Room made for a memory cache file before its bytes arrive. The size comes
// from the archive's directory: past this the file grows as it is written.
const uint64_t kMaxCacheFileReservation = 16ull << 20;
}  // namespace

UncompressedFileStream::UncompressedFileStream(uint64_t totalSize)
    : m_TotalSize(totalSize), m_Handled(0), m_Aborted(false), m_MemoryFileSystem(nullptr)
{
}

void UncompressedFileStream::Feed(const uint8_t* bytes, uint64_t length)
{
    if (m_Aborted)
        return;
    // Reserved before the first byte is stored: the size is the header's claim.
    if (GetCacheKind() == kWebArchiveStoredInMemory && GetMemoryReserved() != m_TotalSize &&
        (HasError() || !ReserveMemoryCache(m_TotalSize - GetMemoryReserved())))
        return;
    VANTU_FAIL_IF_VOID(m_Handled > m_TotalSize,
                       Format("Processing more than expected, %d < %d", (int)m_Handled, (int)m_TotalSize));
    while (length > 0)
    {
        // For example, 600000 bytes go out as two chunks of 262144 and one of 75712.
        uint64_t chunk = length < kChunkSize ? length : (uint64_t)kChunkSize;
        WriteChunk(bytes, chunk);
        // Advanced after the write, since WriteChunk uses m_Handled as the chunk's offset. The
        // release store pairs with the acquire load in GetProcessedSize: a thread that sees the
        // new count also sees what was written before it.
        AtomicStore<kAtomicRelease>(&m_Handled, m_Handled + chunk);
        bytes += chunk;
        length -= chunk;
    }
}

void UncompressedFileStream::WriteChunk(const uint8_t* bytes, uint64_t length)
{
    WriteToCache(m_Handled, bytes, length, m_TotalSize);
}

void UncompressedFileStream::Finish()
{
    FinishCachedStream();
}

void UncompressedFileStream::AddFile(const std::string& name, uint64_t startOffset, uint64_t endOffset)
{
    ScopedMutexLock lock(GetMutex());
    GetDirectory().push_back(WebArchiveFileEntry{name, std::string(), endOffset, startOffset});
}

bool UncompressedFileStream::PrepareCache()
{
    m_MemoryFileSystem = HoldMemoryFileSystem();
    if (m_MemoryFileSystem == nullptr || !ChooseCacheFolder("mem:/"))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool UncompressedFileStream::CreateCacheFile(const std::string& path, uint64_t size)
{
    if (m_MemoryFileSystem == nullptr)
        return false;
    // A file listed with 1000 bytes gets room for 1000; one listed with 40 MiB gets 16 MiB at
    // first.
    uint64_t room = size < kMaxCacheFileReservation ? size : kMaxCacheFileReservation;
    return m_MemoryFileSystem->AddFileFromMemory(path.c_str(), nullptr, room, false);
}

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(uint64_t totalSize, const std::string& url,
                                                                 uint64_t hash0, uint64_t hash1)
    : UncompressedFileStream(totalSize), m_URL(url), m_Hash{hash0, hash1}
{
}

bool UncompressedFileStreamDiskCache::PrepareCache()
{
    return PrepareDiskCache(m_URL, m_Hash[0], m_Hash[1], GetTotalSize());
}

bool UncompressedFileStreamDiskCache::FinishCache()
{
    return FinishDiskCache(m_URL);
}
