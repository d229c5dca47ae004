#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
FILE* StreamOf(const FilePathEntry& entry)
{
    return static_cast<FILE*>(entry.GetFileHandle());
}

// stdio positions are off_t: a position beyond its range cannot be reached.
bool SeekTo(FILE* stream, uint64_t position)
{
    if (position > (uint64_t)INT64_MAX)
        return false;
    return fseeko(stream, (off_t)position, SEEK_SET) == 0;
}
}  // namespace

bool LocalFileSystemHandler::Open(FilePathEntry& entry, FileOpenMode mode, uint32_t)
{
    static const char* const kModes[] = {"rb", "wb", "r+b", "ab"};
    entry.SetHandlers(this, this);
    entry.SetFileHandle(nullptr);
    int index = (int)mode;
    if (index < 0 || index > 3)
        return false;
    FILE* stream = fopen(entry.GetPath(), kModes[index]);
    if (stream == nullptr && mode == FileOpenMode::ReadWrite)
        stream = fopen(entry.GetPath(), "w+b");
    if (stream == nullptr)
    {
        entry.SetError(errno);
        return false;
    }
    if (mode == FileOpenMode::Append)
        fseeko(stream, 0, SEEK_END);
    entry.SetFileHandle(stream);
    entry.SetError(0);
    return true;
}

bool LocalFileSystemHandler::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* bytesRead)
{
    *bytesRead = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    // Reading from wherever the stream happens to be would hand out the
    // wrong bytes as if they were the ones asked for.
    if (!SeekTo(stream, position))
    {
        entry.SetError(errno != 0 ? errno : EINVAL);
        return false;
    }
    *bytesRead = fread(buffer, 1, size, stream);
    entry.SetError(ferror(stream));
    return entry.GetError() == 0;
}

bool LocalFileSystemHandler::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    *bytesRead = fread(buffer, 1, size, stream);
    entry.SetError(ferror(stream));
    return *bytesRead > 0 && entry.GetError() == 0;
}

bool LocalFileSystemHandler::WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    if (!SeekTo(stream, position))
    {
        entry.SetError(errno != 0 ? errno : EINVAL);
        return false;
    }
    return Write(entry, size, buffer, bytesWritten);
}

bool LocalFileSystemHandler::Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    clearerr(stream);
    *bytesWritten = fwrite(buffer, 1, size, stream);
    entry.SetError(ferror(stream));
    return entry.GetError() == 0;
}

bool LocalFileSystemHandler::Close(FilePathEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    entry.SetError(0);
    entry.SetFileHandle(nullptr);
    if (fclose(stream) != 0)
    {
        entry.SetError(errno);
        return errno == 0;
    }
    return true;
}

bool LocalFileSystemHandler::Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    int whence = origin == SeekOrigin::Current ? SEEK_CUR : origin == SeekOrigin::End ? SEEK_END : SEEK_SET;
    return fseeko(stream, (off_t)offset, whence) == 0;
}

uint64_t LocalFileSystemHandler::Tell(FilePathEntry& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    off_t position = ftello(stream);
    return position < 0 ? 0 : (uint64_t)position;
}

bool LocalFileSystemHandler::SetLength(FilePathEntry& entry, uint64_t length)
{
    // Bytes still buffered in an open stream would land after the cut.
    if (FILE* stream = StreamOf(entry))
        fflush(stream);
    if (length > (uint64_t)INT64_MAX)
        return false;
    return truncate(entry.GetPath(), (off_t)length) == 0;
}

uint64_t LocalFileSystemHandler::GetSize(const FilePathEntry& entry)
{
    // Bytes written but still buffered belong to the file's length.
    if (FILE* stream = StreamOf(entry))
        fflush(stream);
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return 0;
    return (uint64_t)status.st_size;
}

std::string LocalFileSystemHandler::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return path;
    return JoinPath(FileSystem::GetCurrentDirectory(), path);
}

bool LocalFileSystemHandler::GetParentPath(const char* path, std::string& parent)
{
    std::string text = path;
    ConvertBackslashes(text);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return false;
    parent = text.substr(0, slash);
    return true;
}

const char* LocalFileSystemHandler::GetLastComponent(const char* path)
{
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemHandler::IsDirectory(const FilePathEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemHandler::IsSymLink(const FilePathEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

FileTime LocalFileSystemHandler::GetModificationTime(const FilePathEntry& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return FileTime::Cleared();
    return FileTime::FromSeconds((uint32_t)status.st_mtime);
}

bool LocalFileSystemHandler::IsLocked(const FilePathEntry& entry)
{
    const char* path = entry.GetPath();
    // A link to a folder is never followed: two links back to a parent would
    // make the walk endless.
    if (IsSymLink(entry) && IsDirectory(entry))
        return false;
    if (IsDirectoryCreated(path))
    {
        std::set<std::string> names;
        ListDirectory(path, names);
        for (const std::string& name : names)
        {
            if (IsPathLocked(name))
                return true;
        }
        return false;
    }
    if (!IsFileCreated(path))
        return false;

    FilePathEntry probe(entry);
    if (!Open(probe, FileOpenMode::Read, 0))
        return true;
    int descriptor = fileno(StreamOf(probe));
    bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(descriptor, LOCK_UN | LOCK_NB);
    Close(probe);
    return locked;
}

bool LocalFileSystemHandler::SetFlags(const FilePathEntry& entry, uint32_t mask, uint32_t values)
{
    return PlatformSetFileFlags(entry.GetPath(), mask, values);
}

bool LocalFileSystemHandler::CreateEmptyFile(const FilePathEntry& entry)
{
    FILE* stream = fopen(entry.GetPath(), "w");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

bool LocalFileSystemHandler::MakeDirectory(const FilePathEntry& entry)
{
    return mkdir(entry.GetPath(), 0755) == 0;
}

bool LocalFileSystemHandler::Delete(const FilePathEntry& entry, bool recursive)
{
    if (IsDirectory(entry) && !IsSymLink(entry))
    {
        if (recursive)
        {
            dynamic_array<FileEntryInfo> list(kMemDynamicArray);
            Enumerate(entry, list, false, nullptr, 0);
            for (const FileEntryInfo& info : list)
            {
                FilePathEntry child(info.m_Path);
                DeleteEntry(child, true);
            }
        }
        return rmdir(entry.GetPath()) == 0;
    }
    // A file, or a link: the link goes, never what it points at.
    return unlink(entry.GetPath()) == 0;
}

bool LocalFileSystemHandler::ResolveLink(const FilePathEntry& entry, FilePathEntry& target)
{
    if (!IsSymLink(entry))
    {
        target.SetPath(entry.GetPath());
        return true;
    }
    char buffer[1024];
    ssize_t length = readlink(entry.GetPath(), buffer, sizeof(buffer));
    if (length < 0 || length >= (ssize_t)sizeof(buffer))
        return false;
    buffer[length] = 0;
    return target.SetPath(buffer);
}

bool LocalFileSystemHandler::CopyFile(const FilePathEntry& source, const FilePathEntry& target)
{
    // A link to a folder is copied as the link: following it could copy a
    // tree into itself without end.
    if (IsSymLink(source) && IsDirectory(source))
    {
        char buffer[kFilePathBufferSize];
        ssize_t length = readlink(source.GetPath(), buffer, sizeof(buffer));
        if (length < 0 || length >= (ssize_t)sizeof(buffer))
            return false;
        buffer[length] = 0;
        return symlink(buffer, target.GetPath()) == 0;
    }
    return CopyFileContents(source, target);
}

bool LocalFileSystemHandler::Move(const FilePathEntry& source, const FilePathEntry& target)
{
    return rename(ToAbsolute(source.GetPath()).c_str(), ToAbsolute(target.GetPath()).c_str()) == 0;
}

bool LocalFileSystemHandler::CanAccess(const FilePathEntry& entry, uint32_t access)
{
    if ((access & 1) != 0)
        return false;
    return Exists(entry);
}

bool LocalFileSystemHandler::Enumerate(const FilePathEntry& entry, dynamic_array<FileEntryInfo>& list, bool recursive,
                                       void* context, uint32_t flags)
{
    const char* path = entry.GetPath();
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return false;

    std::string folder = path;
    if (folder.empty() || folder.back() != '/')
        folder += '/';

    bool complete = true;
    while (struct dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        // A listed path that does not fit a path record is left out and the
        // listing reported incomplete: a cut path could name another file.
        size_t nameLength = strlen(name);
        if (folder.size() + nameLength > kMaxFilePathLength)
        {
            complete = false;
            continue;
        }

        FileEntryInfo info;
        memcpy(info.m_Path, folder.data(), folder.size());
        memcpy(info.m_Path + folder.size(), name, nameLength + 1);
        // The kind and time are what a link points at; whether it is a link
        // comes from the link itself (stat never reports one).
        struct stat status;
        struct stat linkStatus;
        info.m_IsSymLink = lstat(info.m_Path, &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        if (stat(info.m_Path, &status) == 0)
        {
            info.m_IsDirectory = S_ISDIR(status.st_mode);
            info.m_ModificationTime = FileTime::FromSeconds((uint32_t)status.st_mtime);
        }
        else
        {
            info.m_IsDirectory = false;
            info.m_ModificationTime = FileTime::Cleared();
        }
        info.m_IsHidden = name[0] == '.';

        if (flags != 0)
        {
            uint32_t kindFlag = info.m_IsDirectory ? (info.m_IsHidden ? SkipHiddenDirectories : SkipVisibleDirectories)
                                                   : (info.m_IsHidden ? SkipHiddenFiles : SkipVisibleFiles);
            if ((flags & kindFlag) != 0 || ((flags & SkipDotNames) != 0 && name[0] == '.'))
                continue;
        }
        list.push_back(info);

        // Never into a link: links back to a parent would list without end.
        if (recursive && info.m_IsDirectory && !info.m_IsSymLink)
        {
            FilePathEntry child;
            child.SetPath(info.m_Path);
            child.SetHandlers(this, this);
            if (!Enumerate(child, list, recursive, context, flags))
            {
                closedir(directory);
                return false;
            }
        }
    }
    closedir(directory);
    return complete;
}

bool LocalFileSystemHandler::Exists(const FilePathEntry& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}

bool LocalFileSystemHandler::IsSameFile(const FilePathEntry& a, const FilePathEntry& b)
{
    struct stat first;
    struct stat second;
    if (stat(a.GetPath(), &first) == 0 && stat(b.GetPath(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return ToAbsolute(a.GetPath()) == ToAbsolute(b.GetPath());
}

// ---------------------------------------------------------------------------
// LocalFileSystemiPhone

std::string LocalFileSystemiPhone::GetBundlePath()
{
    const char* path = VantuGetBundlePath();
    return path != nullptr ? path : "";
}

std::string LocalFileSystemiPhone::GetApplicationContentsPath()
{
    return GetBundlePath();
}

std::string LocalFileSystemiPhone::GetManagedPath()
{
    return JoinPath(GetDataPath(), "Managed");
}

std::string LocalFileSystemiPhone::GetDataPath()
{
    return JoinPath(GetApplicationContentsPath(), "Data");
}

std::string LocalFileSystemiPhone::GetCachesPath()
{
    const char* path = VantuGetCachesPath();
    return path != nullptr ? path : "";
}

std::string LocalFileSystemiPhone::GetUserConfigFolderPath()
{
    return GetUserConfigFolder();
}

std::string LocalFileSystemiPhone::GetUserConfigFolder()
{
    // $HOME/.config/vantu, or under $XDG_CONFIG_HOME when that names a folder.
    std::string folder = AppShellBaseDirectoryFolder("XDG_CONFIG_HOME", ".config");
    if (folder.empty())
        return folder;
    if (!IsDirectoryCreated(folder))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

std::string LocalFileSystemiPhone::GetLastErrorText()
{
    return std::string();
}
