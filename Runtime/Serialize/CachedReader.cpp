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
      m_BlockSize(1),
      m_RangeStart(0),
      m_RangeEnd(0),
      m_Error(false),
      m_ResourceImageSlot(false),
      m_ResourceImageRecord(nullptr)
{
}

CachedReader::~CachedReader()
{
    if (m_Block >= 0 && m_Cacher != nullptr)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
}

const char* CachedReader::GetPathName() const
{
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : "";
}

void CachedReader::LockBlock(int32_t block)
{
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    m_Block = block;
    if (!m_Cacher->LockBlock((uint64_t)block, begin, end) || begin == nullptr)
    {
        // A block that could not be read has no bytes: every access into it
        // takes the slow path and its bounds check.
        static uint8_t s_Empty[4];
        begin = end = s_Empty;
    }
    // Nothing past the range may be read through the fast paths.
    uint64_t blockStart = (uint64_t)block * m_BlockSize;
    if (blockStart + (uint64_t)(end - begin) > m_RangeEnd)
        end = begin + (m_RangeEnd > blockStart ? m_RangeEnd - blockStart : 0);
    m_Begin = begin;
    m_End = end;
    m_Current = begin;
}

void CachedReader::Init(CacheReaderBase* cacher, uint64_t start, uint64_t size)
{
    if (m_Block >= 0 && m_Cacher != nullptr)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Cacher = cacher;
    m_BlockSize = std::max<uint64_t>(cacher->GetBlockSize(), 4);
    m_RangeStart = start;
    m_RangeEnd = start + size < start ? UINT64_MAX : start + size;
    m_Error = false;
    LockBlock((int32_t)(start / m_BlockSize));
    SetPosition(start);
}

void CachedReader::Swap(CachedReader& other)
{
    std::swap(m_Current, other.m_Current);
    std::swap(m_Begin, other.m_Begin);
    std::swap(m_End, other.m_End);
    std::swap(m_Cacher, other.m_Cacher);
    std::swap(m_Block, other.m_Block);
    std::swap(m_BlockSize, other.m_BlockSize);
    std::swap(m_RangeStart, other.m_RangeStart);
    std::swap(m_RangeEnd, other.m_RangeEnd);
    std::swap(m_Error, other.m_Error);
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
    int32_t block = (int32_t)(position / m_BlockSize);
    if (block != m_Block)
    {
        m_Cacher->UnlockBlock((uint64_t)m_Block);
        LockBlock(block);
    }
    m_Current = m_Begin + (position - (uint64_t)block * m_BlockSize);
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
        SetPosition(position + done);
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
    size_t head = std::min(size, (size_t)(m_BlockSize - (uint64_t)(m_Current - m_Begin)));
    ReadSlow(out, head);
    // The block holding the tail is fetched while the middle is read around
    // the blocks, so that reaching it waits for nothing.
    uint64_t tailBlock = (position + size) / m_BlockSize;
    if ((position + size) % m_BlockSize != 0 && (int64_t)tailBlock != (int64_t)m_Block)
        m_Cacher->PrefetchBlock(tailBlock);
    position += head;
    size_t remaining = size - head;
    uint64_t whole = (remaining / m_BlockSize) * m_BlockSize;
    if (whole > 0)
    {
        if (!m_Cacher->DirectRead(out + head, position, whole))
        {
            std::memset(out + head, 0, (size_t)whole);
            ReportOutOfBounds();
        }
        position += whole;
        remaining -= (size_t)whole;
        SetPosition(position);
    }
    size_t done = size - remaining;
    while (remaining > 0)
    {
        size_t chunk = std::min<size_t>(remaining, (size_t)m_BlockSize);
        ReadSlow(out + done, chunk);
        done += chunk;
        remaining -= chunk;
    }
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
    CheckBounds(position, 0);
    if (m_Block >= 0)
        m_Cacher->UnlockBlock((uint64_t)m_Block);
    m_Block = -1;
    return position;
}

const uint8_t* CachedReader::FetchResourceImageData(uint64_t offset, uint64_t size)
{
    VANTU_FAIL_IF(m_ResourceImageRecord == nullptr || m_ResourceImageRecord->base == nullptr, nullptr,
                  std::string("Resource image for '") + GetPathName() + "' couldn't be loaded!");
    // Offsets come from the file: the bytes must lie inside the image.
    VANTU_FAIL_IF(offset > m_ResourceImageRecord->size || size > m_ResourceImageRecord->size - offset, nullptr,
                  std::string("The resource image of '") + GetPathName() + "' is corrupted! [Data out of bounds!]");
    return m_ResourceImageRecord->base + offset;
}
