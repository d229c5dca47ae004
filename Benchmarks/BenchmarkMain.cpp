// Benchmarks run inside a started runtime, like the player and the tests.
#include <benchmark/benchmark.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

// Defined by programs whose peers start threads of their own (TBB): those
// threads finish before the runtime's memory goes.
void FinishPeerThreads() __attribute__((weak));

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
    if (FinishPeerThreads != nullptr)
        FinishPeerThreads();

    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return 0;
}
