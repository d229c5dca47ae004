// The "__info" files of the download cache lie on disk where anything may
// have changed them. Each input is read as an entry's info and as the
// cache's own info; a name list that is accepted never leads out of its
// entry folder.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
std::string* s_Folder = nullptr;

// A run leaves no folder behind in the shared temporary folder.
void RemoveTemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(*s_Folder, ignored);
}

const std::string& Folder()
{
    if (s_Folder == nullptr)
    {
        CreateFileSystem();
        char folder[] = "/tmp/vantu-fuzz-info-XXXXXX";
        const char* made = mkdtemp(folder);
        s_Folder = VANTU_NEW(std::string, kMemFile, made != nullptr ? made : "");
        if (made != nullptr)
            atexit(RemoveTemporaryFolder);
    }
    return *s_Folder;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const char* kSeeds[][2] = {
        {"entry", "-1\n1700000000\n2\nCAB-0123abcd\nCAB-0123abcd.resS\n"},
        {"empty-entry", "-1\n1700000000\n0\n"},
        {"cache", "1712960000\n1\n1700000000\n"},
    };
    for (const auto& seed : kSeeds)
        VantuFuzzWriteSeed(folder, seed[0], seed[1], std::char_traits<char>::length(seed[1]));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    if (!WriteBufferToFile(data, size, JoinPath(folder, "__info")))
        return 0;
    int64_t time = 0;
    std::vector<std::string> names;
    if (DownloadCache::ReadInfo(folder, &time, &names))
    {
        for (const std::string& name : names)
        {
            if (name.empty() || name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
                name.find("/../") != std::string::npos ||
                (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0))
                __builtin_trap();
        }
    }
    int64_t expiry = 0, oldest = 0;
    DownloadCache::ReadCacheInfo(folder, &expiry, &oldest);
    return 0;
}
