#pragma once

#include <cstddef>
#include <cstdint>

// A byte stream seen as a row of equal-sized blocks. The cached reader of the
// transfer machinery locks one block at a time, reads inside it, and unlocks
// it before locking the next; large reads go around the blocks.
//
// The operations that move bytes say whether they delivered them: a block or
// a range that could not be read in full is reported, never handed out as if
// it were good data.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes starting at stream position into buffer, bypassing the
    // blocks. False when the bytes could not all be read.
    virtual bool DirectRead(uint8_t* buffer, uint64_t position, uint64_t size) = 0;
    // Makes block number block addressable: [begin, end) are its valid bytes,
    // a whole block except for the last block of the stream. False when the
    // block could not be provided; begin and end then bound no stale bytes
    // (an empty range, or zeros where a read failed).
    virtual bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) = 0;
    virtual void UnlockBlock(uint64_t block) = 0;
    // A hint that block will be locked soon: a reader whose blocks take time
    // to arrive may start fetching it. Nothing is promised; by default nothing
    // is done.
    virtual void PrefetchBlock(uint64_t) {}
    virtual uint64_t GetBlockSize() const = 0;
    // Names the source in error messages.
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileSize() const = 0;
    // The whole stream when it lies in one piece of memory; readers that
    // cannot offer that report the call as an error and return null.
    virtual uint8_t* GetAddressOfMemory();
    // The bytes of [start, start + size) when the reader holds them in one
    // piece of memory that stays put until the range is read (a reader then
    // reads them in place, without locking blocks); null otherwise, which is
    // the default.
    virtual const uint8_t* HeldBytes(uint64_t, uint64_t) const { return nullptr; }
};

// Reads a stream kept in memory as a list of blocks that belong to the
// caller, such as the blocks a BlockMemoryCacheWriter filled.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks holds one pointer per block of blockSize bytes; the stream is
    // length bytes long. An empty stream still has its block 0.
    MemoryCacherReadBlocks(uint8_t** blocks, uint64_t length, uint64_t blockSize);

    bool DirectRead(uint8_t* buffer, uint64_t position, uint64_t size) override;
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override;
    void UnlockBlock(uint64_t) override {}
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    uint64_t GetFileSize() const override { return m_Length; }
    uint8_t* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    uint64_t m_Length;
    uint64_t m_BlockSize;
};
