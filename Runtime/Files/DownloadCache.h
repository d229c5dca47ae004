#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"

// The download cache keeps downloaded web archives as folders on disk: one
// folder per entry under the cache's own folder, each with an "__info" file;
// folders being written live under "Temp" until they are complete.
//
// This is the part the web-archive streams use: entry names, paths,
// temporary folders, the info file, moving a finished folder into place and
// the size accounting. Without an index of the entries there is nothing that
// could be evicted, so freeing space only says whether the room is there.
class DownloadCache
{
public:
    // root holds the cache folder (named name) and "Temp".
    DownloadCache(const std::string& root, const std::string& name, uint64_t maximumBytes);
    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // The folder of a named entry; the cache folder itself for an empty name,
    // which the create flag makes sure exists. Empty without a root.
    std::string GetPath(const std::string& name, bool create);
    // The last component of the URL up to any '?', then the hash as 32 hex
    // digits when it is not zero, hashed into 40 lower-case hex digits.
    static std::string GetEntryName(const std::string& url, uint64_t hash0, uint64_t hash1);
    // A new path "Temp"/<32 hex digits> under the root, whose parent exists;
    // the folder itself is the caller's to create. Empty without a root.
    std::string GetTemporaryFolder();
    // Writes the entry's "__info": -1, the time, the number of names, the
    // names, one per line. The bytes written, 0 on failure.
    uint32_t WriteInfoNow(const std::string& folder, const std::vector<std::string>& names);
    // Renames a finished folder into place.
    bool MoveIntoPlace(const std::string& from, const std::string& to);
    // Whether the cache has room for the bytes.
    bool FreeSpace(uint64_t bytes);
    // Counts a finished entry's bytes as used.
    void AddUsage(const std::string& folder, uint64_t bytes);

    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    uint64_t GetUsedBytes();
    // Room under the cache's limit, and no more than its disk has free.
    uint64_t GetFreeBytes();

private:
    std::string m_Root;
    std::string m_Name;
    uint64_t m_MaximumBytes;
    uint64_t m_UsedBytes;
    Mutex m_Mutex;
};

// The current cache: unless one was set, "Shared" under the caches folder's
// "VantuCache" with no size limit, made at start-up.
DownloadCache& GetDownloadCache();
// Makes a caller-owned cache the current one; null returns to the default.
void SetDownloadCache(DownloadCache* cache);
