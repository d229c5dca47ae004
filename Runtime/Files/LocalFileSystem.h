#pragma once

#include <string>

#include "Runtime/Files/FileSystem.h"

// The device's own file system, through C stdio streams and POSIX calls. It
// claims every path and is the registry's fallback handler. It has no state.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    bool Open(FilePathEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    // False at the end of the file (nothing read).
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Close(FilePathEntry& entry) override;
    bool Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t Tell(FilePathEntry& entry) override;
    bool SetLength(FilePathEntry& entry, uint64_t length) override;
    uint64_t GetSize(const FilePathEntry& entry) override;

    bool OwnsPath(const char*) override { return true; }
    std::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return path[0] == '/'; }
    void BindEntry(FilePathEntry& entry) override { entry.SetHandlers(this, this); }
    const char* GetName() const override { return "Local"; }
    bool GetParentPath(const char* path, std::string& parent) override;
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const FilePathEntry& entry) override;
    bool IsSymLink(const FilePathEntry& entry) override;
    FileTime GetModificationTime(const FilePathEntry& entry) override;
    bool IsLocked(const FilePathEntry& entry) override;
    bool SetFlags(const FilePathEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateEmptyFile(const FilePathEntry& entry) override;
    bool MakeDirectory(const FilePathEntry& entry) override;
    // Never follows a symbolic link: a link is removed, not what it points at.
    bool Delete(const FilePathEntry& entry, bool recursive) override;
    bool ResolveLink(const FilePathEntry& entry, FilePathEntry& target) override;
    bool ConstantQuery3() override { return true; }
    bool CopyFile(const FilePathEntry& source, const FilePathEntry& target) override;
    bool Move(const FilePathEntry& source, const FilePathEntry& target) override;
    bool CanAccess(const FilePathEntry& entry, uint32_t access) override;
    bool Enumerate(const FilePathEntry& entry, dynamic_array<FileEntryInfo>& list, bool recursive, void* context,
                   uint32_t flags) override;
    bool Exists(const FilePathEntry& entry) override;
    // The same device and inode; the path texts when either is missing.
    bool IsSameFile(const FilePathEntry& a, const FilePathEntry& b) override;
};

class LocalFileSystemPosix : public LocalFileSystemHandler
{
};

// Adds the application's folders, which come from the app shell.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    virtual std::string GetBundlePath();
    virtual std::string GetApplicationContentsPath();
    virtual std::string GetManagedPath();
    virtual std::string GetDataPath();
    virtual std::string GetCachesPath();
    virtual std::string GetUserConfigFolderPath();
    // The configuration folder ($XDG_CONFIG_HOME/vantu or $HOME/.config/vantu),
    // created (0700, with its parents) when missing; empty without either
    // variable.
    virtual std::string GetUserConfigFolder();
    // The system's text for this thread's last failed directory creation;
    // empty when none failed.
    virtual std::string GetLastErrorText();
    virtual int32_t ConstantQuery6() { return 0; }
};
