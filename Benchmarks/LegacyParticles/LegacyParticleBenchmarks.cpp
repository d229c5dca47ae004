// The legacy particles against what a user would write instead: a frame of
// 32 ellipsoid emitters with animators and quad writing against a plain loop
// over the same particle records doing the same emission, ageing, colour
// blend, forces and quads; and the world collider over 10,000 moving
// particles against the same rays cast with Bullet's closest-hit ray test
// on a world of the same shapes.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/BoxCollider.h"

namespace
{
constexpr int kEmitters = 32;
// At 500 particles a second this is about 8.33 births per emitter and frame.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTwoPi = 6.28318530718f;

// 500 live particles each: 500 a second living one second.
void Configure(EllipsoidParticleEmitter& emitter, ParticleAnimator& animator)
{
    // Equal bounds pin the rate and the lifetime, which fixes the steady count. The values set
    // here are repeated as literals in PeerEmitters::Emit and PeerEmitters::Age, so a change on
    // one side must be made on the other or the pair no longer does the same work.
    emitter.m_MinEmission = emitter.m_MaxEmission = 500.0f;
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 1.0f;
    emitter.m_MinSize = 0.1f;
    emitter.m_MaxSize = 0.3f;
    emitter.m_LocalVelocity = Vector3f(0, 1, 0);
    emitter.m_RndVelocity = Vector3f(0.5f, 0.5f, 0.5f);
    animator.m_Force = Vector3f(0, -2, 0);
    animator.m_RndForce = Vector3f(1, 1, 1);
    animator.m_Damping = 0.8f;
}

// The inverse of an unrotated pose at z = -20, so the world origin lands at z = 20 in view space.
// Both sides use this one matrix.
Matrix4x4f BenchmarkView()
{
    Matrix4x4f view;
    view.SetTRInverse(Vector3f(0, 0, -20), Quaternionf::Identity());
    return view;
}

// The engine's side: real game objects that live from the constructor to the destructor, so
// creation and destruction stay outside the timed frames.
struct OurEmitters
{
    OurEmitters()
    {
        EnsureEngineClassesInitialized();
        for (int i = 0; i < kEmitters; i++)
        {
            Vantu::GameObject* object = CreateGameObject("Sparks", "Transform", "EllipsoidParticleEmitter",
                                                         "ParticleAnimator", "ParticleRenderer", nullptr);
            // Emitters stand on a grid of 8 columns and 4 rows, 3 units apart: i = 10 is column 2,
            // row 1, at (6, 3, 0). The peer uses the same formula.
            object->GetTransform()->SetPosition(Vector3f(float(i % 8) * 3.0f, float(i / 8) * 3.0f, 0.0f));
            ids.push_back(object->GetInstanceID());
            auto* emitter = static_cast<EllipsoidParticleEmitter*>(
                object->GetComponentExactClassID(ClassID(EllipsoidParticleEmitter)));
            Configure(*emitter,
                      *static_cast<ParticleAnimator*>(object->GetComponentExactClassID(ClassID(ParticleAnimator))));
            emitters.push_back(emitter);
            renderers.push_back(
                static_cast<ParticleRenderer*>(object->GetComponentExactClassID(ClassID(ParticleRenderer))));
            renderers.back()->Reset();
        }
        // One buffer with four vertices per particle serves all emitters in turn; Frame writes
        // each emitter's quads from its start, over those of the one before.
        vertices.resize(kMaxLegacyParticles * 4);
    }
    ~OurEmitters()
    {
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
        Renderer::ProcessPendingRenderers();
    }
    size_t Frame()
    {
        // A single call advances the particles; the loop below then only turns the resulting
        // arrays into quads.
        LegacyParticles::UpdateAllFor(kFrame);
        size_t written = 0;
        const Matrix4x4f view = BenchmarkView();
        for (size_t i = 0; i < emitters.size(); i++)
        {
            ParticleArray& particles = emitters[i]->GetParticles();
            written += renderers[i]->WriteQuads(particles.data(), particles.size(), view, nullptr, Vector3f(0, 0, 0),
                                                vertices.data());
        }
        return written;
    }
    // The object is destroyed through its ID, while the component pointers below are only
    // borrowed. Entry i of ids, emitters and renderers belongs to the same object.
    std::vector<int> ids;
    std::vector<EllipsoidParticleEmitter*> emitters;
    std::vector<ParticleRenderer*> renderers;
    std::vector<LegacyParticleVertex> vertices;
};

// The same records and the same work written as one plain loop per emitter.
struct PeerEmitters
{
    struct Emitter
    {
        std::vector<Particle> particles;
        Vector3f position;
        // The fraction of a particle left over from the last frame, always below one.
        float accumulator = 0.0f;
        MinMaxAABB bounds;
    };
    // Fixed seeds make runs repeatable. The three streams are shared by the emitters, so the order
    // in which Frame visits them decides which values each one gets.
    PeerEmitters() : rateRandom(5), setupRandom(3), ageRandom(2)
    {
        for (int i = 0; i < kEmitters; i++)
        {
            emitters.emplace_back();
            emitters.back().position = Vector3f(float(i % 8) * 3.0f, float(i / 8) * 3.0f, 0.0f);
            // Reserving up front keeps vector growth out of the frames as long as the count stays
            // within this limit.
            emitters.back().particles.reserve(kMaxLegacyParticles);
        }
        vertices.resize(kMaxLegacyParticles * 4);
    }
    static float Unit(Rand& random) { return RandomOutputToFloat(random.Get()); }
    // The weights run from b to a: t = 0 gives b and t = 1 gives a. With a = 0.1, b = 0.3 and t =
    // 0.25 the result is 0.025 + 0.225 = 0.25. Equal bounds still consume one random number.
    static float Range(Rand& random, float a, float b)
    {
        const float t = Unit(random);
        return t * a + (1.0f - t) * b;
    }
    void Emit(Emitter& e)
    {
        const float rate = Range(rateRandom, 500.0f, 500.0f);
        // Carrying the fraction keeps the average rate exact although whole particles are born.
        // The first frame has 8.33 and emits 8, the second 8.67 and emits 8 again, and the third
        // reaches about 9.
        const float a = rate * kFrame + e.accumulator;
        const int n = int(a);
        e.accumulator = a - float(n);
        const Vector3f velocity(0, 1, 0);
        for (int k = 0; k < n; k++)
        {
            Particle p{};
            const float energy = Range(setupRandom, 1.0f, 1.0f);
            p.startEnergy = energy;
            // Age runs right after Emit and takes kFrame from newborns too. The extra frame
            // cancels that, so a new particle leaves its first Age with its full energy plus
            // 0.001.
            p.energy = energy + kFrame + 0.001f;
            // Spreads the births along the path of one frame, so that a batch does not start in a
            // single layer.
            p.position = e.position + velocity * Range(setupRandom, 0.0f, kFrame);
            // The offset is zero, but the draw still advances setupRandom; removing it would
            // change every later value of that stream.
            p.position += Vector3f(0, 0, 0) * Unit(setupRandom);
            const float z = 1.0f - 2.0f * Unit(setupRandom);
            const float angle = Range(setupRandom, 0.0f, kTwoPi);
            // A uniform point in the unit ball: z and the angle choose a direction, and the cube
            // root spreads the radius evenly by volume. A draw of 0.125 gives radius 0.5, and the
            // ball of half the radius does hold an eighth of the volume. Without the root the
            // particles would crowd the centre.
            const float radius = std::cbrt(Range(setupRandom, 0.0f, 1.0f));
            // For z = 0.6 the ring radius is 0.8. The clamp keeps rounding from putting a negative
            // number under the root.
            const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
            p.position += Vector3f(ring * std::cos(angle) * radius, ring * std::sin(angle) * radius, z * radius);
            p.velocity = velocity;
            const float vz = 1.0f - 2.0f * Unit(setupRandom);
            const float vangle = Range(setupRandom, 0.0f, kTwoPi);
            const float vradius = std::cbrt(Unit(setupRandom));
            const float vring = std::sqrt(std::max(0.0f, 1.0f - vz * vz));
            // The same construction as for the position, scaled to a ball of radius 0.5 around the
            // upward velocity.
            p.velocity += Vector3f(vring * std::cos(vangle) * vradius * 0.5f, vring * std::sin(vangle) * vradius * 0.5f,
                                   0.5f * vradius * vz);
            p.angularVelocity = (0.0f + 0.0f * (1.0f - 2.0f * Unit(setupRandom)));
            p.color = ColorRGBA32(255, 255, 255, 255);
            p.size = Range(setupRandom, 0.1f, 0.3f);
            e.particles.push_back(p);
        }
    }
    void Age(Emitter& e)
    {
        const Vector3f force = Vector3f(0, -2, 0) * kFrame;
        const Vector3f randomForce = Vector3f(1, 1, 1) * kFrame;
        // Damping is given per second, so its power of the frame time is taken: about 0.9963 a
        // frame, which multiplies up to 0.8 over 60 frames.
        const float damping = std::pow(0.8f, kFrame);
        // Indexed by remaining energy, so a particle starts at the last key and dies at the first.
        // Only alpha differs, and the list is symmetric: it fades in and out again.
        const uint32_t keys[5] = {
            ColorRGBA32(255, 255, 255, 10).GetUInt32(), ColorRGBA32(255, 255, 255, 180).GetUInt32(),
            ColorRGBA32(255, 255, 255, 255).GetUInt32(), ColorRGBA32(255, 255, 255, 180).GetUInt32(),
            ColorRGBA32(255, 255, 255, 10).GetUInt32()};
        // Rebuilt from a new box each frame, so the bounds do not keep places the particles have
        // left.
        e.bounds = MinMaxAABB();
        for (size_t i = 0; i < e.particles.size();)
        {
            Particle& p = e.particles[i];
            p.energy -= kFrame;
            if (p.energy <= 0.0f)
            {
                // Fills the gap with the last particle, so removal is cheap but the order is not
                // kept. The index stays put because the particle moved here has not been aged yet,
                // and p must not be used after the pop, as it may have been the last element.
                p = e.particles.back();
                e.particles.pop_back();
                continue;
            }
            // Maps the remaining life to 0 to 4 over the five keys. Energy 0.6 of 1 gives t = 2.4,
            // so j = 2 and u = 102, a blend between keys 2 and 3. The cap keeps j at 3 or less, so
            // that keys[j + 1] stays in the array; a newborn with its extra 0.001 would otherwise
            // reach 4.
            const float t = std::min(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const int j = int(t);
            const uint32_t u = uint32_t((t - float(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32(BlendLegacyParticleColor(keys[j], keys[j + 1], u));
            // Separate declarations fix the order of the draws; as arguments of one call their
            // order would be unspecified.
            const float rx = Unit(ageRandom), ry = Unit(ageRandom), rz = Unit(ageRandom);
            p.velocity = p.velocity * damping + force +
                         Vector3f(randomForce.x * (1.0f - 2.0f * rx), randomForce.y * (1.0f - 2.0f * ry),
                                  randomForce.z * (1.0f - 2.0f * rz));
            // Uses the velocity just updated, so this frame's force already moves the particle.
            p.position += p.velocity * kFrame;
            e.bounds.m_Min =
                Vector3f(std::min(e.bounds.m_Min.x, p.position.x), std::min(e.bounds.m_Min.y, p.position.y),
                         std::min(e.bounds.m_Min.z, p.position.z));
            e.bounds.m_Max =
                Vector3f(std::max(e.bounds.m_Max.x, p.position.x), std::max(e.bounds.m_Max.y, p.position.y),
                         std::max(e.bounds.m_Max.z, p.position.z));
            p.rotation += p.angularVelocity * kFrame;
            i++;
        }
    }
    // Writes from the start of the shared buffer and returns the vertex count, four per particle,
    // so 500 particles give 2000.
    size_t Quads(const Emitter& e)
    {
        const Matrix4x4f view = BenchmarkView();
        LegacyParticleVertex* out = vertices.data();
        for (const Particle& p : e.particles)
        {
            // Transforms the centre by hand as an affine matrix: three row products plus the
            // translation in elements 12 to 14, with no perspective divide.
            const Vector3f c(view.Get(0, 0) * p.position.x + view.Get(0, 1) * p.position.y +
                                 view.Get(0, 2) * p.position.z + view[12],
                             view.Get(1, 0) * p.position.x + view.Get(1, 1) * p.position.y +
                                 view.Get(1, 2) * p.position.z + view[13],
                             view.Get(2, 0) * p.position.x + view.Get(2, 1) * p.position.y +
                                 view.Get(2, 2) * p.position.z + view[14]);
            const float h = p.size * 0.5f;
            // The corners are offset in view space after the transform, so the quad faces the
            // viewer. They go round from top left through top right and bottom right to bottom
            // left, with v = 1 at the top.
            const float corners[4][4] = {
                {c.x - h, c.y + h, 0, 1}, {c.x + h, c.y + h, 1, 1}, {c.x + h, c.y - h, 1, 0}, {c.x - h, c.y - h, 0, 0}};
            for (const float* corner : corners)
            {
                *out++ = LegacyParticleVertex{{corner[0], corner[1], c.z}, {0, 0, 1}, p.color, {corner[2], corner[3]}};
            }
        }
        return e.particles.size() * 4;
    }
    size_t Frame()
    {
        size_t written = 0;
        for (Emitter& e : emitters)
        {
            // The order matters: Emit adds a frame of energy that Age takes away again, and Quads
            // must see the aged positions.
            Emit(e);
            Age(e);
            written += Quads(e);
        }
        return written;
    }
    std::vector<Emitter> emitters;
    std::vector<LegacyParticleVertex> vertices;
    Rand rateRandom, setupRandom, ageRandom;
};

// Both sides run to their steady 500 particles first.
constexpr int kWarmUpFrames = 90;

void LegacyEmitterFrame_Ours(benchmark::State& state)
{
    OurEmitters ours;
    // 90 frames are 1.5 seconds, longer than the one-second lifetime, so births and deaths balance
    // before timing starts.
    for (int i = 0; i < kWarmUpFrames; i++)
        ours.Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.Frame());
    // Counts the nominal 500 particles per emitter on both sides, so the rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmitters * 500);
}
BENCHMARK(LegacyEmitterFrame_Ours)->Unit(benchmark::kMicrosecond);

void LegacyEmitterFrame_Peer(benchmark::State& state)
{
    PeerEmitters peer;
    for (int i = 0; i < kWarmUpFrames; i++)
        peer.Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.Frame());
    state.SetItemsProcessed(int64_t(state.iterations()) * kEmitters * 500);
}
BENCHMARK(LegacyEmitterFrame_Peer)->Unit(benchmark::kMicrosecond);

// A floor of 20 x 20 boxes of edge 4 below particles falling through a
// 80 x 80 area: about half of the rays of a frame hit.
constexpr int kFloorCells = 20;
constexpr float kCell = 4.0f;

// Lays the cells out row by row with centres in the middle of each square: i = 25 is column 5, row
// 1, at x = 22 and z = 6. The height cycles through three levels, so neighbours in a row differ.
Vector3f FloorCell(int i)
{
    return Vector3f((float(i % kFloorCells) + 0.5f) * kCell, -2.0f + float(i % 3) * 0.5f,
                    (float(i / kFloorCells) + 0.5f) * kCell);
}

std::vector<Particle> FallingParticles()
{
    std::vector<Particle> particles;
    Rand random(11);
    // The count comes from the helper, so the item totals use the size of the vector rather than a
    // fixed 10,000.
    const uint64_t count = BenchmarkDataSize(10000);
    for (uint64_t i = 0; i < count; i++)
    {
        Particle p{};
        p.position = Vector3f(RandomOutputToFloat(random.Get()) * 80.0f, RandomOutputToFloat(random.Get()) * 1.2f,
                              RandomOutputToFloat(random.Get()) * 80.0f);
        p.velocity = Vector3f(0.3f, -30.0f, -0.2f);
        p.size = 0.2f;
        p.energy = p.startEnergy = 5.0f;
        particles.push_back(p);
    }
    return particles;
}

constexpr float kColliderFrame = 0.02f;

void LegacyCollider_Ours(benchmark::State& state)
{
    BenchmarkPhysicsManager();
    std::vector<int> ids;
    for (int i = 0; i < kFloorCells * kFloorCells; i++)
    {
        Vantu::GameObject* cell = CreateGameObject("Floor", "Transform", nullptr);
        cell->GetTransform()->SetPosition(FloorCell(i));
        std::string error;
        static_cast<BoxCollider*>(AddComponent(*cell, ClassID(BoxCollider), nullptr, &error))
            ->SetSize(Vector3f(kCell, 1.0f, kCell));
        ids.push_back(cell->GetInstanceID());
    }
    Vantu::GameObject* object = CreateGameObject("Sparks", "Transform", "WorldParticleCollider", nullptr);
    ids.push_back(object->GetInstanceID());
    auto* collider =
        static_cast<WorldParticleCollider*>(object->GetComponentExactClassID(ClassID(WorldParticleCollider)));
    const std::vector<Particle> start = FallingParticles();
    ParticleArray particles(kMemTempAlloc);
    LegacyEmitterState emitterState;
    size_t hits = 0;
    for (auto _ : state)
    {
        // Update may change the particles, so each iteration starts again from the same state. The
        // peer makes the same copy inside its timed loop.
        particles.assign(start.data(), start.data() + start.size());
        collider->Update(particles, emitterState, kColliderFrame);
        hits += particles.size();
    }
    benchmark::DoNotOptimize(hits);
    for (int id : ids)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(start.size()));
}
BENCHMARK(LegacyCollider_Ours)->Unit(benchmark::kMicrosecond);

void LegacyCollider_Peer(benchmark::State& state)
{
    // The world keeps pointers to the three objects declared before it, so they must be declared
    // first and thus be destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents: 2, 0.5 and 2 match the engine's full size of 4, 1 and 4. The
    // cells share this one shape.
    btBoxShape box(btVector3(kCell * 0.5f, 0.5f, kCell * 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> cells;
    for (int i = 0; i < kFloorCells * kFloorCells; i++)
    {
        auto cell = std::make_unique<btCollisionObject>();
        cell->setCollisionShape(&box);
        const Vector3f p = FloorCell(i);
        cell->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        // The mask leaves out the static group, so the cells never pair with each other; the ray
        // callback's default filter still accepts them.
        world.addCollisionObject(cell.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        cells.push_back(std::move(cell));
    }
    const std::vector<Particle> start = FallingParticles();
    std::vector<Particle> particles;
    size_t hits = 0;
    for (auto _ : state)
    {
        particles.assign(start.begin(), start.end());
        for (size_t i = 0; i < particles.size();)
        {
            Particle& p = particles[i];
            const Vector3f step = p.velocity * kColliderFrame;
            const float length = Magnitude(step);
            // A particle that hardly moves is skipped, which also keeps the division by length
            // below from meeting zero.
            if (length < 0.00001f)
            {
                i++;
                continue;
            }
            // The position is taken as the end of this frame's movement, so the ray starts where
            // the particle was one step earlier.
            const Vector3f origin = p.position - step;
            // Lengthens the ray by half the particle's size: a step of 0.6 and a size of 0.2 give
            // a factor of 0.7 / 0.6, ending 0.1 beyond the position.
            const Vector3f to = origin + step * ((p.size * 0.5f + length) / length);
            const btVector3 from(origin.x, origin.y, origin.z), end(to.x, to.y, to.z);
            btCollisionWorld::ClosestRayResultCallback closest(from, end);
            world.rayTest(from, end, closest);
            if (!closest.hasHit())
            {
                i++;
                continue;
            }
            const Vector3f n(closest.m_hitNormalWorld.x(), closest.m_hitNormalWorld.y(), closest.m_hitNormalWorld.z());
            const Vector3f point(closest.m_hitPointWorld.x(), closest.m_hitPointWorld.y(), closest.m_hitPointWorld.z());
            Vector3f w = p.velocity * 0.5f;
            // Mirrors the halved velocity at the surface. With n = (0, 1, 0), (0.15, -15, -0.1)
            // becomes (0.15, 15, -0.1).
            w = w - n * (2.0f * Dot(n, w));
            // Slightly more than half the size, so the particle rests just clear of the surface:
            // 0.102 away for a size of 0.2.
            p.position = point + n * (p.size * 0.51f);
            p.velocity = w;
            i++;
        }
        hits += particles.size();
    }
    benchmark::DoNotOptimize(hits);
    // The world does not own its objects and still refers to them, and cells is destroyed before
    // the world, so they are taken out first.
    for (auto& cell : cells)
        world.removeCollisionObject(cell.get());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(start.size()));
}
BENCHMARK(LegacyCollider_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
