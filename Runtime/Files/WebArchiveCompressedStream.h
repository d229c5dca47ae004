#pragma once

#include "Runtime/Files/WebArchiveFileStream.h"
#include "Runtime/Threads/AtomicOps.h"

struct LzmaDecoderState;

// A body compressed as one LZMA stream: 5 bytes of coder properties, an
// 8-byte little-endian unpacked size (the low 4 bytes count), then the data.
// Decoded in steps of at most kOutputBufferSize bytes.
class CompressedFileStream : public FileStream
{
public:
    enum
    {
        kLzmaHeaderSize = 13,
        kOutputBufferSize = 262144,
    };

    CompressedFileStream();
    ~CompressedFileStream() override;

    void Feed(const uint8_t* bytes, uint64_t length) override;
    void Finish() override;
    void Abort() override;
    uint64_t GetTotalSize() const override { return m_TotalSize; }
    uint64_t GetProcessedSize() const override { return AtomicLoad<kAtomicAcquire>(&m_Handled); }

protected:
    // Unpacked bytes that start at the handled offset.
    virtual void WriteOutput(const uint8_t* bytes, uint64_t length) = 0;
    void FreeDecoder();

private:
    bool ReadLzmaHeader(const uint8_t* bytes, uint64_t length);

    bool m_DecoderReady;
    LzmaDecoderState* m_Decoder;
    uint64_t m_TotalSize;
    uint64_t m_Handled;
    uint8_t* m_OutputBuffer;
    bool m_Aborted;
};

// Caches the unpacked files in memory, under "mem:/".
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    void Finish() override;
    int GetCacheKind() const override { return kWebArchiveCompressedInMemory; }
    void AddFile(const std::string& name, uint64_t startOffset, uint64_t endOffset) override;

protected:
    void WriteOutput(const uint8_t* bytes, uint64_t length) override;
    bool PrepareCache() override;
};

// Caches the unpacked files as an entry of the download cache.
class CompressedFileStreamDiskCache : public CompressedFileStreamMemory
{
public:
    CompressedFileStreamDiskCache(const std::string& url, uint64_t hash0, uint64_t hash1);
    int GetCacheKind() const override { return kWebArchiveCompressedOnDisk; }

protected:
    bool PrepareCache() override;
    bool FinishCache() override;

private:
    std::string m_URL;
    uint64_t m_Hash[2];
};

// The LZMA decoder's memory: a request of exactly kSharedDecoderBufferSize
// bytes (the usual dictionary) is served from one buffer shared by successive
// streams while it is free.
enum
{
    kSharedDecoderBufferSize = 8388608,
    // The largest dictionary reserved for a stream, whatever it claims.
    kMaxDecoderDictionarySize = 64 << 20,
};
