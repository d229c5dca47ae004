#include "Runtime/Files/DownloadCache.h"

#include <sys/statvfs.h>

#include <cstring>
#include <ctime>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/GUID.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
DownloadCache* g_DefaultCache = nullptr;
DownloadCache* g_CurrentCache = nullptr;

// The streams of several downloads ask for the cache from their own threads,
// so the default cache is made before any of them runs.
void InitializeDownloadCache()
{
    std::string caches = GetCachesFolderPath();
    std::string root = caches.empty() ? std::string() : JoinPath(caches, "VantuCache");
    g_DefaultCache = VANTU_NEW(DownloadCache, kMemFile, root, "Shared", (uint64_t)INT64_MAX);
}

void CleanupDownloadCache()
{
    if (g_DefaultCache != nullptr)
        VANTU_DELETE(g_DefaultCache, kMemFile);
    g_DefaultCache = nullptr;
    g_CurrentCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_DownloadCacheRegistration(InitializeDownloadCache, CleanupDownloadCache);
}  // namespace

DownloadCache::DownloadCache(const std::string& root, const std::string& name, uint64_t maximumBytes)
    : m_Root(root), m_Name(name), m_MaximumBytes(maximumBytes), m_UsedBytes(0)
{
}

std::string DownloadCache::GetPath(const std::string& name, bool create)
{
    if (m_Root.empty())
        return std::string();
    std::string path = JoinPath(JoinPath(m_Root, m_Name), name);
    if (create && !CreateDirectoryAndParents(path))
        return std::string();
    return path;
}

std::string DownloadCache::GetEntryName(const std::string& url, uint64_t hash0, uint64_t hash1)
{
    std::string text = PathLastComponent(url);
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

std::string DownloadCache::GetTemporaryFolder()
{
    if (m_Root.empty())
        return std::string();
    std::string temp = JoinPath(m_Root, "Temp");
    if (!CreateDirectoryAndParents(temp))
        return std::string();
    GUID guid;
    guid.Generate();
    return JoinPath(temp, GUIDToString(guid));
}

uint32_t DownloadCache::WriteInfoNow(const std::string& folder, const std::vector<std::string>& names)
{
    std::string text = Format("%i\n%i\n%i\n", -1, (int)time(nullptr), (int)names.size());
    for (const std::string& name : names)
        text += name + "\n";
    File file;
    if (!file.Open(JoinPath(folder, "__info"), FileOpenMode::Write, kFileFlagRetryOpen))
        return 0;
    bool written = file.Write(text.data(), text.size());
    file.Close();
    return written ? (uint32_t)text.size() : 0;
}

bool DownloadCache::MoveIntoPlace(const std::string& from, const std::string& to)
{
    if (!MoveFileOrDirectory(from, to))
        return false;
    SetPathFlags(to, 1, 0);
    return true;
}

bool DownloadCache::FreeSpace(uint64_t bytes)
{
    return GetFreeBytes() >= bytes;
}

void DownloadCache::AddUsage(const std::string&, uint64_t bytes)
{
    ScopedMutexLock lock(m_Mutex);
    m_UsedBytes += bytes;
}

uint64_t DownloadCache::GetUsedBytes()
{
    ScopedMutexLock lock(m_Mutex);
    return m_UsedBytes;
}

uint64_t DownloadCache::GetFreeBytes()
{
    uint64_t free;
    {
        ScopedMutexLock lock(m_Mutex);
        free = m_UsedBytes >= m_MaximumBytes ? 0 : m_MaximumBytes - m_UsedBytes;
    }
    // Whatever the cache's own limit, its disk must hold the bytes: the
    // unpacked size is the archive's claim, and a small archive can claim
    // gigabytes. The root may not exist yet; its nearest existing folder
    // lies on the same disk.
    std::string folder = m_Root;
    while (!folder.empty())
    {
        struct statvfs disk;
        if (statvfs(folder.c_str(), &disk) == 0)
        {
            uint64_t available = (uint64_t)disk.f_bavail * (uint64_t)disk.f_frsize;
            return available < free ? available : free;
        }
        size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder == "/")
            break;
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    return free;
}

DownloadCache& GetDownloadCache()
{
    if (g_CurrentCache != nullptr)
        return *g_CurrentCache;
    if (g_DefaultCache == nullptr)
        InitializeDownloadCache();
    return *g_DefaultCache;
}

void SetDownloadCache(DownloadCache* cache)
{
    g_CurrentCache = cache;
}
