#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

enum AsyncReadStatus
{
    kAsyncReadCompleted = 0,
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotQueued = 3,
};

enum AsyncReadKind
{
    kAsyncReadKindRead = 0,
    // Lets go of the read thread's open file of the command's path.
    kAsyncReadKindCloseFile = 1,
    kAsyncReadKindCloseAllFiles = 2,
};

// A read request for the asynchronous read thread. The caller owns it and
// keeps it alive and unchanged from AsyncReadRequest until it has completed
// (AsyncReadWaitDone returns); it may then be queued again.
struct AsyncReadCommand
{
    AsyncReadCommand() = default;
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    // Safe to call from any thread while the command is queued.
    int32_t GetStatus() const { return AtomicLoad<kAtomicAcquire>(&m_Status); }

    std::string m_Path;
    void* m_Buffer = nullptr;
    uint64_t m_Size = 0;
    // A full 64-bit file position: files beyond 4 GiB read at their real offsets.
    uint64_t m_Offset = 0;
    // An AsyncReadStatus; written by the manager under its lock while queued.
    int32_t m_Status = kAsyncReadNotQueued;
    int32_t m_Kind = kAsyncReadKindRead;
    bool m_Waiting = false;
    Semaphore m_Completion;
};

// Starts the read thread; the player calls it once during engine start-up.
void CreateAsyncReadManager();
// Stops the thread and releases its files. Commands that were still queued
// complete with kAsyncReadFailed, so nobody waits for them forever; commands
// queued with no manager running fail at once the same way.
void DestroyAsyncReadManager();

// Queues the command (status becomes kAsyncReadQueued).
void AsyncReadRequest(AsyncReadCommand& command);
// Blocks until the command is no longer queued; returns at once for a
// command that was never queued or has completed.
void AsyncReadWaitDone(AsyncReadCommand& command);
// Makes the read thread close its open file of the path, and waits for it.
void AsyncReadCloseFile(const char* path);
