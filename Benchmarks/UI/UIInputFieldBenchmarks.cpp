// The input field: the label update of a focused single-line field of 200
// characters as its caret moves by one, against a text generator laying out
// the same text with the same settings; and one character typed on the
// on-screen keyboard into a multi-line field of 1,000 characters (validation
// of the whole text, the label, the caret), which has no peer: its time per
// character is the figure.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
const UIBench::ManagedBench kInputFieldBench = {"UIInputFieldBenchmarks.dll", "UIInputFieldBenchmarks"};

bool InputFieldBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kInputFieldBench.assembly))
        {
            SetIsRuntimePlaying(true);
            KeyboardKit::ResetKeyboard();
            Font* font = MakeDynamicTestFont("DejaVuSans.ttf", 16);
            s_Ready = UIBench::CallBenchSetup(kInputFieldBench, "Setup",
                                              {font != nullptr ? ScriptingWrapperFor(font) : nullptr});
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the input field benchmark assembly did not start");
    return s_Ready == 1;
}

void RunInputFieldBench(benchmark::State& state, const char* method, int count)
{
    if (InputFieldBenchReady(state))
        UIBench::RunManagedBench(state, kInputFieldBench, method, count, UIBench::WarmUp::kEveryItem,
                                 "the managed benchmark did not do its work");
}

// 100 label updates, each after a caret move by one.
void UpdateLabel_Ours(benchmark::State& state)
{
    RunInputFieldBench(state, "UpdateLabel_Ours", (int)BenchmarkDataSize(100));
}
BENCHMARK(UpdateLabel_Ours)->Unit(benchmark::kMillisecond);

// 100 layouts of the same text with the same settings.
void UpdateLabel_Peer(benchmark::State& state)
{
    RunInputFieldBench(state, "UpdateLabel_Peer", (int)BenchmarkDataSize(100));
}
BENCHMARK(UpdateLabel_Peer)->Unit(benchmark::kMillisecond);

// 10 typed characters; the time per item is the time per character.
void TypeCharacter_Ours(benchmark::State& state)
{
    RunInputFieldBench(state, "TypeCharacter_Ours", (int)BenchmarkDataSize(10));
}
BENCHMARK(TypeCharacter_Ours)->Unit(benchmark::kMillisecond);
}  // namespace
