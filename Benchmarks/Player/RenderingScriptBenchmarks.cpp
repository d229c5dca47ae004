// The rendering API's hot calls from script code: a camera's world-to-screen
// conversion of a million points against the same conversion written by hand
// behind an internal call of the same signature (and against the projection
// written in script code on the camera's matrix taken once, which neither
// crosses into the engine nor checks the camera is current: a bound), and a
// material's float setter by property id against a hand-written internal call
// of the same signature setting the value in a hash map of the material's
// floats (and against the property sheet's own setter in a native loop, which
// never crosses from script code: a bound).
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Benchmarks/Camera/PlainScreenConversion.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kCalls = 1000000;

const char kGlowShader[] = R"(Shader "Benchmarks/Glow" {
Properties { _Glow ("Glow", Float) = 0.5 _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader { Pass { SetTexture [_Dummy] { constantColor [_Color] combine constant } } }
}
)";

// One camera and one material for the whole run, made once the script
// runtime and a headless device exist; null pointers when either is missing.
struct RenderingScene
{
    Camera* camera = nullptr;
    Vantu::Material* material = nullptr;

    RenderingScene()
    {
        if (!StartSharedScriptingRuntime() || !VantuTesting::MakeHeadlessGlesContextCurrent(16, 16))
            return;
        EnsureEngineClassesInitialized();
        if (GetGfxDevice() == nullptr)
            SetGfxDevice(CreateGfxDeviceGLES30());
        GetShaderGlobalState().keywordWordCount = 2;
        GetRenderManager().SetWindowRect(Rectf{0, 0, 640, 480});
        Vantu::GameObject* eye = CreateGameObject("BenchmarkEye", "Transform", "Camera", nullptr);
        eye->GetTransform()->SetPosition(Vector3f(0.5f, -0.25f, -3.0f));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        Shader* shader = MakeLiveObject<Shader>();
        if (!shader->SetScriptTextAndApply(kGlowShader))
            return;
        // Kept through the unused-asset collection other benchmarks of this
        // program run: nothing in the scene references them.
        shader->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        material = Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
        material->GetOrBuildProperties();
    }
};

RenderingScene& GetRenderingScene()
{
    static RenderingScene scene;
    return scene;
}

void Invoke(benchmark::State& state, ScriptingInvocation& invocation)
{
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop threw");
            return;
        }
    }
}

int g_PlainCameraOffset = 0;

// The hand-written binding: the receiver's conversion through its field,
// refused when missing, and the point read as the engine's binding reads it.
Vector3f PlainCameraWorldToScreenPoint(ScriptingObject* self, const Vector3f* position)
{
    PlainScreenConversion* conversion = nullptr;
    if (self != nullptr)
        std::memcpy(&conversion, reinterpret_cast<char*>(self) + g_PlainCameraOffset, sizeof(conversion));
    if (conversion == nullptr)
    {
        RaiseNullReferenceException();
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return position != nullptr ? conversion->Convert(ReadScriptingVector3(*position)) : Vector3f(0.0f, 0.0f, 0.0f);
}

ScriptingObject* GetPlainCamera(RenderingScene& scene)
{
    static ScriptingObject* s_Camera = nullptr;
    if (s_Camera != nullptr)
        return s_Camera;
    RegisterInternalCall("Fixtures.PlainCamera::INTERNAL_CALL_WorldToScreenPoint",
                         reinterpret_cast<const void*>(&PlainCameraWorldToScreenPoint));
    static PlainScreenConversion conversion(*scene.camera);
    ScriptingClass* klass = FixtureClass("PlainCamera");
    g_PlainCameraOffset = ScriptingFieldGetOffset(ScriptingClassGetFieldByName(klass, "native"));
    s_Camera = ScriptingObjectNew(klass);
    ScriptingGCHandleNew(s_Camera);
    PlainScreenConversion* address = &conversion;
    std::memcpy(reinterpret_cast<char*>(s_Camera) + g_PlainCameraOffset, &address, sizeof(address));
    return s_Camera;
}

// The sum of the x of every converted point, from the engine's conversion.
float ScreenSum(benchmark::State& state, ScriptingInvocation& invocation)
{
    ScriptingException* exception = nullptr;
    ScriptingObject* result = invocation.Invoke(&exception);
    if (exception != nullptr || result == nullptr)
    {
        state.SkipWithError("the loop threw");
        return NAN;
    }
    return *static_cast<float*>(ScriptingObjectUnbox(result));
}

// Each side's sum is checked against the engine's before it is timed.
bool SameScreenSum(benchmark::State& state, RenderingScene& scene, ScriptingInvocation& invocation)
{
    ScriptingInvocation engine(FixtureMethod("RenderingLoops", "WorldToScreen"));
    engine.arguments.AddObject(ScriptingWrapperFor(scene.camera));
    engine.arguments.AddInt(kCalls);
    const float expected = ScreenSum(state, engine);
    const float sum = ScreenSum(state, invocation);
    if (std::fabs(sum - expected) <= 1e-4f * std::fabs(expected))
        return true;
    state.SkipWithError("the conversion gave other points");
    return false;
}

void WorldToScreenPointFromScript_Ours(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.camera == nullptr)
        return state.SkipWithError("no camera");
    ScriptingInvocation invocation(FixtureMethod("RenderingLoops", "WorldToScreen"));
    invocation.arguments.AddObject(ScriptingWrapperFor(scene.camera));
    invocation.arguments.AddInt(kCalls);
    Invoke(state, invocation);
}
BENCHMARK(WorldToScreenPointFromScript_Ours)->Unit(benchmark::kMillisecond);

void WorldToScreenPointFromScript_Peer(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.camera == nullptr)
        return state.SkipWithError("no camera");
    ScriptingInvocation invocation(FixtureMethod("RenderingLoops", "WorldToScreenPlain"));
    invocation.arguments.AddObject(GetPlainCamera(scene));
    invocation.arguments.AddInt(kCalls);
    if (SameScreenSum(state, scene, invocation))
        Invoke(state, invocation);
}
BENCHMARK(WorldToScreenPointFromScript_Peer)->Unit(benchmark::kMillisecond);

void WorldToScreenPointFromScript_Bound(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.camera == nullptr)
        return state.SkipWithError("no camera");
    Matrix4x4f worldToClip = scene.camera->GetWorldToClipMatrix();
    const Matrix4x4f& cameraToWorld = scene.camera->GetCameraToWorldMatrix();
    Vector3f position(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    Vector3f axis(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
    Rectf rect = scene.camera->GetScreenRect();
    ScriptingInvocation invocation(FixtureMethod("RenderingLoops", "WorldToScreenByHand"));
    invocation.arguments.AddStruct(&worldToClip);
    invocation.arguments.AddStruct(&position);
    invocation.arguments.AddStruct(&axis);
    invocation.arguments.AddStruct(&rect);
    invocation.arguments.AddInt(kCalls);
    if (SameScreenSum(state, scene, invocation))
        Invoke(state, invocation);
}
BENCHMARK(WorldToScreenPointFromScript_Bound)->Unit(benchmark::kMillisecond);

// The last value each loop sets: the loops set (i & 255) for i below kCalls.
const float kLastGlow = float((kCalls - 1) & 255);

// A hand-written engine's material: its floats by property id.
using PlainFloats = tsl::robin_map<int32_t, float>;
PlainFloats* g_PlainFloats = nullptr;
int g_PlainMaterialOffset = 0;

// The hand-written binding: the receiver's floats through its field, refused
// when missing, and the value set by id.
void PlainMaterialSetFloat(ScriptingObject* self, int32_t nameID, float value)
{
    PlainFloats* floats = nullptr;
    if (self != nullptr)
        std::memcpy(&floats, reinterpret_cast<char*>(self) + g_PlainMaterialOffset, sizeof(floats));
    if (floats == nullptr)
    {
        RaiseNullReferenceException();
        return;
    }
    (*floats)[nameID] = value;
}

ScriptingObject* GetPlainMaterial(RenderingScene& scene)
{
    static ScriptingObject* s_Material = nullptr;
    if (s_Material != nullptr)
        return s_Material;
    RegisterInternalCall("Fixtures.PlainMaterial::SetFloat", reinterpret_cast<const void*>(&PlainMaterialSetFloat));
    // The material's own floats, copied: the loops never set each other's.
    static PlainFloats floats;
    for (const auto& entry : scene.material->GetPropertySheet()->GetFloats())
        floats[entry.first] = entry.second;
    ScriptingClass* klass = FixtureClass("PlainMaterial");
    g_PlainMaterialOffset = ScriptingFieldGetOffset(ScriptingClassGetFieldByName(klass, "native"));
    s_Material = ScriptingObjectNew(klass);
    ScriptingGCHandleNew(s_Material);
    PlainFloats* address = &floats;
    std::memcpy(reinterpret_cast<char*>(s_Material) + g_PlainMaterialOffset, &address, sizeof(address));
    g_PlainFloats = address;
    return s_Material;
}

// One untimed run, after which the value the loop set last must be read back.
template <class ReadBack>
bool SetsLastGlow(benchmark::State& state, ScriptingInvocation& invocation, ReadBack readBack)
{
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr && readBack() == kLastGlow)
        return true;
    state.SkipWithError("the value was not set");
    return false;
}

void MaterialSetFloatByID_Ours(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.material == nullptr)
        return state.SkipWithError("no material");
    const int id = FastPropertyName::Intern("_Glow");
    ScriptingInvocation invocation(FixtureMethod("RenderingLoops", "SetFloats"));
    invocation.arguments.AddObject(ScriptingWrapperFor(scene.material));
    invocation.arguments.AddInt(id);
    invocation.arguments.AddInt(kCalls);
    if (SetsLastGlow(state, invocation, [&] { return scene.material->GetFloat(id); }))
        Invoke(state, invocation);
}
BENCHMARK(MaterialSetFloatByID_Ours)->Unit(benchmark::kMillisecond);

void MaterialSetFloatByID_Peer(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.material == nullptr)
        return state.SkipWithError("no material");
    const int id = FastPropertyName::Intern("_Glow");
    ScriptingInvocation invocation(FixtureMethod("RenderingLoops", "SetPlainFloats"));
    invocation.arguments.AddObject(GetPlainMaterial(scene));
    invocation.arguments.AddInt(id);
    invocation.arguments.AddInt(kCalls);
    const auto readBack = [&]
    {
        const auto found = g_PlainFloats->find(id);
        return found != g_PlainFloats->end() ? found->second : -1.0f;
    };
    if (SetsLastGlow(state, invocation, readBack))
        Invoke(state, invocation);
}
BENCHMARK(MaterialSetFloatByID_Peer)->Unit(benchmark::kMillisecond);

void MaterialSetFloatByID_Bound(benchmark::State& state)
{
    RenderingScene& scene = GetRenderingScene();
    if (scene.material == nullptr)
        return state.SkipWithError("no material");
    Shadrel::PropertySheet* sheet = scene.material->GetPropertySheet();
    const int id = FastPropertyName::Intern("_Glow");
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            sheet->SetFloat(id, float(i & 255));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MaterialSetFloatByID_Bound)->Unit(benchmark::kMillisecond);
}  // namespace
