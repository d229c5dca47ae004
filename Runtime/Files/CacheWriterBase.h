#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryLabels.h"

// A byte sink seen as a row of equal-sized blocks, written by the cached
// writer of the transfer machinery one locked block at a time.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // Called once when writing is finished, with the total length written.
    virtual bool SetWrittenLength(uint64_t length) = 0;
    virtual bool ConstantQuery8() { return false; }
    // Makes block number block writable: [begin, end) is the whole block.
    // False when the block could not be provided (out of memory); begin and
    // end are then null.
    virtual bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) = 0;
    virtual void UnlockBlock(uint64_t block) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileSize() const = 0;
    // The whole stream when it lies in one piece of memory; writers that
    // cannot offer that report the call as an error and return null.
    virtual uint8_t* GetAddressOfMemory();
};

// Writes into 256-byte memory blocks that are never moved once written, so a
// clone can be written and then read back in place through a
// MemoryCacherReadBlocks over GetBlocks().
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 256
    };

    explicit BlockMemoryCacheWriter(MemLabelIdentifier label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Keeps exactly the blocks the written length needs (length / 256 + 1).
    bool SetWrittenLength(uint64_t length) override;
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override;
    void UnlockBlock(uint64_t) override { --m_LockCount; }
    uint64_t GetBlockSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    // 0 until SetWrittenLength.
    uint64_t GetFileSize() const override { return m_Length; }

    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    // Grows or shrinks the list to count blocks; false when a new block could
    // not be allocated (the list then holds the blocks that could).
    bool ResizeBlocks(size_t count);

    uint64_t m_Length;
    int32_t m_LockCount;
    MemLabelIdentifier m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};
