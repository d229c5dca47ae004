/*
 * Serves file requests on the device through POSIX calls. Open turns an entry's path into a
 * descriptor and a position, kept in a heap record that the entry holds as its file handle until
 * Close frees it. Read, Write, Seek and Tell work through that record, while size, kind, listing,
 * copy and delete requests use only the path text and need no open file. Opening, reading and
 * writing leave their error number in the entry; a failed directory creation leaves it in a
 * variable of the calling thread. The last part builds the application's folder paths on top of
 * what the app shell reports.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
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
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// An open file: its descriptor and the position that Read, Write, Seek and
// Tell share. Reads and writes at a position go straight to the system
// (pread/pwrite): the engine reads in large blocks, which a stream buffer
// would only copy once more.
struct OpenFile
{
    int descriptor;
    // Set once by Open together with O_APPEND. It decides in WriteFully which system call is used
    // and how the position is found afterwards.
    bool append;
    // Kept here because pread and pwrite leave the descriptor's own offset alone. Seek may set it
    // past the end of the file.
    uint64_t position;
};

// Null when the entry is not open: Open clears the handle before it tries, and Close clears it
// again. Callers test for that before they touch the record.
OpenFile* FileOf(const FilePathEntry& entry)
{
    return static_cast<OpenFile*>(entry.GetFileHandle());
}

// Positions are off_t: a position beyond its range cannot be reached.
bool IsReachable(uint64_t position)
{
    // A larger value would turn negative when cast to a 64-bit off_t.
    return position <= (uint64_t)INT64_MAX;
}

// Reads until size bytes are in or the file ends; an interrupted call goes on.
bool ReadFully(int descriptor, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead, int& error)
{
    uint64_t done = 0;
    error = 0;
    while (done < size)
    {
        // pread may deliver less than asked, so each pass requests the rest at a shifted place. If
        // 100 bytes are wanted at position 0 and 60 arrive, the next call asks for 40 at position
        // 60.
        ssize_t got = pread(descriptor, (char*)buffer + done, (size_t)(size - done), (off_t)(position + done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // Zero bytes mean the end of the file, which is no error: the result is true with fewer
        // bytes than requested.
        if (got == 0)
            break;
        done += (uint64_t)got;
    }
    *bytesRead = done;
    // After an error, bytesRead still counts what arrived before it, so callers can move the
    // position by the right amount.
    return error == 0;
}

// The counterpart of ReadFully, with the same handling of short and interrupted calls. Unlike
// ReadFully it moves the file's position itself, also after an error, by the bytes that went out.
bool WriteFully(OpenFile& file, uint64_t size, const void* buffer, uint64_t* bytesWritten, int& error)
{
    uint64_t done = 0;
    error = 0;
    while (done < size)
    {
        // An appending file writes at its end, wherever its position is.
        ssize_t put = file.append ? write(file.descriptor, (const char*)buffer + done, (size_t)(size - done))
                                  : pwrite(file.descriptor, (const char*)buffer + done, (size_t)(size - done),
                                           (off_t)(file.position + done));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += (uint64_t)put;
    }
    *bytesWritten = done;
    if (file.append)
    {
        // O_APPEND makes the kernel move to the current end before each write, and another writer
        // may have lengthened the file since. Adding done to the old position could therefore be
        // wrong, so the descriptor's offset, which write has moved, is read back.
        off_t end = lseek(file.descriptor, 0, SEEK_CUR);
        file.position = end < 0 ? file.position + done : (uint64_t)end;
    }
    else
        file.position += done;
    return error == 0;
}
}  // namespace

bool LocalFileSystemHandler::Open(FilePathEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // Indexed by the numeric value of the mode, so the order must match the enumerators: read,
    // write, read and write, append. Only the write entry empties an existing file.
    static const int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_CREAT | O_APPEND};
    entry.SetHandlers(this, this);
    entry.SetFileHandle(nullptr);
    int index = (int)mode;
    if (index < 0 || index > 3)
        return false;
    // O_CLOEXEC keeps the descriptor from leaking into programs started with exec. The process's
    // umask narrows the 0666 permissions of a new file.
    int descriptor = open(entry.GetPath(), kFlags[index] | O_CLOEXEC, 0666);
    // The first try for ReadWrite has neither O_CREAT nor O_TRUNC, so an existing file keeps its
    // contents. Only when that fails does a second call create the file.
    if (descriptor < 0 && mode == FileOpenMode::ReadWrite)
        descriptor = open(entry.GetPath(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        entry.SetError(errno);
        return false;
    }
    // LOCK_NB makes this fail at once instead of waiting for the other holder. The caller sees
    // EBUSY, whatever errno flock gave.
    if ((flags & kFileFlagExclusiveLock) != 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        close(descriptor);
        entry.SetError(EBUSY);
        return false;
    }
    // Files are read front to back in large blocks: a wider kernel read-ahead
    // keeps the next block on its way while the reader copies this one.
    if (mode == FileOpenMode::Read)
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    uint64_t position = 0;
    if (mode == FileOpenMode::Append)
    {
        // Puts the position at the end straight away, so that Tell is right before the first
        // write.
        off_t end = lseek(descriptor, 0, SEEK_END);
        position = end < 0 ? 0 : (uint64_t)end;
    }
    // The record is made only after every step that can fail, so no error path above has to free
    // it.
    OpenFile* file = VANTU_NEW(OpenFile, kMemFile);
    *file = OpenFile{descriptor, mode == FileOpenMode::Append, position};
    entry.SetFileHandle(file);
    entry.SetError(0);
    return true;
}

// Reads at a given place and leaves the shared position just behind the bytes read: 4 bytes read
// at 10 leave it at 14. Reaching the end of the file is a success here, with bytesRead below size
// or zero; Read reports an empty result as false instead.
bool LocalFileSystemHandler::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                    uint64_t* bytesRead)
{
    *bytesRead = 0;
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    if (!IsReachable(position))
    {
        entry.SetError(EINVAL);
        return false;
    }
    int error;
    ReadFully(file->descriptor, position, size, buffer, bytesRead, error);
    file->position = position + *bytesRead;
    entry.SetError(error);
    return error == 0;
}

bool LocalFileSystemHandler::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    int error;
    ReadFully(file->descriptor, file->position, size, buffer, bytesRead, error);
    file->position += *bytesRead;
    // A false result with error 0 means that nothing was read without a failure, as at the end of
    // the file. A false result with another error number means that the system call failed.
    entry.SetError(error);
    return *bytesRead > 0 && error == 0;
}

bool LocalFileSystemHandler::WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                                     uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    if (!IsReachable(position))
    {
        entry.SetError(EINVAL);
        return false;
    }
    // Write starts from the shared position, so setting it is all that is needed to aim the write.
    // For a file opened to append it has no effect on where the bytes go.
    file->position = position;
    return Write(entry, size, buffer, bytesWritten);
}

bool LocalFileSystemHandler::Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    int error;
    WriteFully(*file, size, buffer, bytesWritten, error);
    entry.SetError(error);
    return error == 0;
}

// Closing an entry that is not open succeeds, so a second Close does no harm.
bool LocalFileSystemHandler::Close(FilePathEntry& entry)
{
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return true;
    entry.SetError(0);
    // The handle is cleared and the record freed before the descriptor is closed. Whatever close
    // returns, the entry can no longer reach a descriptor number that the system may hand out
    // again.
    entry.SetFileHandle(nullptr);
    int descriptor = file->descriptor;
    VANTU_DELETE(file, kMemFile);
    if (close(descriptor) != 0)
    {
        entry.SetError(errno);
        return errno == 0;
    }
    return true;
}

// Changes only the stored number; the descriptor itself is not moved. The offset is added to the
// base, so -4 from the end of a 100-byte file gives 96. A place past the end is accepted, and a
// failed call leaves the position as it was.
bool LocalFileSystemHandler::Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin)
{
    OpenFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = (int64_t)file->position;
    else if (origin == SeekOrigin::End)
    {
        struct stat status;
        if (fstat(file->descriptor, &status) != 0)
            return false;
        base = (int64_t)status.st_size;
    }
    int64_t target;
    // Rejects a sum that does not fit 64 bits as well as one before the start of the file.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return false;
    file->position = (uint64_t)target;
    return true;
}

uint64_t LocalFileSystemHandler::Tell(FilePathEntry& entry)
{
    OpenFile* file = FileOf(entry);
    return file == nullptr ? 0 : file->position;
}

// Works on the path, not the descriptor, so the entry need not be open and an open file's position
// does not change. Growing the file adds bytes that read as zeros.
bool LocalFileSystemHandler::SetLength(FilePathEntry& entry, uint64_t length)
{
    if (length > (uint64_t)INT64_MAX)
        return false;
    return truncate(entry.GetPath(), (off_t)length) == 0;
}

// A file that cannot be queried gives 0, the same as an empty one; Exists tells the two apart.
uint64_t LocalFileSystemHandler::GetSize(const FilePathEntry& entry)
{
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

// Trailing slashes are dropped first, so "a/b/" gives "a". A path with one leading slash, such as
// "/a", gives true with an empty parent. Without any slash left the result is false and parent is
// not touched.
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

// Returns a pointer into path, valid only as long as that text. A backslash counts only when there
// is no forward slash at all: "a/b\c" gives "b\c". A path ending in a slash gives an empty string.
const char* LocalFileSystemHandler::GetLastComponent(const char* path)
{
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// stat follows links, so a link to a folder counts as a directory. IsSymLink uses lstat and looks
// at the link itself; code that must not walk into linked folders asks both.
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

// A folder counts as locked as soon as one of its listed items is, and a missing path is never
// locked. A file is tested by trying to take the lock that Open takes for kFileFlagExclusiveLock.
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

    // Open writes a handle and an error into the entry it gets, so the test runs on a copy and
    // leaves the caller's entry alone.
    FilePathEntry probe(entry);
    // A file that cannot be opened for reading, for whatever reason, is reported as locked.
    if (!Open(probe, FileOpenMode::Read, 0))
        return true;
    int descriptor = FileOf(probe)->descriptor;
    // flock locks belong to the open file, not to the process, so a lock held elsewhere in this
    // same process is noticed too. The lock won by the test itself is given back at once.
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
    // Mode "w" empties a file that already exists, and the call still succeeds.
    FILE* stream = fopen(entry.GetPath(), "w");
    if (stream == nullptr)
        return false;
    fclose(stream);
    return true;
}

namespace
{
// The reason of this thread's last failed directory creation, for the
// file system's error text.
thread_local int t_LastMakeDirectoryError = 0;
}  // namespace

// Creates one level only: the parent must exist, and a folder that is already there gives false
// with EEXIST recorded. A later success does not reset the recorded error.
bool LocalFileSystemHandler::MakeDirectory(const FilePathEntry& entry)
{
    if (mkdir(entry.GetPath(), 0755) == 0)
        return true;
    t_LastMakeDirectoryError = errno;
    return false;
}

bool LocalFileSystemHandler::Delete(const FilePathEntry& entry, bool recursive)
{
    if (IsDirectory(entry) && !IsSymLink(entry))
    {
        if (recursive)
        {
            dynamic_array<FileEntryInfo> list(kMemDynamicArray);
            // The list is complete before anything is removed, so the folder does not change while
            // it is being read. Failures here and in DeleteEntry need no check: whatever is left
            // makes rmdir fail, as it does for a filled folder when recursive is false.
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
    // readlink adds no terminator and cuts a long target without saying so. A result that fills
    // the buffer may be cut and is refused, which also leaves room for the zero: at most 1023
    // bytes pass.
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
        // Writes the same target text into a new link; symlink fails when the target path already
        // exists.
        return symlink(buffer, target.GetPath()) == 0;
    }
    return CopyFileContents(source, target);
}

bool LocalFileSystemHandler::Move(const FilePathEntry& source, const FilePathEntry& target)
{
    // rename replaces an existing target file and cannot move between file systems, in which case
    // this returns false.
    return rename(ToAbsolute(source.GetPath()).c_str(), ToAbsolute(target.GetPath()).c_str()) == 0;
}

bool LocalFileSystemHandler::CanAccess(const FilePathEntry& entry, uint32_t access)
{
    // A request with bit 0 set is refused outright. For the other bits it is enough that the path
    // exists.
    if ((access & 1) != 0)
        return false;
    return Exists(entry);
}

// Appends to list without clearing it, each folder before its contents. False can mean that the
// folder did not open, that a path was too long or that a subfolder failed; entries found until
// then stay in the list.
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
        // The extra byte copies the name's terminating zero.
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
            // A link whose target is missing ends up here: it is listed as a file without a time,
            // with m_IsSymLink still set.
            info.m_IsDirectory = false;
            info.m_ModificationTime = FileTime::Cleared();
        }
        info.m_IsHidden = name[0] == '.';

        if (flags != 0)
        {
            // Picks the one flag that fits this entry: a folder named ".cache" is tested against
            // SkipHiddenDirectories, a file "a.txt" against SkipVisibleFiles. A skipped folder is
            // not entered either, because the continue comes before the recursion.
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
                // The failure ends the whole walk, at each level above too, so the open directory
                // has to be released here.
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
    // access follows links, so a link whose target is missing counts as not existing.
    return access(entry.GetPath(), F_OK) == 0;
}

bool LocalFileSystemHandler::IsSameFile(const FilePathEntry& a, const FilePathEntry& b)
{
    struct stat first;
    struct stat second;
    // Comparing device and inode makes a link equal to its target, and two hard links equal to
    // each other, though their paths differ.
    if (stat(a.GetPath(), &first) == 0 && stat(b.GetPath(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return ToAbsolute(a.GetPath()) == ToAbsolute(b.GetPath());
}

// ---------------------------------------------------------------------------
// LocalFileSystemiPhone

std::string LocalFileSystemiPhone::GetBundlePath()
{
    const char* path = VantuGetBundlePath();
    // A std::string must not be built from a null pointer, so a missing path becomes an empty
    // string.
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
        // A failure is only printed. The path is returned all the same, so a caller cannot take a
        // non-empty result as proof that the folder exists.
        if (const int failure = AppShellCreateUserFolder(folder); failure != 0)
            PrintConsole("CreateDirectory '%s' failed: %s\n", folder.c_str(), std::strerror(failure));
    }
    return folder;
}

std::string LocalFileSystemiPhone::GetLastErrorText()
{
    return t_LastMakeDirectoryError != 0 ? std::strerror(t_LastMakeDirectoryError) : std::string();
}
