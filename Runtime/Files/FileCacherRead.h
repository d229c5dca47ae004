#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/FileAccessor.h"

// Reads a file block by block through the asynchronous read thread. Two slots
// overlap work and I/O: while the caller works on block n, block n + 1 is
// already being read into the other slot. For a large file read in small
// blocks a slot holds a span of consecutive blocks read in one request, so
// that the hand-off to the read thread is paid once per span, not per block.
//
// Belongs to one thread. A caller holds at most one block locked and unlocks
// it before locking another.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const char* path, uint64_t blockSize);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    // Logs "m_FileSize - position < size" for a range that runs past the end
    // (the read is still tried and then fails). False when the bytes could not
    // all be read.
    bool DirectRead(uint8_t* buffer, uint64_t position, uint64_t size) override;
    // False for a block that starts past the end of the file (begin == end), or
    // whose read failed or came back short (the block then reads as zeros and
    // is read again by the next lock).
    bool LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end) override;
    void UnlockBlock(uint64_t block) override;
    // Queues the block into a slot that is neither locked nor being read.
    void PrefetchBlock(uint64_t block) override;
    uint64_t GetBlockSize() const override { return m_BlockSize; }

    // Reads the blocks that cover [start, start + size) in one read on the
    // caller's thread and serves them, and direct reads inside them, from that
    // copy until DropHeldRange: a reader about to go through a whole file
    // pays one read instead of a hand-off to the read thread per span. False
    // (nothing held, blocks read as before) for an empty range, one larger
    // than kHoldLimitBytes, or a failed read. A held range replaces any other.
    bool HoldRange(uint64_t start, uint64_t size);
    void DropHeldRange();
    bool HoldsRange() const { return m_Held != nullptr; }
    const uint8_t* HeldBytes(uint64_t start, uint64_t size) const override;
    static const uint64_t kHoldLimitBytes = 64u << 20;
    const char* GetPathName() const override { return m_Path.c_str(); }
    uint64_t GetFileSize() const override { return m_FileSize; }

private:
    enum
    {
        kSlotCount = 2
    };
    static const uint64_t kLargeBlockBytes = 512u << 10;

    struct Slot
    {
        uint8_t* buffer;
        // The first block of the span held; -1 for none.
        int64_t block;
        int32_t locked;
    };

    // Blocks of at least the read-ahead span are read on the caller's thread
    // into one slot: handing each to the read thread and copying it out again
    // on the other side of a wake-up was several times slower than reading
    // it here, and the copy the caller makes is then from a block still warm
    // in its own cache.
    bool ReadsBlocksHere() const { return m_BlockSize >= kLargeBlockBytes; }
    bool LockLargeBlock(uint64_t block, uint8_t*& begin, uint8_t*& end);
    // Queues the span that starts at block into the slot; false past the end.
    bool QueueSpanRead(uint64_t block, int slot);
    uint64_t SpanStart(uint64_t block) const { return block - block % m_SpanBlocks; }
    int FindSlotHolding(uint64_t block) const;
    // The file as this thread reads it itself, opened at the first such read
    // and kept: an open and a close per read cost a path walk each time.
    File* FileHere();
    bool IsQueued(int slot) const { return m_Commands[slot].GetStatus() == kAsyncReadQueued; }

    uint64_t m_BlockSize;
    uint64_t m_SpanBlocks;
    uint64_t m_FileSize;
    std::string m_Path;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand m_Commands[kSlotCount];
    AsyncReadCommand m_DirectCommand;
    File m_FileHere;
    // The held copy of the file's bytes [m_HeldStart, m_HeldEnd): m_HeldStart
    // is a block start, m_HeldEnd a block start or the end of the file.
    uint8_t* m_Held;
    uint64_t m_HeldStart;
    uint64_t m_HeldEnd;
};
