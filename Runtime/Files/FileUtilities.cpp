#include "Runtime/Files/FileUtilities.h"

#include <cstring>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

bool MoveFileOrDirectory(const std::string& from, const std::string& to)
{
    std::string folder = PathDirectory(to);
    if (!folder.empty() && !IsDirectoryCreated(folder))
        return false;
    // A case-insensitive file system reports a target that differs only in
    // letter case as existing; it is the source itself being renamed.
    if (ToLowerCopy(from) != ToLowerCopy(to) && IsDirectoryCreated(to))
        return false;
    FilePathEntry source(from);
    FilePathEntry target(to);
    return Move(source, target);
}

bool CreateDirectoryAndParents(const std::string& path)
{
    if (IsDirectoryCreated(path))
        return true;
    std::string parent = PathDirectory(path);
    if (IsDirectoryCreated(parent))
    {
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }
    if (path.find('/') == std::string::npos)
        return true;
    if (!CreateDirectoryAndParents(parent))
        return false;
    return CreateDirectory(path);
}

std::string GetCachesFolderCreated()
{
    std::string folder = GetCachesFolderPath();
    if (folder.empty())
        return folder;
    if (IsDirectoryCreated(folder))
        return folder;
    // The user's own folder: created with its parents, for the user alone.
    if (const int failure = AppShellCreateUserFolder(folder); failure != 0)
    {
        PrintConsole("CreateDirectory '%s' failed: %s\n", folder.c_str(), std::strerror(failure));
        return std::string();
    }
    return folder;
}
