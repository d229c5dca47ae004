/*
 * Keeps posted work in one locked vector and runs it in batches taken by RunMainQueue.
 */
#include "Platform/Foundation/MainQueue.h"

#include <vector>

#include "Runtime/Threads/Mutex.h"

namespace Foundation
{
namespace
{
// Built on first use, so posting works even from another file's static initializer.
Mutex& QueueLock()
{
    static Mutex s_Lock;
    return s_Lock;
}
std::vector<std::function<void()>>& QueueWork()
{
    static std::vector<std::function<void()>> s_Work;
    return s_Work;
}
}  // namespace

void DispatchToMainQueue(std::function<void()> work)
{
    if (!work)
        return;
    ScopedMutexLock lock(QueueLock());
    QueueWork().push_back(std::move(work));
}

int RunMainQueue()
{
    // Swapping the batch out lets items run without the lock, so an item may itself post.
    std::vector<std::function<void()>> work;
    {
        ScopedMutexLock lock(QueueLock());
        work.swap(QueueWork());
    }
    for (std::function<void()>& item : work)
        item();
    return int(work.size());
}

int PendingMainQueueWork()
{
    ScopedMutexLock lock(QueueLock());
    return int(QueueWork().size());
}
}  // namespace Foundation
