// The GUI manager's dispatch of a frame's input and repaint against a host
// written by hand over the same scripting entries (each pass's event, and
// around each OnGUI the object's GUI state and the GUI's begin and end), with
// invoking the same OnGUI methods as often and nothing around them as the
// bound; and the GUI layer's drawing of nine-slice
// GUI textures against writing the same vertices into the dynamic vertex
// buffer by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Benchmarks/GlesDriverTime.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUILayer.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUITexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kComponents = 10;
const int kTextures = 200;

// Ten layout-using components whose OnGUI asks five control ids each.
struct DispatchWorld
{
    std::vector<ScriptBehaviour*> components;

    DispatchWorld()
    {
        if (!StartSharedScriptingRuntime())
            return;
        EnsureEngineClassesInitialized();
        SetIsRuntimePlaying(true);
        CreateGUIManager();
        ScriptingClass* klass = FixtureClass("GUIBenchmarkProbe");
        for (int i = 0; i < kComponents; ++i)
        {
            Vantu::GameObject* gameObject = CreateGameObject("GUIBenchmark", "Transform", nullptr);
            Vantu::Component* added = AddComponent(*gameObject, ClassID(ScriptBehaviour), klass, nullptr);
            if (added == nullptr)
            {
                components.clear();
                return;
            }
            components.push_back(static_cast<ScriptBehaviour*>(added));
        }
    }
};

DispatchWorld& GetDispatchWorld()
{
    static DispatchWorld s_World;
    return s_World;
}

InputEvent MouseDown()
{
    InputEvent event;
    event.m_Type = kEventMouseDown;
    event.m_MousePosition = Vector2f(40, 30);
    event.m_ClickCount = 1;
    event.m_Pressure = 1;
    return event;
}

void DispatchFrame_Ours(benchmark::State& state)
{
    DispatchWorld& world = GetDispatchWorld();
    if (world.components.empty())
        return state.SkipWithError("no script runtime");
    // Every pass makes its skin's font the GUI's default, and this world's
    // plain skin has none: the style benchmarks beside it draw with theirs.
    const int defaultFont = GUIStyle::GetDefaultFontInstanceID();
    const InputEvent press = MouseDown();
    InputEventQueue& queue = GetInputEventQueue();
    // Our share of the thread apart from the driver's, should the repaint
    // reach the device.
    DriverTime::ScopedTiming timing;
    DriverTime::Stretch stretch(DriverTime::ProcessorClockReadMilliseconds());
    for (auto _ : state)
    {
        queue.Push(press);
        GetGUIManager().ProcessEventQueue();
        GetGUIManager().Repaint();
        queue.Clear();
    }
    const DriverTime::Split split = stretch.Measure();
    const double frames = (double)std::max<int64_t>(state.iterations(), 1);
    state.counters["own_us"] = split.own * 1000.0 / frames;
    state.counters["driver_us"] = split.driver * 1000.0 / frames;
    GUIStyle::SetDefaultFont(Object::IDToPointer(defaultFont));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(DispatchFrame_Ours)->Unit(benchmark::kMicrosecond);

// What a host written by hand takes for the same frame: each of the four
// passes (Layout and the press, Layout and the repaint) made the master
// event's kind, and around every OnGUI the object's own GUI state (its
// control ids, the clip stack) with the GUI's begin (skin, layout) and end,
// all through the scripts' native entries as ours calls them.
void DispatchFrame_Peer(benchmark::State& state)
{
    DispatchWorld& world = GetDispatchWorld();
    if (world.components.empty())
        return state.SkipWithError("no script runtime");
    const CommonScriptingClasses& common = GetScriptManager().GetCommonClasses();
    typedef void (*BeginEntry)(int32_t, int32_t, int32_t, ScriptingException**);
    typedef void (*EndEntry)(int32_t, ScriptingException**);
    typedef void (*OnGUIEntry)(ScriptingObject*, ScriptingException**);
    typedef void (*MakeCurrentEntry)(ScriptingException**);
    const auto begin = reinterpret_cast<BeginEntry>(common.beginGUIThunk);
    const auto end = reinterpret_cast<EndEntry>(common.endGUIThunk);
    const auto makeCurrent = reinterpret_cast<MakeCurrentEntry>(common.eventMakeMasterEventCurrentThunk);
    if (begin == nullptr || end == nullptr || makeCurrent == nullptr)
        return state.SkipWithError("the GUI's begin and end have no native entries");
    std::vector<OnGUIEntry> entries;
    std::vector<ScriptingObject*> instances;
    std::vector<void*> guiStates;
    std::vector<int32_t> ids;
    for (ScriptBehaviour* component : world.components)
    {
        entries.push_back(
            reinterpret_cast<OnGUIEntry>(ScriptingMethodGetUnmanagedThunk(component->GetMethod(kGUIEntry))));
        instances.push_back(component->GetInstance());
        guiStates.push_back(component->GetObjectGUIState());
        ids.push_back(component->GetInstanceID());
    }
    const int defaultFont = GUIStyle::GetDefaultFontInstanceID();
    GUIManager& gui = GetGUIManager();
    const InputEvent press = MouseDown();
    const EventType passes[4] = {kEventLayout, kEventMouseDown, kEventLayout, kEventRepaint};
    ScriptingException* thrown = nullptr;
    for (auto _ : state)
    {
        makeCurrent(&thrown);
        InputEvent* master = GetScriptMasterEventRecord();
        for (EventType pass : passes)
        {
            InputEvent& event = master != nullptr ? *master : GetGUIState().GetCurrentEvent();
            event = press;
            event.m_Type = pass;
            for (size_t i = 0; i < entries.size(); ++i)
            {
                gui.BeginObjectGUIState(guiStates[i]);
                begin(0, ids[i], 1, &thrown);
                entries[i](instances[i], &thrown);
                end(1, &thrown);
                gui.EndObjectGUIState();
            }
        }
    }
    if (thrown != nullptr)
        state.SkipWithError("a pass of the hand-written host threw");
    GUIStyle::SetDefaultFont(Object::IDToPointer(defaultFont));
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(DispatchFrame_Peer)->Unit(benchmark::kMicrosecond);

// The same OnGUI methods, as often: Layout and the press, Layout and the
// repaint, each through one invocation with no GUI state around it. A lower
// bound: every pass must begin and end the GUI around each OnGUI.
void DispatchFrame_Bound(benchmark::State& state)
{
    DispatchWorld& world = GetDispatchWorld();
    if (world.components.empty())
        return state.SkipWithError("no script runtime");
    std::vector<ScriptingMethod> methods;
    std::vector<ScriptingObject*> instances;
    for (ScriptBehaviour* component : world.components)
    {
        methods.push_back(component->GetMethod(kGUIEntry));
        instances.push_back(component->GetInstance());
    }
    for (auto _ : state)
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            for (size_t i = 0; i < methods.size(); ++i)
            {
                ScriptingInvocationNoArgs call(methods[i]);
                call.object = instances[i];
                call.InvokeNoOut();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(DispatchFrame_Bound)->Unit(benchmark::kMicrosecond);

// A camera with a GUI layer over 200 nine-slice GUI textures of one texture,
// on a headless device.
struct LayerScene
{
    GfxDevice* device = nullptr;
    GUILayer* layer = nullptr;
    Camera* camera = nullptr;
    Texture2D* texture = nullptr;
    std::vector<GUITexture*> elements;

    LayerScene()
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(64, 64))
            return;
        EnsureEngineClassesInitialized();
        if (GetGfxDevice() == nullptr)
            SetGfxDevice(CreateGfxDeviceGLES30());
        device = GetGfxDevice();
        GetShaderGlobalState().keywordWordCount = 2;
        GetRenderManager().SetWindowRect(Rectf{0, 0, 64, 64});
        Vantu::GameObject* eye = CreateGameObject("GUIBenchmarkEye", "Transform", "Camera", "GUILayer", nullptr);
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        layer = static_cast<GUILayer*>(eye->GetComponentExactClassID(ClassID(GUILayer)));
        texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        if (!texture->InitTexture(8, 8, kTexFormatARGB32, 0, 1, 0))
            return;
        texture->Apply(false, false);
        for (int i = 0; i < kTextures; ++i)
        {
            Vantu::GameObject* object = CreateGameObject("GUIBenchmarkTexture", "Transform", "GUITexture", nullptr);
            object->GetTransform()->SetPosition(Vector3f(0.1f + 0.004f * (float)i, 0.5f, (float)(i % 7)));
            object->GetTransform()->SetLocalScale(Vector3f(0.2f, 0.2f, 1));
            GUITexture* element = static_cast<GUITexture*>(object->GetComponentExactClassID(ClassID(GUITexture)));
            element->SetTexture(texture);
            element->SetBorders(2, 2, 2, 2);
            elements.push_back(element);
        }
    }
};

LayerScene& GetLayerScene()
{
    static LayerScene s_Scene;
    return s_Scene;
}

void GUILayerRender_Ours(benchmark::State& state)
{
    LayerScene& scene = GetLayerScene();
    if (scene.elements.empty() || GetGUITextureMaterial() == nullptr)
        return state.SkipWithError("no headless device");
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        scene.layer->Render();
        scene.device->EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
}
BENCHMARK(GUILayerRender_Ours)->Unit(benchmark::kMicrosecond);

// The same 16 vertices and 54 indices per texture into the dynamic vertex
// buffer, drawn with the same material, under one pixel projection.
void GUILayerRender_Peer(benchmark::State& state)
{
    LayerScene& scene = GetLayerScene();
    Vantu::Material* material = GetGUITextureMaterial();
    if (scene.elements.empty() || material == nullptr)
        return state.SkipWithError("no headless device");
    const Rectf cameraRect = scene.camera->GetPixelRect(true);
    std::vector<GUITextureVertex> vertices(16 * scene.elements.size());
    std::vector<uint16_t> indices(54 * scene.elements.size());
    for (size_t i = 0; i < scene.elements.size(); ++i)
        scene.elements[i]->BuildMesh(scene.elements[i]->GetScreenRect(cameraRect), *scene.texture, &vertices[16 * i],
                                     &indices[54 * i]);
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        SavedDeviceMatrices saved(*scene.device);
        SetupPixelOrthoProjection(Rectf{0, 0, cameraRect.width, cameraRect.height}, *scene.device, true, false);
        for (size_t i = 0; i < scene.elements.size(); ++i)
            DrawGUITextureVertices(&vertices[16 * i], 16, &indices[54 * i], 54, *material);
        scene.device->EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
}
BENCHMARK(GUILayerRender_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
