// The UI's event execution up a hierarchy and its sorted raycast, each
// against the plain C# a script would write for the same work.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const char* kAssembly = "UIEventBenchmarks.dll";

bool Ready(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kAssembly))
        {
            // Raycasters register when enabled, which needs a playing runtime.
            SetIsRuntimePlaying(true);
            ScriptingInvocation setup =
                ScriptingInvocation::ScriptingInvocationByName(kAssembly, "UIBenchmarks", "Bench", "Setup");
            ScriptingException* exception = nullptr;
            ScriptingObject* result = setup.method == ScriptingMethod() ? nullptr : setup.Invoke(&exception);
            s_Ready = result != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(result)) ? 1 : 0;
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the UI benchmark assembly did not start");
    return s_Ready == 1;
}

void RunManaged(benchmark::State& state, const char* method, int count)
{
    if (!Ready(state))
        return;
    ScriptingInvocation call =
        ScriptingInvocation::ScriptingInvocationByName(kAssembly, "UIBenchmarks", "Bench", method);
    ScriptingInvocation collections =
        ScriptingInvocation::ScriptingInvocationByName(kAssembly, "UIBenchmarks", "Bench", "Collections");
    ScriptingException* exception = nullptr;
    // One warm-up call, so that first-use allocations and compilation stay out.
    call.arguments.AddInt(count);
    call.Invoke(&exception);
    int before = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    for (auto _ : state)
    {
        ScriptingObject* result = call.Invoke(&exception);
        benchmark::DoNotOptimize(result);
    }
    int after = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    state.counters["collections"] = after - before;
    state.SetItemsProcessed(state.iterations() * count);
    if (exception != nullptr)
        state.SkipWithError("the managed benchmark threw");
}

// A click executed up a 10-deep chain whose top object handles it.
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

// Four raycasters of 50 records each, gathered and sorted.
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
}  // namespace
