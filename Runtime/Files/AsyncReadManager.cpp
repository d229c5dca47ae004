#include "Runtime/Files/AsyncReadManager.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Serves every read request of the process on one thread and keeps the files
// it read last open, so block after block of a data file costs no reopening.
class AsyncReadManager
{
public:
    enum
    {
        kCachedFileCount = 5,
        kSpinIterations = 4000,
    };

    AsyncReadManager();
    ~AsyncReadManager();

    void Request(AsyncReadCommand& command);
    void WaitDone(AsyncReadCommand& command);
    // Stops the thread; afterwards every request fails at once.
    void Stop();

private:
    struct CachedFile
    {
        File file;
        std::string path;
        // 0 for an empty slot.
        int32_t stamp = 0;
    };

    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void Handle(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, int32_t status);
    // Under the lock.
    void CompleteLocked(AsyncReadCommand& command, int32_t status);
    File* OpenCachedFile(const std::string& path);
    void CloseCachedFile(CachedFile& slot);
    // Spins a little while for the condition, so that a reader streaming
    // block after block hands blocks over without putting either thread to
    // sleep; false when it did not come true in time (or spinning cannot help
    // because there is only one processor).
    template <class Condition>
    bool SpinBriefly(Condition condition) const;

    dynamic_array<AsyncReadCommand*> m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_WakeUp;
    // Set under the lock when the manager stops taking commands.
    bool m_Stopping;
    // Whether m_Pending holds commands; read without the lock while spinning.
    bool m_HasPending;
    bool m_MaySpin;

    // Touched by the read thread only (and by the destructor once it has ended).
    CachedFile m_Files[kCachedFileCount];
    int32_t m_UseCounter;
};

AsyncReadManager* s_Manager = nullptr;

AsyncReadManager::AsyncReadManager()
    : m_Pending(kMemDynamicArray),
      m_Stopping(false),
      m_HasPending(false),
      m_MaySpin(GetAvailableProcessorCount() > 1),
      m_UseCounter(0)
{
    m_Pending.reserve(16);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(ThreadEntry, this, 0, -1);
    // Without its thread nobody would ever complete a queued command.
    if (!m_Thread.IsRunning())
        m_Stopping = true;
}

AsyncReadManager::~AsyncReadManager()
{
    // Stop has run: the thread is gone and nothing is pending.
    for (CachedFile& slot : m_Files)
        CloseCachedFile(slot);
}

void AsyncReadManager::Stop()
{
    {
        // What the thread has not taken yet will never be read: fail it now,
        // so its waiters go on while the thread finishes the batch in hand.
        ScopedMutexLock lock(m_Mutex);
        m_Stopping = true;
        for (AsyncReadCommand* command : m_Pending)
            CompleteLocked(*command, kAsyncReadFailed);
        m_Pending.clear();
        AtomicStore<kAtomicRelease>(&m_HasPending, false);
    }
    m_Thread.SignalQuit();
    m_WakeUp.Signal();
    m_Thread.WaitForExit();
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        ScopedMutexLock lock(m_Mutex);
        if (m_Stopping)
        {
            CompleteLocked(command, kAsyncReadFailed);
            return;
        }
        AtomicStore<kAtomicRelease>(&command.m_Status, (int32_t)kAsyncReadQueued);
        m_Pending.push_back(&command);
        AtomicStore<kAtomicRelease>(&m_HasPending, true);
    }
    m_WakeUp.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadCommand& command)
{
    // Once the status has changed the read thread no longer touches a command
    // that nobody waits on.
    if (SpinBriefly([&command] { return command.GetStatus() != kAsyncReadQueued; }))
        return;
    {
        ScopedMutexLock lock(m_Mutex);
        if (command.GetStatus() != kAsyncReadQueued)
            return;
        command.m_Waiting = true;
    }
    command.m_Completion.WaitForSignal();
    // Taking the lock also waits until the completing thread has let go of the
    // command, so the caller may destroy it as soon as this returns.
    ScopedMutexLock lock(m_Mutex);
    command.m_Waiting = false;
}

void AsyncReadManager::CompleteLocked(AsyncReadCommand& command, int32_t status)
{
    // A caller that does not wait may destroy the command as soon as it sees
    // the status: nothing of it is read after the store unless someone waits,
    // and a waiter cannot return before the signal and this lock.
    bool waiting = command.m_Waiting;
    AtomicStore<kAtomicRelease>(&command.m_Status, status);
    if (waiting)
        command.m_Completion.Signal();
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int32_t status)
{
    ScopedMutexLock lock(m_Mutex);
    CompleteLocked(command, status);
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->ThreadLoop();
    return nullptr;
}

template <class Condition>
bool AsyncReadManager::SpinBriefly(Condition condition) const
{
    if (condition())
        return true;
    if (!m_MaySpin)
        return false;
    for (int i = 0; i < kSpinIterations; ++i)
    {
        SpinLoopPause();
        if (condition())
            return true;
    }
    return false;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(16);
    bool spin = false;
    while (!m_Thread.IsQuitSignaled())
    {
        // After a batch the next request tends to follow at once (the file
        // cacher queues its read-ahead as soon as it takes a block); it is
        // taken without sleeping when it does. The wake-up it signalled is
        // then still counted, and only costs one empty pass later.
        if (!spin || !SpinBriefly([this] { return AtomicLoad<kAtomicAcquire>(&m_HasPending); }))
            m_WakeUp.WaitForSignal();
        {
            ScopedMutexLock lock(m_Mutex);
            batch.assign(m_Pending.begin(), m_Pending.end());
            m_Pending.clear();
            AtomicStore<kAtomicRelease>(&m_HasPending, false);
        }
        spin = !batch.empty();
        for (AsyncReadCommand* command : batch)
            Handle(*command);
        batch.clear();
    }
}

void AsyncReadManager::Handle(AsyncReadCommand& command)
{
    switch (command.m_Kind)
    {
        case kAsyncReadKindCloseAllFiles:
            for (CachedFile& slot : m_Files)
                CloseCachedFile(slot);
            Complete(command, kAsyncReadCompleted);
            return;
        case kAsyncReadKindCloseFile:
            for (CachedFile& slot : m_Files)
            {
                if (slot.stamp != 0 && slot.path == command.m_Path)
                    CloseCachedFile(slot);
            }
            Complete(command, kAsyncReadCompleted);
            return;
        case kAsyncReadKindRead:
        {
            File* file = OpenCachedFile(command.m_Path);
            if (file == nullptr)
            {
                Complete(command, kAsyncReadFailed);
                return;
            }
            // A short read is a failure: the caller asked for exactly size bytes.
            int64_t count = file->ReadAt(command.m_Offset, command.m_Buffer, command.m_Size);
            Complete(command, count >= 0 && (uint64_t)count == command.m_Size ? kAsyncReadCompleted : kAsyncReadFailed);
            return;
        }
        default:
            Complete(command, kAsyncReadFailed);
            return;
    }
}

File* AsyncReadManager::OpenCachedFile(const std::string& path)
{
    ++m_UseCounter;
    for (CachedFile& slot : m_Files)
    {
        if (slot.stamp != 0 && slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return &slot.file;
        }
    }

    CachedFile* oldest = &m_Files[0];
    for (CachedFile& slot : m_Files)
    {
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    }
    CloseCachedFile(*oldest);
    VANTU_FAIL_IF(!oldest->file.Open(path, FileOpenMode::Read, 0), nullptr,
                  Format("Could not open file %s for read", path.c_str()));
    oldest->stamp = m_UseCounter;
    oldest->path = path;
    return &oldest->file;
}

void AsyncReadManager::CloseCachedFile(CachedFile& slot)
{
    if (slot.file.IsOpen())
        slot.file.Close();
    slot.path.clear();
    slot.stamp = 0;
}
}  // namespace

void CreateAsyncReadManager()
{
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(AsyncReadManager, kMemNewDelete);
}

void DestroyAsyncReadManager()
{
    AsyncReadManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    // Requests arriving while the thread winds down still find the manager and
    // are refused by it; only after that is it unreachable.
    manager->Stop();
    s_Manager = nullptr;
    VANTU_DELETE(manager, kMemNewDelete);
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    AsyncReadManager* manager = s_Manager;
    if (manager == nullptr)
    {
        // Nobody would ever read it: fail it now instead of leaving it queued.
        AtomicStore<kAtomicRelease>(&command.m_Status, (int32_t)kAsyncReadFailed);
        return;
    }
    manager->Request(command);
}

void AsyncReadWaitDone(AsyncReadCommand& command)
{
    AsyncReadManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    manager->WaitDone(command);
}

void AsyncReadCloseFile(const char* path)
{
    AsyncReadCommand command;
    command.m_Path = path;
    command.m_Kind = kAsyncReadKindCloseFile;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
}
