/*
 * Checks that a scope attaches at most four worker threads to the script runtime at a time and
 * does not attach the main thread. Six threads each enter a scope and spin there until released,
 * so the counts are read while all of them are held inside.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingThreadAttachScope.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
constexpr int kThreads = 6;
std::atomic<int> g_Inside{0};
std::atomic<int> g_Attached{0};
std::atomic<bool> g_Release{false};

// The inner block ends the scope before the thread function returns, so a joined thread has
// already given up its place.
void* HoldScope(void*)
{
    {
        ScriptingThreadAttachScope scope(GetScriptingDomain());
        if (scope.Attached())
        {
            EXPECT_NE(nullptr, GetCurrentScriptingThread());
            g_Attached.fetch_add(1);
        }
        // Counted after the attach result is stored: once this reaches 6, g_Attached is final.
        g_Inside.fetch_add(1);
        while (!g_Release.load())
            ThreadYield();
    }
    return nullptr;
}
}  // namespace

TEST(MonoThreadAttachScope, AttachesAtMostFourWorkersAtATimeAndNeverTheMainThread)
{
    ASSERT_TRUE(StartSharedScriptingRuntime());
    {
        ScriptingThreadAttachScope scope(GetScriptingDomain());
        EXPECT_FALSE(scope.Attached());
    }
    // Reset here so that a repeated run in the same process starts from zero.
    g_Inside = 0;
    g_Attached = 0;
    g_Release = false;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        thread.Run(HoldScope, nullptr);
    while (g_Inside.load() < kThreads)
        ThreadYield();
    // Of the six threads four attach, and the other two carry on unattached instead of waiting for
    // a place.
    EXPECT_EQ(4, g_Attached.load());
    EXPECT_EQ(4, ScriptingThreadAttachScope::AttachedCount());
    g_Release = true;
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(0, ScriptingThreadAttachScope::AttachedCount());
}
