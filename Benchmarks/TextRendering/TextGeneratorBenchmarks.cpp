// A script's populate of an unchanged 200-character text, answered from the
// generator's cache, against a fresh generation of the same text.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
// Populates per managed call: the call's own cost stays small beside them.
const int kPopulatesPerCall = 100;

// Does the set-up once per process and remembers the outcome: 0 is untried, 1 ready, -1 failed.
// Each later call only reads the state, so a failed set-up is not repeated.
bool PrepareGenerator(benchmark::State& state)
{
    static int s_Ready = 0;
    if (s_Ready == 0)
    {
        // Marked as failed before the attempt, so a runtime that does not start leaves -1 behind;
        // only a Prepare call without an exception changes it to 1.
        s_Ready = -1;
        if (StartSharedScriptingRuntime())
        {
            // Static because the device stays registered after this function returns.
            static RecordingGfxDevice device;
            SetGfxDevice(&device);
            GetGraphicsCaps().maxTextureSize = 4096;
            Font* font = MakeDynamicTestFont("DejaVuSans.ttf", 16);
            font->SetTexture(MakeLiveObject<Texture2D>());
            LoadFontFaces(*font);
            font->ResetCachedTexture();
            ScriptingInvocation prepare(FixtureMethod("TextGeneratorBenchmark", "Prepare"));
            prepare.arguments.AddObject(ScriptingWrapperFor(font));
            prepare.InvokeNoOut();
            s_Ready = prepare.exception == nullptr ? 1 : -1;
        }
    }
    // Outside the set-up block, so each benchmark that needs the generator reports the failure,
    // not just the first.
    if (s_Ready < 0)
        state.SkipWithError("the text generator could not be prepared");
    return s_Ready > 0;
}

void Populate(benchmark::State& state, const char* method)
{
    if (!PrepareGenerator(state))
        return;
    // The method lookup and its argument are prepared once, and the same invocation is reused in
    // each iteration.
    ScriptingInvocation call(FixtureMethod("TextGeneratorBenchmark", method));
    call.arguments.AddInt(kPopulatesPerCall);
    for (auto _ : state)
        benchmark::DoNotOptimize(call.InvokeNoOut());
    // One iteration is one managed call of 100 populates, so the item rate counts populates while
    // the reported time covers the whole call.
    state.SetItemsProcessed(state.iterations() * kPopulatesPerCall);
}

void TextGeneratorPopulate200_Ours(benchmark::State& state)
{
    Populate(state, "Cached");
}
BENCHMARK(TextGeneratorPopulate200_Ours)->Unit(benchmark::kMicrosecond);

void TextGeneratorPopulate200_Peer(benchmark::State& state)
{
    Populate(state, "Fresh");
}
BENCHMARK(TextGeneratorPopulate200_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
