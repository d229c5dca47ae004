/*
 * Lays out a blob front to back, with pointers stored as distances. Push reserves a zeroed block
 * at the end, field writes advance the last pending block, and WritePointer aims a field at the
 * place where the next block will start. ReduceCopy can then cut a finished target off again if
 * the same bytes occur earlier.
 */
#include "Runtime/Serialize/BlobWriter.h"

#include <algorithm>

bool TargetHasWidePointers(int32_t target)
{
    return target == -2 || target == 19 || target == 24 || target == 25;
}

namespace
{
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    if (alignment == 0)
        return value;
    // Works for powers of two only: 13 with alignment 8 becomes 20, and clearing the low three
    // bits gives 16.
    return (value + alignment - 1) & ~(alignment - 1);
}
}  // namespace

BlobWriter::BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t target)
    : m_Flags(flags),
      m_Output(&output),
      m_Target(target),
      m_OpenBlock(true),
      m_ReduceCopies(false),
      m_WidePointers(TargetHasWidePointers(target)),
      m_Swap((flags & kSwapEndianess) != 0),
      m_Blocks(kMemDynamicArray)
{
}

void BlobWriter::Push(uint64_t size, const void* source, uint64_t alignment)
{
    uint64_t start = AlignUp(m_Output->size(), alignment);
    m_Blocks.push_back(PendingBlock{start, 0, source, size});
    // The whole block is reserved now, so nested targets land behind it.
    m_Output->ResizeFilled(start + size, 0, true);
    m_OpenBlock = false;
}

void BlobWriter::Pop()
{
    m_Blocks.pop_back();
}

void BlobWriter::SwapBytes(void* bytes, size_t size)
{
    uint8_t* b = static_cast<uint8_t*>(bytes);
    std::reverse(b, b + size);
}

void BlobWriter::WriteBytesAt(uint64_t position, const void* bytes, size_t size)
{
    if (position + size > m_Output->size())
        m_Output->ResizeFilled(position + size, 0, true);
    // data() is read after the resize, which may have moved the buffer.
    memcpy(m_Output->data() + position, bytes, size);
}

void BlobWriter::WriteOffsetAt(uint64_t position, int64_t value)
{
    if (m_WidePointers)
    {
        int64_t stored = value;
        if (m_Swap)
            SwapBytes(&stored, sizeof(stored));
        WriteBytesAt(position, &stored, sizeof(stored));
    }
    else
    {
        int32_t stored = (int32_t)value;
        if (m_Swap)
            SwapBytes(&stored, sizeof(stored));
        WriteBytesAt(position, &stored, sizeof(stored));
    }
}

// The target must be pushed next with the same alignment to land where the pointer aims. With a
// field at 4, an output of 20 bytes and alignment 8, the target starts at 24 and the field stores
// 20. Without a target it stores 0.
void BlobWriter::WritePointer(bool hasTarget, PointerRecord* record, uint64_t alignment)
{
    m_OpenBlock = hasTarget;
    const PendingBlock& block = m_Blocks.back();
    uint64_t targetOffset = AlignUp(m_Output->size(), alignment);
    uint64_t position = block.offset + block.written;
    WriteOffsetAt(position, hasTarget ? (int64_t)(targetOffset - position) : 0);
    if (record != nullptr)
    {
        if (hasTarget)
            *record = PointerRecord{position, targetOffset, m_Output->size()};
        else
            *record = PointerRecord{kNoTarget, kNoTarget, kNoTarget};
    }
    PendingBlock& written = m_Blocks.back();
    written.written += m_WidePointers ? 8 : 4;
    if (m_Target == -2)
        written.written += 8;
}

// Call this once the target is complete, popped and still last in the output, since everything
// from its start to the end is compared.
void BlobWriter::ReduceCopy(const PointerRecord& record, uint64_t alignment)
{
    if (!m_ReduceCopies || record.targetOffset == kNoTarget || record.targetOffset == 0)
        return;
    uint64_t length = m_Output->size();
    if (record.targetOffset > length)
        return;
    uint64_t n = length - record.targetOffset;
    const uint8_t* bytes = m_Output->data();
    uint64_t step = alignment != 0 ? alignment : 1;
    for (uint64_t start = 0; start < record.targetOffset; start += step)
    {
        // An earlier copy may run into the new one; comparing is still sound.
        if (start + n <= length && memcmp(bytes + start, bytes + record.targetOffset, n) == 0)
        {
            WriteOffsetAt(record.position, (int64_t)start - (int64_t)record.position);
            // Cutting back to the recorded length also removes the padding before the target.
            m_Output->resize_uninitialized(record.outputLength);
            return;
        }
    }
}
