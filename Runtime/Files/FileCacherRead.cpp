#include "Runtime/Files/FileCacherRead.h"

#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

FileCacherRead::FileCacherRead(const char* path, uint64_t blockSize)
    : m_BlockSize(blockSize), m_FileSize(0), m_Path(ToAbsolutePath(path))
{
    m_FileSize = GetFileLength(m_Path.c_str());
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(
            AllocateWithLabel((size_t)blockSize, 16, kMemFile, kAllocateOptionNone, "", __LINE__));
        slot.block = -1;
        slot.locked = 0;
    }
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        AsyncReadWaitDone(m_Commands[i]);
        FreeWithLabel(m_Slots[i].buffer, kMemFile);
        m_Slots[i].buffer = nullptr;
    }
    // The read thread keeps its last files open; let go of this one so the
    // file can be replaced or deleted once its reader is gone.
    AsyncReadCloseFile(m_Path.c_str());
}

bool FileCacherRead::QueueBlockRead(uint64_t block, int slot)
{
    uint64_t start = block * m_BlockSize;
    if (m_BlockSize == 0 || start >= m_FileSize || m_Slots[slot].buffer == nullptr)
        return false;
    uint64_t remaining = m_FileSize - start;
    AsyncReadCommand& command = m_Commands[slot];
    command.m_Path = m_Path;
    command.m_Buffer = m_Slots[slot].buffer;
    command.m_Size = remaining < m_BlockSize ? remaining : m_BlockSize;
    command.m_Offset = start;
    m_Slots[slot].block = (int64_t)block;
    AsyncReadRequest(command);
    return true;
}

bool FileCacherRead::LockBlock(uint64_t block, uint8_t*& begin, uint8_t*& end)
{
    int chosen = -1;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].block == (int64_t)block)
        {
            chosen = i;
            break;
        }
    }

    if (chosen >= 0 && m_Commands[chosen].GetStatus() == kAsyncReadFailed)
    {
        // A read-ahead that failed gets one fresh read before a failure is reported.
        QueueBlockRead(block, chosen);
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
        if (!QueueBlockRead(block, chosen))
        {
            // Past the end of the file: nothing to read, and nothing stale to hand out.
            begin = end = m_Slots[chosen].buffer;
            return false;
        }
    }

    int other = 1 - chosen;
    if (!IsQueued(other) && m_Slots[other].block != (int64_t)block + 1)
        QueueBlockRead(block + 1, other);

    AsyncReadCommand& command = m_Commands[chosen];
    AsyncReadWaitDone(command);
    Slot& slot = m_Slots[chosen];
    begin = slot.buffer;
    end = slot.buffer + command.m_Size;
    if (command.GetStatus() != kAsyncReadCompleted)
    {
        // Whatever part arrived is not the block: the caller sees zeros and the
        // failure, and the next lock of this block reads it again.
        memset(slot.buffer, 0, (size_t)command.m_Size);
        slot.block = -1;
        ErrorString(Format("Could not read block %llu of file '%s'", (unsigned long long)block, m_Path.c_str()));
        return false;
    }
    slot.locked = 1;
    return true;
}

void FileCacherRead::PrefetchBlock(uint64_t block)
{
    for (const Slot& slot : m_Slots)
    {
        if (slot.block == (int64_t)block)
            return;
    }
    for (int i = kSlotCount - 1; i >= 0; --i)
    {
        if (!m_Slots[i].locked && !IsQueued(i))
        {
            QueueBlockRead(block, i);
            return;
        }
    }
}

void FileCacherRead::UnlockBlock(uint64_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == (int64_t)block && slot.locked)
        {
            slot.locked = 0;
            return;
        }
    }
}

bool FileCacherRead::DirectRead(uint8_t* buffer, uint64_t position, uint64_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        LogStringWithMode("m_FileSize - position < size", kLogModeOutOfMemory);
    m_DirectCommand.m_Path = m_Path;
    m_DirectCommand.m_Buffer = buffer;
    m_DirectCommand.m_Size = size;
    m_DirectCommand.m_Offset = position;
    AsyncReadRequest(m_DirectCommand);
    AsyncReadWaitDone(m_DirectCommand);
    return m_DirectCommand.GetStatus() == kAsyncReadCompleted;
}
