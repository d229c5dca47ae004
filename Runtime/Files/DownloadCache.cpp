/*
 * Stores downloaded entries as folders below a cache root and keeps an index of them in memory, so
 * that entries can be deleted when room is needed. Opening a cache with indexing starts a thread
 * that walks its folder, drops expired entries and adds the rest with their sizes and times;
 * m_Mutex guards the index between that thread and callers. The "__info" text files keep the times
 * on disk, for an entry as well as for a whole cache. The manager owns the current cache, is
 * created on first use and then also sweeps the "Temp" folder.
 */
#include "Runtime/Files/DownloadCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/GUID.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";
const char kTempFolderName[] = "Temp";

DownloadCache::TimeSource g_TimeSource = nullptr;
DownloadCacheManager* g_Manager = nullptr;
std::string* g_RootOverride = nullptr;

Mutex& ManagerMutex()
{
    static Mutex mutex;
    return mutex;
}

void CleanupDownloadCacheManager()
{
    // The manager goes first: deleting it waits for the index thread, whose path lookups read
    // g_RootOverride.
    if (g_Manager != nullptr)
        VANTU_DELETE(g_Manager, kMemFile);
    g_Manager = nullptr;
    if (g_RootOverride != nullptr)
        VANTU_DELETE(g_RootOverride, kMemFile);
    g_RootOverride = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DownloadCacheRegistration(nullptr, CleanupDownloadCacheManager);

// The non-empty lines of a text; blank lines do not count.
std::vector<std::string> NonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // For "a\n\nb" the pieces end at 1, 2 and 4; the empty one is dropped, so the line
        // positions the readers use count filled lines only.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A decimal integer cut to 32 signed bits, as every "__info" value is read.
int32_t ParseInfoInteger(const std::string& line)
{
    // Text that does not start with a number gives 0, and 4294967297 gives 1, since only the low
    // 32 bits are kept.
    return (int32_t)strtoll(line.c_str(), nullptr, 10);
}

// Names in an "__info" are joined to the entry folder: none may lead out of it.
bool IsNameInsideFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Whole components are compared: "a/../b" is refused while "a/..b" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

uint32_t WriteInfoText(const std::string& folder, const std::string& text)
{
    std::string path = JoinPath(folder, kInfoFileName);
    File file;
    if (!file.Open(path, FileOpenMode::Write, kFileFlagRetryOpen))
        return 0;
    SetPathFlags(path, 10, 10);
    bool written = file.Write(text.data(), text.size());
    file.Close();
    return written ? (uint32_t)text.size() : 0;
}

// The sum over a folder opened as descriptor, which this call closes.
uint64_t SumFolder(int descriptor)
{
    // fdopendir takes over the descriptor and closedir later closes it; only when fdopendir fails
    // must the descriptor be closed by hand.
    DIR* directory = fdopendir(descriptor);
    if (directory == nullptr)
    {
        close(descriptor);
        return 0;
    }
    uint64_t total = 0;
    while (struct dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        struct stat status;
        // Links are examined as links, so they add nothing to the sum and cannot send the
        // recursion out of the folder or round in a circle.
        if (fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(status.st_mode))
        {
            total += (uint64_t)status.st_size;
        }
        else if (S_ISDIR(status.st_mode))
        {
            // O_NOFOLLOW covers a folder replaced by a link after the fstatat. One descriptor
            // stays open per level of nesting.
            int child = openat(dirfd(directory), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += SumFolder(child);
        }
    }
    closedir(directory);
    return total;
}
}  // namespace

// ---------------------------------------------------------------------------

CacheEntryLock::CacheEntryLock(const std::string& folder, const std::vector<std::string>& fileNames)
    : m_FileNames(fileNames), m_Folder(folder)
{
    m_File.Open(JoinPath(folder, kLockFileName), FileOpenMode::Write, kFileFlagExclusiveLock);
}

CacheEntryLock::~CacheEntryLock()
{
    // When the open failed, a lock file found there may belong to another holder, so it is deleted
    // only if this object opened it.
    if (m_File.IsOpen())
    {
        m_File.Close();
        DeletePath(JoinPath(m_Folder, kLockFileName));
    }
}

// ---------------------------------------------------------------------------

DownloadCache::DownloadCache()
    : m_Expiry(2147483647),
      m_UsedBytes(0),
      m_MaximumBytes(0),
      m_ExpirationDelay(kDefaultExpirationDelay),
      m_IndexReady(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

DownloadCache::~DownloadCache()
{
    // m_IndexReady doubles as the stop signal for the walk, which tests it before each entry. The
    // wait must end before the members the thread uses are destroyed.
    AtomicStore<kAtomicRelease>(&m_IndexReady, true);
    m_IndexThread.WaitForExit(true);
}

void DownloadCache::SetTimeSource(TimeSource source)
{
    g_TimeSource = source;
}

int64_t DownloadCache::Now()
{
    return g_TimeSource != nullptr ? g_TimeSource() : (int64_t)time(nullptr);
}

void DownloadCache::Open(const std::string& name, bool readIndex)
{
    // A cache opened again first lets its earlier index walk end.
    AtomicStore<kAtomicRelease>(&m_IndexReady, true);
    m_IndexThread.WaitForExit(true);

    m_Name = name;
    m_Expiry = Now() + m_ExpirationDelay;
    std::string folder = GetPath(std::string(), false);
    if (!folder.empty() && IsFileCreated(JoinPath(folder, kInfoFileName)))
        ReadCacheInfo(folder, &m_Expiry, nullptr);
    if (!readIndex)
    {
        AtomicStore<kAtomicRelease>(&m_IndexReady, true);
        return;
    }
    {
        ScopedMutexLock lock(m_Mutex);
        // The flag must be false before the thread runs, or the walk would stop at its first
        // entry.
        AtomicStore<kAtomicRelease>(&m_IndexReady, false);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    m_IndexThread.Run(&DownloadCache::ReadIndexThread, this);
}

void* DownloadCache::ReadIndexThread(void* self)
{
    static_cast<DownloadCache*>(self)->ReadIndex();
    return nullptr;
}

void DownloadCache::ReadIndex()
{
    // The entry folders in sorted order, listed straight from the directory:
    // the kind of each item comes with its name, so indexing stats nothing
    // but the entries' own files. Links are never entries.
    std::string folder = GetPath(std::string(), false);
    std::vector<std::string> paths;
    if (DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str()))
    {
        while (struct dirent* item = readdir(directory))
        {
            const char* name = item->d_name;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            bool isFolder = item->d_type == DT_DIR;
            // Some file systems do not report the kind; only then is a stat spent on the item.
            if (item->d_type == DT_UNKNOWN)
            {
                struct stat status;
                isFolder =
                    fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            if (isFolder)
                paths.push_back(JoinPath(folder, name));
        }
        closedir(directory);
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths)
    {
        if (AtomicLoad<kAtomicAcquire>(&m_IndexReady) || m_IndexThread.IsQuitSignaled())
            break;
        AddEntry(path, (int64_t)GetFolderSize(path));
    }
    ScopedMutexLock lock(m_Mutex);
    // WriteCacheInfo locks m_Mutex again on this thread, which relies on the mutex being
    // recursive. It also runs after a walk that was stopped early.
    WriteCacheInfo(false);
    AtomicStore<kAtomicRelease>(&m_IndexReady, true);
}

void DownloadCache::WaitForIndex()
{
    m_IndexThread.WaitForExit();
}

bool DownloadCache::IsIndexReady() const
{
    // Also true for a cache opened without an index and once a walk has been told to stop, so it
    // does not prove that the entries are complete.
    return AtomicLoad<kAtomicAcquire>(&m_IndexReady);
}

std::string DownloadCache::GetPath(const std::string& name, bool create)
{
    return GetCachePath(JoinPath(m_Name, name), create);
}

std::string DownloadCache::MakeEntryName(const std::string& url, uint64_t hash0, uint64_t hash1)
{
    std::string text = PathLastComponent(url);
    // The query is left out, so "b.bundle?v=3" and "b.bundle?v=4" get the same name unless their
    // hashes differ.
    size_t query = text.find('?');
    if (query != std::string::npos)
        text.resize(query);
    if (hash0 != 0 || hash1 != 0)
    {
        GUID bytes;
        memcpy(&bytes.data[0], &hash0, sizeof(hash0));
        memcpy(&bytes.data[2], &hash1, sizeof(hash1));
        text += GUIDToString(bytes);
    }
    return Sha1Hex(text.data(), text.size());
}

uint32_t DownloadCache::WriteInfo(const std::string& folder, const std::vector<std::string>& fileNames, int64_t time)
{
    // Files "a" and "b" at time 1000 give the lines -1, 1000, 2, a, b. By the negative first line
    // ReadInfo tells an entry from a cache's own info, which starts with its expiry.
    std::string text = FormatString("%i\n%i\n%i\n", -1, (int)time, (int)fileNames.size());
    for (const std::string& name : fileNames)
    {
        text += name;
        text += '\n';
    }
    return WriteInfoText(folder, text);
}

uint32_t DownloadCache::WriteInfoNow(const std::string& folder, const std::vector<std::string>& fileNames)
{
    return WriteInfo(folder, fileNames, Now());
}

// Values are stored as they are read, so time may be set although the result is false. When no
// names are asked for, three lines are enough and the count is not checked.
bool DownloadCache::ReadInfo(const std::string& folder, int64_t* time, std::vector<std::string>* fileNames)
{
    std::string text;
    if (!ReadFileToString(text, JoinPath(folder, kInfoFileName)))
        return false;
    std::vector<std::string> lines = NonEmptyLines(text);
    if (lines.empty() || ParseInfoInteger(lines[0]) >= 0)
        return false;
    if (lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = ParseInfoInteger(lines[1]);
    if (lines.size() < 3)
        return false;
    if (fileNames == nullptr)
        return true;
    int32_t count = ParseInfoInteger(lines[2]);
    if (lines.size() < 4)
    {
        fileNames->clear();
        return false;
    }
    if (count <= 0)
    {
        fileNames->clear();
        return true;
    }
    // The count is the file's claim: the list grows only to the names that
    // are really there, so a huge count cannot claim memory.
    size_t present = lines.size() - 3;
    // With 5 lines there are 2 names present, so a count of 3 is refused and a count of 1 takes
    // the first name only.
    if ((size_t)count > present)
    {
        fileNames->clear();
        return false;
    }
    fileNames->assign(lines.begin() + 3, lines.begin() + 3 + count);
    for (const std::string& name : *fileNames)
    {
        if (!IsNameInsideFolder(name))
        {
            fileNames->clear();
            return false;
        }
    }
    return true;
}

void DownloadCache::AddEntry(const std::string& folder, int64_t size)
{
    int64_t time = 0;
    if (!ReadInfo(folder, &time, nullptr))
        time = 0;
    // An entry without a readable time has 0 and is kept here whatever its age. With the clock at
    // 1000 and a delay of 300, time 699 is deleted and 700 kept.
    if (time > 0 && time < Now() - m_ExpirationDelay)
    {
        DeletePath(folder);
        return;
    }
    ScopedMutexLock lock(m_Mutex);
    m_UsedBytes += size;
    m_Entries.insert(CacheEntry{folder, size, time});
}

void DownloadCache::TouchEntry(const std::string& folder, int64_t time)
{
    ScopedMutexLock lock(m_Mutex);
    for (Entries::iterator it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->path == folder)
        {
            // The first entry is read elsewhere as the oldest, so a new time needs a fresh
            // insertion to land in the right place. The copy is made before erase destroys the
            // original, and the loop ends because the iterator is then invalid.
            CacheEntry entry{it->path, it->size, time};
            m_Entries.erase(it);
            m_Entries.insert(entry);
            return;
        }
    }
}

bool DownloadCache::FreeSpace(uint64_t bytes)
{
    ScopedMutexLock lock(m_Mutex);
    // More in use than the limit (a limit lowered after indexing) is no room
    // at all, not the huge room the unsigned difference would claim.
    auto room = [this]() { return m_UsedBytes >= m_MaximumBytes ? 0 : (uint64_t)(m_MaximumBytes - m_UsedBytes); };
    Entries::iterator it = m_Entries.begin();
    // With 90 of 100 bytes used and 30 wanted, deleting entries of 15 and 10 leaves 65 used and
    // room for 35, and the loop stops. Asking for 0 bytes deletes nothing and succeeds.
    while (room() < bytes && it != m_Entries.end())
    {
        const std::string& path = it->path;
        // The delete comes last so that it is tried only on folders that pass both lock checks. An
        // entry that stays keeps its bytes in the count.
        if (IsDirectoryCreated(path) && !IsPathLocked(path) && m_LockedFolders.count(path) == 0 && DeletePath(path))
        {
            m_UsedBytes -= it->size;
            it = m_Entries.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return room() >= bytes;
}

// Marks live in memory, match the exact path text and are not counted: one UnlockEntry releases a
// folder however often it was locked. FreeSpace passes over marked folders.
void DownloadCache::LockEntry(const std::string& folder)
{
    ScopedMutexLock lock(m_Mutex);
    m_LockedFolders.insert(folder);
}

void DownloadCache::UnlockEntry(const std::string& folder)
{
    ScopedMutexLock lock(m_Mutex);
    m_LockedFolders.erase(folder);
}

bool DownloadCache::IsLocked(const std::string& folder)
{
    ScopedMutexLock lock(m_Mutex);
    return m_LockedFolders.count(folder) != 0;
}

void DownloadCache::WriteCacheInfo(bool refreshExpiry)
{
    std::string folder = GetPath(std::string(), false);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return;
    ScopedMutexLock lock(m_Mutex);
    if (refreshExpiry)
        m_Expiry = Now() + m_ExpirationDelay;
    // With expiry 2000 and no entries, the text written is 2000, 1 and 0 on three lines.
    int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->time;
    WriteInfoText(folder,
                  FormatString("%llu\n%d\n%llu\n", (unsigned long long)m_Expiry, 1, (unsigned long long)oldest));
}

// A file with only the expiry line is accepted and leaves oldestTime untouched. The expiry may
// have been stored even when the result is false.
bool DownloadCache::ReadCacheInfo(const std::string& folder, int64_t* expiry, int64_t* oldestTime)
{
    std::string text;
    if (!ReadFileToString(text, JoinPath(folder, kInfoFileName)))
        return false;
    std::vector<std::string> lines = NonEmptyLines(text);
    if (lines.empty())
        return false;
    if (expiry != nullptr)
        *expiry = ParseInfoInteger(lines[0]);
    if (lines.size() < 2)
        return true;
    if (ParseInfoInteger(lines[1]) < 1 || lines.size() < 3)
        return false;
    if (oldestTime != nullptr)
        *oldestTime = ParseInfoInteger(lines[2]);
    return true;
}

int64_t DownloadCache::GetUsedBytes()
{
    ScopedMutexLock lock(m_Mutex);
    return m_UsedBytes;
}

std::vector<CacheEntry> DownloadCache::GetEntries()
{
    ScopedMutexLock lock(m_Mutex);
    return std::vector<CacheEntry>(m_Entries.begin(), m_Entries.end());
}

// ---------------------------------------------------------------------------

DownloadCacheManager::DownloadCacheManager() : m_CurrentCache(nullptr) {}

DownloadCacheManager::~DownloadCacheManager()
{
    if (m_CurrentCache != nullptr)
        VANTU_DELETE(m_CurrentCache, kMemFile);
}

void DownloadCacheManager::Init()
{
    if (m_CurrentCache != nullptr)
        VANTU_DELETE(m_CurrentCache, kMemFile);
    // SetCurrentCache deletes a current cache that is not null, so the pointer must be cleared or
    // the cache would be deleted twice.
    m_CurrentCache = nullptr;
    SetCurrentCache("Shared", INT64_MAX);
    CleanCacheTempFolders();
}

void DownloadCacheManager::SetCurrentCache(const std::string& name, int64_t maximumBytes)
{
    // Deleting the old cache waits for its index walk and ends the life of references obtained
    // from GetCurrentCache.
    if (m_CurrentCache != nullptr)
        VANTU_DELETE(m_CurrentCache, kMemFile);
    m_CurrentCache = VANTU_NEW(DownloadCache, kMemFile);
    // A new cache has a limit of 0, which leaves FreeSpace no room, so the real limit is set
    // before the cache is opened.
    m_CurrentCache->SetMaximumBytes(maximumBytes);
    m_CurrentCache->Open(name, true);
}

DownloadCache& DownloadCacheManager::GetCurrentCache()
{
    return *m_CurrentCache;
}

DownloadCacheManager& GetDownloadCacheManager()
{
    // Downloads ask for the cache from their own threads.
    ScopedMutexLock lock(ManagerMutex());
    // Init runs under the lock, so a second caller gets the manager only once its cache is open.
    if (g_Manager == nullptr)
    {
        g_Manager = VANTU_NEW(DownloadCacheManager, kMemFile);
        g_Manager->Init();
    }
    return *g_Manager;
}

std::string GetCacheRoot()
{
    if (g_RootOverride != nullptr)
        return *g_RootOverride;
    std::string caches = GetCachesFolderPath();
    return caches.empty() ? std::string() : JoinPath(caches, "VantuCache");
}

void SetCacheRoot(const std::string& path)
{
    if (g_RootOverride != nullptr)
        VANTU_DELETE(g_RootOverride, kMemFile);
    // Paths are built from the root at each lookup, but entries already indexed keep their full
    // old paths.
    g_RootOverride = path.empty() ? nullptr : VANTU_NEW(std::string, kMemFile, path);
}

std::string GetCachePath(const std::string& relativePath, bool create)
{
    std::string root = GetCacheRoot();
    if (root.empty())
        return std::string();
    if (relativePath.empty() && !create)
        return root;
    std::string path = JoinPath(root, relativePath);
    if (create && !IsDirectoryCreated(path))
    {
        GetFileSystem().CreateDirectoryRecursive(path.c_str());
        if (!IsDirectoryCreated(path))
            return std::string();
    }
    return path;
}

std::string CreateCacheTempFolder()
{
    std::string temp = GetCachePath(kTempFolderName, true);
    if (temp.empty())
        return std::string();
    // A new GUID names each folder, so downloads running at the same time do not share one.
    GUID guid;
    guid.Generate();
    std::string folder = JoinPath(temp, GUIDToString(guid));
    if (!CreateDirectory(folder))
        return std::string();
    return folder;
}

bool MoveIntoCache(const std::string& source, const std::string& target)
{
    if (!MoveFileOrDirectory(source, target))
        return false;
    SetPathFlags(target, 1, 0);
    return true;
}

uint64_t GetFolderSize(const std::string& folder)
{
    // Here a link to a folder is followed, unlike inside SumFolder. A folder that cannot be opened
    // counts as 0, the same as an empty one.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    return SumFolder(descriptor);
}

void CleanCacheTempFolders()
{
    std::string temp = GetCachePath(kTempFolderName, false);
    if (temp.empty())
        return;
    std::set<std::string> items;
    ListDirectory(temp, items);
    for (const std::string& item : items)
    {
        // A lock file alone does not save a folder: IsPathLocked must report it as locked too, so
        // a leftover lock file does not keep an abandoned folder alive.
        if (IsFileCreated(JoinPath(item, kLockFileName)) && IsPathLocked(item))
            continue;
        DeletePath(item);
    }
}
