// One inertia frame of a scroll rect over 200 content children with both
// scrollbars, against the same bounds, inertia and scrollbar arithmetic
// written plainly in C# over the content's four corners.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const UIBench::ManagedBench kScrollBench = {"UIScrollBenchmarks.dll", "UIScrollBenchmarks"};

// Both sides read the unscaled frame time: a time manager whose clock made
// one 0.02 s frame, found or made here and kept for the program's life.
void EnsureFrameTime()
{
    static ManualRealClock* s_Clock = nullptr;
    if (s_Clock != nullptr || GetManagerFromTable(kTimeManagerSlot) != nullptr)
        return;
    s_Clock = new ManualRealClock();
    TimeManager* time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, time);
    LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
    time->Update();
    s_Clock->Advance(0.02);
    time->Update();
}

bool ScrollBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kScrollBench.assembly))
        {
            SetIsRuntimePlaying(true);
            EnsureFrameTime();
            s_Ready = UIBench::CallBenchSetup(kScrollBench, "Setup");
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the scroll benchmark assembly did not start");
    return s_Ready == 1;
}

void RunScrollBench(benchmark::State& state, const char* method, int count)
{
    if (ScrollBenchReady(state))
        UIBench::RunManagedBench(state, kScrollBench, method, count, UIBench::WarmUp::kEveryItem,
                                 "the managed benchmark did not move the content every frame");
}

// 1,000 inertia frames.
void ScrollInertiaFrame_Ours(benchmark::State& state)
{
    RunScrollBench(state, "ScrollInertiaFrame_Ours", (int)BenchmarkDataSize(1000));
}
BENCHMARK(ScrollInertiaFrame_Ours)->Unit(benchmark::kMillisecond);

void ScrollInertiaFrame_Peer(benchmark::State& state)
{
    RunScrollBench(state, "ScrollInertiaFrame_Peer", (int)BenchmarkDataSize(1000));
}
BENCHMARK(ScrollInertiaFrame_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
