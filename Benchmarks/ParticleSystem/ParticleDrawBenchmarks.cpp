// Particle drawing and colliding against what a user would write instead:
// the camera-facing quads of a large system against a plain glm loop writing
// the same vertices, and one system's world collision in one batched query
// against one cast per particle, and with a warm plane cache against full
// queries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Never zero: Quads takes an empty particle set to mean that nothing was built yet, so a count of
// zero would make it rebuild on each call.
size_t QuadCount()
{
    const size_t count = BenchmarkDataSize(100000);
    return count == 0 ? 1 : count;
}

// Rotated particles in front of the camera with their per-draw colours and
// sheet positions, as the colour and sheet modules leave them.
struct QuadInput
{
    ParticleArrays particles;
    // Colours, sizes and sheet positions run parallel to the particles: entry i of each belongs to
    // particle i, so all must have the same length.
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<float> sheet;
    BillboardConstants constants;
};

// Filled on the first call and then shared read-only by both sides, so they draw identical input.
// The fixed seed repeats the same values from run to run.
const QuadInput& Quads()
{
    static QuadInput input;
    if (input.particles.GetCount() == 0)
    {
        const size_t n = QuadCount();
        input.particles.Resize(n);
        input.colors.resize(n);
        input.sizes.resize(n);
        input.sheet.resize(n);
        Rand random(3);
        for (size_t i = 0; i < n; i++)
        {
            // Spread over -5 to 5 in x and y and 5 to 25 units down the negative z axis, where the
            // camera looks.
            input.particles.position[i] = Vector3f(RandomOutputToFloat(random.Get()) * 10.0f - 5.0f,
                                                   RandomOutputToFloat(random.Get()) * 10.0f - 5.0f,
                                                   -5.0f - RandomOutputToFloat(random.Get()) * 20.0f);
            input.particles.rotation[i] = RandomOutputToFloat(random.Get()) * 6.28f;
            // The colour follows the low two bytes of the index, so neighbours differ: particle
            // 300 gets red 44 and green 1.
            input.colors[i] = ColorRGBA32((uint8_t)i, (uint8_t)(i >> 8), 100, 255);
            input.sizes[i] = 0.5f + RandomOutputToFloat(random.Get());
            // Kept below 1 so that the frame index stays in the 16 tiles: at most 16 * 0.999 =
            // 15.984, which is frame 15.
            input.sheet[i] = RandomOutputToFloat(random.Get()) * 0.999f;
        }
        BillboardConstants& c = input.constants;
        c.view.SetIdentity();
        c.view.Get(0, 3) = 0.5f;
        c.modelView = c.view;
        c.tilesX = 4;
        c.tilesY = 4;
        c.maxParticleSize = 0.5f;
        c.nearPlane = 0.3f;
        c.viewportWorldWidth = 0.35f;
        c.normalDirection = 0.7f;
    }
    return input;
}

void Billboards_Ours(benchmark::State& state)
{
    const QuadInput& in = Quads();
    // Four vertices per particle, allocated before timing starts.
    std::vector<ParticleBillboardVertex> out(in.particles.GetCount() * 4);
    for (auto _ : state)
    {
        WriteBillboards(in.constants, in.particles, in.colors.data(), in.sizes.data(), in.sheet.data(), out.data(), 0,
                        in.particles.GetCount());
        benchmark::DoNotOptimize(out.data());
        // Makes the vertex writes count as observed, so that they cannot be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)in.particles.GetCount());
}
BENCHMARK(Billboards_Ours);

// The same corners, normals and sheet coordinates with glm, written the
// obvious way.
void Billboards_Peer(benchmark::State& state)
{
    const QuadInput& in = Quads();
    const BillboardConstants& c = in.constants;
    const size_t n = in.particles.GetCount();
    std::vector<ParticleBillboardVertex> out(n * 4);
    glm::mat4 view;
    // A raw copy is right only while both matrices store their sixteen floats column by column, as
    // glm does.
    std::memcpy(&view[0][0], c.view.GetPtr(), sizeof(float) * 16);
    // The transpose of a pure rotation is its inverse, so this turns camera directions into world
    // directions. A view with scale would need a real inverse.
    const glm::mat3 toWorld = glm::transpose(glm::mat3(view));
    // Maps 0 to 1 onto 0 to 90 degrees: 0.7 gives about 1.1 radians, or 63 degrees, so the normal
    // is about 0.89 towards the camera and 0.45 outwards.
    const float angle = c.normalDirection * 1.5707964f;
    const glm::vec3 face = toWorld * glm::vec3(0.0f, 0.0f, 1.0f) * std::sin(angle);
    // The corner vectors below have length sqrt(2); this factor brings them to unit length, so
    // that the sine and cosine parts add up to a unit normal.
    const float side = 0.7071068f * std::cos(angle);
    const float limit = c.viewportWorldWidth * c.maxParticleSize;
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; i++)
        {
            const Vector3f& p = in.particles.position[i];
            const glm::vec3 centre = glm::vec3(view * glm::vec4(p.x, p.y, p.z, 1.0f));
            float size = in.sizes[i];
            // The largest size allowed at this depth: 0.35 * 0.5 / 0.3 is about 0.583 per unit of
            // distance, so 2.9 at depth 5. Sizes here reach 1.5, so the test is paid for but does
            // not shrink a quad. For a centre behind the camera the value is negative and the size
            // is left alone.
            const float a = centre.z * (-limit / c.nearPlane);
            if (a >= 0.0f && a < size)
                size = a;
            const float sn = std::sin(in.particles.rotation[i]);
            const float cs = std::cos(in.particles.rotation[i]);
            // A square with corners at plus and minus 1, turned by the particle's rotation. At
            // angle 0 the order is top left, top right, bottom right, bottom left, and the texture
            // offsets below follow the same order.
            const glm::vec3 corners[4] = {glm::vec3(sn - cs, sn + cs, 0.0f), glm::vec3(sn + cs, cs - sn, 0.0f),
                                          glm::vec3(cs - sn, -sn - cs, 0.0f), glm::vec3(-sn - cs, sn - cs, 0.0f)};
            // The 16 is tilesX * tilesY written out. A sheet position of 0.4 gives 6.4: frame 6
            // with a blend of 0.4 towards frame 7.
            const float frames = 16.0f * in.sheet[i];
            const int frame = (int)frames;
            const float blend = frames - (float)frame;
            // Tiles are numbered from the top row, while v grows upwards. Frame 6 is column 2 of
            // row 1, so u0 = 0.5 and v0 = 0.75.
            const float u0 = (float)(frame % 4) / 4.0f, v0 = 1.0f - (float)(frame / 4) / 4.0f;
            const float u1 = (float)((frame + 1) % 4) / 4.0f, v1 = 1.0f - (float)((frame + 1) / 4) / 4.0f;
            const float us[4] = {0.0f, 0.25f, 0.25f, 0.0f};
            const float vs[4] = {0.0f, 0.0f, -0.25f, -0.25f};
            for (int k = 0; k < 4; k++)
            {
                ParticleBillboardVertex& v = out[i * 4 + (size_t)k];
                const glm::vec3 position = centre + corners[k] * (size * 0.5f);
                const glm::vec3 normal = face + toWorld * corners[k] * side;
                v.position[0] = position.x;
                v.position[1] = position.y;
                v.position[2] = position.z;
                v.normal[0] = normal.x;
                v.normal[1] = normal.y;
                v.normal[2] = normal.z;
                v.color = in.colors[i];
                v.uv[0] = u0 + us[k];
                v.uv[1] = v0 + vs[k];
                // The tangent carries no direction here: it holds the next frame's texture
                // coordinates and the blend weight between the two frames.
                v.tangent[0] = u1 + us[k];
                v.tangent[1] = v1 + vs[k];
                v.tangent[2] = blend;
                v.tangent[3] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
}
BENCHMARK(Billboards_Peer);

// At least one, because WorldCollision_Ours looks at particle 0 after its loop.
size_t CollisionCount()
{
    const size_t count = BenchmarkDataSize(20000);
    return count == 0 ? 1 : count;
}

// A wide floor far above every other benchmark's scene and a system whose
// particles fall onto it in this step; each iteration starts from the same
// particles. Made and taken down by each benchmark run.
struct CollisionScene
{
    CollisionScene()
    {
        // Called for its effect, ahead of the first collider.
        BenchmarkPhysicsManager();
        const Vector3f room(0.0f, 3000.0f, 0.0f);
        floor = CreateGameObject("CollisionFloor", "Transform", nullptr);
        floor->GetTransform()->SetPosition(room);
        std::string error;
        static_cast<BoxCollider*>(AddComponentByName(*floor, "BoxCollider", &error))
            ->SetSize(Vector3f(200.0f, 1.0f, 200.0f));
        // Crates standing on it, as a level has them.
        for (int i = 0; i < 64; i++)
        {
            Vantu::GameObject* crate = CreateGameObject("CollisionCrate", "Transform", nullptr);
            // An 8 by 8 grid with 20 units between crates, from -70 to 70: crate 10 stands at x =
            // -30, z = -50. A centre at 1.5 and a height of 2 put its underside at 0.5, level with
            // the floor's top.
            crate->GetTransform()->SetPosition(
                room + Vector3f((float)(i % 8) * 20.0f - 70.0f, 1.5f, (float)(i / 8) * 20.0f - 70.0f));
            static_cast<BoxCollider*>(AddComponentByName(*crate, "BoxCollider", &error))
                ->SetSize(Vector3f(2.0f, 2.0f, 2.0f));
            crates.push_back(crate);
        }
        Vantu::GameObject& owner = scene.MakeGameObject("Falling");
        system = &scene.Add<ParticleSystem>(owner);
        owner.SetActive(true);
        // The start positions are world positions, and the per-particle casts use them as such.
        system->GetMainSettings().moveWithTransform = false;
        system->GetCollisionModule().enabled = true;
        system->GetCollisionModule().type = kCollisionWorld;
        const size_t n = CollisionCount();
        start.Resize(n);
        Rand random(5);
        for (size_t i = 0; i < n; i++)
        {
            // 0.5 is the floor's top; the step started up to 0.08 above it.
            start.position[i] = room + Vector3f(RandomOutputToFloat(random.Get()) * 160.0f - 80.0f,
                                                0.5f - RandomOutputToFloat(random.Get()) * 0.05f,
                                                RandomOutputToFloat(random.Get()) * 160.0f - 80.0f);
            // Over dt this is a fall of 0.08, more than the greatest depth of 0.05, so every
            // particle was above the floor's top when the step began.
            start.velocity[i] = Vector3f(0.0f, -4.0f, 0.0f);
            start.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            start.lifetime[i] = 5.0f;
            start.startLifetime[i] = 10.0f;
            start.size[i] = 1.0f;
            start.rotation[i] = 0.0f;
            start.color[i] = ColorRGBA32(255, 255, 255, 255);
            start.randomSeed[i] = random.Get();
        }
    }
    // Destroys only what the constructor made directly; the falling object was created through the
    // test scene and is left to it.
    ~CollisionScene()
    {
        for (Vantu::GameObject* crate : crates)
            DestroyObjectHighLevel(crate);
        DestroyObjectHighLevel(floor);
    }
    // A copy would hold the same floor and crate pointers, and both destructors would destroy
    // them.
    CollisionScene(const CollisionScene&) = delete;
    CollisionScene& operator=(const CollisionScene&) = delete;

    TestScene scene;
    Vantu::GameObject* floor = nullptr;
    std::vector<Vantu::GameObject*> crates;
    ParticleSystem* system = nullptr;
    // Written only by the constructor; Restore copies from it, so the collision step can freely
    // change the system's own particles.
    ParticleArrays start;
    float dt = 0.02f;
};

// Puts back the particles every iteration starts from.
void Restore(CollisionScene& scene)
{
    ParticleArrays& particles = scene.system->GetParticles();
    // Append adds to what is there, so the old particles must go first or the count would grow
    // with every iteration.
    particles.Resize(0);
    particles.Append(scene.start, false, false);
}

// The same restore before each iteration on every side, outside the timed
// region: the benchmarks time the collision, not the copy that sets it up.
void RestoreUntimed(benchmark::State& state, CollisionScene& scene)
{
    state.PauseTiming();
    Restore(scene);
    state.ResumeTiming();
}

// One step from the particles as they are.
void CollideStep(CollisionScene& scene, int quality, int budget)
{
    ParticleSystem& system = *scene.system;
    ParticleArrays& particles = system.GetParticles();
    CollisionModule& collision = system.GetCollisionModule();
    collision.quality = quality;
    ParticleSystemRunState& state = system.GetRunState();
    // Set again for each step, so that no iteration starts from a budget or cursor the one before
    // left behind.
    state.rayBudget = budget;
    state.collisionCursor = 0;
    collision.Update(system, system.GetMainSettings(), state, particles, 0, scene.dt);
}

// Restore and step in one, for warming up outside a timed loop.
void Collide(CollisionScene& scene, int quality, int budget)
{
    Restore(scene);
    CollideStep(scene, quality, budget);
}

void WorldCollision_Ours(benchmark::State& state)
{
    CollisionScene scene;
    for (auto _ : state)
    {
        RestoreUntimed(state, scene);
        // A budget of one ray per particle, so none has to go without a query.
        CollideStep(scene, 0, (int)CollisionCount());
        benchmark::DoNotOptimize(scene.system->GetParticles().velocity.data());
    }
    // All particles start with a y velocity of -4, so a value above zero shows that the last step
    // found the floor. This guards against timing a scene in which nothing collides.
    if (scene.system->GetParticles().velocity[0].y <= 0.0f)
        state.SkipWithError("no particle bounced");
}
BENCHMARK(WorldCollision_Ours)->Unit(benchmark::kMicrosecond);

// One cast per particle over the same segments, after the same restore.
void WorldCollision_Peer(benchmark::State& state)
{
    CollisionScene scene;
    IRaycast* raycast = GetRaycastInterface();
    if (raycast == nullptr)
    {
        state.SkipWithError("no physics");
        return;
    }
    for (auto _ : state)
    {
        RestoreUntimed(state, scene);
        ParticleArrays& particles = scene.system->GetParticles();
        size_t found = 0;
        for (size_t i = 0; i < particles.GetCount(); i++)
        {
            // Positions are those at the end of the step, so the cast starts one motion back and
            // covers just the path travelled: 0.08 straight down. The velocity is never zero here,
            // which keeps the division by length valid.
            const Vector3f motion = particles.velocity[i] * scene.dt;
            const float length = Magnitude(motion);
            RaycastHit hit;
            found += raycast->Raycast(particles.position[i] - motion, motion / length, ~0u, hit, length) ? 1 : 0;
        }
        // Using the hit count keeps the casts from being dropped as unused work.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(WorldCollision_Peer)->Unit(benchmark::kMicrosecond);

// Budget 0 with every voxel already cached, against full queries.
void WorldCollisionCached_Ours(benchmark::State& state)
{
    CollisionScene scene;
    // One untimed step with a full budget fills the cache. The timed steps restore the same
    // particles, so they ask for the same voxels again and can do with a budget of 0.
    Collide(scene, 1, (int)CollisionCount());
    for (auto _ : state)
    {
        RestoreUntimed(state, scene);
        CollideStep(scene, 1, 0);
        benchmark::DoNotOptimize(scene.system->GetParticles().velocity.data());
    }
}
BENCHMARK(WorldCollisionCached_Ours)->Unit(benchmark::kMicrosecond);

void WorldCollisionCached_Peer(benchmark::State& state)
{
    CollisionScene scene;
    for (auto _ : state)
    {
        RestoreUntimed(state, scene);
        // The same step as WorldCollision_Ours, registered under this name so that the cached run
        // has its full-query partner.
        CollideStep(scene, 0, (int)CollisionCount());
        benchmark::DoNotOptimize(scene.system->GetParticles().velocity.data());
    }
}
BENCHMARK(WorldCollisionCached_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
