/*
 * Reserves one of four shared slots before attaching a thread and returns it after detaching, so
 * the counter never falls below the number of threads attached here.
 */
#include "Runtime/Mono/ScriptingThreadAttachScope.h"

#include <atomic>

#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
constexpr int kMaxAttachedThreads = 4;
std::atomic<int> g_AttachedThreads{0};
}  // namespace

ScriptingThreadAttachScope::ScriptingThreadAttachScope(ScriptingDomain* domain)
{
    if (IsMainThread() || GetCurrentScriptingThread() != nullptr)
        return;
    int count = g_AttachedThreads.load();
    do
    {
        // A failed exchange reloads count, so the limit is tested again: two threads that both
        // read 3 cannot both take the last slot.
        if (count >= kMaxAttachedThreads)
            return;
    } while (!g_AttachedThreads.compare_exchange_weak(count, count + 1));
    m_Thread = AttachCurrentThreadToScripting(domain);
    if (m_Thread == nullptr)
        g_AttachedThreads.fetch_sub(1);
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    if (m_Thread == nullptr)
        return;
    DetachScriptingThread(m_Thread);
    g_AttachedThreads.fetch_sub(1);
}

int ScriptingThreadAttachScope::AttachedCount()
{
    return g_AttachedThreads.load();
}
