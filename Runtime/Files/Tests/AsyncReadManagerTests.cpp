#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Tests/AsyncReadTestSupport.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
typedef AsyncReadFixture FilesAsyncReadManager;

// Queues a read and waits for it; returns the final status.
int32_t ReadNow(const std::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    AsyncReadCommand command;
    command.m_Path = path;
    command.m_Buffer = buffer;
    command.m_Offset = offset;
    command.m_Size = size;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    return command.GetStatus();
}

TEST_F(FilesAsyncReadManager, ReadsCompleteOnlyWhenEveryByteArrived)
{
    std::string path = m_Folder.Write("data.bin", "0123456789");
    struct Case
    {
        const char* name;
        std::string path;
        uint64_t offset;
        uint64_t size;
        int32_t status;
        const char* bytes;
    };
    const Case cases[] = {
        {"whole file", path, 0, 10, kAsyncReadCompleted, "0123456789"},
        {"inner range", path, 3, 4, kAsyncReadCompleted, "3456"},
        {"no bytes", path, 10, 0, kAsyncReadCompleted, ""},
        {"runs past the end", path, 6, 8, kAsyncReadFailed, "6789"},
        {"starts past the end", path, 20, 1, kAsyncReadFailed, ""},
        {"missing file", m_Folder.Path() + "/missing.bin", 0, 1, kAsyncReadFailed, ""},
    };
    AsyncReadLogCapture log;
    for (const Case& c : cases)
    {
        char buffer[16] = {};
        EXPECT_EQ(ReadNow(c.path, buffer, c.offset, c.size), c.status) << c.name;
        // A short read fails, and the buffer holds what did arrive.
        EXPECT_EQ(std::string(buffer, strlen(c.bytes)), c.bytes) << c.name;
    }
    std::vector<std::string> messages = log.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not open file " + m_Folder.Path() + "/missing.bin for read");
}

TEST_F(FilesAsyncReadManager, WaitingOnACommandThatIsNotQueuedReturnsAtOnce)
{
    AsyncReadCommand command;
    EXPECT_EQ(command.GetStatus(), kAsyncReadNotQueued);
    AsyncReadWaitDone(command);
    EXPECT_EQ(command.GetStatus(), kAsyncReadNotQueued);

    char byte = 0;
    ASSERT_EQ(ReadNow(m_Folder.Write("one.bin", "x"), &byte, 0, 1), kAsyncReadCompleted);
    AsyncReadCommand completed;
    completed.m_Path = m_Folder.Path() + "/one.bin";
    completed.m_Buffer = &byte;
    completed.m_Size = 1;
    AsyncReadRequest(completed);
    AsyncReadWaitDone(completed);
    // A second wait on a completed command does not block.
    AsyncReadWaitDone(completed);
    EXPECT_EQ(completed.GetStatus(), kAsyncReadCompleted);
}

// An open file can still be read after its name is removed, so a read that
// succeeds after the unlink was served by a file the read thread kept open.
TEST_F(FilesAsyncReadManager, KeepsTheFiveFilesReadLastOpen)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(m_Folder.Write("file" + std::to_string(i) + ".bin", std::string(1, (char)('a' + i))));

    char byte = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ReadNow(paths[i], &byte, 0, 1), kAsyncReadCompleted);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(unlink(paths[i].c_str()), 0);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(ReadNow(paths[i], &byte, 0, 1), kAsyncReadCompleted) << i;
        EXPECT_EQ(byte, 'a' + i);
    }

    // Read in the order 0..4, so file 0 is the least recently used: the sixth
    // file takes its slot, and the next read of file 0 has to reopen it.
    ASSERT_EQ(ReadNow(paths[5], &byte, 0, 1), kAsyncReadCompleted);
    AsyncReadLogCapture log;
    EXPECT_EQ(ReadNow(paths[0], &byte, 0, 1), kAsyncReadFailed);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Could not open file " + paths[0] + " for read"});
    // The failed open took the slot of file 1 and left it empty; 2..4 stay open.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(ReadNow(paths[i], &byte, 0, 1), kAsyncReadCompleted) << i;
}

TEST_F(FilesAsyncReadManager, CloseFileLetsGoOfTheOpenFile)
{
    std::string path = m_Folder.Write("closed.bin", "c");
    char byte = 0;
    ASSERT_EQ(ReadNow(path, &byte, 0, 1), kAsyncReadCompleted);
    ASSERT_EQ(unlink(path.c_str()), 0);

    AsyncReadCommand close;
    close.m_Path = path;
    close.m_Kind = kAsyncReadKindCloseFile;
    AsyncReadRequest(close);
    AsyncReadWaitDone(close);
    EXPECT_EQ(close.GetStatus(), kAsyncReadCompleted);
    AsyncReadLogCapture log;
    EXPECT_EQ(ReadNow(path, &byte, 0, 1), kAsyncReadFailed);

    // Closing a path the thread does not hold completes as well.
    AsyncReadCommand notHeld;
    notHeld.m_Path = m_Folder.Path() + "/never-read.bin";
    notHeld.m_Kind = kAsyncReadKindCloseFile;
    AsyncReadRequest(notHeld);
    AsyncReadWaitDone(notHeld);
    EXPECT_EQ(notHeld.GetStatus(), kAsyncReadCompleted);

    AsyncReadCommand unknownKind;
    unknownKind.m_Kind = 7;
    AsyncReadRequest(unknownKind);
    AsyncReadWaitDone(unknownKind);
    EXPECT_EQ(unknownKind.GetStatus(), kAsyncReadFailed);
}

TEST_F(FilesAsyncReadManager, OffsetsBeyondFourGiBReadTheirOwnBytes)
{
    AsyncReadTestHandler files;
    const uint64_t kSize = (uint64_t)5 << 30;
    files.AddFile("virtual:/huge.bin", kSize);
    struct Case
    {
        uint64_t offset;
        uint64_t size;
    };
    const Case cases[] = {{((uint64_t)4 << 30) + 12345, 64}, {kSize - 16, 16}, {((uint64_t)1 << 32) - 8, 16}};
    for (const Case& c : cases)
    {
        uint8_t buffer[64];
        ASSERT_EQ(ReadNow("virtual:/huge.bin", buffer, c.offset, c.size), kAsyncReadCompleted);
        for (uint64_t i = 0; i < c.size; ++i)
            ASSERT_EQ(buffer[i], AsyncReadTestHandler::ByteAt(c.offset + i)) << c.offset << "+" << i;
    }
    std::vector<AsyncReadTestHandler::ReadCall> reads = files.TakeReads();
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].offset, cases[0].offset);
    EXPECT_EQ(reads[1].offset, cases[1].offset);

    EXPECT_EQ(files.GetOpenCount(), 1);
    AsyncReadCommand closeAll;
    closeAll.m_Kind = kAsyncReadKindCloseAllFiles;
    AsyncReadRequest(closeAll);
    AsyncReadWaitDone(closeAll);
    EXPECT_EQ(closeAll.GetStatus(), kAsyncReadCompleted);
    EXPECT_EQ(files.GetOpenCount(), 0);
}

TEST_F(FilesAsyncReadManager, ThreadsQueueAndWaitAtTheSameTime)
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += (char)(i * 7);
    struct Reader
    {
        std::string path;
        int failures = 0;

        static void* Run(void* self)
        {
            Reader& reader = *static_cast<Reader*>(self);
            for (int i = 0; i < 200; ++i)
            {
                uint64_t offset = (uint64_t)(i * 37) % 4000;
                uint8_t buffer[96];
                if (ReadNow(reader.path, buffer, offset, sizeof(buffer)) != kAsyncReadCompleted)
                    ++reader.failures;
                for (size_t k = 0; k < sizeof(buffer); ++k)
                {
                    if (buffer[k] != (uint8_t)((offset + k) * 7))
                    {
                        ++reader.failures;
                        break;
                    }
                }
            }
            return nullptr;
        }
    };
    std::string path = m_Folder.Write("shared.bin", bytes);
    Reader readers[4];
    Thread threads[4];
    for (int i = 0; i < 4; ++i)
    {
        readers[i].path = path;
        threads[i].Run(Reader::Run, &readers[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        threads[i].WaitForExit();
        EXPECT_EQ(readers[i].failures, 0) << i;
    }
}

// The read thread is held inside the failed open of one command (its error is
// logged on the read thread), so the commands queued after it are still
// waiting when the manager stops.
Semaphore* s_ReadThreadInside = nullptr;
Semaphore* s_ReleaseReadThread = nullptr;
void HoldReadThread(const std::string& entry, int, const char*, int, int, int, int, void*)
{
    if (entry.find("hold-here") != std::string::npos)
    {
        s_ReadThreadInside->Signal();
        s_ReleaseReadThread->WaitForSignal();
    }
}

void* DestroyManager(void*)
{
    DestroyAsyncReadManager();
    return nullptr;
}

TEST_F(FilesAsyncReadManager, ShutdownFailsWhatIsStillQueued)
{
    Semaphore inside, release;
    s_ReadThreadInside = &inside;
    s_ReleaseReadThread = &release;
    SetLogEntryCallback(HoldReadThread);

    std::string path = m_Folder.Write("late.bin", "late");
    AsyncReadCommand held;
    held.m_Path = m_Folder.Path() + "/hold-here";
    held.m_Size = 1;
    AsyncReadRequest(held);
    inside.WaitForSignal();

    char buffers[3][4];
    AsyncReadCommand queued[3];
    for (int i = 0; i < 3; ++i)
    {
        queued[i].m_Path = path;
        queued[i].m_Buffer = buffers[i];
        queued[i].m_Size = 4;
        AsyncReadRequest(queued[i]);
        EXPECT_EQ(queued[i].GetStatus(), kAsyncReadQueued);
    }

    Thread stopper;
    stopper.Run(DestroyManager, nullptr);
    // These return only because the stopping manager fails the commands.
    for (AsyncReadCommand& command : queued)
    {
        AsyncReadWaitDone(command);
        EXPECT_EQ(command.GetStatus(), kAsyncReadFailed);
    }
    release.Signal();
    stopper.WaitForExit();
    SetLogEntryCallback(nullptr);
    EXPECT_EQ(held.GetStatus(), kAsyncReadFailed);

    // With no manager nothing would ever read a command: it fails at once.
    AsyncReadCommand afterwards;
    afterwards.m_Path = path;
    afterwards.m_Buffer = buffers[0];
    afterwards.m_Size = 4;
    AsyncReadRequest(afterwards);
    AsyncReadWaitDone(afterwards);
    EXPECT_EQ(afterwards.GetStatus(), kAsyncReadFailed);
    AsyncReadCloseFile(path.c_str());

    // A new manager serves requests again.
    CreateAsyncReadManager();
    EXPECT_EQ(ReadNow(path, buffers[0], 0, 4), kAsyncReadCompleted);
}
}  // namespace
