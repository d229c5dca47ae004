// What 16 more point lights add to a camera render of 50 lit squares on the
// headless OpenGL ES device: drawn deferred (one light volume each over the
// G-buffer) against the same lights as forward additive passes (one pass per
// lit object and light). Each iteration renders the scene with and without
// the 16 lights; the time counted is the difference, so both sides measure
// only what the lights cost.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkScene.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kColumns = 10;
const int kRows = 5;
const int kExtraLights = 16;
const int kTargetWidth = 320;
const int kTargetHeight = 160;

// A surface facing the camera lit by the sun in its base pass, by one point
// light per additive pass, and the G-buffer pass the deferred lights read.
std::string LitShader()
{
    return TestShader(
        "Bench/DeferredLit",
        TestGLES3Pass(TestLightMode("ForwardBase"), TestMvpVertex(), TestSunLitFragment()) +
            TestGLES3Pass(TestLightMode("ForwardAdd") + " Blend One One ZWrite Off", TestMvpWorldVertex(),
                          TestPointLitFragment("  highp float atten = x > 1.0 ? 0.0 : 1.0 / (1.0 + 25.0 * x);\n")) +
            TestGBufferPass(TestLightMode("Deferred"), TestMvpVertex(), TestFacingGBufferFragment()),
        TestColorProperty());
}

struct DeferredLightsScene
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    std::vector<std::unique_ptr<QuadRenderer>> squares;
    std::vector<Light*> extraLights;
    // The project's deferred shader, which the graphics settings would name.
    CameraTestRendererServices services;
    // Every light a pixel light of the forward loop: each is an additive pass.
    CameraTestQuality quality;

    DeferredLightsScene()
    {
        device = GetCameraBenchmarkDevice();
        if (device == nullptr)
            return;
        if (GetRenderTexturePool() == nullptr)
            CreateRenderTexturePool();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.supportsDeferredShading = true;
        services.deferred = MakeLiveObject<Shader>();
        services.deferred->SetScriptTextAndApply(GetBuiltinShaderText("Internal-DeferredShading.shader"));
        quality.pixelLightCount = kExtraLights + 1;

        target = MakeLiveObject<RenderTexture>();
        target->SetWidth(kTargetWidth);
        target->SetHeight(kTargetHeight);
        target->SetColorFormat(kRTFormatARGB32);
        target->SetDepthFormat(kDepthFormat24);
        target->Create();
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        eye->GetTransform()->SetPosition(Vector3f(0, 0, -10));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetTargetTexture(target);

        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(LitShader().c_str());
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        material->SetShader(shader);
        material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0.8f, 0.7f, 0.6f, 1));
        // A wall of squares filling the view at distance 10.
        for (int row = 0; row < kRows; ++row)
        {
            for (int column = 0; column < kColumns; ++column)
            {
                const Vector3f centre(-9.0f + 2.0f * float(column), -4.0f + 2.0f * float(row), 0.0f);
                squares.push_back(std::make_unique<QuadRenderer>(material, centre, 0.95f));
                squares.back()->SetSceneHandle(GetRendererScene().AddRenderer(*squares.back()));
            }
        }
        MakeLight(kLightDirectional, Vector3f(0, 0, -10), 10.0f);
        // Spread over the wall, each reaching a few squares.
        for (int i = 0; i < kExtraLights; ++i)
        {
            const Vector3f position(-7.5f + 5.0f * float(i % 4), -3.0f + 2.0f * float(i / 4), -1.0f);
            extraLights.push_back(MakeLight(kLightPoint, position, 3.5f));
        }
    }
    Light* MakeLight(int type, const Vector3f& position, float range)
    {
        Vantu::GameObject* lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
        lamp->GetTransform()->SetPosition(position);
        Light* light = static_cast<Light*>(lamp->GetComponentExactClassID(ClassID(Light)));
        light->SetType(type);
        light->SetRange(range);
        light->SetIntensity(1.0f);
        light->SetColor(ColorRGBAf(0.3f, 0.3f, 0.3f, 1));
        light->HandleTransformChanged();
        return light;
    }
    void SetExtraLights(bool on)
    {
        for (Light* light : extraLights)
            light->SetEnabled(on);
    }
    // One whole camera render in a frame of its own, finished on the device.
    // The frame's end lets the device reuse the buffers its draws wrote
    // (without it every immediate draw takes a fresh one).
    double Render(int path)
    {
        const auto start = std::chrono::steady_clock::now();
        device->BeginFrame();
        camera->SetRenderingPath(path);
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        device->EndFrame();
        glFinish();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

DeferredLightsScene& GetDeferredLightsScene()
{
    static DeferredLightsScene scene;
    return scene;
}

void MeasureAddedLights(benchmark::State& state, int path)
{
    DeferredLightsScene& scene = GetDeferredLightsScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(scene.device);
    // Only while these two run: the other benchmarks keep the program's own.
    ScopedModuleInterface<IRendererServices> services(&scene.services);
    ScopedModuleInterface<IQualityOptions> quality(&scene.quality);
    // Programs compiled and pool textures made before the clock runs.
    scene.SetExtraLights(true);
    scene.Render(path);
    for (auto _ : state)
    {
        scene.SetExtraLights(true);
        const double lit = scene.Render(path);
        scene.SetExtraLights(false);
        const double unlit = scene.Render(path);
        state.SetIterationTime(std::max(lit - unlit, 1e-9));
    }
    scene.SetExtraLights(true);
}

void DeferredExtraLights_Ours(benchmark::State& state)
{
    MeasureAddedLights(state, Camera::kRenderPathDeferredShading);
}
BENCHMARK(DeferredExtraLights_Ours)->UseManualTime();

void DeferredExtraLights_Peer(benchmark::State& state)
{
    MeasureAddedLights(state, Camera::kRenderPathForward);
}
BENCHMARK(DeferredExtraLights_Peer)->UseManualTime();
}  // namespace
