// The game's touch controls in script loops: a frame of sticks and zones
// under held fingers, the stick's direction rule with its magnet against the
// same sectors computed by division, and the hand-out of new touches against
// the same hit tests and ranking as one plain loop over arrays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kAngles = 1000000;
const int kAssignRounds = 1000;
const int kFrames = 1000;

bool StartRuntime(benchmark::State& state)
{
    if (ListSharedScriptingAssembly("GameScripts.dll") && ListSharedScriptingAssembly("TouchControlBenchmarkLoops.dll"))
        return true;
    state.SkipWithError("the script runtime did not start");
    return false;
}

ScriptingMethod LoopMethod(const char* name)
{
    ScriptingClass* loops = GetScriptManager().GetScriptingClass("", "", "TouchControlLoops");
    return loops != nullptr ? ScriptingClassFindMethod(loops, name, 1, 0) : ScriptingMethod();
}

// One call of a loop method; false (and the benchmark skipped) when it threw.
bool CallLoop(benchmark::State& state, ScriptingMethod method, int count, int32_t& result)
{
    ScriptingInvocation invocation(method);
    invocation.arguments.AddInt(count);
    ScriptingException* exception = nullptr;
    ScriptingObject* boxed = invocation.Invoke(&exception);
    if (exception != nullptr || boxed == nullptr)
    {
        state.SkipWithError("the loop threw");
        return false;
    }
    result = *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
    return true;
}

void RunLoop(benchmark::State& state, const char* name, int count)
{
    if (!StartRuntime(state))
        return;
    ScriptingMethod method = LoopMethod(name);
    int32_t result = 0;
    // Set-up and the first compilation stay out of the timing.
    if (!CallLoop(state, method, 1, result))
        return;
    for (auto _ : state)
    {
        if (!CallLoop(state, method, count, result))
            return;
        benchmark::DoNotOptimize(result);
    }
    state.counters["result"] = result;
}

void DirCodeFromAngle_Ours(benchmark::State& state)
{
    RunLoop(state, "DirCodesOurs", kAngles);
}
BENCHMARK(DirCodeFromAngle_Ours)->Unit(benchmark::kMillisecond);

void DirCodeFromAngle_Peer(benchmark::State& state)
{
    RunLoop(state, "DirCodesPeer", kAngles);
}
BENCHMARK(DirCodeFromAngle_Peer)->Unit(benchmark::kMillisecond);

void TouchAssignment_Ours(benchmark::State& state)
{
    RunLoop(state, "AssignOurs", kAssignRounds);
}
BENCHMARK(TouchAssignment_Ours)->Unit(benchmark::kMillisecond);

void TouchAssignment_Peer(benchmark::State& state)
{
    RunLoop(state, "AssignPeer", kAssignRounds);
}
BENCHMARK(TouchAssignment_Peer)->Unit(benchmark::kMillisecond);

// A frame of four sticks and eight zones with all their fingers held and
// moving; the time per frame is the figure, against a 16.7 ms frame.
void TouchControlFrame(benchmark::State& state)
{
    if (!StartRuntime(state))
        return;
    ScriptingMethod frames = LoopMethod("Frames");
    int32_t result = 0;
    if (!CallLoop(state, frames, 1, result))
        return;
    for (auto _ : state)
    {
        if (!CallLoop(state, frames, kFrames, result))
            return;
        benchmark::DoNotOptimize(result);
    }
    state.counters["frame_us"] = benchmark::Counter((double)state.iterations() * kFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    int32_t collections = 0;
    if (CallLoop(state, LoopMethod("FrameCollections"), kFrames, collections))
        state.counters["collections_per_1000_frames"] = collections;
}
BENCHMARK(TouchControlFrame)->Unit(benchmark::kMillisecond);

// The controller's frame on the assignment's grid of sixteen controls under
// ten fingers, five of them new each frame: at most 2% of a 16.7 ms frame,
// and a managed heap that does not grow over 1,000 frames after the first.
void TouchControllerFrame(benchmark::State& state)
{
    if (!StartRuntime(state))
        return;
    ScriptingMethod frames = LoopMethod("GridFrames");
    int32_t pressed = 0;
    // The frame must press sticks, else it measures nothing.
    if (!CallLoop(state, frames, 2, pressed))
        return;
    if (pressed == 0)
    {
        state.SkipWithError("no stick was pressed");
        return;
    }
    for (auto _ : state)
    {
        if (!CallLoop(state, frames, kFrames, pressed))
            return;
        benchmark::DoNotOptimize(pressed);
    }
    state.counters["frame_us"] = benchmark::Counter((double)state.iterations() * kFrames,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    int32_t collections = 0;
    if (CallLoop(state, LoopMethod("GridFrameCollections"), kFrames, collections))
        state.counters["collections_per_1000_frames"] = collections;
    int32_t growth = 0;
    if (!CallLoop(state, LoopMethod("GridFrameHeapGrowth"), kFrames, growth))
        return;
    state.counters["heap_growth_bytes_per_1000_frames"] = growth;
    // The collector scans stacks conservatively: a stale word may keep a
    // block or two more or less alive between two readings (100,000 frames
    // read the same as 1,000).
    if (growth > 8192)
        state.SkipWithError(("the managed heap grew over 1,000 frames: " + std::to_string(growth) + " bytes").c_str());
}
BENCHMARK(TouchControllerFrame)->Unit(benchmark::kMillisecond);
}  // namespace
