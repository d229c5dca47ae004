#pragma once

#include "Runtime/Files/WebArchiveFileStream.h"
#include "Runtime/Threads/AtomicOps.h"

class MemoryFileSystem;

// A body stored as it is, cut into chunks of at most kChunkSize bytes and
// cached in the memory file system.
class UncompressedFileStream : public FileStream
{
public:
    enum
    {
        kChunkSize = 262144,
    };

    // totalSize: the header's file size minus its header size.
    explicit UncompressedFileStream(uint64_t totalSize);

    void Feed(const uint8_t* bytes, uint64_t length) override;
    void Finish() override;
    void Abort() override { m_Aborted = true; }
    int GetCacheKind() const override { return kWebArchiveStoredInMemory; }
    uint64_t GetTotalSize() const override { return m_TotalSize; }
    uint64_t GetProcessedSize() const override { return AtomicLoad<kAtomicAcquire>(&m_Handled); }
    void AddFile(const std::string& name, uint64_t startOffset, uint64_t endOffset) override;

protected:
    bool PrepareCache() override;
    bool CreateCacheFile(const std::string& path, uint64_t size) override;
    void WriteChunk(const uint8_t* bytes, uint64_t length);

private:
    uint64_t m_TotalSize;
    uint64_t m_Handled;
    bool m_Aborted;
    MemoryFileSystem* m_MemoryFileSystem;
};

// Caches the files as an entry of the download cache.
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(uint64_t totalSize, const std::string& url, uint64_t hash0, uint64_t hash1);
    int GetCacheKind() const override { return kWebArchiveStoredOnDisk; }

protected:
    bool PrepareCache() override;
    bool FinishCache() override;
    bool CreateCacheFile(const std::string&, uint64_t) override { return true; }

private:
    std::string m_URL;
    uint64_t m_Hash[2];
};
