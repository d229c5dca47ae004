/*
 * Makes and ends the one file-system registry, and passes the caches folder query and the backup
 * mark on to the app shell.
 */
#include "Runtime/Files/FileSystemSetup.h"

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"

void CreateFileSystem()
{
    if (IsFileSystemCreated())
        return;
    SetFileSystem(VANTU_NEW(FileSystem, kMemFile));
}

void DestroyFileSystem()
{
    if (!IsFileSystemCreated())
        return;
    FileSystem* fileSystem = &GetFileSystem();
    // Paths bound from here on find no handler instead of a freed one.
    SetFileSystem(nullptr);
    fileSystem->DestroyHandlers();
    VANTU_DELETE(fileSystem, kMemFile);
}

std::string GetCachesFolderPath()
{
    const char* path = VantuGetCachesPath();
    return path != nullptr ? std::string(path) : std::string();
}

bool PlatformSetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    const uint32_t kExcludeFromBackupBits = 0x1 | 0x8;
    if ((mask & kExcludeFromBackupBits) == 0)
        return true;
    // Either bit in values sets the mark, whichever bit the mask named: mask 0x1 with values 0x8
    // sets it, values 0 clears it.
    return VantuSetExcludeFromBackup(path, (values & kExcludeFromBackupBits) != 0) > 0;
}
