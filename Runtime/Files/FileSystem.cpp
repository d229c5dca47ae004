/*
 * Resolves a path to the handler that serves it and builds file operations on top of that binding.
 * A FilePathEntry holds the path text and the handler pointers, and forwards each query to them;
 * FileSystem chooses the handler, searching the mounted list before its memory and local handlers.
 * The free functions near the end wrap entries and FileAccessor for callers that have only a path
 * string. Nearly all of them reach the single instance set through SetFileSystem, so that call has
 * to come first.
 */
#include "Runtime/Files/FileSystem.h"

#include <cstring>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Not owned here: SetFileSystem only stores the pointer, so whoever installs an instance also
// keeps it alive and destroys it.
FileSystem* s_FileSystem = nullptr;
// One process-wide buffer, like the path records: a current directory that
// does not fit is refused rather than cut.
char s_CurrentDirectory[kFilePathBufferSize];

void InitializeFileSystemLayer() {}
void CleanupFileSystemLayer() {}
RegisterRuntimeInitializeAndCleanup s_FileSystemLayerCallbacks(InitializeFileSystemLayer, CleanupFileSystemLayer);
}  // namespace

// Dereferences the pointer without a check. Code that may run before an instance is installed asks
// IsFileSystemCreated first, as SetPath and DeleteEntry do.
FileSystem& GetFileSystem()
{
    return *s_FileSystem;
}

bool IsFileSystemCreated()
{
    return s_FileSystem != nullptr;
}

void SetFileSystem(FileSystem* fileSystem)
{
    s_FileSystem = fileSystem;
}

// ---------------------------------------------------------------------------
// FilePathEntry

FilePathEntry::FilePathEntry() : m_Handler(nullptr), m_AccessorHandler(nullptr), m_FileHandle(nullptr), m_Error(0)
{
    m_Path[0] = 0;
}

FilePathEntry::FilePathEntry(const char* path) : FilePathEntry()
{
    SetPath(path);
}

// Copies the text and both handlers but not the file handle or the error, which belong to one
// entry. The handler is then told of the copy through BindEntry, because this entry's destructor
// will call ReleaseEntry for it in turn.
FilePathEntry::FilePathEntry(const FilePathEntry& other)
    : m_Handler(other.m_Handler), m_AccessorHandler(other.m_AccessorHandler), m_FileHandle(nullptr), m_Error(0)
{
    memcpy(m_Path, other.m_Path, strlen(other.m_Path) + 1);
    if (m_Handler != nullptr)
        m_Handler->BindEntry(*this);
}

FilePathEntry& FilePathEntry::operator=(const FilePathEntry& other)
{
    // Without this test a self-assignment would release its own binding and then run memcpy on
    // overlapping memory.
    if (this == &other)
        return *this;
    // The old handler must be released while m_Handler still points to it; the lines below
    // overwrite that pointer.
    ReleaseBinding();
    memcpy(m_Path, other.m_Path, strlen(other.m_Path) + 1);
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_FileHandle = nullptr;
    m_Error = 0;
    if (m_Handler != nullptr)
        m_Handler->BindEntry(*this);
    return *this;
}

FilePathEntry::~FilePathEntry()
{
    ReleaseBinding();
}

// Runs from the destructor, from assignment and from SetPath. It calls into the handler, so a
// bound entry must not outlive the handler it is bound to. The pointers are left as they are;
// callers that go on using the entry reset them.
void FilePathEntry::ReleaseBinding()
{
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
}

// Releases the old binding and resets the entry before looking at the new path, so a null or
// overlong path leaves an empty, unbound entry rather than the previous one. Since the text is
// emptied first, path must not point into this entry's own buffer.
bool FilePathEntry::SetPath(const char* path)
{
    ReleaseBinding();
    m_Path[0] = 0;
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_FileHandle = nullptr;
    m_Error = 0;
    if (path == nullptr)
        return false;
    size_t length = strlen(path);
    if (length > kMaxFilePathLength)
        return false;

    // Null when no file system is installed, and the entry then keeps its text but has no handler:
    // the queries below answer false, and GetSize answers 0.
    FileSystemHandler* handler = IsFileSystemCreated() ? GetFileSystem().FindHandler(path) : nullptr;
    memcpy(m_Path, path, length + 1);
    ConvertBackslashes(m_Path);
    // Called last, so that the handler sees the stored text with its slashes already converted.
    // This function never assigns the handler pointers itself; they stay null unless BindEntry
    // fills them in.
    if (handler != nullptr)
        handler->BindEntry(*this);
    return true;
}

// Changes the text and keeps the current binding, unlike SetPath. A path that is too long is
// refused with the old text intact.
bool FilePathEntry::ReplacePathText(const char* path)
{
    size_t length = strlen(path);
    if (length > kMaxFilePathLength)
        return false;
    // The new text may be a part of m_Path itself, so the ranges can overlap and memcpy would not
    // do.
    memmove(m_Path, path, length + 1);
    return true;
}

// Returns a pointer into m_Path, valid until the text changes. "a/b.txt" gives "b.txt", "a/" gives
// an empty string, and a path without separators gives the whole text. Backslashes count only when
// there is no forward slash.
const char* FilePathEntry::GetLastComponent() const
{
    if (const char* slash = strrchr(m_Path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(m_Path, '\\'))
        return backslash + 1;
    return m_Path;
}

bool FilePathEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool FilePathEntry::IsDirectory() const
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this);
}

bool FilePathEntry::IsDirectoryAndExists() const
{
    return IsDirectory() && Exists();
}

bool FilePathEntry::IsLocked() const
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

bool FilePathEntry::SetFlags(uint32_t mask, uint32_t values) const
{
    return m_Handler != nullptr && m_Handler->SetFlags(*this, mask, values);
}

bool FilePathEntry::MakeDirectory() const
{
    return m_Handler != nullptr && m_Handler->MakeDirectory(*this);
}

// Asks the accessor handler, not the one that answers the other queries. A result of 0 can mean an
// empty file or an entry without that handler.
uint64_t FilePathEntry::GetSize() const
{
    return m_AccessorHandler != nullptr ? m_AccessorHandler->GetSize(*this) : 0;
}

// ---------------------------------------------------------------------------
// FileSystemHandler defaults

bool FileSystemHandler::ReadAt(FilePathEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    *bytesRead = 0;
    return false;
}

// As in the other three transfer defaults, the count is set to zero along with the failure, so a
// caller never reads an unset value.
bool FileSystemHandler::Read(FilePathEntry&, uint64_t, void*, uint64_t* bytesRead)
{
    *bytesRead = 0;
    return false;
}

bool FileSystemHandler::WriteAt(FilePathEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    return false;
}

bool FileSystemHandler::Write(FilePathEntry&, uint64_t, const void*, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    return false;
}

bool FileSystemHandler::DeleteTree(const FilePathEntry& entry)
{
    Delete(entry, true);
    return true;
}

std::string FileSystemHandler::AbsolutePathOf(const char* path)
{
    return IsAbsolute(path) ? std::string(path) : ToAbsolute(path);
}

// Compares absolute path text exactly, so by this default two spellings that differ in letter case
// are different files.
bool FileSystemHandler::IsSameFile(const FilePathEntry& a, const FilePathEntry& b)
{
    return AbsolutePathOf(a.GetPath()) == AbsolutePathOf(b.GetPath());
}

// ---------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem() : m_LocalHandler(nullptr), m_MemoryHandler(nullptr), m_Mounted(kMemFile), m_MemoryHolders(0)
{
    // Neither handler is mounted here. The local one serves as FindHandler's last resort, and the
    // memory one joins the list when MountMemoryFileSystem is called.
    m_LocalHandler = VANTU_NEW(LocalFileSystemiPhone, kMemFile);
    m_MemoryHandler = VANTU_NEW(MemoryFileSystem, kMemFile, "mem:/");
}

FileSystem::~FileSystem()
{
    DestroyHandlers();
}

void FileSystem::DestroyHandlers()
{
    VANTU_DELETE(m_LocalHandler, kMemFile);
    m_LocalHandler = nullptr;
    if (m_MemoryHandler != nullptr)
    {
        // Taken off the list before it is deleted, otherwise the next lookup would call OwnsPath
        // on a freed handler.
        Unmount(m_MemoryHandler);
        VANTU_DELETE(m_MemoryHandler, kMemFile);
        m_MemoryHandler = nullptr;
    }
}

// Searches from the newest mount to the oldest, so when two mounted handlers claim the same path
// the one mounted last wins.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ScopedMutexLock lock(m_MountedMutex);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->OwnsPath(path))
            return m_Mounted[i];
    }
    // The memory handler is unmounted whenever it empties; a memory path
    // resolved just then must still stay in memory, never reach the disk.
    if (m_MemoryHandler != nullptr && m_MemoryHandler->IsAbsolute(path))
        return m_MemoryHandler;
    return m_LocalHandler;
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    ScopedMutexLock lock(m_MountedMutex);
    m_Mounted.push_back(handler);
}

// Removes every occurrence, since Mount does not refuse duplicates. Going backwards keeps the
// erase from skipping an element: in [A, B, A], removing index 2 leaves indexes 1 and 0 where they
// were.
void FileSystem::Unmount(FileSystemHandler* handler)
{
    ScopedMutexLock lock(m_MountedMutex);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i] == handler)
            m_Mounted.erase(m_Mounted.begin() + i);
    }
}

bool FileSystem::IsMounted(const FileSystemHandler* handler) const
{
    ScopedMutexLock lock(m_MountedMutex);
    for (FileSystemHandler* mounted : m_Mounted)
    {
        if (mounted == handler)
            return true;
    }
    return false;
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    // Checked and mounted under one lock, so that two threads mount it once.
    ScopedMutexLock lock(m_MountedMutex);
    // IsMounted and Mount lock m_MountedMutex again on this same thread, so the mutex has to be
    // recursive. The same holds for the acquire and release functions below.
    if (!IsMounted(m_MemoryHandler))
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    ScopedMutexLock lock(m_MountedMutex);
    // Counted under the same lock as the mount, so another thread's
    // UnmountMemoryFileSystemIfUnused cannot slip in between and unmount the handler just
    // acquired.
    ++m_MemoryHolders;
    return MountMemoryFileSystem();
}

void FileSystem::ReleaseMemoryFileSystem()
{
    ScopedMutexLock lock(m_MountedMutex);
    VANTU_ASSERT(m_MemoryHolders > 0);
    if (m_MemoryHolders > 0)
        --m_MemoryHolders;
    // The last holder leaving is not enough by itself: the handler stays mounted while it still
    // contains anything.
    UnmountMemoryFileSystemIfUnused();
}

void FileSystem::UnmountMemoryFileSystemIfUnused()
{
    ScopedMutexLock lock(m_MountedMutex);
    if (m_MemoryHandler != nullptr && m_MemoryHolders == 0 && m_MemoryHandler->IsEmpty())
        Unmount(m_MemoryHandler);
}

std::string FileSystem::GetLastErrorText()
{
    return m_LocalHandler->GetLastErrorText();
}

// A path that a mounted handler already regards as absolute comes back unchanged; any other is
// left to the local handler to complete.
std::string FileSystem::ToAbsolute(const char* path)
{
    ScopedMutexLock lock(m_MountedMutex);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolute(path))
            return path;
    }
    return m_LocalHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    ScopedMutexLock lock(m_MountedMutex);
    for (FileSystemHandler* handler : m_Mounted)
    {
        if (handler->IsAbsolute(path))
            return true;
    }
    return m_LocalHandler->IsAbsolute(path);
}

std::string FileSystem::GetCurrentDirectory()
{
    return s_CurrentDirectory;
}

// Returns the previous directory whether or not the change was made, so a caller can pass the
// result back later to restore it. The length is checked before the copy, so a refused path leaves
// the buffer as it was.
std::string FileSystem::SetCurrentDirectory(const char* path)
{
    std::string previous = s_CurrentDirectory;
    size_t length = strlen(path);
    VANTU_FAIL_IF(
        length > kMaxFilePathLength, previous,
        Format("Current directory not changed: the path is longer than %d characters", (int)kMaxFilePathLength));
    memcpy(s_CurrentDirectory, path, length + 1);
    return previous;
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    std::vector<std::string> components = SplitString(path, strlen(path), '/');
    if (IsAbsolute(path))
    {
        FilePathEntry whole(path);
        // One call is enough when only the last folder is missing; the level-by-level walk below
        // is the fallback.
        if (whole.MakeDirectory())
            return true;
        components.insert(components.begin(), "/");
    }
    std::string text;
    for (const std::string& component : components)
    {
        // The separator is skipped after the root. "/x/y" therefore grows as "/", "/x", "/x/y",
        // and the relative path "a/b" as "a", "a/b", each parent being tried before its child.
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += component;
        FilePathEntry level(text);
        level.MakeDirectory();
    }
    return true;
}

bool FileSystem::Enumerate(const char* path, dynamic_array<FileEntryInfo>& list, bool recursive, uint32_t flags)
{
    FilePathEntry entry(path);
    if (!entry.IsBound())
        return false;
    uint64_t context = 0;
    return entry.GetHandler()->Enumerate(entry, list, recursive, &context, flags);
}

// ---------------------------------------------------------------------------
// Deleting, copying and moving

bool DeleteEntry(const FilePathEntry& entry, bool recursive)
{
    // Kept in a local because it is compared with the memory handler after the delete.
    FileSystemHandler* handler = entry.GetHandler();
    if (handler == nullptr)
        return false;
    bool deleted = handler->Delete(entry, recursive);
    // An empty memory handler stops claiming paths until it is needed again,
    // unless a cache in memory still holds it.
    if (IsFileSystemCreated() && handler == GetFileSystem().GetMemoryFileSystem())
        GetFileSystem().UnmountMemoryFileSystemIfUnused();
    return deleted;
}

namespace
{
// Both pointers must match, since names and contents can be served by different handlers. Only
// then can one handler's own CopyFile or Move deal with both ends.
bool SharesHandlers(const FilePathEntry& a, const FilePathEntry& b)
{
    return a.GetHandler() == b.GetHandler() && a.GetAccessorHandler() == b.GetAccessorHandler();
}

// True when one of the absolute path's folders is the same file as other.
bool AnyFolderIsSameFile(FileSystemHandler* handler, const std::string& absolutePath, const FilePathEntry& other)
{
    // For "/a/b/c" this tests "/a/b", then "/a", and stops at the slash at index 0, which would
    // give an empty name; the root is tested separately below. Stopping there also keeps slash - 1
    // from wrapping around.
    for (size_t slash = absolutePath.rfind('/'); slash != std::string::npos && slash > 0;
         slash = absolutePath.rfind('/', slash - 1))
    {
        FilePathEntry folder(absolutePath.substr(0, slash));
        // A parent folder may resolve to another handler than the path below it, and IsSameFile is
        // asked only about entries of its own handler.
        if (folder.GetHandler() == handler && handler->IsSameFile(folder, other))
            return true;
    }
    if (absolutePath[0] == '/')
    {
        FilePathEntry root("/");
        if (root.GetHandler() == handler && handler->IsSameFile(root, other))
            return true;
    }
    return false;
}

// Copy deletes its target first, so a target that is the source, holds the
// source, or lies inside a source directory would take the source with it.
bool CopyWouldDestroySource(const FilePathEntry& source, const FilePathEntry& target)
{
    FileSystemHandler* handler = source.GetHandler();
    if (handler != target.GetHandler())
        return false;
    if (handler->IsSameFile(source, target))
        return true;
    // Copying "/a/b/f" onto "/a" is caught here; copying the directory "/a" to "/a/b/c" is caught
    // by the last test.
    if (AnyFolderIsSameFile(handler, handler->AbsolutePathOf(source.GetPath()), target))
        return true;
    return source.IsDirectory() && AnyFolderIsSameFile(handler, handler->AbsolutePathOf(target.GetPath()), source);
}

bool CopyRecursive(const FilePathEntry& source, const FilePathEntry& target)
{
    FileSystemHandler* sourceHandler = source.GetHandler();
    FileSystemHandler* targetHandler = target.GetHandler();
    if (sourceHandler == nullptr || targetHandler == nullptr)
        return false;

    // Clears the target so that old children do not mix with the copied ones. The result is
    // ignored because the target often does not exist. This calls the handler directly rather than
    // DeleteEntry, so a memory handler emptied here is not unmounted in mid-copy.
    targetHandler->Delete(target, true);

    // A link to a folder is never copied through (links back to a parent
    // would nest copies without end): the local handler copies the link
    // itself, and a handler without links gets nothing for it.
    bool isDirectory = sourceHandler->IsDirectory(source);
    if (isDirectory && sourceHandler->IsSymLink(source))
        return SharesHandlers(source, target) ? sourceHandler->CopyFile(source, target) : true;
    if (isDirectory)
    {
        targetHandler->MakeDirectory(target);
        dynamic_array<FileEntryInfo> list(kMemDynamicArray);
        // Lists one level only; deeper levels come from the recursive calls, so every folder is
        // made before its contents. With target "/t", the child "/s/f.txt" goes to "/t/f.txt". The
        // first child that fails ends the copy, and what was already copied remains.
        sourceHandler->Enumerate(source, list, false, nullptr, 0);
        for (const FileEntryInfo& info : list)
        {
            FilePathEntry child(info.m_Path);
            std::string childTargetPath = std::string(target.GetPath()) + "/" + child.GetLastComponent();
            FilePathEntry childTarget(childTargetPath);
            if (!child.IsBound() || !childTarget.IsBound() || !CopyRecursive(child, childTarget))
                return false;
        }
        return true;
    }

    if (SharesHandlers(source, target))
        return sourceHandler->CopyFile(source, target);
    return CopyFileContents(source, target);
}
}  // namespace

bool CopyFileContents(const FilePathEntry& source, const FilePathEntry& target)
{
    FileAccessor reader;
    FileAccessor writer;
    // Both files are opened before the size is looked at, so copying an empty source succeeds only
    // if the target could be opened as well.
    if (!reader.Open(source, FileOpenMode::Read, 0) || !writer.Open(target, FileOpenMode::Write, 0))
        return false;
    uint64_t size = reader.GetSize();
    if (size == 0)
        return true;

    const uint64_t kCopyBufferSize = 65536;
    // A small file gets a buffer of its own size. A file of 100000 bytes is moved in up to 65536
    // bytes and then the remaining 34464, or in more rounds if reads come back short.
    uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    void* buffer = VANTU_MALLOC(kMemTempAlloc, bufferSize);
    bool copied = true;
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t want = size - done < bufferSize ? size - done : bufferSize;
        uint64_t got = 0;
        // A read that succeeds with zero bytes while some are still due counts as a failure;
        // otherwise done would never advance and the loop would not end.
        if (!reader.Read(want, buffer, &got) || got == 0)
        {
            copied = false;
            break;
        }
        // A short write loses bytes just as a failed one does.
        uint64_t written = 0;
        if (!writer.Write(got, buffer, &written) || written != got)
        {
            copied = false;
            break;
        }
        done += written;
    }
    VANTU_FREE(kMemTempAlloc, buffer);
    // The close counts towards the result, as data may still be buffered until then.
    return copied && writer.Close();
}

bool Copy(const FilePathEntry& source, const FilePathEntry& target)
{
    // Both handlers must be known before CopyWouldDestroySource, which calls the source's handler
    // unchecked. That test has to precede CopyRecursive, whose first act is to delete the target.
    if (source.GetHandler() == nullptr || target.GetHandler() == nullptr)
        return false;
    if (CopyWouldDestroySource(source, target))
        return false;
    return CopyRecursive(source, target);
}

// Tries the handler's own move first and falls back to copying and then deleting the source.
bool Move(const FilePathEntry& source, const FilePathEntry& target)
{
    FileSystemHandler* handler = source.GetHandler();
    if (handler == nullptr || target.GetHandler() == nullptr)
        return false;
    if (SharesHandlers(source, target))
    {
        if (handler->IsSameFile(source, target))
        {
            // Only a change of letter case may rename a file onto itself (a
            // case-insensitive file system sees one file under both names).
            std::string from = handler->AbsolutePathOf(source.GetPath());
            std::string to = handler->AbsolutePathOf(target.GetPath());
            // "/Docs" to "/docs" passes: the texts differ but their lower-case forms agree.
            // Identical text, or two unrelated names for one file, is refused before the fallback
            // can be reached.
            if (from == to || ToLowerCopy(from) != ToLowerCopy(to))
                return false;
            return handler->Move(source, target);
        }
        if (handler->Move(source, target))
            return true;
    }
    if (!Copy(source, target))
        return false;
    // Reached only after a complete copy, so a failed copy never costs the source. If this delete
    // fails the result is false although the target is already in place.
    return DeleteEntry(source, true);
}

// ---------------------------------------------------------------------------
// Free functions

bool IsDirectoryCreated(const std::string& path)
{
    FilePathEntry entry(ToAbsolutePath(path));
    return entry.IsDirectory() && entry.Exists();
}

bool IsFileCreated(const std::string& path)
{
    FilePathEntry entry(ToAbsolutePath(path));
    if (entry.IsDirectory())
        return false;
    return entry.Exists();
}

bool IsAbsoluteFilePath(const std::string& path)
{
    return GetFileSystem().IsAbsolute(path.c_str());
}

std::string ToAbsolutePath(const std::string& path)
{
    return GetFileSystem().ToAbsolute(path.c_str());
}

// Adds to names without clearing it, so results of several calls can be gathered in one set, where
// equal entries collapse.
bool ListDirectory(const std::string& path, std::set<std::string>& names)
{
    dynamic_array<FileEntryInfo> list(kMemDynamicArray);
    GetFileSystem().Enumerate(path.c_str(), list, false, 0);
    for (const FileEntryInfo& info : list)
        names.insert(info.m_Path);
    return true;
}

// Leaves text untouched when the file cannot be opened, but empties it when the read fails or
// comes back short, so partial content is never handed out. An empty file succeeds without a read.
bool ReadFileToString(std::string& text, const std::string& path)
{
    FilePathEntry entry(path);
    if (entry.GetAccessorHandler() == nullptr)
        return false;
    uint64_t size = entry.GetSize();
    FileAccessor accessor;
    if (!accessor.Open(entry, FileOpenMode::Read, 0))
        return false;
    text.assign(size, '\0');
    bool read = true;
    if (size != 0)
    {
        uint64_t got = 0;
        read = accessor.Read(size, text.data(), &got) && got == size;
    }
    accessor.Close();
    if (!read)
        text.clear();
    return read;
}

bool WriteBufferToFile(const void* data, uint64_t size, const std::string& path)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), FileOpenMode::Write, 0))
        return false;
    uint64_t written = 0;
    bool wrote = accessor.Write(size, data, &written) && written == size;
    // Buffered bytes reach the storage at the close; a failing close loses them.
    bool closed = accessor.Close();
    return wrote && closed;
}

bool ReadFileRange(const std::string& path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), FileOpenMode::Read, 0))
        return false;
    uint64_t got = 0;
    // All size bytes must arrive. If 10 are asked for and 5 come back the result is false, though
    // the buffer may already have been written to.
    bool read = accessor.ReadAt(position, size, buffer, &got) && got == size;
    accessor.Close();
    return read;
}

bool DeletePath(const std::string& path)
{
    FilePathEntry entry(path);
    return DeleteEntry(entry, true);
}

bool CreateDirectory(const std::string& path)
{
    // A file of that name is a failure, while an existing directory counts as success, so repeated
    // calls are harmless.
    if (IsFileCreated(path))
        return false;
    if (IsDirectoryCreated(path))
        return true;
    FilePathEntry entry(path);
    if (entry.MakeDirectory())
        return true;
    PrintConsole("CreateDirectory '%s' failed: %s\n", ToAbsolutePath(path).c_str(),
                 GetFileSystem().GetLastErrorText().c_str());
    return false;
}

// Gives 0 for a path without an accessor handler. FileCacherRead takes its file size from here,
// and with a size of 0 it refuses to lock any block.
uint64_t GetFileLength(const std::string& path)
{
    FilePathEntry entry(path);
    return entry.GetSize();
}

bool SetPathFlags(const std::string& path, uint32_t mask, uint32_t values)
{
    FilePathEntry entry(path);
    return entry.SetFlags(mask, values);
}

bool IsPathLocked(const std::string& path)
{
    FilePathEntry entry(path);
    return entry.IsLocked();
}

void SetCurrentDirectory(const std::string& path)
{
    FileSystem::SetCurrentDirectory(path.c_str());
}

void ClearCurrentDirectory()
{
    FileSystem::SetCurrentDirectory("");
}
