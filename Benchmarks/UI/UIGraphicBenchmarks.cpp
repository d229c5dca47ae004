// The UI's geometry and graphic raycast against the plain C# a script would
// write for the same work: nine-slice quads into one reused vertex list, and
// the engine's rectangle test over the same rect transforms with a depth sort
// (and, as a bound, the same tests over rectangles known in screen space).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/UI/ManagedBenchRunner.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
const UIBench::ManagedBench kGraphicBench = {"UIGraphicBenchmarks.dll", "UIGraphicBenchmarks"};

ScriptingInvocation GraphicBenchCall(const char* method)
{
    return UIBench::BenchCall(kGraphicBench, method);
}

bool GraphicBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kGraphicBench.assembly))
        {
            SetIsRuntimePlaying(true);
            // The raycaster reads the screen's size; the program has no view.
            if (GetScreenManagerPtr() == nullptr)
                CreateScreenManager();
            SetScreenSizeFromSurface(1280, 720);
            if (UIBench::CallBenchSetup(kGraphicBench, "Setup", {ScriptingWrapperFor(UIBench::MakeSlicedSprite())}))
            {
                // The scripts' rebuild, then the (world) canvases' batches,
                // which give the renderers their depths.
                UI::CanvasManager::SendWillRenderCanvases();
                UI::CanvasManager::UpdateWorldCanvases();
                ScriptingException* exception = nullptr;
                ScriptingObject* hits = GraphicBenchCall("Prepare").Invoke(&exception);
                s_Ready = hits != nullptr && *static_cast<int*>(ScriptingObjectUnbox(hits)) > 0 ? 1 : 0;
            }
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the UI graphic benchmark assembly did not start");
    return s_Ready == 1;
}

void RunGraphicBench(benchmark::State& state, const char* method, int count, int itemsPerCall)
{
    if (GraphicBenchReady(state))
        UIBench::RunManagedBench(state, kGraphicBench, method, count, UIBench::WarmUp::kSomeWork,
                                 "the managed benchmark did no work", itemsPerCall);
}

// 1,000 nine-slice images, 36 vertices each.
void UpdateSlicedGeometry_Ours(benchmark::State& state)
{
    RunGraphicBench(state, "UpdateSlicedGeometry_Ours", (int)BenchmarkDataSize(10), 1000);
}
BENCHMARK(UpdateSlicedGeometry_Ours)->Unit(benchmark::kMillisecond);

void UpdateSlicedGeometry_Peer(benchmark::State& state)
{
    RunGraphicBench(state, "UpdateSlicedGeometry_Peer", (int)BenchmarkDataSize(10), 1000);
}
BENCHMARK(UpdateSlicedGeometry_Peer)->Unit(benchmark::kMillisecond);

// One pointer over a canvas of 500 graphics.
void GraphicRaycast_Ours(benchmark::State& state)
{
    RunGraphicBench(state, "GraphicRaycast_Ours", (int)BenchmarkDataSize(1000), 1);
}
BENCHMARK(GraphicRaycast_Ours)->Unit(benchmark::kMillisecond);

void GraphicRaycast_Peer(benchmark::State& state)
{
    RunGraphicBench(state, "GraphicRaycast_Peer", (int)BenchmarkDataSize(1000), 1);
}
BENCHMARK(GraphicRaycast_Peer)->Unit(benchmark::kMillisecond);

void GraphicRaycast_Bound(benchmark::State& state)
{
    RunGraphicBench(state, "GraphicRaycast_Bound", (int)BenchmarkDataSize(1000), 1);
}
BENCHMARK(GraphicRaycast_Bound)->Unit(benchmark::kMillisecond);
// The stencil copies need a material whose shader has stencil properties,
// and shaders are only supported over a device: the program's device, or a
// headless one made here and kept like the other rendering benchmarks do.
bool StencilBenchReady(benchmark::State& state)
{
    static int s_Ready = -1;
    if (s_Ready == -1)
    {
        s_Ready = 0;
        if (ListSharedScriptingAssembly(kGraphicBench.assembly) && VantuTesting::MakeHeadlessGlesContextCurrent(16, 16))
        {
            if (GetGfxDevice() == nullptr)
                SetGfxDevice(CreateGfxDeviceGLES30());
            GetShaderGlobalState().keywordWordCount = 2;
            Shader* shader =
                static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault));
            shader->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
            const char* text = GetBuiltinShaderText("UI/UI-Default.shader");
            if (text != nullptr && shader->SetScriptTextAndApply(text))
            {
                Vantu::Material* base =
                    Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
                s_Ready = UIBench::CallBenchSetup(kGraphicBench, "SetupStencil", {ScriptingWrapperFor(base)});
            }
        }
    }
    if (s_Ready != 1)
        state.SkipWithError("the stencil benchmark has no material with stencil properties");
    return s_Ready == 1;
}

// 100,000 Add and Remove pairs over 20 live entries.
void StencilAddRemove_Ours(benchmark::State& state)
{
    if (StencilBenchReady(state))
        RunGraphicBench(state, "StencilAddRemove_Ours", (int)BenchmarkDataSize(100000), 1);
}
BENCHMARK(StencilAddRemove_Ours)->Unit(benchmark::kMillisecond);

void StencilAddRemove_Peer(benchmark::State& state)
{
    if (StencilBenchReady(state))
        RunGraphicBench(state, "StencilAddRemove_Peer", (int)BenchmarkDataSize(100000), 1);
}
BENCHMARK(StencilAddRemove_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
