// A frame's particle work on the main thread, against the frame budget: 40
// systems of about 1,000 particles (cone shape, colour, size and rotation
// over lifetime, a 4 x 4 sheet, gravity; 8 bouncing off a plane, 8 with death
// sub-emitters) updated with four workers and drawn by one camera on the
// headless OpenGL ES device. The time counted is the main thread's from the
// update hook through the completion, the scene refresh and the camera's
// cull and draws; what the device still does after the draws is not. The
// time spent inside the GL draw calls (Mesa's vertex work on this thread) is
// counted apart as "driver_ms".
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Camera/CameraBenchmarkScene.h"
#include "Benchmarks/ParticleSystem/ParticleBenchmarkSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
constexpr int kBudgetSystems = 40;
constexpr int kBudgetColliding = 8;
constexpr int kBudgetSubEmitting = 8;
constexpr float kBudgetFrameDelta = 1.0f / 60.0f;
// Two seconds of frames: every system holds its steady count.
constexpr int kBudgetWarmUpFrames = 130;

// The GL draw entries with a clock around them: what the driver takes on the
// calling thread.
struct TimedDraws
{
    static double& Seconds()
    {
        static double s_Seconds = 0.0;
        return s_Seconds;
    }
    static PFNGLDRAWELEMENTSPROC& RealElements()
    {
        static PFNGLDRAWELEMENTSPROC s_Real = nullptr;
        return s_Real;
    }
    static PFNGLDRAWARRAYSPROC& RealArrays()
    {
        static PFNGLDRAWARRAYSPROC s_Real = nullptr;
        return s_Real;
    }
    static void GL_APIENTRY Elements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        const auto start = std::chrono::steady_clock::now();
        RealElements()(mode, count, type, indices);
        Seconds() += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    static void GL_APIENTRY Arrays(GLenum mode, GLint first, GLsizei count)
    {
        const auto start = std::chrono::steady_clock::now();
        RealArrays()(mode, first, count);
        Seconds() += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    TimedDraws()
    {
        RealElements() = gGles.glDrawElements;
        RealArrays() = gGles.glDrawArrays;
        gGles.glDrawElements = &Elements;
        gGles.glDrawArrays = &Arrays;
        Seconds() = 0.0;
    }
    ~TimedDraws()
    {
        gGles.glDrawElements = RealElements();
        gGles.glDrawArrays = RealArrays();
    }
    TimedDraws(const TimedDraws&) = delete;
    TimedDraws& operator=(const TimedDraws&) = delete;
};

struct ParticleFrameScene
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    Vantu::GameObject* eye = nullptr;
    Vantu::GameObject* floor = nullptr;
    TestScene scene;
    std::vector<ParticleSystem*> systems;

    ParticleFrameScene()
    {
        device = GetCameraBenchmarkDevice();
        if (device == nullptr)
            return;
        if (GetRenderTexturePool() == nullptr)
            CreateRenderTexturePool();
        target = MakeLiveObject<RenderTexture>();
        target->SetWidth(320);
        target->SetHeight(180);
        target->SetColorFormat(kRTFormatARGB32);
        target->SetDepthFormat(kDepthFormat24);
        target->Create();
        eye = CreateGameObject("ParticleEye", "Transform", "Camera", nullptr);
        eye->GetTransform()->SetPosition(Vector3f(0.0f, 2.0f, -30.0f));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetRenderingPath(Camera::kRenderPathForward);
        camera->SetTargetTexture(target);

        // One blended material for all: the render loop batches them.
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(TestVertexColorShader());
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        material->SetShader(shader);
        // The plane the colliding systems bounce off: its up axis is the normal.
        floor = CreateGameObject("ParticleFloor", "Transform", nullptr);
        floor->GetTransform()->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));

        for (int i = 0; i < kBudgetSystems; i++)
        {
            const Vector3f at((float)(i % 10) * 4.0f - 18.0f, (float)(i / 10) * 3.0f - 3.0f, 0.0f);
            ParticleSystem& system = MakeSystem("BudgetSystem", at, 1000 + (uint32_t)i);
            ParticleSystemRenderer& renderer = scene.Add<ParticleSystemRenderer>(*system.GetGameObject());
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
            if (i < kBudgetColliding)
            {
                CollisionModule& collision = system.GetCollisionModule();
                collision.enabled = true;
                collision.type = 0;
                collision.plane0 = floor->GetTransform();
                collision.bounce = 0.5f;
            }
            else if (i < kBudgetColliding + kBudgetSubEmitting)
            {
                // A burst of four where each particle dies, drawn with its parent.
                ParticleSystem& sparks = MakeSystem("BudgetSparks", Vector3f(0.0f, 0.0f, 0.0f), 2000 + (uint32_t)i);
                sparks.GetGameObject()->GetTransform()->SetParent(system.GetGameObject()->GetTransform());
                sparks.GetMainSettings().looping = false;
                sparks.GetMainSettings().playOnAwake = false;
                SetConstant(sparks.GetEmissionModule().rate, 0.0f);
                sparks.GetEmissionModule().m_BurstCount = 1;
                sparks.GetEmissionModule().burstTimes[0] = 0.0f;
                sparks.GetEmissionModule().burstCounts[0] = 4;
                SetConstant(sparks.GetInitialModule().startLifetime, 0.4f);
                sparks.GetInitialModule().maxNumParticles = 2000;
                system.GetSubModule().enabled = true;
                system.GetSubModule().subEmitterDeath = &sparks;
            }
            system.Play(false);
            systems.push_back(&system);
        }
        Renderer::ProcessPendingRenderers();
    }
    ~ParticleFrameScene()
    {
        CompletePendingParticleUpdateFor(kBudgetFrameDelta);
        for (ParticleSystem* system : systems)
            system->Clear(false);
        if (eye != nullptr)
            DestroyObjectHighLevel(eye);
        if (floor != nullptr)
            DestroyObjectHighLevel(floor);
    }
    ParticleFrameScene(const ParticleFrameScene&) = delete;
    ParticleFrameScene& operator=(const ParticleFrameScene&) = delete;

    // A looping cone of 500 a second living two seconds, with the render
    // modules on.
    ParticleSystem& MakeSystem(const char* name, const Vector3f& at, uint32_t seed)
    {
        Vantu::GameObject& gameObject = scene.MakeGameObject(name);
        gameObject.GetTransform()->SetPosition(at);
        ParticleSystem& system = scene.Add<ParticleSystem>(gameObject);
        gameObject.SetActive(true);
        system.GetMainSettings().randomSeed = seed;
        system.GetMainSettings().moveWithTransform = false;
        InitialModule& initial = system.GetInitialModule();
        initial.ResetSeed(system.GetMainSettings());
        initial.gravityModifier = 0.3f;
        initial.maxNumParticles = 1000;
        SetConstant(initial.startLifetime, 2.0f);
        SetConstant(initial.startSpeed, 3.0f);
        SetConstant(initial.startSize, 0.3f);
        SetConstant(system.GetEmissionModule().rate, 500.0f);
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeCone;
        shape.angle = 25.0f;
        shape.radius = 0.5f;
        ColorModule& color = system.GetColorModule();
        color.enabled = true;
        color.gradient.minMaxState = kMinMaxGradientGradient;
        Gradient& fade = color.gradient.maxGradient;
        fade.SetNumColorKeys(2);
        fade.SetKey(0, ColorRGBA32(255, 200, 80, 255));
        fade.SetColorTime(0, 0);
        fade.SetKey(1, ColorRGBA32(255, 40, 0, 0));
        fade.SetColorTime(1, 65535);
        system.GetSizeModule().enabled = true;
        SetCurve(system.GetSizeModule().curve, 0.5f, 1.5f);
        system.GetRotationModule().enabled = true;
        SetCurve(system.GetRotationModule().curve, 0.0f, 3.0f);
        UVModule& sheet = system.GetUVModule();
        sheet.enabled = true;
        sheet.tilesX = 4;
        sheet.tilesY = 4;
        return system;
    }

    void Update()
    {
        ScheduleParticleUpdateFor(kBudgetFrameDelta);
        FinishParticleUpdateFor(kBudgetFrameDelta);
        Renderer::ProcessPendingRenderers();
    }
    void Draw()
    {
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
    }
};

void ParticleFrameMainThread(benchmark::State& state)
{
    if (GetCameraBenchmarkDevice() == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    BenchmarkGravity gravity;
    ScopedModuleInterface<IPhysics> registered(&gravity);
    const bool wasPlaying = IsRuntimePlaying();
    SetIsRuntimePlaying(true);
    CreateJobSchedulerForProcessorCount(5);
    {
        ParticleFrameScene frame;
        // Programs compiled, buffers grown and every system at its steady count
        // before the clock runs.
        const int warmUp = (int)BenchmarkDataSize(kBudgetWarmUpFrames);
        for (int i = 0; i < warmUp; i++)
        {
            frame.device->BeginFrame();
            frame.Update();
            frame.Draw();
            frame.device->EndFrame();
        }
        glFinish();
        size_t particles = 0;
        for (ParticleSystem* system : frame.systems)
            particles += system->GetParticleCount();
        double updating = 0.0;
        TimedDraws driver;
        for (auto _ : state)
        {
            frame.device->BeginFrame();
            const auto start = std::chrono::steady_clock::now();
            frame.Update();
            const auto updated = std::chrono::steady_clock::now();
            frame.Draw();
            const auto drawn = std::chrono::steady_clock::now();
            frame.device->EndFrame();
            glFinish();
            updating += std::chrono::duration<double>(updated - start).count();
            state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
        }
        state.counters["particles"] = (double)particles;
        // The share of the hooks and the completion, in milliseconds a frame.
        state.counters["update_ms"] =
            benchmark::Counter(updating * 1000.0 / (double)std::max<int64_t>(state.iterations(), 1));
        // The share spent inside the GL draw calls.
        state.counters["driver_ms"] =
            benchmark::Counter(TimedDraws::Seconds() * 1000.0 / (double)std::max<int64_t>(state.iterations(), 1));
        if (warmUp == kBudgetWarmUpFrames && particles < (size_t)kBudgetSystems * 900)
            state.SkipWithError("the systems did not reach their steady count");
    }
    DestroyJobScheduler();
    SetIsRuntimePlaying(wasPlaying);
}
BENCHMARK(ParticleFrameMainThread)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
