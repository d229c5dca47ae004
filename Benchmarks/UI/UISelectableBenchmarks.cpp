// The selectables' navigation search: one direction among 500 enabled
// controls against a plain C# loop over an array of their centres computing
// the same score.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const char* kSelectableAssembly = "UISelectableBenchmarks.dll";

ScriptingInvocation SelectableBenchCall(const char* method)
{
    return ScriptingInvocation::ScriptingInvocationByName(kSelectableAssembly, "UISelectableBenchmarks", "Bench",
                                                          method);
}

bool SelectableBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kSelectableAssembly))
        {
            SetIsRuntimePlaying(true);
            ScriptingException* exception = nullptr;
            ScriptingObject* result = SelectableBenchCall("Setup").Invoke(&exception);
            s_Ready = exception == nullptr && result != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(result));
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the selectable benchmark assembly did not start");
    return s_Ready == 1;
}

void RunSelectableBench(benchmark::State& state, const char* method, int count)
{
    if (!SelectableBenchReady(state))
        return;
    ScriptingInvocation call = SelectableBenchCall(method);
    ScriptingInvocation collections = SelectableBenchCall("Collections");
    ScriptingException* exception = nullptr;
    call.arguments.AddInt(count);
    ScriptingObject* warm = call.Invoke(&exception);
    if (warm == nullptr || *static_cast<int*>(ScriptingObjectUnbox(warm)) != count)
    {
        state.SkipWithError("the managed benchmark found nothing");
        return;
    }
    int before = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    for (auto _ : state)
    {
        ScriptingObject* result = call.Invoke(&exception);
        benchmark::DoNotOptimize(result);
    }
    int after = *static_cast<int*>(ScriptingObjectUnbox(collections.Invoke(&exception)));
    // Neither side allocates per search: any collection is a fault.
    state.counters["collections"] = after - before;
    state.SetItemsProcessed(state.iterations() * count);
    if (exception != nullptr)
        state.SkipWithError("the managed benchmark threw");
}

// 100 searches to the right among 500 selectables.
void FindSelectable_Ours(benchmark::State& state)
{
    RunSelectableBench(state, "FindSelectable_Ours", (int)BenchmarkDataSize(100));
}
BENCHMARK(FindSelectable_Ours)->Unit(benchmark::kMillisecond);

void FindSelectable_Peer(benchmark::State& state)
{
    RunSelectableBench(state, "FindSelectable_Peer", (int)BenchmarkDataSize(100));
}
BENCHMARK(FindSelectable_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
