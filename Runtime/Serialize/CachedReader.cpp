/*
 * Serves reads from a window of memory, m_Begin to m_End, which is either one locked block of the
 * cacher or the whole range when the cacher already holds it. Init sets the range and opens the
 * first window. Read copies from the window and falls back to ReadLarge, which drains it, then
 * gives a short rest to ReadSlow or reads a long one directly. SetPosition changes blocks,
 * releasing the old one before locking the next. Once m_Error is set, CheckBounds refuses every
 * later access.
 */
#include "Runtime/Serialize/CachedReader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Logging/LogAssert.h"

CachedReader::CachedReader()
    : m_Current(nullptr),
      m_Begin(nullptr),
      m_End(nullptr),
      m_Cacher(nullptr),
      m_Block(-1),
      m_BlockStart(0),
      m_BlockSize(1),
      m_RangeStart(0),
      m_RangeEnd(0),
      m_Error(false),
      m_InMemory(false),
      m_ResourceImageSlot(false),
      m_ResourceImageRecord(nullptr)
{
}

CachedReader::~CachedReader()
{
    // m_Block is -1 after End or Park and for ranges read in place, so a block is not unlocked
    // twice.
    if (m_Block >= 0 && m_Cacher != nullptr)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
}

const char* CachedReader::GetPathName() const
{
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : "";
}

namespace
{
// Where the reader points when it holds no bytes: every access then takes the
// slow path and its bounds check.
uint8_t s_NoBytes[4];
}  // namespace

void CachedReader::LockBlock(int32_t block)
{
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    m_Block = block;
    // A failed lock raises no error here. The empty window makes ReadSlow find nothing available,
    // and that is where it gets reported.
    if (!m_Cacher->LockBlock((uint64_t)block, begin, end) || begin == nullptr)
        begin = end = s_NoBytes;
    // Nothing past the range may be read through the fast paths.
    uint64_t blockStart = (uint64_t)block * m_BlockSize;
    // With 4096-byte blocks and a range ending at 10000, block 2 starts at 8192 and its window
    // shrinks from 4096 to 1808 bytes.
    if (blockStart + (uint64_t)(end - begin) > m_RangeEnd)
        end = begin + (m_RangeEnd > blockStart ? m_RangeEnd - blockStart : 0);
    m_BlockStart = blockStart;
    m_Begin = begin;
    m_End = end;
    m_Current = begin;
}

void CachedReader::Park(uint64_t position)
{
    if (m_InMemory)
    {
        SetPosition(position);
        return;
    }
    if (m_Block >= 0)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Block = -1;
    m_BlockStart = position;
    m_Begin = m_End = m_Current = s_NoBytes;
}

void CachedReader::Init(CacheReaderBase* cacher, uint64_t start, uint64_t size)
{
    if (m_Block >= 0 && m_Cacher != nullptr)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Cacher = cacher;
    m_BlockSize = std::max<uint64_t>(cacher->GetBlockSize(), 4);
    m_RangeStart = start;
    // A size that overflows the sum makes the range open-ended; CheckBounds then still limits
    // reads to the file size.
    m_RangeEnd = start + size < start ? UINT64_MAX : start + size;
    m_Error = false;
    m_Block = -1;
    const uint8_t* held = m_RangeEnd != UINT64_MAX ? cacher->HeldBytes(start, size) : nullptr;
    m_InMemory = held != nullptr;
    if (m_InMemory)
    {
        // Read in place: the range never crosses a block boundary here.
        m_BlockStart = start;
        m_Begin = m_Current = const_cast<uint8_t*>(held);
        m_End = m_Begin + size;
        return;
    }
    // Needs m_RangeEnd already set, because LockBlock trims the window to it. SetPosition then
    // finds the block locked and only moves m_Current.
    LockBlock((int32_t)(start / m_BlockSize));
    SetPosition(start);
}

// Must cover every field: one left out would pair a reader's block with the wrong cacher, range or
// window.
void CachedReader::Swap(CachedReader& other)
{
    std::swap(m_Current, other.m_Current);
    std::swap(m_Begin, other.m_Begin);
    std::swap(m_End, other.m_End);
    std::swap(m_Cacher, other.m_Cacher);
    std::swap(m_Block, other.m_Block);
    std::swap(m_BlockStart, other.m_BlockStart);
    std::swap(m_BlockSize, other.m_BlockSize);
    std::swap(m_RangeStart, other.m_RangeStart);
    std::swap(m_RangeEnd, other.m_RangeEnd);
    std::swap(m_Error, other.m_Error);
    std::swap(m_InMemory, other.m_InMemory);
    std::swap(m_ResourceImageSlot, other.m_ResourceImageSlot);
    std::swap(m_ResourceImageRecord, other.m_ResourceImageRecord);
}

void CachedReader::ReportOutOfBounds()
{
    m_Error = true;
    LogStringWithMode(std::string("The file '") + GetPathName() +
                          "' is corrupted! Remove it and launch vantu again!\n[Position out of bounds!]",
                      kError | kFatal | kReportBug);
}

bool CachedReader::CheckBounds(uint64_t position, uint64_t size)
{
    if (m_Error)
        return false;
    uint64_t end = position + size;
    // The first test catches a sum that wrapped past zero. A position equal to the range end
    // passes with size 0, so standing at the end is legal.
    if (end < position || m_Cacher->GetFileSize() < end || m_RangeEnd < end || position < m_RangeStart)
    {
        ReportOutOfBounds();
        return false;
    }
    return true;
}

void CachedReader::SetPosition(uint64_t position)
{
    if (!CheckBounds(position, 0))
        return;
    if (m_InMemory)
    {
        m_Current = m_Begin + (position - m_BlockStart);
        return;
    }
    int32_t block = (int32_t)(position / m_BlockSize);
    if (block != m_Block)
    {
        if (m_Block >= 0)
            m_Cacher->UnlockBlock((uint64_t)m_Block);
        LockBlock(block);
    }
    m_Current = m_Begin + (position - m_BlockStart);
}

void CachedReader::ReadSlow(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        std::memset(buffer, 0, size);
        return;
    }
    size_t done = 0;
    while (done < size)
    {
        // Locks the next block once the current one is used up: 4 bytes at 4094 with 4096-byte
        // blocks come as 2 from block 0 and 2 from block 1.
        SetPosition(position + done);
        // In a block that came back short, m_Current can lie beyond m_End, and the subtraction
        // would wrap to a huge count.
        size_t available = m_Current <= m_End ? (size_t)(m_End - m_Current) : 0;
        if (m_Error || available == 0)
        {
            // A block that delivered fewer bytes than the stream claims: the
            // missing part reads as zeros and is reported like any damage.
            std::memset(out + done, 0, size - done);
            if (!m_Error)
                ReportOutOfBounds();
            return;
        }
        size_t chunk = std::min(size - done, available);
        std::memcpy(out + done, m_Current, chunk);
        m_Current += chunk;
        done += chunk;
    }
}

void CachedReader::ReadLarge(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        std::memset(buffer, 0, size);
        return;
    }
    // What the locked block already holds costs no read.
    size_t head = m_Current < m_End ? std::min(size, (size_t)(m_End - m_Current)) : 0;
    std::memcpy(out, m_Current, head);
    m_Current += head;
    // With 4096-byte blocks, 10000 bytes at 4000 take 96 from the window and 9904 directly, ending
    // parked at 14000; a rest under one block goes through ReadSlow instead.
    size_t remaining = size - head;
    if (remaining < m_BlockSize)
    {
        ReadSlow(out + head, remaining);
        return;
    }
    // The rest goes straight into the caller's buffer in one read. The block
    // holding the end is locked only when something reads from it: locking it
    // now would read it (and whatever the cacher reads ahead with it) for
    // bytes the caller already has.
    if (!m_Cacher->DirectRead(out + head, position + head, remaining))
    {
        std::memset(out + head, 0, remaining);
        ReportOutOfBounds();
        return;
    }
    Park(position + size);
}

void CachedReader::Skip(uint64_t size)
{
    if (size <= (uint64_t)(m_End - m_Current))
    {
        m_Current += size;
        return;
    }
    SetPosition(GetPosition() + size);
}

uint64_t CachedReader::End()
{
    uint64_t position = GetPosition();
    // Align moves m_Current unchecked, so an overrun may first show up here. The position is
    // returned either way; HasError tells the caller.
    CheckBounds(position, 0);
    if (m_Block >= 0)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Block = -1;
    return position;
}

// Testing offset first keeps the subtraction from wrapping: in a 100-byte image, offset 90 with
// size 20 fails because only 10 bytes remain.
const uint8_t* CachedReader::FetchResourceImageData(uint64_t offset, uint64_t size)
{
    VANTU_FAIL_IF(m_ResourceImageRecord == nullptr || m_ResourceImageRecord->base == nullptr, nullptr,
                  std::string("Resource image for '") + GetPathName() + "' couldn't be loaded!");
    // Offsets come from the file: the bytes must lie inside the image.
    VANTU_FAIL_IF(offset > m_ResourceImageRecord->size || size > m_ResourceImageRecord->size - offset, nullptr,
                  std::string("The resource image of '") + GetPathName() + "' is corrupted! [Data out of bounds!]");
    return m_ResourceImageRecord->base + offset;
}
