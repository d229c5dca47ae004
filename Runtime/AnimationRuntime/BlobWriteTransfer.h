#pragma once

// The blob pieces in the two kinds that lay a blob out as one block of bytes:
// the blob writer, which produces the relocatable image, and the byte
// counter, which measures how big that image will be before a copy is made.
// The calling record writes an array's count and pointer slot through the
// writer's own operations; these functions carry the values.

#include <type_traits>

#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/Serialize/BlobWriter.h"

namespace Kinemot
{
// Four 4-byte values at the writer's position, byte-swapped when it swaps.
inline void BlobWrite(BlobWriter& writer, const float4& value)
{
    writer.TransferBasic(value.x);
    writer.TransferBasic(value.y);
    writer.TransferBasic(value.z);
    writer.TransferBasic(value.w);
}

// t, q and s, each moved up to a 16-byte boundary of the output so the image
// can be evaluated in place with aligned four-lane loads.
inline void BlobWrite(BlobWriter& writer, const xform& value)
{
    for (const float4* part : {&value.t, &value.q, &value.s})
    {
        BlobWriter::PendingBlock& block = writer.GetPendingBlock();
        uint64_t position = block.offset + block.written;
        block.written += ((position + 15) & ~(uint64_t)15) - position;
        BlobWrite(writer, *part);
    }
}

// The elements of a blob array of 4-byte values, in a block of their own at
// the output's end; an empty array writes nothing.
template <class E>
void BlobWriteArrayElements(BlobWriter& writer, const E* elements, uint32_t count)
{
    static_assert(std::is_arithmetic_v<E> && sizeof(E) == 4, "arrays of 4-byte values");
    if (count == 0)
        return;
    writer.Push((uint64_t)count * sizeof(E), elements, alignof(E));
    for (uint32_t i = 0; i < count; ++i)
        writer.TransferBasic(elements[i]);
    writer.Pop();
}

// Counts the bytes of a blob image member by member, each starting at its
// alignment. The one-shot skip flag leaves the next member out (the copy code
// sets it for a member it lays out itself).
class BlobSizeTransfer
{
public:
    void AddMember(uint64_t size, uint64_t alignment)
    {
        if (m_SkipNext)
        {
            m_SkipNext = false;
            return;
        }
        m_Size = ((m_Size + alignment - 1) & ~(alignment - 1)) + size;
    }
    void SetSkipNext() { m_SkipNext = true; }
    bool GetSkipNext() const { return m_SkipNext; }
    uint64_t GetSize() const { return m_Size; }

private:
    uint64_t m_Size = 0;
    bool m_SkipNext = false;
};

inline void BlobSizeCount(BlobSizeTransfer& counter, const float4&)
{
    counter.AddMember(sizeof(float4), 16);
}

// Three members of 16 bytes, each at a 16-byte boundary.
inline void BlobSizeCount(BlobSizeTransfer& counter, const xform& value)
{
    BlobSizeCount(counter, value.t);
    BlobSizeCount(counter, value.q);
    BlobSizeCount(counter, value.s);
}
}  // namespace Kinemot
