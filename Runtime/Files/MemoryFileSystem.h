#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// Contents of a memory file, shared by the handler's table and every open
// file over it. Each operation takes the contents' own mutex.
class MemoryFileData : public ThreadSharedObject
{
public:
    explicit MemoryFileData(MemLabelIdentifier label) : m_Label(label) {}
    ~MemoryFileData() override {}

    // Holds the mutex until UnlockData; pointer receives the whole contents
    // as one block (null when empty).
    virtual bool LockData(void** pointer) = 0;
    virtual void UnlockData(void* pointer) = 0;
    // Returns the count copied: fewer than size at the end, 0 at or past it.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    // Returns the count written.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;

    MemLabelIdentifier GetLabel() const { return m_Label; }

protected:
    MemLabelIdentifier m_Label;
};

// One contiguous block, possibly memory lent by the caller.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With data and a size the bytes borrow data (and own it when
    // takeOwnership is set); without data, an empty file with size bytes of room.
    SingleBlockMemoryFileData(MemLabelIdentifier label, void* data, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void** pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    // Grows owned bytes to hold at least size; false for lent bytes.
    void GrowOwned(uint64_t size);

    uint8_t* m_Data;
    uint64_t m_Length;
    uint64_t m_Capacity;
    // Lent bytes are never freed or grown in place: a write is cut at their
    // end, a larger size copies them into memory of the file's own.
    bool m_OwnsData;
    Mutex m_Mutex;
};

// Fixed-size blocks allocated the first time they are written: gaps cost no
// memory and growing never copies.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    enum
    {
        kDefaultBlockSize = 4096
    };

    MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(void** pointer) override;
    void UnlockData(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    Mutex m_Mutex;
};

// An open file's interface.
class IFile
{
public:
    virtual ~IFile() {}
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t Tell() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t GetSize() = 0;
};

// The open-file object the memory handler keeps in a path record.
class MemoryFile : public IFile
{
public:
    // The largest length a memory file may reach. A file's block list grows
    // with the end of its furthest write, so a write or SetLength past this
    // (a hostile offset near 2^46 wanted gigabytes of list) is refused with
    // an error rather than ending the process out of memory.
    static constexpr uint64_t kMaxLength = 1ull << 34;

    // Takes a reference to contents; with null contents makes its own.
    MemoryFile(MemoryFileData* contents, FileOpenMode mode, MemLabelIdentifier label);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Contents != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Tell() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetSize() override;

private:
    MemoryFileData* m_Contents;
    FileOpenMode m_Mode;
    uint64_t m_Position;
};

// Files and directories in memory under a prefix ("mem:/" for the registry's
// instance). Keys are case-insensitive; the prefix itself is matched exactly.
class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    // True when only the root directory is left.
    bool IsEmpty();
    // Publishes data (or, without data, an empty file with size bytes of room)
    // as the file at path, replacing what was there.
    bool AddFileFromMemory(const char* path, void* data, uint64_t size, bool takeOwnership);

    bool Open(FilePathEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                 uint64_t* bytesWritten) override;
    bool Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Close(FilePathEntry& entry) override;
    bool Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t Tell(FilePathEntry& entry) override;
    bool SetLength(FilePathEntry& entry, uint64_t length) override;
    uint64_t GetSize(const FilePathEntry& entry) override;

    bool OwnsPath(const char* path) override;
    std::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void BindEntry(FilePathEntry& entry) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentPath(const char* path, std::string& parent) override;
    const char* GetLastComponent(const char* path) override;
    bool IsDirectory(const FilePathEntry& entry) override;
    FileTime GetModificationTime(const FilePathEntry& entry) override;
    bool IsLocked(const FilePathEntry& entry) override;
    bool CreateEmptyFile(const FilePathEntry& entry) override;
    bool MakeDirectory(const FilePathEntry& entry) override;
    bool Delete(const FilePathEntry& entry, bool recursive) override;
    bool DeleteTree(const FilePathEntry&) override { return false; }
    // Both answer false; they take the table's lock first, as every query does.
    bool ConstantQuery3() override;
    bool ConstantQuery5() override;
    bool Enumerate(const FilePathEntry& entry, dynamic_array<FileEntryInfo>& list, bool recursive, void* context,
                   uint32_t flags) override;
    bool Exists(const FilePathEntry& entry) override;
    bool IsSameFile(const FilePathEntry& a, const FilePathEntry& b) override;

    // The table key of a path: after the prefix and any leading '/', in lower case.
    std::string KeyOf(const char* path) const;

private:
    enum NodeState
    {
        kNodeReading = 1,
        kNodeWriting = 2,
        kNodeIdle = 8,
    };
    struct Node
    {
        MemoryFileData* contents;  // null for a directory
        FileTime time;
        int32_t state;
    };
    typedef std::map<std::string, Node*, std::less<std::string>,
                     stl_allocator<std::pair<const std::string, Node*>, kMemFile>>
        NodeMap;

    Node* Find(const std::string& key);
    Node* FindOrCreate(const std::string& key, bool isDirectory);
    void FreeNode(Node* node);
    static MemoryFile* FileOf(const FilePathEntry& entry);

    NodeMap m_Nodes;
    Mutex m_Mutex;
    std::string m_Prefix;
};
