/*
 * Resolves the shell's caches folder through realpath, which needs an existing path; an empty,
 * uncreated or unresolvable folder is returned just as the shell gave it.
 */
#include "Runtime/Files/TemporaryCachePath.h"

#include <climits>
#include <cstdlib>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Files/FileSystem.h"

std::string GetTemporaryCachePath()
{
    std::string folder = VantuGetCachesPath();
    if (folder.empty() || !IsDirectoryCreated(folder))
        return folder;
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return folder;
    return resolved;
}
