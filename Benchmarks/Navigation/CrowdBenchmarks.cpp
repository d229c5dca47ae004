// The crowd's two hot paths: whole updates of 1,000 agents walking to random
// targets over a 16 x 16 grid of 256-polygon tiles, on the engine's job
// workers against the same per-slice phases through TBB's parallel_for; and
// one agent's avoidance sampling among 8 neighbours and 16 walls against
// scoring as many candidate velocities in a plain loop.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"
#include "Runtime/Navigation/NavTileStore.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"
#include "Runtime/Navigation/VelocitySampler.h"

namespace
{
// Steps a crowd over a shared tile world and samples avoidance velocities for one agent, with a
// plain or TBB counterpart for each. The world is built once and kept, while each timed iteration
// gets a fresh crowd from a fixed seed, created and deleted with the clock paused. One driver
// issues the targets and calls whichever update it is handed, so both sides see the same sequence
// of work. The sampler pair shares one scene, and its plain side first runs the adaptive search to
// learn how many candidates to score.
constexpr float kStep = 1.0f / 30.0f;

void InstallCrowdHooks()
{
    // The static initialiser makes the hooks go in once, however often this is called.
    static const bool installed = []
    {
        NavMeshAllocatorHooks(&NavMeshLabelledAllocate, &NavMeshLabelledFree, &NavMeshLabelledTempAllocate,
                              &NavMeshLabelledTempFree, &NavMeshLabelledReallocate);
        return true;
    }();
    (void)installed;
}

struct CrowdWorld
{
    // Declared as a member so that the tile bytes outlive the store: the destructor body destroys
    // the store before the blobs are released.
    std::vector<std::vector<unsigned char>> blobs;
    NavTileStore* store = nullptr;
    float extent = 0.0f;

    CrowdWorld()
    {
        InstallCrowdHooks();
        // Turns a data size into the side of a square of tiles. If BenchmarkDataSize returns its
        // argument, 16384 / 64 = 256 tiles, the root is 16, and extent becomes 32 * 16 = 512.
        const int side = int(std::lround(std::sqrt(double(BenchmarkDataSize(16 * 16 * 64)) / 64.0)));
        const NavMeshParams params = {32.0f, 2.0f, 0.5f, 0.5f, 0.3f};
        store = NavTileStore::Create();
        store->Init(params);
        blobs = WriteNavTileSquare(side, 32.0f, 16);
        for (std::vector<unsigned char>& blob : blobs)
            store->AddTile(blob.data(), int(blob.size()), 0, 1, nullptr);
        extent = 32.0f * float(side);
    }
    ~CrowdWorld() { NavTileStore::Destroy(store); }
};

// Built on the first call, which comes from the CrowdRun constructor and so falls in paused time.
// Later runs reuse the same tiles.
CrowdWorld& World()
{
    static CrowdWorld world;
    return world;
}

int AgentCount()
{
    return int(BenchmarkDataSize(1000));
}

int UpdateCount()
{
    // Scaled by 64 going in and divided by 64 coming out, so an unchanged size gives 600 updates.
    return int(BenchmarkDataSize(600 * 64) / 64);
}

// A crowd of agents spread over the world, each walking to a random target;
// new targets every 100 updates.
struct CrowdRun
{
    CrowdManager crowd;
    std::vector<int> handles;
    // The fixed seed gives each new run the same start points and the same targets, as long as the
    // draws stay in the same order.
    std::mt19937 random{11};

    CrowdRun()
    {
        CrowdWorld& world = World();
        crowd.Init(4);
        crowd.InitQueries(world.store, nullptr, 4096, 5.0f);
        // Keeps start points at least 1 unit inside the border of the world.
        std::uniform_real_distribution<float> coordinate(1.0f, world.extent - 1.0f);
        for (int i = 0; i < AgentCount(); ++i)
        {
            // The two modulo terms give the values 40 to 42 and 1 to 4, so the mix of agents
            // repeats every 12.
            AgentMotionParams params = {
                0.5f, 2.0f, 8.0f, 3.5f, 0.0f, 0xFFFFFFFFu, uint8_t(40 + i % 3), 0x0F, uint8_t(1 + i % 4)};
            const float point[3] = {coordinate(random), 0.0f, coordinate(random)};
            int handle = -1;
            // Agents the crowd refuses are left out of handles, so Retarget never asks for them.
            if (crowd.AddAgent(point, params, handle))
                handles.push_back(handle);
        }
    }

    // Picks a target within 40 units of the agent on each axis and clamps it to the world less a
    // border of 1. With an extent of 512, an agent at x = 500 that draws +30 gets 511 and not 530.
    void Retarget()
    {
        std::uniform_real_distribution<float> offset(-40.0f, 40.0f);
        const float extent = World().extent;
        for (int handle : handles)
        {
            const Vector3f& p = crowd.GetAgent(handle)->position;
            const float target[3] = {std::clamp(p.x + offset(random), 1.0f, extent - 1.0f), 0.0f,
                                     std::clamp(p.z + offset(random), 1.0f, extent - 1.0f)};
            crowd.RequestMoveTarget(handle, target);
        }
    }

    // Takes the update as a callable so that the engine and TBB sides share this loop. Retargeting
    // is part of the timed work on both.
    template <typename Update>
    void Run(Update update)
    {
        for (int step = 0; step < UpdateCount(); ++step)
        {
            // True at step 0 as well, so the agents have targets before the first update. With 600
            // updates this retargets 6 times.
            if (step % 100 == 0)
                Retarget();
            update(crowd);
        }
    }
};

// A positive processor count asks for a scheduler of that size, and zero takes the default one.
// The scheduler is created before the first crowd and destroyed after the last one has been
// deleted.
void RunCrowdOurs(benchmark::State& state, int processors)
{
    if (processors > 0)
        CreateJobSchedulerForProcessorCount(processors);
    else
        CreateJobScheduler();
    for (auto _ : state)
    {
        state.PauseTiming();
        // On the heap, so that both construction and destruction can be placed inside the paused
        // stretches.
        CrowdRun* run = new CrowdRun();
        state.ResumeTiming();
        run->Run([](CrowdManager& crowd) { crowd.Update(kStep); });
        state.PauseTiming();
        delete run;
        state.ResumeTiming();
    }
    state.counters["workers"] = double(GetJobWorkerCount());
    // One item is one agent in one update: 600 updates of 1,000 agents make 600,000 items per
    // iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * UpdateCount() * AgentCount());
    DestroyJobScheduler();
}

void CrowdUpdate_Ours(benchmark::State& state)
{
    RunCrowdOurs(state, 0);
}
// Wall-clock time is used because the CPU time of the calling thread would leave out what the
// workers do.
BENCHMARK(CrowdUpdate_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same phases through TBB, sliced the same way for as many threads.
void CrowdUpdate_Peer(benchmark::State& state)
{
    // One less than TBB's limit, because the thread that calls parallel_for also takes part in the
    // loop.
    const int workers = tbb::this_task_arena::max_concurrency() - 1;
    double inPhases = 0.0, total = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CrowdRun* run = new CrowdRun();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        run->Run(
            [workers, &inPhases](CrowdManager& crowd)
            {
                // UpdateWith hands over a phase function, and the callback has to finish that
                // phase before it returns. parallel_for waits for its slices, so the slice array
                // can live on the stack.
                crowd.UpdateWith(
                    kStep,
                    [&crowd, workers, &inPhases](CrowdManager::PhaseFunction phase)
                    {
                        const auto begin = std::chrono::steady_clock::now();
                        CrowdManager::Slice slices[CrowdManager::kMaxJobSlices];
                        const int count = crowd.BuildSlices(slices, kStep, workers);
                        tbb::parallel_for(0, count, [&](int k) { phase(slices[k]); });
                        // Added outside the parallel body, so the slices do not compete for the
                        // sum. The interval also includes building the slices.
                        inPhases += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                    });
            });
        // Covers the whole run, with retargeting and the serial parts of the updates, and so
        // serves as the denominator of phase_share.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        delete run;
        state.ResumeTiming();
    }
    // The part of the time spent in the parallel phases.
    state.counters["phase_share"] = total > 0.0 ? inPhases / total : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * UpdateCount() * AgentCount());
}
BENCHMARK(CrowdUpdate_Peer)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same updates without workers, for the speed-up the workers give.
void CrowdUpdateOneThread(benchmark::State& state)
{
    RunCrowdOurs(state, 1);
}
BENCHMARK(CrowdUpdateOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

// An agent walking +x at 2 m/s among 8 neighbours and 16 walls around it.
struct SamplerScene
{
    VelocitySampler sampler;
    AvoidanceQualityParams params = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
    Vector3f velocity{1.8f, 0.0f, 0.2f};
    Vector3f desired{2.0f, 0.0f, 0.0f};

    // Circles sit about 45 degrees apart (0.785398 rad) at distances growing from 1.5 to 4.3.
    // Their third and fourth arguments have the opposite signs of the position, and the last
    // alternates between 0.5 and 1.
    void Fill()
    {
        sampler.Reset(Vector3f(0.0f, 0.0f, 0.0f), 0.5f, 2.0f);
        for (int i = 0; i < 8; ++i)
        {
            const float angle = float(i) * 0.785398f + 0.3f;
            const float distance = 1.5f + 0.4f * float(i);
            sampler.AddCircle(std::cos(angle) * distance, std::sin(angle) * distance, -std::cos(angle) * 0.8f,
                              -std::sin(angle) * 0.4f, 1.0f, i % 2 == 0 ? 0.5f : 1.0f);
        }
        for (int i = 0; i < 16; ++i)
        {
            // Walls on a ring facing the agent, start and end counter-clockwise.
            const float a0 = float(i) * 0.392699f, a1 = a0 + 0.392699f;
            const float r = 4.0f;
            // Each wall spans 22.5 degrees and runs from the larger angle to the smaller, so it
            // starts where the next one ends and the ring closes. Wall 0 goes from about (3.70,
            // 1.53) to (4, 0) in x and z. Swapping the two points would reverse the direction of
            // the walls.
            const float start[3] = {std::cos(a1) * r, 0.0f, std::sin(a1) * r};
            const float end[3] = {std::cos(a0) * r, 0.0f, std::sin(a0) * r};
            sampler.AddWall(start, end);
        }
    }
};

void AvoidanceSampler_Ours(benchmark::State& state)
{
    SamplerScene scene;
    scene.Fill();
    Vector3f result;
    int samples = 0;
    for (auto _ : state)
    {
        samples = scene.sampler.SampleAdaptive(scene.velocity, scene.desired, result, scene.params, 2.0f, 2.0f);
        benchmark::DoNotOptimize(result);
    }
    state.counters["samples"] = samples;
    // Read back from the sampler, so the report shows the walls it holds and not the number
    // offered.
    state.counters["walls"] = scene.sampler.GetWallCount();
}
BENCHMARK(AvoidanceSampler_Ours);

// As many candidates as the adaptive search scores, on a fixed polar grid,
// each scored by a plain loop over the same circles and walls.
void AvoidanceSampler_Peer(benchmark::State& state)
{
    SamplerScene scene;
    scene.Fill();
    Vector3f result;
    // Run once outside the timing, just for the number of samples to match.
    const int samples = scene.sampler.SampleAdaptive(scene.velocity, scene.desired, result, scene.params, 2.0f, 2.0f);
    std::vector<VelocitySampler::Circle> circles;
    std::vector<VelocitySampler::Wall> walls;
    for (int i = 0; i < scene.sampler.GetCircleCount(); ++i)
        circles.push_back(scene.sampler.GetCircle(i));
    for (int i = 0; i < scene.sampler.GetWallCount(); ++i)
        walls.push_back(scene.sampler.GetWall(i));
    std::vector<float> candidates;
    // Rounds up so that six rings have room for all samples. For 100 samples perRing is 17: five
    // rings take 85 and the innermost takes the remaining 15.
    const int rings = 6, perRing = (samples + rings - 1) / rings;
    for (int j = 0; j < rings; ++j)
        for (int k = 0; k < perRing && int(candidates.size()) / 2 < samples; ++k)
        {
            // Ring radii fall from 2 to about 0.33 in equal steps, so standing still is not among
            // the candidates.
            const float a = 6.2831853f * float(k) / float(perRing), r = 2.0f * float(rings - j) / float(rings);
            candidates.push_back(std::cos(a) * r);
            candidates.push_back(std::sin(a) * r);
        }
    const float horizon = 2.0f, vx = scene.velocity.x, vz = scene.velocity.z;
    for (auto _ : state)
    {
        float bestPenalty = FLT_MAX, bestX = 0.0f, bestZ = 0.0f;
        for (size_t c = 0; c < candidates.size(); c += 2)
        {
            const float cx = candidates[c], cz = candidates[c + 1];
            // Starts at the horizon, so hits later than 2 seconds do not change the score.
            float toi = horizon;
            for (const VelocitySampler::Circle& circle : circles)
            {
                // Velocity relative to a blend of the agent's and the circle's own. Weight 1
                // measures against the circle's velocity alone, weight 0.5 against the midpoint of
                // the two.
                const float rx = cx - ((1.0f - circle.weight) * vx + circle.weight * circle.vx);
                const float rz = cz - ((1.0f - circle.weight) * vz + circle.weight * circle.vz);
                const float a = rx * rx + rz * rz;
                // With almost no relative motion the quadratic below would divide by nearly zero.
                if (a < 0.0001f)
                    continue;
                const float b = rx * circle.px + rz * circle.pz;
                const float d =
                    b * b - a * (circle.px * circle.px + circle.pz * circle.pz - circle.radius * circle.radius);
                if (d < 0.0f)
                    continue;
                // The smaller root is the moment of first contact. For a circle of radius 1 at (3,
                // 0) and a relative velocity of (2, 0), a = 4, b = 6 and d = 4, so t = (6 - 2) / 4
                // = 1 second.
                const float t = (b - std::sqrt(d)) / a;
                if (t >= 0.0f && t < toi)
                    toi = t;
            }
            for (const VelocitySampler::Wall& wall : walls)
            {
                const float wx = wall.ex - wall.sx, wz = wall.ez - wall.sz;
                const float det = cz * wx - cx * wz;
                if (std::fabs(det) < 0.000001f)
                    continue;
                // Solves for the crossing of the candidate's path with the wall: t is the time
                // along the path, s the fraction along the wall. For a wall from (4, -1) to (4, 1)
                // and a candidate of (2, 0), det = -4, t = 2 and s = 0.5.
                const float t = (wz * -wall.sx - wx * -wall.sz) / det, s = (cz * -wall.sx - cx * -wall.sz) / det;
                // Wall times count double, so a wall lowers toi only if it is reached in less than
                // half of it.
                if (t >= 0.0f && s >= 0.0f && s <= 1.0f && t * 2.0f < toi)
                    toi = t * 2.0f;
            }
            const float dx = cx - scene.desired.x, dz = cz - scene.desired.z, ux = cx - vx, uz = cz - vz;
            // The last term grows as the hit gets nearer: about 1.8 with nothing inside the
            // horizon and 20 for immediate contact. The added 0.1 keeps the divisor above zero.
            const float penalty = 0.2f * std::sqrt(dx * dx + dz * dz) * 0.5f +
                                  0.1f * std::sqrt(ux * ux + uz * uz) * 0.5f + 2.0f / (toi / horizon + 0.1f);
            // The strict comparison keeps the earlier candidate on a tie.
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                bestX = cx;
                bestZ = cz;
            }
        }
        result = Vector3f(bestX, 0.0f, bestZ);
        benchmark::DoNotOptimize(result);
    }
    state.counters["samples"] = double(candidates.size() / 2);
}
BENCHMARK(AvoidanceSampler_Peer);
}  // namespace
