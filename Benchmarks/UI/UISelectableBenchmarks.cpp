// The selectables' navigation search: one direction among 500 enabled
// controls against the C# loop a script would write over the same controls
// through the public API, and against a bound scoring a ready array of their
// centres (it skips asking which controls take part and where they are now).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const UIBench::ManagedBench kSelectableBench = {"UISelectableBenchmarks.dll", "UISelectableBenchmarks"};

bool SelectableBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kSelectableBench.assembly))
        {
            SetIsRuntimePlaying(true);
            s_Ready = UIBench::CallBenchSetup(kSelectableBench, "Setup");
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the selectable benchmark assembly did not start");
    return s_Ready == 1;
}

void RunSelectableBench(benchmark::State& state, const char* method, int count)
{
    if (SelectableBenchReady(state))
        UIBench::RunManagedBench(state, kSelectableBench, method, count, UIBench::WarmUp::kEveryItem,
                                 "the managed benchmark found nothing");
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

void FindSelectable_Bound(benchmark::State& state)
{
    RunSelectableBench(state, "FindSelectable_Bound", (int)BenchmarkDataSize(100));
}
BENCHMARK(FindSelectable_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
