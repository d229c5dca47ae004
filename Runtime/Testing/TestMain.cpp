// Test programs start and stop the runtime the way the player does, so every
// test runs with the allocator set active and the init callbacks done.
#include <gtest/gtest.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return result;
}
