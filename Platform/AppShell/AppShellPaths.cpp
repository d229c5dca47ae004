/*
 * Works out the folders the application uses from environment variables, the home folder and the
 * place of its executable, and creates user folders on request. The folder functions return an
 * empty string when they find no base, which the path getters pass on as an empty C string. Those
 * getters compute their value on the first call and keep it, so later changes to the environment
 * have no effect on them; the font list is read anew on each call.
 */
#include "Platform/AppShell/AppShellPaths.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kApplicationFolder = "vantu";

// Adds a slash only where one is missing: "/" and "vantu" give "/vantu", and an empty folder gives
// the bare name.
std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}
}  // namespace

// A variable that is not an absolute path counts as unset. With HOME=/home/u and no
// XDG_CACHE_HOME, the caches go to /home/u/.cache/vantu.
std::string AppShellBaseDirectoryFolder(const char* variable, const char* underHome)
{
    const char* base = getenv(variable);
    if (base != nullptr && base[0] == '/')
        return Join(base, kApplicationFolder);
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return std::string();
    return Join(Join(home, underHome), kApplicationFolder);
}

// Returns 0 or an errno value. Folders made on the way are open to their owner only; existing ones
// keep their mode.
int AppShellCreateUserFolder(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    // Each prefix that ends before a slash, then the whole path: the parents
    // first, without recursion.
    size_t end = 0;
    while (end != std::string::npos)
    {
        // Starting one past the last slash skips a leading one: "/a/b" yields "/a", then the whole
        // path, where npos ends the loop.
        end = path.find('/', end + 1);
        const std::string prefix = path.substr(0, end);
        // Doubled or trailing slashes give a prefix such as "/a/", whose folder was handled one
        // step before.
        if (prefix.empty() || prefix.back() == '/')
            continue;
        struct stat info;
        // stat follows symbolic links, so a link to a folder is accepted as a folder.
        if (stat(prefix.c_str(), &info) == 0)
        {
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
            continue;
        }
        // Another process may create the same folder at the same moment.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

std::string AppShellBundleFolder()
{
    const char* overridden = getenv("VANTU_BUNDLE_PATH");
    if (overridden != nullptr && overridden[0] != 0)
        return overridden;
    char executable[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives -1 and must be caught before the cast to size_t.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length <= 0)
        return std::string();
    std::string path(executable, (size_t)length);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // An executable directly under the root has its only slash at 0, where substr would give an
    // empty path.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Function-local statics are built once, on first use, even when several
// threads ask at the same time.
const char* VantuGetBundlePath()
{
    static const std::string path = AppShellBundleFolder();
    return path.c_str();
}

const char* VantuGetCachesPath()
{
    static const std::string path = AppShellBaseDirectoryFolder("XDG_CACHE_HOME", ".cache");
    return path.c_str();
}

const char* VantuGetDataPath()
{
    static const std::string path = AppShellBaseDirectoryFolder("XDG_DATA_HOME", ".local/share");
    return path.c_str();
}

const char* VantuGetLibraryPath()
{
    return VantuGetDataPath();
}

const char* VantuGetConfigPath()
{
    static const std::string path = AppShellBaseDirectoryFolder("XDG_CONFIG_HOME", ".config");
    return path.c_str();
}

// Marks nothing: the answer is 1 when the path exists and 0 when it is null or stat fails.
int VantuSetExcludeFromBackup(const char* path, bool)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0)
        return 0;
    return 1;
}

const char* const* VantuGetFontDirectories()
{
    static const char* const kFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts", nullptr};
    const char* configured = getenv("VANTU_FONT_DIRECTORIES");
    if (configured == nullptr)
        return kFolders;
    // These back the returned array, so a result built from the variable is valid only until the
    // next call.
    static std::vector<std::string> folders;
    static std::vector<const char*> pointers;
    folders.clear();
    pointers.clear();
    const std::string list = configured;
    for (size_t start = 0; start <= list.size();)
    {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        // Empty entries are dropped: "/a::/b" gives two folders. A variable set to nothing gives
        // an empty list, not the default folders.
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // Pointers are taken only once the list is complete, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (const std::string& folder : folders)
        pointers.push_back(folder.c_str());
    pointers.push_back(nullptr);
    return pointers.data();
}
