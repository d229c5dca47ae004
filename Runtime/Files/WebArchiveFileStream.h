#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Threads/Mutex.h"

class CacheEntryLock;
class MemoryFileSystem;

// One file of a web archive's directory. Offsets count from the first byte of
// the unpacked body.
struct WebArchiveFileEntry
{
    std::string name;
    // Set once the file's last byte is in the cache; empty until then.
    std::string cachedPath;
    uint64_t endOffset;
    uint64_t startOffset;
};

enum WebArchiveCacheKind
{
    kWebArchiveCompressedInMemory = 0,
    kWebArchiveCompressedOnDisk = 1,
    kWebArchiveStoredInMemory = 2,
    kWebArchiveStoredOnDisk = 3,
};

// Unpacks the body of a web archive and stores its files in a cache folder as
// their bytes arrive. The kinds differ in how the body is packed (compressed
// or stored) and where the cache lives (memory or the download cache); the
// cache writing is shared and lives here.
//
// The decompression thread feeds, finishes and aborts the stream; the main
// thread reads the directory and the cached paths under the stream's mutex.
class FileStream
{
public:
    typedef std::vector<WebArchiveFileEntry, stl_allocator<WebArchiveFileEntry, kMemFile>> Directory;

    FileStream();
    // A cache folder that is still there (a failed or memory cache) is
    // deleted with everything in it.
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // The next bytes of the body, compressed or stored.
    virtual void Feed(const uint8_t* bytes, uint64_t length) = 0;
    // All of the body was fed: checks the CRC and completes the cache.
    virtual void Finish() = 0;
    // Stops; later calls do nothing.
    virtual void Abort() = 0;
    virtual int GetCacheKind() const = 0;
    // The unpacked body's size, and how much of it was handled so far. The
    // handled size may be read from any thread.
    virtual uint64_t GetTotalSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;
    virtual void AddFile(const std::string& name, uint64_t startOffset, uint64_t endOffset) = 0;

    // Empty while there is no error.
    const std::string& GetError() const { return m_Error; }
    bool HasError() const { return !m_Error.empty(); }
    void SetError(const std::string& error) { m_Error = error; }
    void ClearError() { m_Error.clear(); }
    // 0: no check.
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }

    Mutex& GetMutex() { return m_Mutex; }
    // Read and changed under GetMutex.
    Directory& GetDirectory() { return m_Directory; }
    const std::string& GetCacheFolder() const { return m_CacheFolder; }

protected:
    // The cache folder is chosen and made once the directory is known.
    virtual bool PrepareCache() { return true; }
    // Runs once every byte is in the cache.
    virtual bool FinishCache() { return true; }
    // Called before a cache file is opened for writing.
    virtual bool CreateCacheFile(const std::string&, uint64_t) { return true; }

    // Writes unpacked bytes that start at the body offset position into the
    // cache: first they complete the directory, then they go into the files
    // whose ranges they cover. A stream that knows its total size cuts the
    // bytes there.
    void WriteToCache(uint64_t position, const uint8_t* bytes, uint64_t length, uint64_t clipAt);
    // Finish of the kinds that cache: the directory must have been read, the
    // CRC must match, then FinishCache.
    void FinishCachedStream();
    // A new folder under base: the first file's name when it is an asset
    // bundle's, else "VantuWebStream-" and the first free number.
    bool ChooseCacheFolder(const std::string& base);
    // The disk kinds' cache preparation and completion in the download cache.
    bool PrepareDiskCache(const std::string& url, uint64_t hash0, uint64_t hash1, uint64_t totalSize);
    bool FinishDiskCache(const std::string& url);
    void CloseCacheFiles();
    // The memory kinds' cache: mounts the memory handler and keeps it mounted
    // while this stream lives, so that another stream's clean-up emptying it
    // never unmounts it under this one.
    MemoryFileSystem* HoldMemoryFileSystem();

    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    // Reserves the unpacked size from the memory caches' limit; false, with
    // the error set, when it does not fit. Given back at destruction.
    bool ReserveMemoryCache(uint64_t bytes);
    uint64_t GetMemoryReserved() const { return m_MemoryReserved; }

private:
    // Checks every name and range the directory gave before anything is
    // written; the directory is outside input.
    bool ValidateDirectory(uint64_t directorySize, uint64_t totalSize);
    // Parses the directory on from where the last call stopped, over the
    // bytes collected so far: each byte is looked at once, whatever the size
    // of the pieces. True once the whole directory is read; false while it
    // needs more bytes or when it breaks a limit (the error is then set).
    bool ParseDirectoryPiece(uint64_t* directorySize);
    bool OpenCacheFile(const WebArchiveFileEntry& entry);
    void DeleteCacheFolder();

    Directory m_Directory;
    Mutex m_Mutex;
    std::string m_Error;
    uint32_t m_ExpectedCRC;
    uint32_t m_CRC;

    std::string m_CacheFolder;
    // Where a finished disk cache goes, in the download cache.
    std::string m_FinalFolder;
    std::string m_OpenEntryName;
    File m_CacheFile;
    File m_LockFile;
    uint64_t m_BytesWritten;
    dynamic_array<uint8_t> m_DirectoryBuffer;
    bool m_DirectoryRead;
    // Where the directory parse stands in the buffer: the start of the next
    // field, how far a name's terminator was looked for, the file count and
    // how many entries were read.
    size_t m_DirectoryParsed;
    size_t m_DirectoryScanned;
    bool m_DirectoryCountRead;
    uint32_t m_DirectoryCount;
    uint32_t m_DirectoryEntriesRead;
    // The directory's entries by start offset, and the first one not yet complete.
    dynamic_array<uint32_t> m_WriteOrder;
    size_t m_NextToWrite;
    bool m_HoldsMemoryFileSystem;
    uint64_t m_MemoryReserved;
    // Held on a finished disk entry while the stream lives.
    CacheEntryLock* m_EntryLock;
};

// Limits on a web archive's directory, which is outside input: its bytes are
// collected in memory before any file is written.
enum
{
    kMaxWebArchiveDirectorySize = 4 << 20,
    kMaxWebArchiveDirectoryEntries = 65536,
};

// How many unpacked bytes all web archives cached in memory may hold at once
// (1 GiB unless set). A memory-cached stream reserves its whole unpacked size
// from it before it allocates anything and gives it back when it ends, so an
// archive that claims more, or one more of many at once, fails with a clear
// error instead of taking the process's memory. The disk caches are bounded
// by the free space of their folder instead.
void SetWebArchiveMemoryCacheLimit(uint64_t bytes);
uint64_t GetWebArchiveMemoryCacheLimit();
// The bytes reserved by the memory caches alive now.
uint64_t GetWebArchiveMemoryCacheReserved();

// Parses the directory from the start of the unpacked body into the stream
// (under its mutex). False, with the stream's error set to the directory
// error, when the bytes end before the directory does; directorySize
// receives the directory's own length on success.
bool ReadDirectory(FileStream& stream, const uint8_t* bytes, uint64_t length, uint64_t* directorySize = nullptr);

// Whether a name from an archive's directory stays inside the cache folder it
// is joined to: relative, '/' separated, no empty, "." or ".." component, no
// '\\' or ':' (which other handlers read as separators or prefixes), and not
// one of the cache's own bookkeeping files.
bool IsSafeWebArchiveMemberName(const std::string& name);
