// Benchmarks run inside a started runtime, like the player and the tests.
#include <benchmark/benchmark.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return 0;
}
