#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threads/Mutex.h"

// The file-system layer: a registry of handlers, a path record bound to the
// handler that owns the path, and the free functions every file operation of
// the engine goes through. Paths use '/' as separator; paths under "mem:/" are
// memory files, paths under "archive:/" redirected archive members, all others
// local files. Operations report failure through boolean or zero results.

class FileSystemHandler;
class FileAccessorHandler;
class MemoryFileSystem;
class LocalFileSystemiPhone;

// A path record holds at most this many characters plus the terminator.
// Longer paths are refused, never cut: a cut path can name another file.
enum
{
    kFilePathBufferSize = 1040,
    kMaxFilePathLength = kFilePathBufferSize - 1,
};

enum class FileOpenMode : int32_t
{
    Read = 0,       // existing file, read only
    Write = 1,      // create or truncate, write only
    ReadWrite = 2,  // existing file, read and write (the local handler creates a missing one)
    Append = 3,     // create if missing, position at the end
};

// Why an open failed, for a caller that reports it.
enum class FileOpenResult
{
    kOk,
    // The record has no handler: the path is longer than kMaxFilePathLength,
    // or no file system exists.
    kNoHandler,
    kInvalidMode,
    // The file, or a folder on its path, does not exist.
    kNotFound,
    kAccessDenied,
    kIsDirectory,
    // Another opener holds the file in a way that excludes this one.
    kInUse,
    // Any other refusal; the record's error holds the handler's code.
    kFailed,
};

// Any other value is treated as Begin.
enum class SeekOrigin : int32_t
{
    Begin = 1,
    Current = 2,
    End = 3,
};

// Bits of the flags word of Enumerate; 0 lists everything. An entry is hidden
// when its name begins with '.'.
enum EnumerateFlags : uint32_t
{
    kEnumerateAll = 0,
    SkipHiddenFiles = 0x02,
    SkipHiddenDirectories = 0x04,
    SkipVisibleFiles = 0x08,
    SkipVisibleDirectories = 0x10,
    SkipDotNames = 0x20,
};

// Bit 0x2 of File::Open's flags: retry a failed open (five attempts, 0.2 s apart).
// Bit 0x4: hold an exclusive advisory lock (flock) on the open file for as
// long as it stays open; the open fails when another holder has one. Lock
// files of folders in use are opened this way, so that IsPathLocked sees them.
enum FileFlags : uint32_t
{
    kFileFlagRetryOpen = 0x2,
    kFileFlagExclusiveLock = 0x4,
};

// Time stamp of a file: two 16-bit fields, then seconds since 1970. The
// handlers fill the seconds only; an all-zero time stands for none.
struct FileTime
{
    uint16_t m_Reserved0;
    uint16_t m_Reserved1;
    uint32_t m_Seconds;

    void Clear()
    {
        m_Reserved0 = 0;
        m_Reserved1 = 0;
        m_Seconds = 0;
    }
    static FileTime Cleared() { return FileTime{0, 0, 0}; }
    static FileTime FromSeconds(uint32_t seconds) { return FileTime{0, 0, seconds}; }
    bool IsCleared() const { return m_Reserved0 == 0 && m_Reserved1 == 0 && m_Seconds == 0; }
};
static_assert(sizeof(FileTime) == 8, "FileTime is an 8-byte record");

// One listed entry of Enumerate: the full path as its handler forms it.
struct FileEntryInfo
{
    char m_Path[kFilePathBufferSize];
    FileTime m_ModificationTime;
    bool m_IsDirectory;
    bool m_IsSymLink;
    bool m_IsHidden;
};

// The 16-byte value ConstantQuery4 answers; every handler answers zero.
struct FileSystemQueryValue
{
    uint64_t m_Words[2];
};

// The path record every file operation takes. It lives on the stack and binds
// to its handler without touching the storage.
class FilePathEntry
{
public:
    FilePathEntry();
    // Binds to the handler of the path (SetPath); an over-long path leaves the
    // record empty and unbound, so every operation on it fails.
    explicit FilePathEntry(const char* path);
    explicit FilePathEntry(const std::string& path) : FilePathEntry(path.c_str()) {}
    // Copies path and handlers, not the open file or its error, and rebinds.
    FilePathEntry(const FilePathEntry& other);
    FilePathEntry& operator=(const FilePathEntry& other);
    ~FilePathEntry();

    // Resets the record, copies the path with '\\' turned into '/' and binds it
    // to the handler that owns it. False (record left empty and unbound) when
    // the path is longer than kMaxFilePathLength.
    bool SetPath(const char* path);
    // Replaces the path characters only, keeping the bindings; the redirect
    // handler uses it before rebinding the record to its target. False (path
    // unchanged) when the text does not fit.
    bool ReplacePathText(const char* path);

    const char* GetPath() const { return m_Path; }
    // After the last '/', else after the last '\\', else the whole path.
    const char* GetLastComponent() const;

    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    // Handlers bind records to themselves (or to the handler they redirect to).
    void SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
    {
        m_Handler = handler;
        m_AccessorHandler = accessorHandler;
    }
    bool IsBound() const { return m_Handler != nullptr; }

    // The accessor handler's open file (a stdio stream, a MemoryFile ...).
    void* GetFileHandle() const { return m_FileHandle; }
    void SetFileHandle(void* handle) { m_FileHandle = handle; }
    int32_t GetError() const { return m_Error; }
    void SetError(int32_t error) { m_Error = error; }

    // Forwarded to the bound handler; unbound records answer false or 0.
    bool Exists() const;
    bool IsDirectory() const;
    bool IsDirectoryAndExists() const;
    bool IsLocked() const;
    bool SetFlags(uint32_t mask, uint32_t values) const;
    bool MakeDirectory() const;
    uint64_t GetSize() const;

private:
    void ReleaseBinding();

    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_Handler;
    FileAccessorHandler* m_AccessorHandler;
    void* m_FileHandle;
    int32_t m_Error;
};

// Open, read, write and close for the paths a handler serves. Every operation
// works on the record's file handle; without one it answers false or 0.
class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() {}

    // flags are passed through; no handler reads them.
    virtual bool Open(FilePathEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
    // bytesRead receives the count actually delivered; callers compare it
    // with the size they asked for.
    virtual bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* bytesWritten) = 0;
    virtual bool Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Close(FilePathEntry& entry) = 0;
    virtual bool Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t Tell(FilePathEntry& entry) = 0;
    virtual bool SetLength(FilePathEntry& entry, uint64_t length) = 0;
    virtual uint64_t GetSize(const FilePathEntry& entry) = 0;
};

// A handler serves a set of paths in both roles: as the file system that
// answers queries on them and as the accessor handler that opens them. The
// answers given here are those of a handler that does no real work there.
class FileSystemHandler : public FileAccessorHandler
{
public:
    ~FileSystemHandler() override {}

    bool Open(FilePathEntry&, FileOpenMode, uint32_t) override { return false; }
    bool ReadAt(FilePathEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) override;
    bool Read(FilePathEntry&, uint64_t, void*, uint64_t* bytesRead) override;
    bool WriteAt(FilePathEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override;
    bool Write(FilePathEntry&, uint64_t, const void*, uint64_t* bytesWritten) override;
    bool Close(FilePathEntry&) override { return false; }
    bool Seek(FilePathEntry&, int64_t, SeekOrigin) override { return false; }
    uint64_t Tell(FilePathEntry&) override { return 0; }
    bool SetLength(FilePathEntry&, uint64_t) override { return false; }
    uint64_t GetSize(const FilePathEntry&) override { return 0; }

    // Whether this handler serves the path.
    virtual bool OwnsPath(const char* path) = 0;
    virtual std::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    // Makes the record point at the handler that serves it.
    virtual void BindEntry(FilePathEntry& entry) = 0;
    virtual void ReleaseEntry(FilePathEntry&) {}
    // "Local", "Memory", "ArchiveRedirect".
    virtual const char* GetName() const = 0;

    virtual bool GetParentPath(const char*, std::string&) { return false; }
    virtual const char* GetLastComponent(const char*) { return nullptr; }
    virtual bool IsDirectory(const FilePathEntry&) { return false; }
    // The ConstantQuery operations answer the same constant for every path
    // and nothing in the engine calls them; they hold their places in the
    // handler interface so that every handler keeps one operation order.
    virtual bool ConstantQuery1(const FilePathEntry&) { return false; }
    virtual bool IsSymLink(const FilePathEntry&) { return false; }
    virtual FileTime GetModificationTime(const FilePathEntry&) { return FileTime::Cleared(); }
    // Whether someone else holds the file.
    virtual bool IsLocked(const FilePathEntry&) { return false; }
    virtual uint32_t ConstantQuery2(const FilePathEntry&) { return 0; }
    virtual bool SetFlags(const FilePathEntry&, uint32_t, uint32_t) { return false; }
    virtual bool CreateEmptyFile(const FilePathEntry&) { return false; }
    // Creates one directory level.
    virtual bool MakeDirectory(const FilePathEntry&) { return false; }
    virtual bool Delete(const FilePathEntry&, bool) { return false; }
    // Delete(entry, true), then true whatever that returned.
    virtual bool DeleteTree(const FilePathEntry& entry);
    virtual bool ResolveLink(const FilePathEntry&, FilePathEntry&) { return false; }
    // True only for the local handler.
    virtual bool ConstantQuery3() { return false; }
    // Source and target both bound to this handler.
    virtual bool CopyFile(const FilePathEntry&, const FilePathEntry&) { return false; }
    virtual bool Move(const FilePathEntry&, const FilePathEntry&) { return false; }
    virtual FileSystemQueryValue ConstantQuery4() { return FileSystemQueryValue{{0, 0}}; }
    virtual bool CanAccess(const FilePathEntry&, uint32_t) { return false; }
    // Appends the directory's entries to list. context is passed down unchanged
    // and read by no handler.
    virtual bool Enumerate(const FilePathEntry&, dynamic_array<FileEntryInfo>&, bool, void*, uint32_t) { return false; }
    virtual bool ConstantQuery5() { return false; }
    virtual bool Exists(const FilePathEntry&) { return false; }

    // Whether two records bound to this handler name the same file, so that
    // copying one onto the other (which deletes the target first) would
    // destroy the source. This default compares the absolute path texts.
    virtual bool IsSameFile(const FilePathEntry& a, const FilePathEntry& b);
    // The path itself when this handler calls it absolute, else ToAbsolute.
    std::string AbsolutePathOf(const char* path);
};

// The registry of handlers, one per process.
class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The last mounted handler that claims the path. When none does, a path
    // that begins with "mem:/" goes to the memory handler, mounted or not (so
    // it never creates a folder named "mem:" on disk), and any other path to
    // the local handler.
    FileSystemHandler* FindHandler(const char* path);
    // Appends a handler (null is ignored; no duplicate check).
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence of the handler.
    void Unmount(FileSystemHandler* handler);
    bool IsMounted(const FileSystemHandler* handler) const;
    // Mounts the memory handler unless it is mounted already.
    MemoryFileSystem* MountMemoryFileSystem();
    // Mounts the memory handler and keeps it mounted until the matching
    // release, even while it is empty: a cache in memory holds it for its
    // whole life. The last release unmounts an empty handler.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();
    // Unmounts the memory handler when it holds nothing and nobody holds it.
    void UnmountMemoryFileSystemIfUnused();
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryHandler; }
    LocalFileSystemiPhone* GetLocalFileSystem() const { return m_LocalHandler; }
    std::string GetLastErrorText();

    std::string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);

    // The process-wide current directory outlives the registry: shutdown
    // clears it after the registry is gone.
    static std::string GetCurrentDirectory();
    // Returns the previous value. A path longer than kMaxFilePathLength is
    // refused: the current directory stays as it was and an error is logged.
    static std::string SetCurrentDirectory(const char* path);

    // Creates every missing level of the path; always true.
    bool CreateDirectoryRecursive(const char* path);
    bool Enumerate(const char* path, dynamic_array<FileEntryInfo>& list, bool recursive, uint32_t flags);

    // Destroys the owned handlers, local first (DestroyFileSystem's order).
    void DestroyHandlers();

private:
    LocalFileSystemiPhone* m_LocalHandler;
    MemoryFileSystem* m_MemoryHandler;
    // Threads resolve paths while others mount and unmount (a download's
    // thread mounts the memory handler while the main thread releases
    // another download): the list and the holder count are read and changed
    // under the mutex only.
    mutable Mutex m_MountedMutex;
    dynamic_array<FileSystemHandler*> m_Mounted;
    int m_MemoryHolders;
};

// The registry; CreateFileSystem (start-up) makes it, DestroyFileSystem ends it.
FileSystem& GetFileSystem();
bool IsFileSystemCreated();
// Used by the start-up code only.
void SetFileSystem(FileSystem* fileSystem);

// Deleting, copying and moving through the bound handlers. Copy and Move
// refuse (false) when the target is the source, holds it, or lies inside it:
// Copy deletes its target first.
bool DeleteEntry(const FilePathEntry& entry, bool recursive);
bool Copy(const FilePathEntry& source, const FilePathEntry& target);
bool Move(const FilePathEntry& source, const FilePathEntry& target);

// Free functions: each binds a record to its path and works through the
// handler. An over-long path fails (false, 0 or empty).
bool IsDirectoryCreated(const std::string& path);
bool IsFileCreated(const std::string& path);
bool IsAbsoluteFilePath(const std::string& path);
std::string ToAbsolutePath(const std::string& path);
// True even when the listing failed.
bool ListDirectory(const std::string& path, std::set<std::string>& names);
// True when the whole file was read; on failure text is left empty (or
// untouched when the file could not be opened).
bool ReadFileToString(std::string& text, const std::string& path);
bool WriteBufferToFile(const void* data, uint64_t size, const std::string& path);
// True only when all size bytes were read.
bool ReadFileRange(const std::string& path, void* buffer, uint64_t position, uint64_t size);
bool DeletePath(const std::string& path);
bool CreateDirectory(const std::string& path);
uint64_t GetFileLength(const std::string& path);
bool SetPathFlags(const std::string& path, uint32_t mask, uint32_t values);
bool IsPathLocked(const std::string& path);
void SetCurrentDirectory(const std::string& path);
void ClearCurrentDirectory();
