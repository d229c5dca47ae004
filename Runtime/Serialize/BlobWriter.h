#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Containers/dynamic_array.h"

// Whether a target platform keeps 8-byte pointers: the targets -2, 19, 24 and
// 25; every other id, including the ones outside the known range, has 4.
bool TargetHasWidePointers(int32_t target);

// Builds a relocatable blob: one contiguous block of bytes in which every
// structure lies in an aligned block of its own and every pointer field holds
// the distance from the field to its target, so the blob can be copied or
// loaded as a whole and used in place. The blob-writing routines drive it as
// a transfer object: they push a block per structure, write its fields, write
// each pointer field when they reach it and pop the block when it is done.
//
// A pointer's target always starts at the next aligned end of the output, so
// each pointer value is written once, when its field is reached.
class BlobWriter
{
public:
    // Flag bit asking for the other byte order.
    static constexpr uint32_t kSwapEndianess = 0x200;
    // The fields of a pointer record that has no target.
    static constexpr uint64_t kNoTarget = 0xfffff;

    // A block being written: where it starts, how much of it is written and
    // how much room it has.
    struct PendingBlock
    {
        uint64_t offset;
        uint64_t written;
        const void* source;
        uint64_t size;
    };

    // Filled by WritePointer for ReduceCopy.
    struct PointerRecord
    {
        uint64_t position;
        uint64_t targetOffset;
        uint64_t outputLength;
    };

    // output belongs to the caller and receives the blob.
    BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t target);
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    // Opens a block of size bytes at the output's end aligned up to alignment
    // (a power of two); the gap and the block are zero.
    void Push(uint64_t size, const void* source, uint64_t alignment);
    // Drops the last pending block once its nested writes are done; its bytes stay.
    void Pop();
    bool HasPendingBlock() const { return !m_Blocks.empty(); }
    PendingBlock& GetPendingBlock() { return m_Blocks.back(); }

    // Writes a pointer-sized value at an output position in the target's
    // width and byte order.
    void WriteOffsetAt(uint64_t position, int64_t value);
    // Writes the pointer field at the current place of the last pending block.
    void WritePointer(bool hasTarget, PointerRecord* record, uint64_t alignment);
    // Points the pointer of the record at an earlier identical copy of its
    // target and drops the new copy; only when reduce-copies is on.
    void ReduceCopy(const PointerRecord& record, uint64_t alignment);

    // The per-field write step: a plain value at the current place of the
    // last pending block, in the target's byte order.
    template <class T>
    void TransferBasic(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        T stored = value;
        if (m_Swap && sizeof(T) > 1)
            SwapBytes(&stored, sizeof(T));
        PendingBlock& block = m_Blocks.back();
        WriteBytesAt(block.offset + block.written, &stored, sizeof(T));
        block.written += sizeof(T);
    }

    // Target -2 reserves 16 bytes for a pointer field.
    bool CheckTarget() const { return m_Target == -2; }
    BlobWriter& AsTransfer() { return *this; }

    uint32_t GetFlags() const { return m_Flags; }
    int32_t GetTarget() const { return m_Target; }
    bool HasWidePointers() const { return m_WidePointers; }
    bool NeedsSwap() const { return m_Swap; }
    bool GetOpenBlock() const { return m_OpenBlock; }
    void SetOpenBlock(bool open) { m_OpenBlock = open; }
    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    dynamic_array<uint8_t>& GetOutput() { return *m_Output; }

private:
    static void SwapBytes(void* bytes, size_t size);
    // A write past the output's end grows the output instead of running off
    // it: a wrong measuring pass must not corrupt memory.
    void WriteBytesAt(uint64_t position, const void* bytes, size_t size);

    uint32_t m_Flags;
    dynamic_array<uint8_t>* m_Output;
    int32_t m_Target;
    bool m_OpenBlock;
    bool m_ReduceCopies;
    bool m_WidePointers;
    bool m_Swap;
    dynamic_array<PendingBlock> m_Blocks;
};
