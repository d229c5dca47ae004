#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"

// The download cache keeps downloaded web archives, and the output of
// procedural textures, as folders on disk so that they need not be fetched or
// computed again. Under the root ("VantuCache") each cache has a folder of
// its own with one folder per entry, and every such folder holds an "__info"
// file: the line -1, the time of writing, the number of names and the names.
// The cache's own "__info" holds its expiry, the format (1) and the time of
// its oldest entry. Folders being written live under "Temp" until complete.

// One indexed entry: its folder, its size in bytes and its time (seconds
// since 1970, 0 when its "__info" was unreadable).
struct CacheEntry
{
    std::string path;
    int64_t size;
    int64_t time;
};

// Held by whoever reads a cached entry: an open, exclusively locked
// folder/"__lock", so that neither eviction nor the start-up clean-up take
// the folder while it is read. Destroying it closes and deletes the file.
class CacheEntryLock
{
public:
    CacheEntryLock(const std::string& folder, const std::vector<std::string>& fileNames);
    ~CacheEntryLock();
    CacheEntryLock(const CacheEntryLock&) = delete;
    CacheEntryLock& operator=(const CacheEntryLock&) = delete;

    const std::vector<std::string>& GetFileNames() const { return m_FileNames; }
    const std::string& GetFolder() const { return m_Folder; }
    bool IsHeld() const { return m_File.IsOpen(); }

private:
    std::vector<std::string> m_FileNames;
    std::string m_Folder;
    File m_File;
};

class DownloadCache
{
public:
    // Seconds after which an entry expires: 150 days.
    static const int32_t kDefaultExpirationDelay = 12960000;

    DownloadCache();
    // Stops the index thread after its current entry and waits for it.
    ~DownloadCache();
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // Names the cache, takes its expiry from its "__info" (now plus the
    // expiration delay without one) and, with readIndex, starts indexing its
    // entries on the thread "ReadCacheIndex".
    void Open(const std::string& name, bool readIndex);

    // The folder of a named entry under this cache; the cache folder itself
    // for an empty name. With create the folder is made; empty on failure.
    std::string GetPath(const std::string& name, bool create);

    // The last component of the URL up to any '?', then the hash as 32 hex
    // digits when it is not zero, as a SHA-1 digest of 40 lower-case digits.
    static std::string MakeEntryName(const std::string& url, uint64_t hash0, uint64_t hash1);

    // Writes folder/"__info"; the bytes written, 0 when not all were.
    static uint32_t WriteInfo(const std::string& folder, const std::vector<std::string>& fileNames, int64_t time);
    static uint32_t WriteInfoNow(const std::string& folder, const std::vector<std::string>& fileNames);
    // Reads folder/"__info". False for a file that is not an entry's info,
    // a short name list, or a name that would leave the folder (absolute, or
    // with a ".." component).
    static bool ReadInfo(const std::string& folder, int64_t* time, std::vector<std::string>* fileNames);

    // Indexes a folder of size bytes, or deletes it when it has expired.
    void AddEntry(const std::string& folder, int64_t size);
    // Gives an indexed entry a new time, which moves it in eviction order.
    void TouchEntry(const std::string& folder, int64_t time);
    // Evicts the oldest entries that are not in use until the bytes fit
    // under the limit; whether they do.
    bool FreeSpace(uint64_t bytes);

    // Locked folders are never evicted.
    void LockEntry(const std::string& folder);
    void UnlockEntry(const std::string& folder);
    bool IsLocked(const std::string& folder);

    // Rewrites the cache's "__info" when its folder exists.
    void WriteCacheInfo(bool refreshExpiry);
    static bool ReadCacheInfo(const std::string& folder, int64_t* expiry, int64_t* oldestTime);

    // Waits until the index thread has finished.
    void WaitForIndex();
    bool IsIndexReady() const;

    const std::string& GetName() const { return m_Name; }
    int64_t GetExpiry() const { return m_Expiry; }
    int64_t GetUsedBytes();
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(int64_t bytes) { m_MaximumBytes = bytes; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    // The index in eviction order, oldest first.
    std::vector<CacheEntry> GetEntries();

    // The clock the cache reads (seconds since 1970); null restores the
    // system clock. Tests fix it to pin the expiry boundary.
    typedef int64_t (*TimeSource)();
    static void SetTimeSource(TimeSource source);
    static int64_t Now();

private:
    struct EntryTimeOrder
    {
        bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.time < b.time; }
    };
    typedef std::multiset<CacheEntry, EntryTimeOrder, stl_allocator<CacheEntry, kMemFile>> Entries;

    static void* ReadIndexThread(void* self);
    void ReadIndex();

    std::string m_Name;
    int64_t m_Expiry;
    int64_t m_UsedBytes;
    int64_t m_MaximumBytes;
    int32_t m_ExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    bool m_IndexReady;
    Entries m_Entries;
    std::set<std::string> m_LockedFolders;
};

// Owns the current cache.
class DownloadCacheManager
{
public:
    DownloadCacheManager();
    ~DownloadCacheManager();
    DownloadCacheManager(const DownloadCacheManager&) = delete;
    DownloadCacheManager& operator=(const DownloadCacheManager&) = delete;

    // Deletes every cache, makes "Shared" current without a size limit and
    // clears the Temp folders no writer holds any more.
    void Init();
    // Replaces the current cache by a newly opened one that indexes itself.
    void SetCurrentCache(const std::string& name, int64_t maximumBytes);
    DownloadCache& GetCurrentCache();

private:
    DownloadCache* m_CurrentCache;
};

// Made and initialised on first use, ended at runtime clean-up.
DownloadCacheManager& GetDownloadCacheManager();

// The caches folder of the app shell joined with "VantuCache"; empty when
// there is no caches folder.
std::string GetCacheRoot();
// Puts the root elsewhere (tests, tools); the empty path restores it.
void SetCacheRoot(const std::string& path);
// The root for an empty path without create, else the path under the root,
// made with its parents on create; empty on failure.
std::string GetCachePath(const std::string& relativePath, bool create);
// A new, created folder "Temp"/<32 hex digits> under the root; empty on failure.
std::string CreateCacheTempFolder();
// Moves a finished folder to its entry folder, whose place must be free.
bool MoveIntoCache(const std::string& source, const std::string& target);
// Bytes of all files under the folder, links not followed; 0 for a path
// that is not a folder or cannot be listed.
uint64_t GetFolderSize(const std::string& folder);
// Deletes every Temp folder that no live writer holds.
void CleanCacheTempFolders();
