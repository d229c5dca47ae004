/*
 * Carries file access in two layers. The lower one keeps its own copy of a path entry and passes
 * each operation to that entry's handler, failing when there is none. The upper one owns an entry
 * and an accessor only while a file is open, and keeps a 64-bit position that it hands to the
 * positioned calls, so it does not depend on the handler's own seek position. An open must succeed
 * before reads or writes do anything, and closing drops both objects and resets the position to 0.
 */
#include "Runtime/Files/FileAccessor.h"

#include <cerrno>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// The local handler leaves the system's error code in the record; handlers
// without one (the memory files) leave -1 or nothing, and the state of the
// path tells instead.
FileOpenResult ReasonOpenFailed(const FilePathEntry& entry, FileOpenMode mode)
{
    if (entry.GetAccessorHandler() == nullptr)
        return FileOpenResult::kNoHandler;
    if (mode != FileOpenMode::Read && mode != FileOpenMode::Write && mode != FileOpenMode::ReadWrite &&
        mode != FileOpenMode::Append)
        return FileOpenResult::kInvalidMode;
    switch (entry.GetError())
    {
        case ENOENT:
        case ENOTDIR:
            return FileOpenResult::kNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileOpenResult::kAccessDenied;
        case EISDIR:
            return FileOpenResult::kIsDirectory;
        case EBUSY:
        case ETXTBSY:
            return FileOpenResult::kInUse;
        default:
            break;
    }
    // A positive code not listed above, such as ENOSPC, is a real system error, so the path is not
    // queried. Only zero or a negative code falls through to the checks below.
    if (entry.GetError() > 0)
        return FileOpenResult::kFailed;
    if (entry.IsDirectory())
        return FileOpenResult::kIsDirectory;
    if (entry.IsLocked())
        return FileOpenResult::kInUse;
    if (!entry.Exists())
        return FileOpenResult::kNotFound;
    return FileOpenResult::kFailed;
}
}  // namespace

// ---------------------------------------------------------------------------
// FileAccessor

FileAccessor::FileAccessor() : m_OpenAttempted(false) {}

// The flag is set by a failed open too and stays set after Close, so a handler's Close can be
// called for an entry that never opened or was already closed.
FileAccessor::~FileAccessor()
{
    if (m_OpenAttempted && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FilePathEntry& entry, FileOpenMode mode, uint32_t flags, FileOpenResult* result)
{
    // A file still open from an earlier Open would be lost with its handle.
    if (m_OpenAttempted && m_Entry.GetAccessorHandler() != nullptr)
        m_Entry.GetAccessorHandler()->Close(m_Entry);
    m_Entry = entry;
    // The copied entry may carry the handle of another open file. Clearing it keeps this accessor
    // from closing or using a handle it did not open.
    m_Entry.SetFileHandle(nullptr);
    m_OpenAttempted = true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    bool opened = handler != nullptr && handler->Open(m_Entry, mode, flags);
    // The reason costs queries of the handler: only a caller who asks pays.
    if (result != nullptr)
        *result = opened ? FileOpenResult::kOk : ReasonOpenFailed(m_Entry, mode);
    return opened;
}

bool FileAccessor::OpenPath(const char* path, FileOpenMode mode, uint32_t flags, FileOpenResult* result)
{
    FilePathEntry entry(path);
    return Open(entry, mode, flags, result);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Write(m_Entry, size, buffer, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->WriteAt(m_Entry, position, size, buffer, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, SeekOrigin origin)
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr && handler->Seek(m_Entry, offset, origin);
}

// Without a handler the answer is 0, which looks the same as an empty file.
uint64_t FileAccessor::GetSize()
{
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler != nullptr ? handler->GetSize(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_OpenAttempted)
        return true;
    FileAccessorHandler* handler = m_Entry.GetAccessorHandler();
    return handler == nullptr || handler->Close(m_Entry);
}

// ---------------------------------------------------------------------------
// File

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0) {}

File::~File()
{
    Close();
}

void File::Release()
{
    VANTU_DELETE(m_Entry, kMemResource);
    m_Entry = nullptr;
    // The accessor's destructor closes what it opened.
    VANTU_DELETE(m_Accessor, kMemResource);
    m_Accessor = nullptr;
    m_Position = 0;
}

bool File::Open(const std::string& path, FileOpenMode mode, uint32_t flags, FileOpenResult* result)
{
    FilePathEntry bound(path);
    Close();

    // This entry supplies the path and the source for each attempt. The accessor opens its own
    // copy, so the live handle is found there and not here.
    m_Entry = VANTU_NEW(FilePathEntry, kMemResource, bound);
    m_Accessor = VANTU_NEW(FileAccessor, kMemResource);

    const int kRetryAttempts = 5;
    int attempts = (flags & kFileFlagRetryOpen) != 0 ? kRetryAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        // Only the lock bit goes on to the handler, as the retry bit is used up here. Each attempt
        // overwrites the result.
        if (m_Accessor->Open(*m_Entry, mode, flags & kFileFlagExclusiveLock, result))
        {
            // Writes go to the file's position, which for appending is its end.
            if (mode == FileOpenMode::Append)
                m_Position = m_Accessor->GetSize();
            return true;
        }
        // No wait follows the last attempt: five failures sleep four times, which blocks the
        // calling thread for about 0.8 seconds.
        if (attempt < attempts)
            ThreadSleep(0.2);
    }
    // Nothing was opened, so there is nothing whose close could fail.
    Release();
    return false;
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        // The path must be read before Release deletes the entry.
        ErrorString(std::string("Closing file ") + GetPath());
        closed = false;
    }
    Release();
    return closed;
}

int64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return -1;
    uint64_t count = 0;
    if (!m_Accessor->ReadAt(position, size, buffer, &count))
        return -1;
    // Positioned reads move the shared position as well. In a file of 120 bytes, reading 50 at 100
    // returns 20 and leaves the position at 120; a failed read leaves it unchanged.
    m_Position = position + count;
    return (int64_t)count;
}

int64_t File::Read(void* buffer, uint64_t size)
{
    return ReadAt(m_Position, buffer, size);
}

bool File::WriteAt(uint64_t position, const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t count = 0;
    bool wrote = m_Accessor->WriteAt(position, size, buffer, &count);
    // Unlike a read, a failed write still moves the position by what was written: if 4 of 10 bytes
    // land at 100, the position becomes 104 and the result is false.
    m_Position = position + count;
    return wrote && count == size;
}

bool File::Write(const void* buffer, uint64_t size)
{
    return WriteAt(m_Position, buffer, size);
}

// The text comes from the entry, which Close and a new Open delete, so copy it to keep it longer.
const char* File::GetPath() const
{
    return m_Entry != nullptr ? m_Entry->GetPath() : "";
}
