#include "Runtime/Files/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The span a slot reads at once when blocks are small and the file is large:
// big enough that the read thread's hand-off disappears beside the copy,
// small enough that a file held open costs little memory.
const uint64_t kReadAheadBytes = 512u << 10;
}  // namespace

FileCacherRead::FileCacherRead(const char* path, uint64_t blockSize)
    : m_BlockSize(blockSize),
      m_SpanBlocks(1),
      m_FileSize(0),
      m_Path(ToAbsolutePath(path)),
      m_Held(nullptr),
      m_HeldStart(0),
      m_HeldEnd(0)
{
    m_FileSize = GetFileLength(m_Path.c_str());
    if (blockSize > 0 && blockSize < kReadAheadBytes && m_FileSize >= 2 * kReadAheadBytes)
        m_SpanBlocks = kReadAheadBytes / blockSize;
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(
            AllocateWithLabel((size_t)(blockSize * m_SpanBlocks), 16, kMemFile, kAllocateOptionNone, "", __LINE__));
        slot.block = -1;
        slot.locked = 0;
    }
}

FileCacherRead::~FileCacherRead()
{
    DropHeldRange();
    for (int i = 0; i < kSlotCount; ++i)
    {
        AsyncReadWaitDone(m_Commands[i]);
        FreeWithLabel(m_Slots[i].buffer, kMemFile);
        m_Slots[i].buffer = nullptr;
    }
    // The read thread keeps its last files open; let go of this one so the
    // file can be replaced or deleted once its reader is gone.
    AsyncReadCloseFile(m_Path.c_str());
    m_FileHere.Close();
}

bool FileCacherRead::QueueSpanRead(uint64_t block, int slot)
{
    if (m_BlockSize == 0 || block >= (m_FileSize + m_BlockSize - 1) / m_BlockSize || m_Slots[slot].buffer == nullptr)
        return false;
    uint64_t start = block * m_BlockSize;
    uint64_t remaining = m_FileSize - start;
    uint64_t spanBytes = m_SpanBlocks * m_BlockSize;
    AsyncReadCommand& command = m_Commands[slot];
    command.m_Path = m_Path;
    command.m_Buffer = m_Slots[slot].buffer;
    command.m_Size = remaining < spanBytes ? remaining : spanBytes;
    command.m_Offset = start;
    m_Slots[slot].block = (int64_t)block;
    AsyncReadRequest(command);
    return true;
}

int FileCacherRead::FindSlotHolding(uint64_t block) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        const Slot& slot = m_Slots[i];
        if (slot.block >= 0 && block >= (uint64_t)slot.block && block - (uint64_t)slot.block < m_SpanBlocks)
            return i;
    }
    return -1;
}

bool FileCacherRead::LockLargeBlock(uint64_t block, uint8_t*& begin, uint8_t*& end)
{
    Slot& slot = m_Slots[0];
    if (m_BlockSize == 0 || block >= (m_FileSize + m_BlockSize - 1) / m_BlockSize || slot.buffer == nullptr)
    {
        begin = end = slot.buffer;
        return false;
    }
    uint64_t start = block * m_BlockSize;
    uint64_t size = std::min(m_BlockSize, m_FileSize - start);
    begin = slot.buffer;
    end = begin + size;
    if (slot.block != (int64_t)block)
    {
        File* file = FileHere();
        if (file == nullptr || file->ReadAt(start, slot.buffer, size) != (int64_t)size)
        {
            memset(slot.buffer, 0, (size_t)size);
            slot.block = -1;
            ErrorString(Format("Could not read block %llu of file '%s'", (unsigned long long)block, m_Path.c_str()));
            return false;
        }
        slot.block = (int64_t)block;
    }
    slot.locked = 1;
    return true;
}

bool FileCacherRead::HoldRange(uint64_t start, uint64_t size)
{
    DropHeldRange();
    if (m_BlockSize == 0 || size == 0 || size > kHoldLimitBytes || start >= m_FileSize)
        return false;
    uint64_t first = start - start % m_BlockSize;
    uint64_t last = m_FileSize - start < size ? m_FileSize : start + size;
    uint64_t rest = last % m_BlockSize;
    if (rest != 0)
        last = std::min(last + (m_BlockSize - rest), m_FileSize);
    uint64_t bytes = last - first;
    File* file = FileHere();
    if (file == nullptr)
        return false;
    uint8_t* held =
        static_cast<uint8_t*>(AllocateWithLabel((size_t)bytes, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
    if (held == nullptr)
        return false;
    if (file->ReadAt(first, held, bytes) != (int64_t)bytes)
    {
        // The blocks are read one by one as before, and report what fails.
        FreeWithLabel(held, kMemFile);
        return false;
    }
    m_Held = held;
    m_HeldStart = first;
    m_HeldEnd = last;
    return true;
}

void FileCacherRead::DropHeldRange()
{
    if (m_Held != nullptr)
        FreeWithLabel(m_Held, kMemFile);
    m_Held = nullptr;
    m_HeldStart = m_HeldEnd = 0;
}

const uint8_t* FileCacherRead::HeldBytes(uint64_t start, uint64_t size) const
{
    if (m_Held == nullptr || start < m_HeldStart || start > m_HeldEnd || m_HeldEnd - start < size)
        return nullptr;
    return m_Held + (start - m_HeldStart);
}

bool FileCacherRead::LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end)
{
    if (m_Held != nullptr && m_BlockSize != 0 && block < m_FileSize / m_BlockSize + 1)
    {
        uint64_t start = block * m_BlockSize;
        if (start >= m_HeldStart && start < m_HeldEnd)
        {
            begin = m_Held + (start - m_HeldStart);
            end = begin + std::min(m_BlockSize, m_HeldEnd - start);
            return true;
        }
    }
    if (ReadsBlocksHere())
        return LockLargeBlock(block, begin, end);
    uint64_t span = SpanStart(block);
    int chosen = FindSlotHolding(block);

    if (chosen >= 0 && m_Commands[chosen].GetStatus() == kAsyncReadFailed)
    {
        // A read-ahead that failed gets one fresh read before a failure is reported.
        QueueSpanRead(span, chosen);
    }
    else if (chosen < 0)
    {
        for (int i = kSlotCount - 1; i >= 0 && chosen < 0; --i)
        {
            if (!IsQueued(i))
                chosen = i;
        }
        if (chosen < 0)
        {
            AsyncReadWaitDone(m_Commands[0]);
            chosen = 0;
        }
        if (!QueueSpanRead(span, chosen))
        {
            // Past the end of the file: nothing to read, and nothing stale to hand out.
            begin = end = m_Slots[chosen].buffer;
            return false;
        }
    }

    int other = 1 - chosen;
    uint64_t next = span + m_SpanBlocks;
    if (!IsQueued(other) && m_Slots[other].block != (int64_t)next)
        QueueSpanRead(next, other);

    AsyncReadCommand& command = m_Commands[chosen];
    AsyncReadWaitDone(command);
    Slot& slot = m_Slots[chosen];
    if (command.GetStatus() != kAsyncReadCompleted)
    {
        // Whatever part arrived is not the block: the caller sees zeros and the
        // failure, and the next lock of this block reads it again.
        uint64_t offset = (block - (uint64_t)slot.block) * m_BlockSize;
        uint64_t size = offset < command.m_Size ? std::min(m_BlockSize, command.m_Size - offset) : 0;
        memset(slot.buffer, 0, (size_t)command.m_Size);
        begin = slot.buffer + offset;
        end = begin + size;
        slot.block = -1;
        ErrorString(Format("Could not read block %llu of file '%s'", (unsigned long long)block, m_Path.c_str()));
        return false;
    }
    uint64_t offset = (block - (uint64_t)slot.block) * m_BlockSize;
    if (offset >= command.m_Size)
    {
        // A block past the end of the file in the file's last span.
        begin = end = slot.buffer;
        return false;
    }
    begin = slot.buffer + offset;
    end = begin + std::min(m_BlockSize, command.m_Size - offset);
    slot.locked = 1;
    return true;
}

void FileCacherRead::PrefetchBlock(uint64_t block)
{
    if (ReadsBlocksHere())
        return;
    if (m_Held != nullptr && block * m_BlockSize >= m_HeldStart && block * m_BlockSize < m_HeldEnd)
        return;
    if (FindSlotHolding(block) >= 0)
        return;
    for (int i = kSlotCount - 1; i >= 0; --i)
    {
        if (!m_Slots[i].locked && !IsQueued(i))
        {
            QueueSpanRead(SpanStart(block), i);
            return;
        }
    }
}

void FileCacherRead::UnlockBlock(uint64_t block)
{
    int holding = FindSlotHolding(block);
    if (holding >= 0)
        m_Slots[holding].locked = 0;
}

File* FileCacherRead::FileHere()
{
    if (m_FileHere.IsOpen())
        return &m_FileHere;
    // A failed open is tried again at the next read, as a fresh open was.
    VANTU_FAIL_IF(!m_FileHere.Open(m_Path, FileOpenMode::Read, 0), nullptr,
                  Format("Could not open file %s for read", m_Path.c_str()));
    return &m_FileHere;
}

bool FileCacherRead::DirectRead(uint8_t* buffer, uint64_t position, uint64_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        LogStringWithMode("m_FileSize - position < size", kLogModeOutOfMemory);
    else if (m_Held != nullptr && position >= m_HeldStart && position <= m_HeldEnd && m_HeldEnd - position >= size)
    {
        memcpy(buffer, m_Held + (position - m_HeldStart), (size_t)size);
        return true;
    }
    if (size >= kReadAheadBytes)
    {
        // Read here: handing a read this large to the read thread and waiting
        // for it costs more, in wake-ups and in a second thread's time on a
        // busy machine, than opening the file once more.
        File* file = FileHere();
        if (file == nullptr)
            return false;
        // A short read is a failure: the caller asked for exactly size bytes.
        int64_t count = file->ReadAt(position, buffer, size);
        return count >= 0 && (uint64_t)count == size;
    }
    m_DirectCommand.m_Path = m_Path;
    m_DirectCommand.m_Buffer = buffer;
    m_DirectCommand.m_Size = size;
    m_DirectCommand.m_Offset = position;
    AsyncReadRequest(m_DirectCommand);
    AsyncReadWaitDone(m_DirectCommand);
    return m_DirectCommand.GetStatus() == kAsyncReadCompleted;
}
