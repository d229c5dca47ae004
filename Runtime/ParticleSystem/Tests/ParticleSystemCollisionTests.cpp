#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The world as one floor at y = 0: a segment from above to at or below it
// hits; the collider is 7 left of x = 0 and 3 right of it.
class FloorRaycast : public IRaycast
{
public:
    // Hits are packed at the front of the array and the return value is their number, so a hit's
    // place does not tell which segment made it; segmentIndex does. The caller's array needs room
    // for one hit per segment.
    size_t BatchIntersect(const CollisionSegment* segments, size_t count, SegmentHit* hits, uint32_t layerMask,
                          bool staticOnly) override
    {
        {
            // Update jobs may query from several threads at once, and the counters are shared
            // between them. The rest of the method touches only locals and the caller's arrays, so
            // the lock ends before the loop.
            ScopedMutexLock lock(m_Lock);
            calls++;
            queried += count;
            lastMask = layerMask;
            lastStaticOnly = staticOnly;
        }
        size_t written = 0;
        for (size_t i = 0; i < count; i++)
        {
            const CollisionSegment& s = segments[i];
            // A segment that starts on or below the floor, or goes upwards, is no hit. The test
            // also keeps the division below from having a zero divisor, as start.y - end.y is
            // above zero here.
            if (!(s.start.y > 0.0f && s.end.y <= 0.0f))
                continue;
            // The fraction of the segment travelled at y = 0: from 0.1 down to -0.1 it is 0.1 /
            // 0.2 = 0.5, so the hit is halfway.
            const float f = s.start.y / (s.start.y - s.end.y);
            SegmentHit& hit = hits[written++];
            hit.segmentIndex = (int32_t)i;
            hit.point = s.start + (s.end - s.start) * f;
            hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
            hit.colliderInstanceID = hit.point.x < 0.0f ? 7 : 3;
            // The rigidbody id is derived from the collider's, 103 for 3 and 107 for 7, so that a
            // test can tell which of the two ids an event carries.
            hit.rigidbodyInstanceID = hit.colliderInstanceID + 100;
        }
        return written;
    }
    // Single rays report nothing, so a hit seen by these tests can only have come from the batched
    // query.
    bool Raycast(const Vector3f&, const Vector3f&, uint32_t, RaycastHit&, float) override { return false; }
    void RaycastAll(const Vector3f&, const Vector3f&, uint32_t, std::vector<RaycastHit>&, float) override {}
    Vantu::GameObject* GetHitTarget(Collider*) override { return nullptr; }

    Mutex m_Lock;
    // What the queries asked for, kept for the tests to compare: calls and queried add up over the
    // object's life, while the mask and the static flag are those of the latest call.
    int calls = 0;
    size_t queried = 0;
    uint32_t lastMask = 0;
    bool lastStaticOnly = false;
};

// The floor tilted a little differently under each segment, so that hits
// carry normals of every component.
class SlopeRaycast : public FloorRaycast
{
public:
    size_t BatchIntersect(const CollisionSegment* segments, size_t count, SegmentHit* hits, uint32_t layerMask,
                          bool staticOnly) override
    {
        // The base decides which segments hit and where, and does the counting; only the normals
        // are replaced afterwards. The points therefore stay on the flat floor at y = 0.
        const size_t written = FloorRaycast::BatchIntersect(segments, count, hits, layerMask, staticOnly);
        for (size_t h = 0; h < written; h++)
        {
            const Vector3f& start = segments[hits[h].segmentIndex].start;
            // The normal depends on the segment's start alone, not on its index, so a particle
            // gets the same normal in any slot. A start at x = 0, z = 0 gives (0, 1, -0.2), which
            // is about (0, 0.981, -0.196) after normalizing.
            hits[h].normal = Normalize(Vector3f(0.3f * start.x, 1.0f, -0.2f - 0.1f * start.z));
        }
        return written;
    }
};

// Compares each component by absolute difference. Tests that need equal bits use memcmp instead.
void ExpectNear3(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A scheduler of the given worker count for one test; the process's own
// comes back after it.
class ScopedCollisionWorkers
{
public:
    // The old state is read in the initializers, before the body destroys the scheduler; read
    // later, it would describe the new one. The scheduler is created by processor count, which is
    // one more than the workers wanted, here and in the destructor.
    explicit ScopedCollisionWorkers(int workers)
        : m_HadScheduler(GetJobScheduler() != nullptr), m_PreviousWorkers(GetJobWorkerCount())
    {
        DestroyJobScheduler();
        CreateJobSchedulerForProcessorCount(workers + 1);
    }
    ~ScopedCollisionWorkers()
    {
        DestroyJobScheduler();
        // A process that had no scheduler before the test is left without one.
        if (m_HadScheduler)
            CreateJobSchedulerForProcessorCount(m_PreviousWorkers + 1);
    }

private:
    bool m_HadScheduler;
    int32_t m_PreviousWorkers;
};

// Shared set-up for the tests below. Objects are made in the base fixture's scene, so the
// references handed out by the helpers can be kept as pointers for the length of a test.
class ParticleSystemCollision : public ParticleSystemSceneTest
{
protected:
    ParticleSystem& MakeColliding(const char* name, int type)
    {
        ParticleSystem& system = MakeSystem(name);
        // Particles are simulated in world space, so positions, planes and hits share one space
        // and no emitter matrix has to be set. The tilted wall test turns this back on to cover
        // local space.
        system.GetMainSettings().moveWithTransform = false;
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = type;
        return system;
    }

    // A plane transform at height y, facing up.
    Transform& MakeFloor(float y)
    {
        Vantu::GameObject& floor = m_Scene.MakeGameObject("Floor");
        floor.SetActive(true);
        Transform& transform = *floor.GetTransform();
        transform.SetPosition(Vector3f(0.0f, y, 0.0f));
        return transform;
    }

    // Appends one particle and sets its fields by hand, as no emission runs. The lifetime is what
    // remains of a start lifetime of 1, so the default 0.9 is a particle a tenth of the way
    // through its life.
    static void AddParticle(ParticleSystem& system, Vector3f position, Vector3f velocity, float lifetime = 0.9f)
    {
        ParticleArrays& p = system.GetParticles();
        const size_t i = p.GetCount();
        p.Resize(i + 1);
        p.position[i] = position;
        p.velocity[i] = velocity;
        p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.lifetime[i] = lifetime;
        p.startLifetime[i] = 1.0f;
        p.size[i] = 1.0f;
        p.rotation[i] = 0.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
        // The seed follows the slot and not the particle, so tests that move the same particle
        // between slots also compare it under different seeds.
        p.randomSeed[i] = 99u + (uint32_t)i;
    }

    // One collision step over the particles from index 0, without the rest of the simulation:
    // nothing is moved beforehand, so a test places particles where the step would have left them.
    static void Collide(ParticleSystem& system, float dt)
    {
        CollisionModule& collision = system.GetCollisionModule();
        ParticleSystemRunState& state = system.GetRunState();
        // Planes must be in the run state before Update reads them, and are rebuilt on each call
        // so that a changed transform or slot takes effect. World collision needs no such step.
        if (collision.type == kCollisionPlanes)
            collision.BuildPlanes(system.GetMainSettings(), state);
        collision.Update(system, system.GetMainSettings(), state, system.GetParticles(), 0, dt);
    }
};
}  // namespace

TEST_F(ParticleSystemCollision, ConsistencyClampsTheResponseAndTheRadius)
{
    CollisionModule collision;
    collision.dampen = 1.5f;
    collision.bounce = -1.0f;
    // NaN compares false with everything, so a clamp has to be written with care to catch it; here
    // it must end up at the lower limit, 0, and not pass through.
    collision.energyLossOnCollision = NAN;
    collision.particleRadius = 0.001f;
    collision.minKillSpeed = -4.0f;
    collision.CheckConsistency();
    EXPECT_EQ(collision.dampen, 1.0f);
    EXPECT_EQ(collision.bounce, 0.0f);
    EXPECT_EQ(collision.energyLossOnCollision, 0.0f);
    EXPECT_EQ(collision.particleRadius, 0.01f);
    EXPECT_EQ(collision.minKillSpeed, -4.0f) << "not clamped";
    collision.bounce = 3.0f;
    // Bounce has a wider range than dampen: up to 2, so a particle may leave faster than it came.
    collision.CheckConsistency();
    EXPECT_EQ(collision.bounce, 2.0f);
}

TEST_F(ParticleSystemCollision, PlanesBounceDampenAndKillAsTheirSettingsSay)
{
    // One row of settings and the outcome expected from them. velocityAfter is not looked at when
    // dies is set, so those rows leave it empty; collides selects how the position is checked.
    struct Case
    {
        const char* name;
        float dampen, bounce, energyLoss, minKillSpeed;
        Vector3f position, velocity;
        bool collides;
        Vector3f velocityAfter;
        bool dies;
    };
    // Moving sideways as well as down shows the tangent and normal parts separately. Its speed is
    // the square root of 2, about 1.414, which is why a minimum speed of 1.5 kills it even after
    // an elastic bounce.
    const Vector3f down(1.0f, -1.0f, 0.0f);
    // The rows leave the contact distance at the module's own value and expect it to be 0.01: a
    // particle at y = 0.01 bounces and one at 0.0101 does not. Dampening scales the whole
    // velocity, so half of it turns (1, 1, 0) into (0.5, 0.5, 0), while bounce acts on the normal
    // part alone.
    const Case cases[] = {
        {"elastic", 0.0f, 1.0f, 0.0f, 0.0f, {0.0f, -0.05f, 0.0f}, down, true, {1.0f, 1.0f, 0.0f}, false},
        {"at exactly the radius", 0.0f, 1.0f, 0.0f, 0.0f, {0.0f, 0.01f, 0.0f}, down, true, {1.0f, 1.0f, 0.0f}, false},
        {"just outside the radius", 0.0f, 1.0f, 0.0f, 0.0f, {0.0f, 0.0101f, 0.0f}, down, false, down, false},
        {"parallel motion",
         0.0f,
         1.0f,
         0.0f,
         0.0f,
         {0.0f, 0.0f, 0.0f},
         {2.0f, 0.0f, 0.0f},
         false,
         {2.0f, 0.0f, 0.0f},
         false},
        {"bounce 0 keeps the tangent",
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         {0.0f, -0.2f, 0.0f},
         down,
         true,
         {1.0f, 0.0f, 0.0f},
         false},
        {"half dampen", 0.5f, 1.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, down, true, {0.5f, 0.5f, 0.0f}, false},
        {"kill by speed", 0.0f, 1.0f, 0.0f, 1.5f, {0.0f, 0.0f, 0.0f}, down, true, {}, true},
        {"energy loss 1", 0.0f, 1.0f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}, down, true, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeColliding("Planes", kCollisionPlanes);
        CollisionModule& collision = system.GetCollisionModule();
        collision.dampen = c.dampen;
        collision.bounce = c.bounce;
        collision.energyLossOnCollision = c.energyLoss;
        collision.minKillSpeed = c.minKillSpeed;
        // The floor goes into a later slot and the ones before it are not assigned, so a gap in
        // front of a plane must not stop it from being used.
        collision.plane2 = &MakeFloor(0.0f);
        AddParticle(system, c.position, c.velocity);
        // A second particle far above, which must come through untouched and
        // into the slot of a killed first one.
        AddParticle(system, Vector3f(5.0f, 5.0f, 5.0f), down);
        Collide(system, 0.02f);
        const ParticleArrays& p = system.GetParticles();
        // A kill shrinks the arrays at once, within the step. The survivor is then found at index
        // 0, and its untouched position shows that the right particle was removed.
        if (c.dies)
        {
            ASSERT_EQ(p.GetCount(), 1u);
            ExpectNear3(p.position[0], Vector3f(5.0f, 5.0f, 5.0f));
            continue;
        }
        ASSERT_EQ(p.GetCount(), 2u);
        ExpectNear3(p.velocity[0], c.velocityAfter);
        ExpectNear3(p.velocity[1], down);
        // A miss must leave the position as it was. After a bounce only a lower bound is checked,
        // because where the particle ends depends on how much of the step was left at the contact.
        if (!c.collides)
            ExpectNear3(p.position[0], c.position);
        else
            EXPECT_GE(p.position[0].y, 0.01f - 1e-5f) << "back at the contact distance or above";
    }
}

TEST_F(ParticleSystemCollision, PlanesFollowTheirTransformsAndNoLivePlaneCollidesNothing)
{
    ParticleSystem& system = MakeColliding("Tilted", kCollisionPlanes);
    AddParticle(system, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    // No plane is assigned yet, so the step finds nothing to hit and the particle falls on.
    Collide(system, 0.02f);
    ExpectNear3(system.GetParticles().velocity[0], Vector3f(0.0f, -1.0f, 0.0f));

    // A wall at x = 2 facing -x (up turned by +90 degrees about z), for a
    // local-space system whose emitter sits at x = 1.
    Transform& wall = MakeFloor(0.0f);
    wall.SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    wall.SetRotation(Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    system.GetCollisionModule().plane0 = &wall;
    system.GetMainSettings().moveWithTransform = true;
    ParticleSystemRunState& state = system.GetRunState();
    // The module needs the emitter's matrix and its inverse to carry world planes into local
    // space. The full update is bypassed here, so both are set by hand, the inverse after the
    // matrix it is made from.
    state.emitterMatrix.SetTR(Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    state.emitterMatrix.InvertAffine(state.emitterInverseMatrix);
    system.GetCollisionModule().BuildPlanes(system.GetMainSettings(), state);
    ASSERT_EQ(state.collisionPlanes.size(), 1u);
    // The plane is a normal in x, y, z and a distance in w, zero on the surface. The wall at world
    // x = 2 is at x = 1 for an emitter at x = 1, and -1 * 1 + w = 0 gives w = 1.
    EXPECT_NEAR(state.collisionPlanes[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(state.collisionPlanes[0].w, 1.0f, 1e-6f) << "x = 1 in the emitter's space";
    ParticleArrays& p = system.GetParticles();
    p.position[0] = Vector3f(1.0f, 0.0f, 0.0f);
    p.velocity[0] = Vector3f(3.0f, 0.0f, 0.0f);
    // Update is called directly to use the planes just checked. The step runs from x = 1 - 3 *
    // 0.02 = 0.94 to 1.0 and meets the contact distance at 0.99; the remaining 0.01 is reflected
    // back to 0.98.
    system.GetCollisionModule().Update(system, system.GetMainSettings(), state, p, 0, 0.02f);
    ExpectNear3(p.velocity[0], Vector3f(-3.0f, 0.0f, 0.0f));
    EXPECT_NEAR(p.position[0].x, 0.98f, 1e-5f) << "the rest of the step reflected off the contact";
    // The planes live in the run state and not in the module, so they are released through it.
    CollisionModule::FreePlanes(state);
    EXPECT_TRUE(state.collisionPlanes.empty());
}

TEST_F(ParticleSystemCollision, WorldHitsReflectAtTheCrossingAndRecordSortedEvents)
{
    FloorRaycast floor;
    // Declared after the raycast it registers, so it is destroyed first and the module is never
    // left pointing at a dead object.
    ScopedModuleInterface<IRaycast> registered(&floor);
    ParticleSystem& system = MakeColliding("World", kCollisionWorld);
    CollisionModule& collision = system.GetCollisionModule();
    // Events are recorded only for systems that ask for messages; without this the list checked
    // below would stay empty.
    collision.collisionMessages = true;
    collision.collidesWith = 0x30u;
    // Right of x = 0 (collider 3) after one left of it (collider 7), then
    // one that never reaches the floor.
    AddParticle(system, Vector3f(-1.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    AddParticle(system, Vector3f(1.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    AddParticle(system, Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    // Enough rays for all three particles, so each is queried directly and none depends on a
    // cached plane.
    system.GetRunState().rayBudget = 3;
    Collide(system, 0.2f);
    EXPECT_EQ(floor.calls, 1) << "one batched query";
    EXPECT_EQ(floor.queried, 3u);
    EXPECT_EQ(floor.lastMask, 0x30u);
    // At this quality the query covers moving colliders too; the cached quality in the next test
    // asks for static ones only.
    EXPECT_FALSE(floor.lastStaticOnly);
    const ParticleArrays& p = system.GetParticles();
    // The step goes from y = 0.1 to -0.1 and crosses the floor halfway. The other half, 0.1 long,
    // is spent going up again, so the particle ends at y = 0.1.
    ExpectNear3(p.position[0], Vector3f(-1.0f, 0.1f, 0.0f), 1e-4f);
    ExpectNear3(p.velocity[0], Vector3f(0.0f, 1.0f, 0.0f));
    ExpectNear3(p.velocity[2], Vector3f(0.0f, -1.0f, 0.0f));
    ParticleArrays& events = system.GetParticles();
    const dynamic_array<ParticleCollisionEvent>& list = events.GetCurrentCollisionEvents();
    // The particle at x = -1 was added first, yet its event comes second, since 3 sorts before 7.
    // The third particle missed and left no event.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].colliderInstanceID, 3) << "sorted by collider";
    EXPECT_EQ(list[0].otherInstanceID, 103);
    EXPECT_EQ(list[1].colliderInstanceID, 7);
    // The recorded point lies slightly off the surface along the normal, not exactly on it.
    EXPECT_NEAR(list[1].point[1], 0.00001f, 1e-6f);
    EXPECT_EQ(list[1].velocity[1], -1.0f) << "the velocity before";
}

TEST_F(ParticleSystemCollision, BudgetedQueriesFillTheCacheThatOtherParticlesReuse)
{
    FloorRaycast floor;
    ScopedModuleInterface<IRaycast> registered(&floor);
    ParticleSystem& system = MakeColliding("Cached", kCollisionWorld);
    CollisionModule& collision = system.GetCollisionModule();
    // This quality stores the planes it hits by voxel and lets particles beyond the budget reuse
    // them.
    collision.quality = 1;
    collision.voxelSize = 0.5f;
    ParticleSystemRunState& state = system.GetRunState();
    // Two particles in one voxel falling the same way, just above the floor;
    // a budget of one queries only the first.
    AddParticle(system, Vector3f(0.1f, -0.05f, 0.1f), Vector3f(0.0f, -1.0f, 0.0f));
    AddParticle(system, Vector3f(0.2f, -0.05f, 0.2f), Vector3f(0.0f, -1.0f, 0.0f));
    state.rayBudget = 1;
    state.collisionCursor = 0;
    Collide(system, 0.1f);
    EXPECT_EQ(floor.queried, 1u);
    EXPECT_TRUE(floor.lastStaticOnly);
    // The step takes the rays it used out of the budget and moves the cursor past the particles it
    // queried, so a later step can go on from there.
    EXPECT_EQ(state.rayBudget, 0);
    EXPECT_EQ(state.collisionCursor, 1u);
    const ParticleArrays& p = system.GetParticles();
    ExpectNear3(p.velocity[0], Vector3f(0.0f, 1.0f, 0.0f));
    SCOPED_TRACE("the second shares the plane the first stored in their voxel");
    ExpectNear3(p.velocity[1], Vector3f(0.0f, 1.0f, 0.0f));

    // Budget 0: no direct query, the cached plane only.
    ParticleArrays& q = system.GetParticles();
    // Still in the same voxel as the stored plane (0.3 is below the size of 0.5 in x and z) but at
    // a spot that was never queried, so a bounce can only come from the cache.
    q.position[0] = Vector3f(0.3f, -0.05f, 0.3f);
    q.velocity[0] = Vector3f(0.0f, -1.0f, 0.0f);
    state.rayBudget = 0;
    Collide(system, 0.1f);
    // The call count is unchanged from the first step: with no budget the module makes no query at
    // all, not even an empty one. The second particle already moves up, away from the plane, and
    // must not be turned round again.
    EXPECT_EQ(floor.calls, 1);
    ExpectNear3(q.velocity[0], Vector3f(0.0f, 1.0f, 0.0f));
    ExpectNear3(q.velocity[1], Vector3f(0.0f, 1.0f, 0.0f));
    // A cached plane the step does not reach leaves the particle alone.
    q.velocity[0] = Vector3f(0.0f, -1.0f, 0.0f);
    // The step runs from y = 1.6 to 1.5 and ends well above the plane at 0, so finding a plane is
    // not enough: the step must reach it.
    q.position[0] = Vector3f(0.3f, 1.5f, 0.3f);
    Collide(system, 0.1f);
    ExpectNear3(q.velocity[0], Vector3f(0.0f, -1.0f, 0.0f));
}

// Cached look-ups run a block of particles at a time around the step's
// direct range: each particle must get its own cell's plane, across block
// edges and on both sides of the direct range.
TEST_F(ParticleSystemCollision, CachedLookUpsReachEveryParticleAroundTheDirectRange)
{
    FloorRaycast floor;
    ScopedModuleInterface<IRaycast> registered(&floor);
    ParticleSystem& system = MakeColliding("Blocks", kCollisionWorld);
    CollisionModule& collision = system.GetCollisionModule();
    collision.quality = 1;
    collision.voxelSize = 0.5f;
    ParticleSystemRunState& state = system.GetRunState();
    const Vector3f down(0.0f, -1.0f, 0.0f);
    // Even particles just above the floor, odd ones high above it (a cell
    // the floor's plane is never stored under), all in one column of cells.
    auto place = [&]
    {
        system.GetParticles().Resize(0);
        for (int k = 0; k < 40; k++)
            AddParticle(system, Vector3f(0.01f * (float)k, k % 2 == 0 ? -0.05f : 1.5f, 0.1f), down);
    };
    place();
    // The first pass queries all 40 directly and so fills the cache for the second.
    state.rayBudget = 40;
    state.collisionCursor = 0;
    Collide(system, 0.1f);
    // The first pass turned the even particles upwards, so they are put back before the second;
    // otherwise their expected velocity would prove nothing.
    place();
    state.rayBudget = 5;
    // Five rays from the cursor cover particles 18 to 22. Those from 0 to 17 and from 23 to 39 are
    // left to the cache, two runs whose lengths of 18 and 17 are not multiples of four or eight.
    state.collisionCursor = 18;
    Collide(system, 0.1f);
    // 40 from the first pass and 5 from the second: cached look-ups cost no query.
    EXPECT_EQ(floor.queried, 45u);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_EQ(p.GetCount(), 40u);
    for (size_t k = 0; k < 40; k++)
        ExpectNear3(p.velocity[k], k % 2 == 0 ? Vector3f(0.0f, 1.0f, 0.0f) : down);
}

TEST_F(ParticleSystemCollision, WithoutARaycastModuleTheWorldCollidesNothing)
{
    // Registering null makes the module lookup come back empty, even if the process had a raycast
    // module before the test.
    ScopedModuleInterface<IRaycast> none(nullptr);
    ParticleSystem& system = MakeColliding("NoWorld", kCollisionWorld);
    AddParticle(system, Vector3f(0.0f, -0.1f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f));
    Collide(system, 0.2f);
    ExpectNear3(system.GetParticles().velocity[0], Vector3f(0.0f, -1.0f, 0.0f));
}

TEST_F(ParticleSystemCollision, EightSystemsCollideFromUpdateJobs)
{
    FloorRaycast floor;
    ScopedModuleInterface<IRaycast> registered(&floor);
    // Declared last of the three, so the workers are gone before the raycast they may call is
    // unregistered and destroyed.
    ScopedCollisionWorkers scheduler(4);
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 8; s++)
    {
        ParticleSystem& system = MakeColliding("Jobs", s % 2 == 0 ? kCollisionWorld : kCollisionPlanes);
        // With shape and emission off, no particles join the ones added by hand, and the exact
        // count of 200 can be checked at the end.
        system.GetShapeModule().enabled = false;
        system.GetEmissionModule().enabled = false;
        system.GetCollisionModule().plane0 = &MakeFloor(0.0f);
        system.Play(false);
        // Starting heights run from 0.05 to 0.249. At speed 2 the highest needs about 0.125
        // seconds to land, well inside the 20 frames of 0.02, and the lifetime of 100 outlasts
        // them.
        for (int i = 0; i < 200; i++)
            AddParticle(system, Vector3f(0.01f * (float)i - 1.0f, 0.05f + 0.001f * (float)i, 0.0f),
                        Vector3f(0.0f, -2.0f, 0.0f), 100.0f);
        systems.push_back(&system);
    }
    // Each frame's jobs are finished before the next are scheduled, so the loop covers systems
    // running beside each other and not frames overlapping.
    for (int frame = 0; frame < 20; frame++)
    {
        ScheduleParticleUpdateFor(0.02f);
        FinishParticleUpdateFor(0.02f);
    }
    EXPECT_GT(floor.calls, 0);
    for (ParticleSystem* system : systems)
    {
        const ParticleArrays& p = system->GetParticles();
        ASSERT_EQ(p.GetCount(), 200u);
        for (size_t i = 0; i < p.GetCount(); i++)
        {
            EXPECT_GE(p.position[i].y, 0.0f) << i;
            // Moving up means the particle has met the floor and been turned once, whichever of
            // the two collision types its system used.
            EXPECT_GT(p.velocity[i].y, 0.0f) << i;
        }
        system->Deactivate(kDeactivateNormal);
    }
}

// Particles are bounced several at a time with the remainder one by one:
// each must come out the same bits wherever it stands, hit directly or
// through the cache, moving away from its cached plane or missing the
// world, with dampening, bounce and animated velocity at work.
TEST_F(ParticleSystemCollision, EachParticleBouncesTheSameBitsWhereverItStands)
{
    SlopeRaycast slope;
    ScopedModuleInterface<IRaycast> registered(&slope);
    struct Start
    {
        Vector3f position, velocity, animated;
    };
    // Each in a voxel of its own, so that the cache holds the same planes
    // whatever the order.
    const Start starts[] = {
        {Vector3f(-3.0f, -0.05f, 0.2f), Vector3f(0.1f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {Vector3f(-2.0f, -0.02f, -1.3f), Vector3f(-0.4f, -2.0f, 0.3f), Vector3f(0.0f, -0.5f, 0.1f)},
        {Vector3f(-1.0f, 1.5f, 0.7f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {Vector3f(0.0f, -0.3f, 2.1f), Vector3f(0.7f, -3.0f, -0.2f), Vector3f(0.2f, 0.0f, 0.0f)},
        {Vector3f(1.0f, -0.01f, -2.4f), Vector3f(0.0f, -0.5f, 0.5f), Vector3f(0.0f, 0.0f, -0.3f)},
        {Vector3f(2.0f, -0.08f, 1.1f), Vector3f(1.2f, -1.1f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {Vector3f(3.0f, -0.04f, -0.6f), Vector3f(-0.2f, -0.9f, -0.8f), Vector3f(0.1f, 0.1f, 0.1f)},
    };
    const size_t n = sizeof(starts) / sizeof(starts[0]);
    for (int quality = 0; quality <= 1; quality++)
    {
        std::vector<Vector3f> firstPositions, firstVelocities;
        std::vector<std::vector<float>> firstEvents;
        // Slot k holds starts[(k + rotation) % n], so over the seven rotations each particle
        // stands once in every slot, in a block as well as in the remainder.
        for (size_t rotation = 0; rotation < n; rotation++)
        {
            ParticleSystem& system = MakeColliding("Anywhere", kCollisionWorld);
            CollisionModule& collision = system.GetCollisionModule();
            collision.quality = quality;
            collision.voxelSize = 0.5f;
            collision.dampen = 0.3f;
            collision.bounce = 0.6f;
            collision.collisionMessages = true;
            ParticleSystemRunState& state = system.GetRunState();
            auto place = [&]
            {
                system.GetParticles().Resize(0);
                for (size_t k = 0; k < n; k++)
                {
                    const Start& start = starts[(k + rotation) % n];
                    AddParticle(system, start.position, start.velocity);
                    system.GetParticles().animatedVelocity[k] = start.animated;
                }
            };
            place();
            // A ray for each particle, so this first step is all direct queries; at quality 1 it
            // also stores the planes for the second step.
            state.rayBudget = (int)n;
            state.collisionCursor = 0;
            Collide(system, 0.1f);
            if (quality == 1)
            {
                // Again from the cache alone; the third starts high above a
                // plane stored for its cell, moving away from nothing.
                place();
                // The slot where the third particle stands in this rotation. At rotation 3 it is
                // (2 + 7 - 3) % 7 = 6, and slot 6 holds starts[(6 + 3) % 7], the third.
                system.GetParticles().position[(2 + n - rotation) % n].y = -0.05f;
                system.GetParticles().velocity[(2 + n - rotation) % n] = Vector3f(0.0f, 1.0f, 0.0f);
                state.rayBudget = 0;
                Collide(system, 0.1f);
            }
            const ParticleArrays& p = system.GetParticles();
            ASSERT_EQ(p.GetCount(), n);
            std::vector<Vector3f> positions(n), velocities(n);
            for (size_t k = 0; k < n; k++)
            {
                // Results go back under the particle's own index, so that rotations can be
                // compared element by element.
                positions[(k + rotation) % n] = p.position[k];
                velocities[(k + rotation) % n] = p.velocity[k];
            }
            std::vector<std::vector<float>> events;
            for (const ParticleCollisionEvent& event : system.GetParticles().GetCurrentCollisionEvents())
                events.push_back({event.point[0], event.point[1], event.point[2], event.normal[0], event.normal[1],
                                  event.normal[2], event.velocity[0], event.velocity[1], event.velocity[2]});
            // Events are recorded in an order that may depend on the slots, so they are sorted by
            // value before being compared between rotations.
            std::sort(events.begin(), events.end());
            if (rotation == 0)
            {
                firstPositions = positions;
                firstVelocities = velocities;
                firstEvents = events;
                EXPECT_GE(events.size(), 4u) << "most particles hit";
                continue;
            }
            for (size_t k = 0; k < n; k++)
            {
                // A comparison of bytes is stricter than a float comparison: it tells 0 from -0,
                // which == treats as equal.
                EXPECT_EQ(0, std::memcmp(&positions[k], &firstPositions[k], sizeof(Vector3f)))
                    << "quality " << quality << " particle " << k << " at " << (k + n - rotation) % n;
                EXPECT_EQ(0, std::memcmp(&velocities[k], &firstVelocities[k], sizeof(Vector3f)))
                    << "quality " << quality << " particle " << k << " at " << (k + n - rotation) % n;
            }
            EXPECT_EQ(events, firstEvents) << "quality " << quality << " rotation " << rotation;
        }
    }
}

// The energy loss and the kill tests in blocks of particles and the
// remainder: those that bounce lose energy, die of it or of slowness, and
// those that miss keep their lifetime.
TEST_F(ParticleSystemCollision, WorldBouncesLoseEnergyAndKillInBlocksAndTheRemainder)
{
    FloorRaycast floor;
    ScopedModuleInterface<IRaycast> registered(&floor);
    ParticleSystem& system = MakeColliding("Losing", kCollisionWorld);
    CollisionModule& collision = system.GetCollisionModule();
    // The loss is taken from a start lifetime of 1: 0.9 - 0.5 leaves 0.4, and 0.3 - 0.5 is below
    // zero and kills. Half of the remaining lifetime would leave 0.45 instead.
    collision.energyLossOnCollision = 0.5f;
    collision.minKillSpeed = 0.5f;
    collision.bounce = 1.0f;
    // The first bounces too slowly; then by k % 3: 0 bounces and lives, 1
    // bounces and dies of the loss, 2 misses.
    AddParticle(system, Vector3f(10.0f, -0.01f, 0.0f), Vector3f(0.0f, -0.2f, 0.0f), 0.9f);
    for (int k = 0; k < 10; k++)
    {
        const float x = (float)k;
        if (k % 3 == 2)
            AddParticle(system, Vector3f(x, 1.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 0.2f);
        else
            AddParticle(system, Vector3f(x, -0.05f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), k % 3 == 0 ? 0.9f : 0.3f);
    }
    system.GetRunState().rayBudget = 11;
    Collide(system, 0.1f);
    const ParticleArrays& p = system.GetParticles();
    int bounced = 0, missed = 0;
    // Kills can move the survivors to other slots, so each is recognised by its velocity and x
    // instead of its index. No particle moves sideways, which keeps x exact.
    for (size_t k = 0; k < p.GetCount(); k++)
    {
        if (p.velocity[k].y > 0.0f)
        {
            bounced++;
            EXPECT_FLOAT_EQ(p.lifetime[k], 0.4f) << "at " << p.position[k].x;
            EXPECT_EQ(std::fmod(p.position[k].x, 3.0f), 0.0f);
        }
        else
        {
            missed++;
            EXPECT_FLOAT_EQ(p.lifetime[k], 0.2f) << "at " << p.position[k].x;
        }
    }
    EXPECT_EQ(bounced, 4) << "x = 0, 3, 6, 9";
    EXPECT_EQ(missed, 3) << "x = 2, 5, 8";
}

// Every instruction set the bounce can run on against the one-particle code:
// 37 particles fill blocks of eight, one of four and a remainder, with hits,
// misses, steps moving away from a cached plane, motion along it, deaths by
// energy loss and by slowness, and events. Each must leave the same bits.
TEST_F(ParticleSystemCollision, EveryBounceCodeLeavesTheSameBits)
{
    SlopeRaycast slope;
    ScopedModuleInterface<IRaycast> registered(&slope);
    const size_t n = 37;
    // A fixed seed gives the same sequence on each run. The top 24 bits of the state, divided by 2
    // to the 24th, give a fraction from 0 up to but not including 1, and a float holds 24 bits
    // exactly.
    uint32_t seed = 12345u;
    auto next = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * (float)(seed >> 8) / 16777216.0f;
    };
    struct Start
    {
        Vector3f position, velocity, animated;
        float lifetime, lift;
    };
    // Built once and shared by all the runs below, so the codes are compared on identical input.
    std::vector<Start> starts(n);
    for (size_t k = 0; k < n; k++)
    {
        Start& start = starts[k];
        start.position = Vector3f(next(-4.0f, 4.0f), next(-0.3f, 0.4f), next(-3.0f, 3.0f));
        start.velocity = Vector3f(next(-1.0f, 1.0f), next(-3.0f, 0.5f), next(-1.0f, 1.0f));
        start.animated = k % 3 == 0 ? Vector3f(next(-0.2f, 0.2f), next(-0.2f, 0.2f), 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
        start.lifetime = next(0.1f, 1.0f);
        // One in four moved up or down before the cached step, where that
        // keeps the step's start in its cell (2 high at voxel size 0.5).
        start.lift = k % 4 == 1 ? next(-0.2f, 0.2f) : 0.0f;
        // Where the cached step will start, animated velocity included. From 0.05, a lift of -0.1
        // would start it at -0.05, in the cell below, where a different plane or none is stored;
        // such a lift is dropped.
        const float from = start.position.y - (start.velocity.y + start.animated.y) * 0.1f;
        if (std::floor(from / 2.0f) != std::floor((from + start.lift) / 2.0f))
            start.lift = 0.0f;
    }
    // Along the floor: no crossing point.
    starts[5].velocity.y = 0.0f;
    starts[5].animated.y = 0.0f;

    // What a run leaves behind, copied out because each run makes a system of its own.
    struct Outcome
    {
        std::vector<Vector3f> positions, velocities;
        std::vector<float> lifetimes;
        std::vector<std::vector<float>> events;
    };
    // Selects a bounce code and runs the starts through a fresh system. Quality 0 takes one direct
    // step; quality 1 takes a second, lifted one from the cache with no budget.
    auto run = [&](CollisionBounceCode code, int quality)
    {
        EXPECT_TRUE(UseCollisionBounceCode(code));
        ParticleSystem& system = MakeColliding("Codes", kCollisionWorld);
        CollisionModule& collision = system.GetCollisionModule();
        collision.quality = quality;
        collision.voxelSize = 0.5f;
        collision.dampen = 0.2f;
        collision.bounce = 0.7f;
        collision.energyLossOnCollision = 0.4f;
        collision.minKillSpeed = 0.8f;
        collision.collisionMessages = true;
        ParticleSystemRunState& state = system.GetRunState();
        auto place = [&](bool lifted)
        {
            system.GetParticles().Resize(0);
            for (const Start& start : starts)
            {
                Vector3f position = start.position;
                if (lifted)
                    position.y += start.lift;
                AddParticle(system, position, start.velocity, start.lifetime);
                // Set after AddParticle, which zeroes the animated velocity of the slot it fills.
                system.GetParticles().animatedVelocity[system.GetParticles().GetCount() - 1] = start.animated;
            }
        };
        place(false);
        state.rayBudget = (int)n;
        state.collisionCursor = 0;
        Collide(system, 0.1f);
        if (quality == 1)
        {
            place(true);
            state.rayBudget = 0;
            Collide(system, 0.1f);
        }
        const ParticleArrays& p = system.GetParticles();
        Outcome outcome;
        // Copies only as many elements as particles are alive, since the kills have lowered the
        // count.
        outcome.positions.assign(p.position.begin(), p.position.begin() + p.GetCount());
        outcome.velocities.assign(p.velocity.begin(), p.velocity.begin() + p.GetCount());
        outcome.lifetimes.assign(p.lifetime.begin(), p.lifetime.begin() + p.GetCount());
        for (const ParticleCollisionEvent& event : system.GetParticles().GetCurrentCollisionEvents())
            outcome.events.push_back({event.point[0], event.point[1], event.point[2], event.normal[0], event.normal[1],
                                      event.normal[2], event.velocity[0], event.velocity[1], event.velocity[2]});
        return outcome;
    };
    // Sizes are compared first so that memcmp never reads past the shorter array, and empty arrays
    // skip it because their data pointer may be null.
    auto sameBits = [](const auto& a, const auto& b)
    { return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0); };

    // Codes are ordered from kScalar up to the best this machine can run, so the loop below visits
    // the ones it supports. With kScalar as the best there is nothing to compare.
    const CollisionBounceCode best = BestCollisionBounceCode();
    for (int quality = 0; quality <= 1; quality++)
    {
        const Outcome scalar = run(CollisionBounceCode::kScalar, quality);
        // Guards against an empty test: unless some particles die and enough of them hit, equal
        // results would say little about the kill and event code.
        EXPECT_LT(scalar.positions.size(), n) << "some die at quality " << quality;
        EXPECT_GE(scalar.events.size(), 8u) << "many hit at quality " << quality;
        for (int code = int(CollisionBounceCode::kScalar) + 1; code <= int(best); code++)
        {
            const Outcome other = run(CollisionBounceCode(code), quality);
            EXPECT_TRUE(sameBits(other.positions, scalar.positions)) << "quality " << quality << " code " << code;
            EXPECT_TRUE(sameBits(other.velocities, scalar.velocities)) << "quality " << quality << " code " << code;
            EXPECT_TRUE(sameBits(other.lifetimes, scalar.lifetimes)) << "quality " << quality << " code " << code;
            // Unlike the test before, the events are not sorted here: with the same particles in
            // the same slots, even their order has to match.
            EXPECT_EQ(other.events, scalar.events) << "quality " << quality << " code " << code;
        }
    }
    // The choice outlasts a single run, so the best code is put back for whatever runs next.
    // Asking for one beyond it must be refused.
    EXPECT_TRUE(UseCollisionBounceCode(best));
    EXPECT_FALSE(UseCollisionBounceCode(CollisionBounceCode(int(best) + 1)));
}
