#pragma once

#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Mutex.h"

// Serves paths under "archive:/": each archive member is redirected to the
// path where its bytes really are (often a memory file), and a record bound
// to an archive path is re-pointed at that path and bound to its handler.
// This handler itself never opens, reads or lists anything.
//
// The loading thread binds archive paths while the main thread adds
// redirects, so the table is locked.
class AssetBundleFileSystem : public FileSystemHandler
{
public:
    // A chain of redirects longer than this is taken for a cycle.
    enum
    {
        kMaxRedirectHops = 32
    };

    explicit AssetBundleFileSystem(const char* prefix);
    ~AssetBundleFileSystem() override;

    // Mounts the handler on first use, then stores target under the key of
    // path, replacing an earlier redirect of that key. The empty key and
    // "<>" cannot be redirected (false).
    bool AddRedirect(const char* path, const char* target);

    bool OwnsPath(const char* path) override;
    bool IsAbsolute(const char* path) override { return OwnsPath(path); }
    std::string ToAbsolute(const char* path) override;
    // A path without a redirect, or whose redirects form a cycle, stays as it
    // is and binds to the local handler, where opening it fails.
    void BindEntry(FilePathEntry& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }

    // The key of a path: without the prefix and every '/' that follows.
    const char* GetKey(const char* path) const;

private:
    struct RedirectTable;

    // The target of the key, copied out under the lock.
    bool FindRedirect(const char* key, std::string& target);

    std::string m_Prefix;
    Mutex m_Mutex;
    RedirectTable* m_Redirects;
    // Owned; unset here, so unredirected paths go to the local handler.
    FileSystemHandler* m_Fallback;
};

// Created with the prefix "archive:/" on the first call; destroyed by a
// cleanup callback at shutdown.
AssetBundleFileSystem& GetAssetBundleFileSystem();
// The hash of the redirect table: 5381, then h = h * 33 ^ c for each
// character taken as a signed byte, in 64-bit arithmetic.
uint64_t HashArchiveRedirectKey(const char* key);
