/*
 * Turns paths under a mount prefix into the paths that hold the bytes, through a locked table from
 * key to target. AddRedirect fills the table and mounts the handler; BindEntry later follows the
 * targets until one belongs to another handler and passes the record on to it. The single instance
 * is created on first request, and the registered cleanup takes it out of the file system registry
 * before deleting it.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"

#include <cstring>
#include <google/dense_hash_map>
#include <limits>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// The hash table asks its allocator for the classic member types.
template <class T>
struct RedirectAllocator : stl_allocator<T, kMemFile>
{
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template <class U>
    struct rebind
    {
        typedef RedirectAllocator<U> other;
    };

    RedirectAllocator() noexcept = default;
    template <class U>
    RedirectAllocator(const RedirectAllocator<U>&) noexcept
    {
    }
    size_t max_size() const noexcept { return std::numeric_limits<size_t>::max() / sizeof(T); }
};

struct RedirectKeyHash
{
    size_t operator()(const std::string& key) const { return (size_t)HashArchiveRedirectKey(key.c_str()); }
};

const char kEmptyKey[] = "";
const char kDeletedKey[] = "<>";

AssetBundleFileSystem* s_AssetBundleFileSystem = nullptr;

void CleanupAssetBundleFileSystem()
{
    if (s_AssetBundleFileSystem == nullptr)
        return;
    // The registry outlives the cleanups; it must not keep a handler that is gone.
    if (IsFileSystemCreated())
        GetFileSystem().Unmount(s_AssetBundleFileSystem);
    VANTU_DELETE(s_AssetBundleFileSystem, kMemFile);
    // Cleared so that a later GetAssetBundleFileSystem call builds a new handler instead of
    // returning the deleted one.
    s_AssetBundleFileSystem = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleFileSystemCallbacks(nullptr, CleanupAssetBundleFileSystem);
}  // namespace

struct AssetBundleFileSystem::RedirectTable
{
    google::dense_hash_map<std::string, std::string, RedirectKeyHash, std::equal_to<std::string>,
                           RedirectAllocator<std::pair<const std::string, std::string>>>
        map;
};

uint64_t HashArchiveRedirectKey(const char* key)
{
    // The key "a" gives 5381 * 33 = 177573, then ^ 97 = 177604. The cast through signed char makes
    // a byte such as 0xE9 sign-extend even where plain char is unsigned, so platforms agree on the
    // hash.
    uint64_t h = 5381;
    for (const char* c = key; *c != 0; ++c)
        h = (h * 33) ^ (uint64_t)(int64_t)(signed char)*c;
    return h;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix) : m_Prefix(prefix), m_Fallback(nullptr)
{
    m_Redirects = VANTU_NEW(RedirectTable, kMemFile);
    m_Redirects->map.set_empty_key(kEmptyKey);
    m_Redirects->map.set_deleted_key(kDeletedKey);
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    VANTU_DELETE(m_Redirects, kMemFile);
    VANTU_DELETE(m_Fallback, kMemFile);
}

const char* AssetBundleFileSystem::GetKey(const char* path) const
{
    const char* key = strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0 ? path + m_Prefix.size() : path;
    while (*key == '/')
        ++key;
    return key;
}

bool AssetBundleFileSystem::OwnsPath(const char* path)
{
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

std::string AssetBundleFileSystem::ToAbsolute(const char* path)
{
    return IsAbsolute(path) ? std::string(path) : JoinPath(m_Prefix, path);
}

bool AssetBundleFileSystem::AddRedirect(const char* path, const char* target)
{
    const char* key = GetKey(path);
    // The table reserves these two keys for its empty and deleted buckets.
    if (strcmp(key, kEmptyKey) == 0 || strcmp(key, kDeletedKey) == 0)
        return false;

    ScopedMutexLock lock(m_Mutex);
    FileSystem& fileSystem = GetFileSystem();
    // Checked under the lock, so two first callers cannot both mount the handler.
    if (!fileSystem.IsMounted(this))
        fileSystem.Mount(this);
    m_Redirects->map[key] = target;
    return true;
}

bool AssetBundleFileSystem::FindRedirect(const char* key, std::string& target)
{
    ScopedMutexLock lock(m_Mutex);
    auto found = m_Redirects->map.find(key);
    if (found == m_Redirects->map.end())
        return false;
    target = found->second;
    return true;
}

void AssetBundleFileSystem::BindEntry(FilePathEntry& entry)
{
    // Redirects are followed here, one hop at a time, rather than by handing
    // the record back to this handler: a chain that loops then ends after a
    // bounded number of hops instead of never.
    std::string path = entry.GetPath();
    std::string target;
    // If a leads to "archive:/b" and b to a local file, hop 0 moves path on to b and hop 1 finds
    // the other handler. Up to 31 hops may stay inside this handler; when the 32nd does so too,
    // the error is reported.
    for (int hop = 0; hop < kMaxRedirectHops; ++hop)
    {
        if (!FindRedirect(GetKey(path.c_str()), target))
            break;
        FileSystemHandler* handler = GetFileSystem().FindHandler(target.c_str());
        if (handler != this)
        {
            // The text is replaced first because the other handler gets nothing but the record to
            // bind. Until then the record keeps its archive path, which is what the fallback
            // receives.
            if (entry.ReplacePathText(target.c_str()))
            {
                handler->BindEntry(entry);
                return;
            }
            break;
        }
        path.swap(target);
        if (hop + 1 == kMaxRedirectHops)
            ErrorString(Format("Archive path '%s' redirects in a cycle", entry.GetPath()));
    }

    FileSystemHandler* fallback = m_Fallback;
    if (fallback == nullptr)
        fallback = GetFileSystem().GetLocalFileSystem();
    fallback->BindEntry(entry);
}

AssetBundleFileSystem& GetAssetBundleFileSystem()
{
    if (s_AssetBundleFileSystem == nullptr)
        s_AssetBundleFileSystem = VANTU_NEW(AssetBundleFileSystem, kMemFile, "archive:/");
    return *s_AssetBundleFileSystem;
}
