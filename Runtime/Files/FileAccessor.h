#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Files/FileSystem.h"

// Opens a path through its accessor handler and reads or writes it there.
class FileAccessor
{
public:
    FileAccessor();
    // Closes the file when an open was attempted.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Keeps a rebound copy of the entry and opens it. When result is given it
    // receives why the open failed (kOk when it did not).
    bool Open(const FilePathEntry& entry, FileOpenMode mode, uint32_t flags, FileOpenResult* result = nullptr);
    bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags, FileOpenResult* result = nullptr);

    // The counts say what really moved: a short read or write is the caller's
    // to notice.
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten);
    bool Seek(int64_t offset, SeekOrigin origin);
    uint64_t GetSize();
    // True when no open was attempted.
    bool Close();

    const FilePathEntry& GetEntry() const { return m_Entry; }
    FilePathEntry& GetEntry() { return m_Entry; }

private:
    FilePathEntry m_Entry;
    bool m_OpenAttempted;
};

// The engine's file object: a path record and an accessor, with a position
// kept by the read and write operations. Positions and sizes are 64-bit.
class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes what was open first. flags bit kFileFlagRetryOpen retries a
    // failed open, five attempts in all, 0.2 seconds apart. result, when
    // given, receives why the last attempt failed (kOk when one succeeded).
    bool Open(const std::string& path, FileOpenMode mode, uint32_t flags = 0, FileOpenResult* result = nullptr);
    // Logs "Closing file <path>" when the accessor fails to close; the object
    // is closed afterwards in every case.
    bool Close();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }

    // The count read (less than size at the end of the file), or -1 when the
    // read failed; the position advances by the count.
    int64_t Read(void* buffer, uint64_t size);
    int64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True when the whole size was written without error.
    bool Write(const void* buffer, uint64_t size);
    bool WriteAt(uint64_t position, const void* buffer, uint64_t size);

    uint64_t GetPosition() const { return m_Position; }
    // The open path, or the empty text.
    const char* GetPath() const;

private:
    void Release();

    FilePathEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
};

// Streams the bytes of source into target (created or truncated) through one
// buffer of at most 64 KiB; false on a failed or short read or write.
bool CopyFileContents(const FilePathEntry& source, const FilePathEntry& target);
