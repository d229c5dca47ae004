// The UI's layout rebuild and text vertex fill against the plain C# a script
// would write for the same work: the same sums and placements over arrays
// with the same rect-transform writes, and the generators' vertices copied
// with the same scale.
#include <benchmark/benchmark.h>

#include <string>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
const UIBench::ManagedBench kLayoutBench = {"UILayoutBenchmarks.dll", "UILayoutBenchmarks"};

ScriptingInvocation LayoutBenchCall(const char* method)
{
    return UIBench::BenchCall(kLayoutBench, method);
}

std::string CallForText(const char* method)
{
    ScriptingException* exception = nullptr;
    ScriptingObject* result = LayoutBenchCall(method).Invoke(&exception);
    return result != nullptr && exception == nullptr ? ScriptingStringToUTF8((ScriptingString*)result) : "";
}

int CallCount(const char* method, int count)
{
    ScriptingInvocation call = LayoutBenchCall(method);
    call.arguments.AddInt(count);
    ScriptingException* exception = nullptr;
    ScriptingObject* result = call.Invoke(&exception);
    return result != nullptr && exception == nullptr ? *static_cast<int*>(ScriptingObjectUnbox(result)) : 0;
}

// The pair must leave the same placements: each side runs once on a layout
// the other one made.
bool LayoutBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kLayoutBench.assembly) &&
            UIBench::CallBenchSetup(kLayoutBench, "SetupLayout") && CallCount("Layout_Ours", 1) == 1)
        {
            const std::string ours = CallForText("LayoutResult");
            CallCount("Layout_Peer", 1);
            const std::string peer = CallForText("LayoutResult");
            s_Ready = !ours.empty() && ours == peer ? 1 : 0;
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the layout pair did not start or placed differently");
    return s_Ready == 1;
}

// 200 labels over a static font of printable ASCII, made once; nothing in
// the benchmark program unloads unused assets.
bool TextBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kLayoutBench.assembly))
        {
            Font* font = MakeTestFont();
            StaticTestFontMetrics metrics;
            FillStaticTestFont(*font, metrics);
            s_Ready = UIBench::CallBenchSetup(kLayoutBench, "SetupText", {ScriptingWrapperFor(font)});
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the text pair did not start");
    return s_Ready == 1;
}

void RunLayoutBench(benchmark::State& state, const char* method, int count, int itemsPerCall)
{
    UIBench::RunManagedBench(state, kLayoutBench, method, count, UIBench::WarmUp::kSomeWork,
                             "the managed benchmark did no work", itemsPerCall);
}

// A column of 20 rows of 10 layout elements, laid out whole.
void LayoutRebuild_Ours(benchmark::State& state)
{
    if (LayoutBenchReady(state))
        RunLayoutBench(state, "Layout_Ours", (int)BenchmarkDataSize(10), 1);
}
BENCHMARK(LayoutRebuild_Ours)->Unit(benchmark::kMillisecond);

void LayoutRebuild_Peer(benchmark::State& state)
{
    if (LayoutBenchReady(state))
        RunLayoutBench(state, "Layout_Peer", (int)BenchmarkDataSize(10), 1);
}
BENCHMARK(LayoutRebuild_Peer)->Unit(benchmark::kMillisecond);

// 200 unchanged labels' vertices.
void TextFill_Ours(benchmark::State& state)
{
    if (TextBenchReady(state))
        RunLayoutBench(state, "FillText_Ours", (int)BenchmarkDataSize(10), 200);
}
BENCHMARK(TextFill_Ours)->Unit(benchmark::kMillisecond);

void TextFill_Peer(benchmark::State& state)
{
    if (TextBenchReady(state))
        RunLayoutBench(state, "FillText_Peer", (int)BenchmarkDataSize(10), 200);
}
BENCHMARK(TextFill_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
