// A frame's particle work on the main thread, against the frame budget: 40
// systems of about 1,000 particles (cone shape, colour, size and rotation
// over lifetime, a 4 x 4 sheet, gravity; 8 bouncing off a plane, 8 with death
// sub-emitters) updated with four workers and drawn by one camera on the
// headless OpenGL ES device. The time counted is the main thread's from the
// update hook through the completion, the scene refresh and the camera's
// cull and draws; what the device still does after the draws is not. The
// main thread's processor time in it is split into "own_ms" and the time
// inside the GL calls, "driver_ms" (Mesa's vertex work on this thread).
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Camera/CameraBenchmarkScene.h"
#include "Benchmarks/GlesDriverTime.h"
#include "Benchmarks/ParticleSystem/ParticleBenchmarkSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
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
        double updating = 0.0, own = 0.0, driver = 0.0;
        DriverTime::ScopedTiming timing;
        const double clockRead = DriverTime::ProcessorClockReadMilliseconds();
        for (auto _ : state)
        {
            frame.device->BeginFrame();
            DriverTime::Stretch stretch(clockRead);
            const auto start = std::chrono::steady_clock::now();
            frame.Update();
            const auto updated = std::chrono::steady_clock::now();
            frame.Draw();
            const auto drawn = std::chrono::steady_clock::now();
            const DriverTime::Split split = stretch.Measure();
            frame.device->EndFrame();
            glFinish();
            own += split.own;
            driver += split.driver;
            updating += std::chrono::duration<double>(updated - start).count();
            // What timing the driver's calls cost is not the frame's.
            const double seconds =
                std::chrono::duration<double>(drawn - start).count() - split.calls * clockRead * 1e-3;
            state.SetIterationTime(std::max(seconds, 0.0));
        }
        state.counters["particles"] = (double)particles;
        // The share of the hooks and the completion, in milliseconds a frame.
        state.counters["update_ms"] =
            benchmark::Counter(updating * 1000.0 / (double)std::max<int64_t>(state.iterations(), 1));
        // The main thread's processor time apart: its own, and inside the GL
        // calls (Mesa's vertex work on this thread), in milliseconds a frame.
        const double frames = (double)std::max<int64_t>(state.iterations(), 1);
        state.counters["own_ms"] = benchmark::Counter(own / frames);
        state.counters["driver_ms"] = benchmark::Counter(driver / frames);
        if (warmUp == kBudgetWarmUpFrames && particles < (size_t)kBudgetSystems * 900)
            state.SkipWithError("the systems did not reach their steady count");
    }
    DestroyJobScheduler();
    SetIsRuntimePlaying(wasPlaying);
}
BENCHMARK(ParticleFrameMainThread)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
