// The particle update against what a user would write instead: one step of
// a large system against a plain loop over particle structs doing the same
// arithmetic; a frame of sixteen systems through the update jobs against the
// same system updates under TBB; and a procedural fast-forward against
// stepping the same window.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/ParticleSystem/ParticleBenchmarkSupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// One step length serves every step and frame benchmark here. The hand-written peer also folds it
// into its gravity and force terms, so both sides advance by the same time per iteration.
constexpr float kStepDelta = 0.016f;

// A playing system of count long-lived particles with gravity, three
// velocity curves, a constant force, a total speed limit and a rotation curve.
ParticleSystem& MakeBusySystem(TestScene& scene, size_t count, uint32_t seed)
{
    Vantu::GameObject& gameObject = scene.MakeGameObject("Busy");
    ParticleSystem& system = scene.Add<ParticleSystem>(gameObject);
    gameObject.SetActive(true);
    system.GetMainSettings().randomSeed = seed;
    system.GetInitialModule().ResetSeed(system.GetMainSettings());
    system.GetInitialModule().gravityModifier = 1.0f;
    // The cap equals the number of particles written by hand below, so the system is full from the
    // start.
    system.GetInitialModule().maxNumParticles = (int32_t)count;
    // With emission off no particles join, and the count stays what Resize sets.
    system.GetEmissionModule().enabled = false;
    system.GetShapeModule().enabled = false;
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetCurve(velocity.x, 0.0f, 1.0f);
    SetCurve(velocity.y, 1.0f, 0.0f);
    SetCurve(velocity.z, 0.5f, 2.0f);
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    SetConstant(force.x, 0.5f);
    SetConstant(force.y, 0.0f);
    SetConstant(force.z, -0.25f);
    ClampVelocityModule& limit = system.GetClampVelocityModule();
    limit.enabled = true;
    SetConstant(limit.magnitude, 3.0f);
    limit.dampen = 0.5f;
    system.GetRotationModule().enabled = true;
    SetCurve(system.GetRotationModule().curve, 0.0f, 2.0f);
    // Called ahead of the Resize and the loop below, which writes angularVelocity for each
    // particle.
    system.EnsureAngularVelocity();
    ParticleArrays& p = system.GetParticles();
    p.Resize(count);
    Rand random(seed);
    // Each particle takes four draws in a fixed order: position, velocity, lifetime, seed. The
    // same count and seed therefore give the same particles, which is how the step benchmark and
    // its peer start from equal data. Adding or reordering a draw changes all that follow.
    for (size_t i = 0; i < count; i++)
    {
        p.position[i] = Vector3f(RandomOutputToFloat(random.Get()), 0.0f, 0.0f);
        p.velocity[i] = Vector3f(0.0f, RandomOutputToFloat(random.Get()) * 4.0f, 1.0f);
        p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        // A lifetime this large keeps the particles far from death, so the count holds for the
        // whole run and each iteration does the same work.
        p.startLifetime[i] = 1e6f;
        p.lifetime[i] = 1e6f - RandomOutputToFloat(random.Get()) * 1e5f;
        p.size[i] = 1.0f;
        p.rotation[i] = 0.0f;
        p.angularVelocity[i] = 0.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
        p.randomSeed[i] = random.Get();
    }
    system.Play(false);
    return system;
}

// Particles in the single-system step, never zero: an empty system would leave nothing to time.
// Both step benchmarks size their system and their item count with it.
size_t StepCount()
{
    const size_t count = BenchmarkDataSize(100000);
    return count == 0 ? 1 : count;
}

void UpdateSystemStep_Ours(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    // The gravity source is registered as the physics module before the scene is built, and by
    // reverse destruction it outlives the scene.
    BenchmarkGravity gravity;
    ScopedModuleInterface<IPhysics> registered(&gravity);
    TestScene scene;
    ParticleSystem& system = MakeBusySystem(scene, StepCount(), 11);
    // PreUpdate and EndUpdate run once, outside the loop, so that UpdateSystem alone is timed.
    PreUpdate(system, false, kStepDelta);
    for (auto _ : state)
    {
        UpdateSystem(system, system.GetParticles(), false, false, 0, kStepDelta);
        benchmark::DoNotOptimize(system.GetParticles().position.data());
    }
    // A lost particle would make later iterations cheaper while the item count below still assumed
    // the full number, so the result is rejected.
    if (system.GetParticleCount() != StepCount())
        state.SkipWithError("particles died");
    EndUpdate(system);
    state.SetItemsProcessed(state.iterations() * (int64_t)StepCount());
}
BENCHMARK(UpdateSystemStep_Ours);

// The particle as one struct, and the step a user would write over an array
// of them in plain float arithmetic: the same curve forms, gravity, force,
// limit, integration, swap-kill and bounds.
struct PlainParticle
{
    float px, py, pz;
    float vx, vy, vz;
    float ax, ay, az;
    float rotation;
    float angularVelocity;
    float lifetime;
    float startLifetime;
};

// Builds the same system with the same seed, copies its particles into plain structs and never
// updates the system itself. Each iteration then makes three passes: velocities, deaths, then
// movement with bounds.
void UpdateSystemStep_Peer(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    TestScene scene;
    ParticleSystem& source = MakeBusySystem(scene, StepCount(), 11);
    const ParticleArrays& p = source.GetParticles();
    std::vector<PlainParticle> particles(p.GetCount());
    for (size_t i = 0; i < particles.size(); i++)
        particles[i] = {p.position[i].x,
                        p.position[i].y,
                        p.position[i].z,
                        p.velocity[i].x,
                        p.velocity[i].y,
                        p.velocity[i].z,
                        0.0f,
                        0.0f,
                        0.0f,
                        p.rotation[i],
                        0.0f,
                        p.lifetime[i],
                        p.startLifetime[i]};
    // The curves are read from the source system rather than written out again, so a change in
    // MakeBusySystem reaches this loop. Gravity, force, limit and dampen below are literals and
    // must be changed by hand along with it.
    const CubicPairCurve curveX = source.GetVelocityModule().x.maxCubicPair;
    const CubicPairCurve curveY = source.GetVelocityModule().y.maxCubicPair;
    const CubicPairCurve curveZ = source.GetVelocityModule().z.maxCubicPair;
    const CubicPairCurve spin = source.GetRotationModule().curve.maxCubicPair;
    // Velocity change per step, -9.81 * 0.016 = -0.157, for a gravity modifier of 1.
    const float gy = -9.81f * kStepDelta;
    // The y force is zero in MakeBusySystem, so it has no term here.
    const float fx = 0.5f * kStepDelta, fz = -0.25f * kStepDelta;
    const float limit = 3.0f, dampen = 0.5f;
    float bounds[6];
    for (auto _ : state)
    {
        for (PlainParticle& q : particles)
        {
            q.vy += gy;
            // Age as a fraction of the lifetime: 950,000 left of 1,000,000 gives 0.05. It is the
            // input to all four curves.
            const float t = (q.startLifetime - q.lifetime) / q.startLifetime;
            q.angularVelocity = spin.Evaluate(t);
            q.ax = curveX.Evaluate(t);
            q.ay = curveY.Evaluate(t);
            q.az = curveZ.Evaluate(t);
            q.vx += fx;
            q.vz += fz;
            // The limit applies to the particle's own velocity plus the curve velocity, so the sum
            // is formed first.
            const float x = q.vx + q.ax, y = q.vy + q.ay, z = q.vz + q.az;
            const float length = std::sqrt(x * x + y * y + z * z);
            if (length > limit)
            {
                // Moves the speed part of the way to the limit. At length 5, limit 3 and dampen
                // 0.5 the target is 1.5 + 2.5 = 4, a scale of 0.8. The test above also keeps the
                // divisor from being zero.
                const float scale = (limit * dampen + (1.0f - dampen) * length) / length;
                // The curve velocity is taken off again because the movement pass adds it back;
                // without this it would count twice.
                q.vx = x * scale - q.ax;
                q.vy = y * scale - q.ay;
                q.vz = z * scale - q.az;
            }
        }
        // Runs before the movement pass so that dead particles neither move nor widen the bounds.
        for (size_t i = 0; i < particles.size();)
        {
            particles[i].lifetime -= kStepDelta;
            if (particles[i].lifetime < 0.0f)
            {
                // The last particle fills the gap and i stays put, so the one moved in is tested
                // too. This costs no shifting but does not keep the order.
                particles[i] = particles.back();
                particles.pop_back();
                continue;
            }
            i++;
        }
        // Infinite starting values let the first particle set both ends of every axis.
        float lowX = INFINITY, lowY = INFINITY, lowZ = INFINITY;
        float highX = -INFINITY, highY = -INFINITY, highZ = -INFINITY;
        for (PlainParticle& q : particles)
        {
            q.px += (q.vx + q.ax) * kStepDelta;
            q.py += (q.vy + q.ay) * kStepDelta;
            q.pz += (q.vz + q.az) * kStepDelta;
            q.rotation += q.angularVelocity * kStepDelta;
            lowX = q.px < lowX ? q.px : lowX;
            lowY = q.py < lowY ? q.py : lowY;
            lowZ = q.pz < lowZ ? q.pz : lowZ;
            highX = q.px > highX ? q.px : highX;
            highY = q.py > highY ? q.py : highY;
            highZ = q.pz > highZ ? q.pz : highZ;
        }
        // Gathered into one array and handed to DoNotOptimize, so the compiler can't drop the
        // minimum and maximum work as unused.
        bounds[0] = lowX, bounds[1] = lowY, bounds[2] = lowZ, bounds[3] = highX, bounds[4] = highY, bounds[5] = highZ;
        benchmark::DoNotOptimize(bounds);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)StepCount());
}
BENCHMARK(UpdateSystemStep_Peer);

constexpr int kFrameSystems = 16;

// Particles per system in the frame benchmarks, at least one. With 10,000 each, the sixteen
// systems hold 160,000 a frame.
size_t FrameCount()
{
    const size_t count = BenchmarkDataSize(10000);
    return count == 0 ? 1 : count;
}

// Sixteen busy systems, seeded 100 to 115 so that their particles differ. The scene makes them and
// the vector only points to them.
struct FrameScene
{
    FrameScene()
    {
        EnsureEngineClassesInitialized();
        for (int i = 0; i < kFrameSystems; i++)
            systems.push_back(&MakeBusySystem(scene, FrameCount(), 100 + (uint32_t)i));
    }
    ~FrameScene()
    {
        // Outstanding update work is completed before any system is deactivated. The destructor
        // body runs before the members are destroyed, so the scene still exists here.
        CompletePendingParticleUpdateFor(kStepDelta);
        for (ParticleSystem* system : systems)
            system->Deactivate(kDeactivateNormal);
    }
    TestScene scene;
    std::vector<ParticleSystem*> systems;
};

// The caller creates the job scheduler first and destroys it afterwards. The frame scene is local,
// so its destructor has already run when the scheduler goes.
void RunFrames(benchmark::State& state)
{
    BenchmarkGravity gravity;
    ScopedModuleInterface<IPhysics> registered(&gravity);
    FrameScene frame;
    for (auto _ : state)
    {
        // Scheduling and completion are both inside the loop, so an iteration is a whole frame,
        // waiting included.
        ScheduleParticleUpdateFor(kStepDelta);
        CompletePendingParticleUpdateFor(kStepDelta);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(kFrameSystems * FrameCount()));
}

void FrameUpdate_Ours(benchmark::State& state)
{
    CreateJobSchedulerForProcessorCount(5);
    RunFrames(state);
    DestroyJobScheduler();
}
// Wall time is used because the calling thread's processor time would leave out the work done on
// other threads.
BENCHMARK(FrameUpdate_Ours)->UseRealTime();

// The same pre-updates, updates and ends of update, the updates under TBB
// on as many threads (the calling one and four more).
void FrameUpdate_Peer(benchmark::State& state)
{
    BenchmarkGravity gravity;
    ScopedModuleInterface<IPhysics> registered(&gravity);
    FrameScene frame;
    std::vector<ParticleSystem*>& systems = frame.systems;
    tbb::task_arena arena(5);
    for (auto _ : state)
    {
        // Pre-updates run one after another on the calling thread, before any parallel work.
        for (ParticleSystem* system : systems)
        {
            system->GetRunState().deferringSubEmission = true;
            PreUpdate(*system, false, kStepDelta);
        }
        // The call returns only when the parallel loop is done, so the EndUpdate calls below never
        // overlap an update. Running inside the arena holds the loop to its five threads.
        arena.execute(
            [&systems]
            {
                tbb::parallel_for(0, kFrameSystems,
                                  [&systems](int i) {
                                      UpdateSystem(*systems[(size_t)i], systems[(size_t)i]->GetParticles(), false,
                                                   false, 0, kStepDelta);
                                  });
            });
        for (ParticleSystem* system : systems)
            EndUpdate(*system);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(kFrameSystems * FrameCount()));
}
BENCHMARK(FrameUpdate_Peer)->UseRealTime();

// Without workers: the base of the speed-up.
void FrameUpdateOneThread(benchmark::State& state)
{
    // Differs from FrameUpdate_Ours in the processor count alone, so the two times can be divided
    // directly.
    CreateJobSchedulerForProcessorCount(1);
    RunFrames(state);
    DestroyJobScheduler();
}
BENCHMARK(FrameUpdateOneThread)->UseRealTime();

// A looping system, rate 2,000 and lifetime 5, fast-forwarded to 60 s.
void RunSimulate(benchmark::State& state, bool procedural)
{
    EnsureEngineClassesInitialized();
    TestScene scene;
    Vantu::GameObject& gameObject = scene.MakeGameObject("Forward");
    ParticleSystem& system = scene.Add<ParticleSystem>(gameObject);
    gameObject.SetActive(true);
    system.GetMainSettings().randomSeed = 5;
    SetConstant(system.GetEmissionModule().rate, 2000.0f);
    SetConstant(system.GetInitialModule().startLifetime, 5.0f);
    // The steady count is 2,000 * 5 = 10,000, so this cap is never what limits emission.
    system.GetInitialModule().maxNumParticles = 100000;
    system.GetRunState().proceduralAllowed = procedural;
    system.GetRunState().proceduralSuspended = false;
    // If the system did not take the requested mode, both benchmarks could time the same path, so
    // the run stops before the loop.
    if (system.IsProceduralMode() != procedural)
    {
        state.SkipWithError("procedural mode is not as asked");
        return;
    }
    size_t particles = 0;
    for (auto _ : state)
    {
        system.Simulate(60.0f, true);
        particles = system.GetParticleCount();
        benchmark::DoNotOptimize(system.GetParticles().position.data());
    }
    // Allows a tenth below the expected 10,000. Fewer would mean the fast-forward did not fill the
    // window.
    if (particles < 9000)
        state.SkipWithError("the window holds too few particles");
    state.counters["particles"] = (double)particles;
}

void SimulateProcedural_Ours(benchmark::State& state)
{
    RunSimulate(state, true);
}
BENCHMARK(SimulateProcedural_Ours)->Unit(benchmark::kMillisecond);

// The same system and window with procedural mode refused, as the base for the comparison.
void SimulateProcedural_Peer(benchmark::State& state)
{
    RunSimulate(state, false);
}
BENCHMARK(SimulateProcedural_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
