// A style drawing 200 buttons (nine-slice background, 8-character label)
// against issuing the same GUI texture and text mesh draws directly, and
// measuring 10,000 cached labels against the text module's cache lookups of
// the same layouts alone; one repaint pass of the script-level controls
// against drawing their styles directly; and automatic layout's two runs of
// an area against the same controls at fixed rectangles, with a menu page's
// frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyleResources.h"
#include "Runtime/IMGUI/ITextRendering.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/GUIStyleTestSupport.h"

namespace
{
const int kStyleButtons = 200;
const int kMeasuredLabels = 10000;
const int kStyleSurface = 64;

// One button's draws as the style issues them.
struct ButtonDraws
{
    Rectf position{0, 0, 0, 0};
    Vector2f textOrigin{0, 0};
    Mesh* mesh = nullptr;
    std::u16string units;
};

struct StyleButtonScene
{
    GUIStyleScene* scene = nullptr;
    GUIStyle style;
    std::vector<GUIContent> labels;
    std::vector<ButtonDraws> buttons;
    ColorRGBA32 textColor{255, 255, 0, 255};

    StyleButtonScene()
    {
        // Kept for the run and never torn down: the program's device and the
        // other benchmarks' objects outlive it.
        static GUIStyleScene& s_Scene = *VANTU_NEW(GUIStyleScene, kMemDefault, kStyleSurface, kStyleSurface);
        if (!s_Scene.Ready())
            return;
        const ColorRGBA32 backgrounds[4] = {ColorRGBA32(200, 0, 0, 255), ColorRGBA32(0, 0, 200, 255),
                                            ColorRGBA32(120, 0, 120, 255), ColorRGBA32(0, 100, 100, 255)};
        style = s_Scene.MakeButtonStyle(backgrounds, ColorRGBAf{1.0f, 1.0f, 0.0f, 1.0f});
        for (int i = 0; i < kStyleButtons; ++i)
        {
            char text[24];
            std::snprintf(text, sizeof(text), "Item %03d", i);
            GUIContent label;
            label.m_Text = std::string(text);
            labels.push_back(label);
            ButtonDraws draws;
            // All of them within the surface's height, so that none is skipped.
            draws.position = Rectf{(float)(i % 10) * 4.0f, (float)(i / 10) * 2.0f, 48.0f, 20.0f};
            draws.units.assign(text, text + std::strlen(text));
            buttons.push_back(draws);
        }
        // One repaint lays every label out; the direct draws take the same
        // cached meshes and places.
        s_Scene.BeginRepaint();
        for (int i = 0; i < kStyleButtons; ++i)
            IMGUI::DrawStyleForControl(style, s_Scene.State(), buttons[(size_t)i].position, labels[(size_t)i], i + 1,
                                       false);
        s_Scene.EndRepaint();
        TextRendering::ITextRendering* text = GetTextRenderingInterface();
        for (ButtonDraws& draws : buttons)
        {
            TextMeshGenerator* generator = text->GetTextMeshGenerator(
                reinterpret_cast<const uint16_t*>(draws.units.data()), (int32_t)draws.units.size(), s_Scene.GetFont(),
                style.m_Alignment, 3, true, true, textColor, 0, 0.0f, 16.0f, 1.0f, 0);
            if (generator == nullptr)
                return;
            draws.mesh = text->GetTextMesh(*generator);
            const Vector2f size = text->GetTextSize(*generator);
            const Rectf content{draws.position.x + 4.0f, draws.position.y + 4.0f, draws.position.width - 8.0f,
                                draws.position.height - 8.0f};
            const IMGUI::ContentRects rects =
                IMGUI::CalcContentRects(content, Vector2f(0, 0), size, Vector2f(0, 0), 0, style.m_Alignment);
            draws.textOrigin =
                IMGUI::TextAnchorPoint(style.m_Alignment, true,
                                       Rectf{rects.text.x, rects.text.y, rects.text.width, rects.text.height - size.y});
        }
        scene = &s_Scene;
    }
};

StyleButtonScene& GetStyleButtonScene()
{
    static StyleButtonScene s_Buttons;
    return s_Buttons;
}

void StyleButtons_Ours(benchmark::State& state)
{
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr)
        return state.SkipWithError("no headless device or font");
    GUIStyleScene& scene = *buttons.scene;
    scene.Event().m_MousePosition = Vector2f(-100.0f, -100.0f);
    for (auto _ : state)
    {
        scene.BeginRepaint();
        for (int i = 0; i < kStyleButtons; ++i)
            IMGUI::DrawStyleForControl(buttons.style, scene.State(), buttons.buttons[(size_t)i].position,
                                       buttons.labels[(size_t)i], i + 1, false);
        scene.EndRepaint();
    }
    state.SetItemsProcessed(state.iterations() * kStyleButtons);
}
BENCHMARK(StyleButtons_Ours)->Unit(benchmark::kMicrosecond);

// The same nine-slice quads with the clip material and the same text meshes
// with the clip-text material, at the places the style works out, under the
// same repaint set-up.
void StyleButtons_Peer(benchmark::State& state)
{
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr)
        return state.SkipWithError("no headless device or font");
    GUIStyleScene& scene = *buttons.scene;
    GfxDevice& device = scene.Device();
    Vantu::Material* clip = IMGUI::GetGUIMaterial(IMGUI::kGUIClipMaterial);
    Vantu::Material* text = IMGUI::GetGUIMaterial(IMGUI::kGUIClipTextMaterial);
    Texture* background = PPtr<Texture>(buttons.style.m_Normal.m_Background);
    Texture* glyphs = buttons.scene->GetFont()->GetFontTexture();
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const Rectf screen{0.0f, 0.0f, (float)kStyleSurface, (float)kStyleSurface};
    for (auto _ : state)
    {
        scene.BeginRepaint();
        IMGUI::SetGUIClipRect(screen);
        for (const ButtonDraws& draws : buttons.buttons)
        {
            DrawGUITexture(draws.position, background, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, 4, 4, 4, 4,
                           ColorRGBA32(255, 255, 255, 255), clip);
            text->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
            text->SetTexture(FastPropertyName::Intern("_MainTex"), glyphs);
            SavedDeviceMatrices saved(device);
            Matrix4x4f world;
            world.SetTranslate(Vector3f(draws.textOrigin.x, draws.textOrigin.y, 0.0f));
            device.SetWorldMatrix(world.GetPtr());
            if (const ChannelAssigns* bindings = text->SetPass(0, GetShaderGlobalState()))
                DrawMeshThroughDynamicVBO(*bindings, draws.mesh, channels);
        }
        scene.EndRepaint();
    }
    state.SetItemsProcessed(state.iterations() * kStyleButtons);
}
BENCHMARK(StyleButtons_Peer)->Unit(benchmark::kMicrosecond);

void StyleCalcSize_Ours(benchmark::State& state)
{
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr)
        return state.SkipWithError("no headless device or font");
    for (auto _ : state)
    {
        for (int i = 0; i < kMeasuredLabels; ++i)
        {
            Vector2f size = IMGUI::CalcStyleSize(buttons.style, buttons.labels[(size_t)(i % kStyleButtons)]);
            benchmark::DoNotOptimize(size);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeasuredLabels);
}
BENCHMARK(StyleCalcSize_Ours)->Unit(benchmark::kMicrosecond);

// The text module's cache lookups of the same layouts, from text already in
// UTF-16 and a font already resolved.
void StyleCalcSize_Peer(benchmark::State& state)
{
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr)
        return state.SkipWithError("no headless device or font");
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    Font* font = buttons.scene->GetFont();
    for (auto _ : state)
    {
        for (int i = 0; i < kMeasuredLabels; ++i)
        {
            const std::u16string& units = buttons.buttons[(size_t)(i % kStyleButtons)].units;
            TextMeshGenerator* generator = text->GetTextMeshGenerator(
                reinterpret_cast<const uint16_t*>(units.data()), (int32_t)units.size(), font, buttons.style.m_Alignment,
                3, true, true, buttons.textColor, 0, 0.0f, 16.0f, 1.0f, 0);
            benchmark::DoNotOptimize(generator);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeasuredLabels);
}
BENCHMARK(StyleCalcSize_Peer)->Unit(benchmark::kMicrosecond);
// The controls' pass runs in the GUI's own state over the button scene's
// device, with the styles of the button scene filled into the script's.
const char* kControlsAssembly = "IMGUIControlBenchmarks.dll";

ScriptingInvocation ControlsCall(const char* method)
{
    return ScriptingInvocation::ScriptingInvocationByName(kControlsAssembly, "IMGUIBenchmarks", "Controls", method);
}

struct ControlsPass
{
    StyleButtonScene* buttons = nullptr;
    ControlIDList ids;
    InputEvent* event = nullptr;

    void Begin()
    {
        buttons->scene->BeginRepaint();
        GUIState& state = GetGUIState();
        event = &state.GetCurrentEvent();
        event->m_Type = kEventRepaint;
        event->m_MousePosition = Vector2f(-100.0f, -100.0f);
        state.BeginOnGUI(&ids);
        state.m_Clip.BeginOnGUI(*event);
        state.m_Clip.Push(*event, Rectf{0.0f, 0.0f, (float)kStyleSurface, (float)kStyleSurface}, Vector2f(0.0f, 0.0f),
                          Vector2f(0.0f, 0.0f), false);
    }
    void End()
    {
        GUIState& state = GetGUIState();
        state.m_Clip.Pop(*event);
        state.m_Clip.EndOnGUI(*event);
        state.EndOnGUI();
        buttons->scene->EndRepaint();
    }
};

ControlsPass* GetControlsPass()
{
    static ControlsPass* s_Pass = nullptr;
    static bool s_Tried = false;
    if (s_Tried)
        return s_Pass;
    s_Tried = true;
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr || !ListSharedScriptingAssembly(kControlsAssembly))
        return nullptr;
    ScriptingException* exception = nullptr;
    ScriptingObject* styles = ControlsCall("Setup").Invoke(&exception);
    if (styles == nullptr || exception != nullptr || GetScriptingArrayLength(ScriptingObjectToArray(styles)) != 4)
        return nullptr;
    ScriptingObject** elements =
        reinterpret_cast<ScriptingObject**>(reinterpret_cast<char*>(styles) + kScriptingArrayHeaderSize);
    for (int i = 0; i < 4; ++i)
    {
        GUIStyle* record = static_cast<GUIStyle*>(GetScriptWrapperValue(elements[i]));
        if (record == nullptr)
            return nullptr;
        *record = buttons.style;
    }
    // The trough is a thin frame; the thumb's fixed width is what the
    // handler measures its travel with.
    static_cast<GUIStyle*>(GetScriptWrapperValue(elements[3]))->m_FixedWidth = 10.0f;
    ControlsCall("PlaceThumbs").Invoke(&exception);
    if (exception != nullptr)
        return nullptr;
    static ControlsPass s_Made;
    s_Made.buttons = &buttons;
    s_Pass = &s_Made;
    return s_Pass;
}

void RunControls(benchmark::State& state, const char* method)
{
    ControlsPass* pass = GetControlsPass();
    if (pass == nullptr)
        return state.SkipWithError("no headless device, font or benchmark assembly");
    ScriptingInvocation call = ControlsCall(method);
    ScriptingException* exception = nullptr;
    // One warm-up pass: first-use compilation and the state objects stay out.
    pass->Begin();
    call.Invoke(&exception);
    pass->End();
    for (auto _ : state)
    {
        pass->Begin();
        ScriptingObject* result = call.Invoke(&exception);
        benchmark::DoNotOptimize(result);
        pass->End();
    }
    if (exception != nullptr)
        state.SkipWithError("the managed benchmark threw");
    state.SetItemsProcessed(state.iterations() * 170);
}

// 100 buttons, 50 toggles and 20 horizontal sliders in one repaint pass.
void GUIControls_Ours(benchmark::State& state)
{
    RunControls(state, "Controls_Ours");
}
BENCHMARK(GUIControls_Ours)->Unit(benchmark::kMicrosecond);

// The same styles drawn at the same rectangles with the same contents, with
// no control ids and no event handling.
void GUIControls_Peer(benchmark::State& state)
{
    RunControls(state, "Controls_Peer");
}
BENCHMARK(GUIControls_Peer)->Unit(benchmark::kMicrosecond);

// Automatic layout's runs in the GUI's own state over the button scene's
// device, the layout benchmark's styles filled from the button scene's.
ScriptingInvocation LayoutCall(const char* method)
{
    return ScriptingInvocation::ScriptingInvocationByName(kControlsAssembly, "IMGUIBenchmarks", "Layout", method);
}

struct LayoutRuns
{
    StyleButtonScene* buttons = nullptr;
    ControlIDList ids;

    // One run of the GUI code for an event, inside a pass of its own as the
    // GUI manager makes one per event.
    bool Run(ScriptingInvocation& call, EventType type, Vector2f mouse)
    {
        GUIState& state = GetGUIState();
        InputEvent& event = state.GetCurrentEvent();
        event.m_Type = type;
        event.m_MousePosition = mouse;
        state.BeginOnGUI(&ids);
        state.m_Clip.BeginOnGUI(event);
        state.m_Clip.Push(event, Rectf{0.0f, 0.0f, (float)kStyleSurface, (float)kStyleSurface}, Vector2f(0.0f, 0.0f),
                          Vector2f(0.0f, 0.0f), false);
        ScriptingException* exception = nullptr;
        call.Invoke(&exception);
        state.m_Clip.Pop(event);
        state.m_Clip.EndOnGUI(event);
        state.EndOnGUI();
        return exception == nullptr;
    }
};

LayoutRuns* GetLayoutRuns()
{
    static LayoutRuns* s_Runs = nullptr;
    static bool s_Tried = false;
    if (s_Tried)
        return s_Runs;
    s_Tried = true;
    StyleButtonScene& buttons = GetStyleButtonScene();
    if (buttons.scene == nullptr || !ListSharedScriptingAssembly(kControlsAssembly))
        return nullptr;
    ScriptingException* exception = nullptr;
    ScriptingObject* styles = LayoutCall("Setup").Invoke(&exception);
    if (styles == nullptr || exception != nullptr || GetScriptingArrayLength(ScriptingObjectToArray(styles)) != 3)
        return nullptr;
    ScriptingObject** elements =
        reinterpret_cast<ScriptingObject**>(reinterpret_cast<char*>(styles) + kScriptingArrayHeaderSize);
    for (int i = 0; i < 3; ++i)
    {
        GUIStyle* record = static_cast<GUIStyle*>(GetScriptWrapperValue(elements[i]));
        if (record == nullptr)
            return nullptr;
        *record = buttons.style;
    }
    static LayoutRuns s_Made;
    s_Made.buttons = &buttons;
    // The fixed-rectangle draws take the rectangles the layout gives.
    ScriptingInvocation area = LayoutCall("Area_Ours");
    const Vector2f away(-100.0f, -100.0f);
    s_Made.buttons->scene->BeginRepaint();
    const bool placed = s_Made.Run(area, kEventLayout, away) && s_Made.Run(area, kEventRepaint, away);
    s_Made.buttons->scene->EndRepaint();
    if (!placed)
        return nullptr;
    LayoutCall("PlaceControls").Invoke(&exception);
    if (exception != nullptr)
        return nullptr;
    s_Runs = &s_Made;
    return s_Runs;
}

// The repaint run between the device frame's begin and end, which stay out of
// the timing: their flush waits on rasterisation, the same for every pass.
bool Repaint(benchmark::State& state, LayoutRuns& runs, ScriptingInvocation& call, Vector2f mouse)
{
    state.PauseTiming();
    runs.buttons->scene->BeginRepaint();
    state.ResumeTiming();
    const bool ok = runs.Run(call, kEventRepaint, mouse);
    state.PauseTiming();
    runs.buttons->scene->EndRepaint();
    state.ResumeTiming();
    return ok;
}

// The Layout and the Repaint event of one area of 20 buttons and 20 labels in
// four row groups inside an outer group.
void GUILayoutArea_Ours(benchmark::State& state)
{
    LayoutRuns* runs = GetLayoutRuns();
    if (runs == nullptr)
        return state.SkipWithError("no headless device, font or benchmark assembly");
    ScriptingInvocation call = LayoutCall("Area_Ours");
    const Vector2f away(-100.0f, -100.0f);
    bool ok = true;
    for (auto _ : state)
    {
        ok &= runs->Run(call, kEventLayout, away);
        ok &= Repaint(state, *runs, call, away);
    }
    if (!ok)
        state.SkipWithError("the managed benchmark threw");
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(GUILayoutArea_Ours)->Unit(benchmark::kMicrosecond);

// The same controls drawn through the GUI functions at the rectangles the
// layout gave them: a component without automatic layout, which gets the
// repaint alone.
void GUILayoutArea_Peer(benchmark::State& state)
{
    LayoutRuns* runs = GetLayoutRuns();
    if (runs == nullptr)
        return state.SkipWithError("no headless device, font or benchmark assembly");
    ScriptingInvocation call = LayoutCall("Area_Peer");
    const Vector2f away(-100.0f, -100.0f);
    bool ok = true;
    for (auto _ : state)
    {
        ok &= Repaint(state, *runs, call, away);
    }
    if (!ok)
        state.SkipWithError("the managed benchmark threw");
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(GUILayoutArea_Peer)->Unit(benchmark::kMicrosecond);

// A menu page of 12 buttons, labels and text fields in one area: per frame a
// mouse press (its Layout run and its own) and the repaint (the same). The
// CPU column is the main thread's time; rasterisation runs on the driver's
// threads, and the device frame's flush stays out of the timing.
void GUILayoutMenuFrame(benchmark::State& state)
{
    LayoutRuns* runs = GetLayoutRuns();
    if (runs == nullptr)
        return state.SkipWithError("no headless device, font or benchmark assembly");
    ScriptingInvocation menu = LayoutCall("Menu");
    ScriptingInvocation endFrame = LayoutCall("EndFrame");
    const Vector2f press(12.0f, 20.0f);
    bool ok = true;
    for (auto _ : state)
    {
        ok &= runs->Run(menu, kEventLayout, press);
        ok &= runs->Run(menu, kEventMouseDown, press);
        ok &= runs->Run(menu, kEventLayout, press);
        ok &= Repaint(state, *runs, menu, press);
        ScriptingException* exception = nullptr;
        endFrame.Invoke(&exception);
    }
    if (!ok)
        state.SkipWithError("the managed benchmark threw");
}
BENCHMARK(GUILayoutMenuFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);
}  // namespace
