// The inventory text of 30 slots written and read back against the same four
// columns joined and split with string.Join and Split in plain C#, and one
// frame of 32 remote characters receiving an unchanged equipment text, against
// the 16.7 ms frame it must take at most 1% of.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
const int kSlots = 30;
const int kRemoteCharacters = 32;
// Round trips per call into the runtime, so the call's own cost stays small.
const int kTextRepeats = 100;
const int kFrames = 10;
const double kFrameSeconds = 1.0 / 60.0;

bool CallInventoryLoop(benchmark::State& state, const char* name, int count, int32_t& result)
{
    ScriptingClass* loops = GetScriptManager().GetScriptingClass("", "", "InventoryLoops");
    ScriptingMethod method = loops != nullptr ? ScriptingClassFindMethod(loops, name, 1, 0) : ScriptingMethod();
    ScriptingInvocation invocation(method);
    invocation.arguments.AddInt(count);
    ScriptingException* exception = nullptr;
    ScriptingObject* boxed = invocation.Invoke(&exception);
    if (exception != nullptr || boxed == nullptr)
    {
        state.SkipWithError("the inventory loop threw");
        return false;
    }
    result = *static_cast<int32_t*>(ScriptingObjectUnbox(boxed));
    return true;
}

// The catalogue, the inventory and the remote copies, made once for the run.
bool StartInventories(benchmark::State& state)
{
    static int s_Ready = 0;
    if (s_Ready == 0)
    {
        int32_t slots = 0;
        s_Ready = ListSharedScriptingAssembly("GameScripts.dll") &&
                          ListSharedScriptingAssembly("InventoryBenchmarkLoops.dll") &&
                          CallInventoryLoop(state, "Setup", 0, slots) && slots == kSlots
                      ? 1
                      : -1;
    }
    if (s_Ready < 0)
        state.SkipWithError("the inventories could not be made");
    return s_Ready > 0;
}

void RunText(benchmark::State& state, const char* name)
{
    int32_t slots = 0;
    if (!StartInventories(state) || !CallInventoryLoop(state, name, 1, slots))
        return;
    for (auto _ : state)
    {
        if (!CallInventoryLoop(state, name, kTextRepeats, slots) || slots != kSlots * kTextRepeats)
        {
            state.SkipWithError("a round trip lost slots");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTextRepeats);
}

void InventoryText_Ours(benchmark::State& state)
{
    RunText(state, "TextOurs");
}
BENCHMARK(InventoryText_Ours);

void InventoryText_Peer(benchmark::State& state)
{
    RunText(state, "TextPeer");
}
BENCHMARK(InventoryText_Peer);

// "frame_share" is the part of a 60 Hz frame the 32 receivers take.
void EquipmentTextFrame(benchmark::State& state)
{
    int32_t unchanged = 0;
    if (!StartInventories(state) || !CallInventoryLoop(state, "EquipmentFrame", 1, unchanged))
        return;
    for (auto _ : state)
    {
        if (!CallInventoryLoop(state, "EquipmentFrame", kFrames, unchanged) || unchanged != kFrames * kRemoteCharacters)
        {
            state.SkipWithError("an unchanged text rebuilt a copy");
            return;
        }
    }
    state.counters["frame_share"] = benchmark::Counter((double)state.iterations() * kFrames * kFrameSeconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EquipmentTextFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
