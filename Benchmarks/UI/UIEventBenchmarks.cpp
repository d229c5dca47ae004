// The UI's event execution up a hierarchy and its sorted raycast, each
// against the plain C# a script would write for the same work.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const UIBench::ManagedBench kEventBench = {"UIEventBenchmarks.dll", "UIBenchmarks"};

bool Ready(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kEventBench.assembly))
        {
            // Raycasters register when enabled, which needs a playing runtime.
            SetIsRuntimePlaying(true);
            s_Ready = UIBench::CallBenchSetup(kEventBench, "Setup");
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the UI benchmark assembly did not start");
    return s_Ready == 1;
}

void RunManaged(benchmark::State& state, const char* method, int count)
{
    if (Ready(state))
        UIBench::RunManagedBench(state, kEventBench, method, count, UIBench::WarmUp::kAnyAnswer, nullptr);
}

// A click executed up a 10-deep chain whose top object handles it; the peer
// asks each object as a script would and delivers only to enabled handlers.
void HierarchyClick_Ours(benchmark::State& state)
{
    RunManaged(state, "HierarchyClick_Ours", (int)BenchmarkDataSize(100000));
}
BENCHMARK(HierarchyClick_Ours)->Unit(benchmark::kMillisecond);

void HierarchyClick_Peer(benchmark::State& state)
{
    RunManaged(state, "HierarchyClick_Peer", (int)BenchmarkDataSize(100000));
}
BENCHMARK(HierarchyClick_Peer)->Unit(benchmark::kMillisecond);

// The first handler called with nothing asked of it: a lower bound.
void HierarchyClick_Bound(benchmark::State& state)
{
    RunManaged(state, "HierarchyClick_Bound", (int)BenchmarkDataSize(100000));
}
BENCHMARK(HierarchyClick_Bound)->Unit(benchmark::kMillisecond);

// Four raycasters of 50 records each, gathered and sorted: the peer asks the
// same raycasters and sorts by the same keys; the bound sorts a ready copy.
void RaycastAll_Ours(benchmark::State& state)
{
    RunManaged(state, "RaycastAll_Ours", (int)BenchmarkDataSize(1000));
}
BENCHMARK(RaycastAll_Ours)->Unit(benchmark::kMillisecond);

void RaycastAll_Peer(benchmark::State& state)
{
    RunManaged(state, "RaycastAll_Peer", (int)BenchmarkDataSize(1000));
}
BENCHMARK(RaycastAll_Peer)->Unit(benchmark::kMillisecond);

void RaycastAll_Bound(benchmark::State& state)
{
    RunManaged(state, "RaycastAll_Bound", (int)BenchmarkDataSize(1000));
}
BENCHMARK(RaycastAll_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
