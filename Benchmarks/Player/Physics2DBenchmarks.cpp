// The 2D world's fixed step with write-back against the bare library stepping
// the same bodies, and the per-frame interpolation against writing the same
// poses with the plain transform setters.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Twenty rows of 25 bodies.
const int kBodyCount = 500;
const int kColumns = 25;
const float kTimeStep = 0.02f;

struct Placement
{
    float x, y;
    bool circle;
};

// Bodies start 1.2 apart and are 0.8 wide, so none touch at first. Body 26 is a box in column 1 of
// row 1, at (-13.2, 2.2). As a row has an odd number of bodies, boxes and circles alternate both
// along and across the rows.
std::vector<Placement> Placements()
{
    std::vector<Placement> placements;
    for (int i = 0; i < kBodyCount; ++i)
        placements.push_back({-14.4f + 1.2f * (float)(i % kColumns), 1.0f + 1.2f * (float)(i / kColumns), i % 2 == 1});
    return placements;
}

// The walls and floor of the box the bodies fall into: centre and size.
const float kWalls[3][4] = {{0.0f, -1.0f, 40.0f, 1.0f}, {-20.0f, 15.0f, 1.0f, 40.0f}, {20.0f, 15.0f, 1.0f, 40.0f}};

// A 2D world of the engine's own, with game objects for the box and bodies.
class EngineScene
{
public:
    // Puts a manager, settings and a fresh world of its own in the engine's global places,
    // remembering the manager and settings it displaces for the destructor. Only one scene should
    // be alive at a time, and scenes that nest must end in reverse order.
    explicit EngineScene(bool interpolate, bool withBodies = true, bool withWalls = true)
    {
        EnsureEngineClassesInitialized();
        m_Manager = VANTU_NEW(Physics2DManager, kMemPhysics2D);
        m_PreviousInterface = GetPhysics2DInterface();
        SetPhysics2DInterface(m_Manager);
        m_Settings = MakeLiveObject<Physics2DSettings>();
        m_Settings->Reset();
        m_PreviousSettings = GetManagerSlot(kPhysics2DSettingsSlot);
        SetManagerSlot(kPhysics2DSettingsSlot, m_Settings);
        // The world is thrown away and made again only after the new manager and settings are
        // installed, so that it does not carry over bodies or state from an earlier one.
        Physics2DWorld::Shutdown();
        Physics2DWorld::Initialize();
        m_Settings->OnAfterLoad(0);
        // With withWalls false the condition fails at once and no wall is made.
        for (int i = 0; withWalls && i < 3; ++i)
        {
            const float* wall = kWalls[i];
            Vantu::GameObject* gameObject = Make(wall[0], wall[1]);
            auto* box = static_cast<BoxCollider2D*>(AddComponentByName(*gameObject, "BoxCollider2D", nullptr));
            // Takes the full width and height, unlike the library's SetAsBox, which takes halves.
            // The collider is rebuilt afterwards for the new size.
            box->SetSize(Vector2f(wall[2], wall[3]));
            box->RecreateCollider(false, nullptr);
        }
        for (const Placement& placement : withBodies ? Placements() : std::vector<Placement>())
        {
            Vantu::GameObject* gameObject = Make(placement.x, placement.y);
            auto* body = static_cast<Rigidbody2D*>(AddComponentByName(*gameObject, "Rigidbody2D", nullptr));
            if (placement.circle)
            {
                auto* circle =
                    static_cast<CircleCollider2D*>(AddComponentByName(*gameObject, "CircleCollider2D", nullptr));
                circle->SetRadius(0.4f);
                circle->RecreateCollider(false, nullptr);
            }
            else
            {
                auto* box = static_cast<BoxCollider2D*>(AddComponentByName(*gameObject, "BoxCollider2D", nullptr));
                box->SetSize(Vector2f(0.8f, 0.8f));
                box->RecreateCollider(false, nullptr);
            }
            // Without gravity or sleep and with a steady velocity, every body keeps moving, so its
            // previous and current poses differ: about 0.01 across, 0.005 up and 0.02 radians for
            // a step of 0.02 s.
            if (interpolate)
            {
                body->SetInterpolate(Rigidbody2D::kInterpolate);
                body->SetGravityScale(0.0f);
                body->SetSleepingMode(Rigidbody2D::kNeverSleep);
                Box2DAdapter::SetLinearVelocity(body->GetBody(), Vector2f(0.5f, 0.25f));
                Box2DAdapter::SetAngularVelocity(body->GetBody(), 1.0f);
            }
            m_Bodies.push_back(body);
        }
    }
    // The order matters. Game objects go while the world their bodies live in still exists; the
    // settings slot and the interface are put back before the objects they pointed at are deleted;
    // and the world is made again last, under the restored settings and manager.
    ~EngineScene()
    {
        for (Vantu::GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject);
        Physics2DWorld::Shutdown();
        SetManagerSlot(kPhysics2DSettingsSlot, m_PreviousSettings);
        DestroySingleObject(m_Settings);
        // The module's own manager, if the program made one, is put back.
        SetPhysics2DInterface(m_PreviousInterface);
        VANTU_DELETE(m_Manager, kMemPhysics2D);
        Physics2DWorld::Initialize();
    }
    Physics2DManager& Manager() { return *m_Manager; }
    // The scene owns what it makes here and destroys it in the destructor, so callers that add
    // their own colliders need no cleanup.
    Vantu::GameObject* Make(float x, float y)
    {
        Vantu::GameObject* gameObject = CreateGameObject("body", "Transform", nullptr);
        gameObject->GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // Holds only the bodies the constructor made, in placement order. Bodies that callers add to
    // objects from Make are not listed.
    const std::vector<Rigidbody2D*>& Bodies() const { return m_Bodies; }

private:
    Physics2DManager* m_Manager = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    IPhysics2D* m_PreviousInterface = nullptr;
    std::vector<Vantu::GameObject*> m_Objects;
    std::vector<Rigidbody2D*> m_Bodies;
};

// How many bodies' transforms the steps moved down from where they were put.
int CountFallen(const std::vector<Rigidbody2D*>& bodies)
{
    // Body i is compared with placement i, which works because the constructor adds one body for
    // each placement in the same order.
    const std::vector<Placement> placements = Placements();
    int fallen = 0;
    // Even the lowest row passes the half-unit test: a circle starting at y = 1.0 comes to rest on
    // the floor, whose top is at -0.5, with its centre near -0.1, well under the limit of 0.5.
    for (size_t i = 0; i < bodies.size(); ++i)
        fallen += bodies[i]->GetGameObject()->GetTransform()->GetPosition().y < placements[i].y - 0.5f;
    return fallen;
}

// Each iteration simulates 6 seconds, 300 steps of 0.02, from a newly built scene. Stepping one
// scene on and on would soon measure a settled heap instead of falling bodies.
void BM_Physics2DFallingBodies_Ours(benchmark::State& state)
{
    bool checked = false;
    for (auto _ : state)
    {
        // The inner block ends the scene's life while the clock is stopped, so that neither
        // building nor destroying it is timed.
        state.PauseTiming();
        {
            EngineScene scene(false);
            state.ResumeTiming();
            for (int step = 0; step < 300; ++step)
                scene.Manager().Step(kTimeStep);
            state.PauseTiming();
            // Every body starts above the floor and falls: a scene whose poses
            // were not written back measured nothing.
            if (!checked && CountFallen(scene.Bodies()) != kBodyCount)
            {
                state.SkipWithError("the steps did not move every body's transform down");
                break;
            }
            // One good check is enough, as every iteration builds the same scene.
            checked = true;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DFallingBodies_Ours)->Unit(benchmark::kMillisecond);

// The same world built and stepped with the library alone: no transforms.
void BM_Physics2DFallingBodies_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            b2World world(b2Vec2(0.0f, -9.81f));
            b2BodyDef groundDefinition;
            // A default body definition makes a static body; all three walls hang on this one as
            // fixtures placed by their centres.
            b2Body* ground = world.CreateBody(&groundDefinition);
            for (const float* wall : kWalls)
            {
                // SetAsBox takes half sizes, so the 40 by 1 floor is passed as 20 by 0.5.
                b2PolygonShape shape;
                shape.SetAsBox(wall[2] * 0.5f, wall[3] * 0.5f, b2Vec2(wall[0], wall[1]), 0.0f);
                shape.m_radius = 0.01f;
                b2FixtureDef fixture;
                fixture.shape = &shape;
                fixture.density = 1.0f;
                fixture.friction = 0.4f;
                ground->CreateFixture(&fixture);
            }
            for (const Placement& placement : Placements())
            {
                b2BodyDef definition;
                definition.type = b2_dynamicBody;
                definition.position.Set(placement.x, placement.y);
                definition.angularDamping = 0.05f;
                b2Body* body = world.CreateBody(&definition);
                b2FixtureDef fixture;
                fixture.density = 1.0f;
                fixture.friction = 0.4f;
                // Both shapes are local and only one is used. That is enough because CreateFixture
                // keeps its own copy of the shape.
                b2CircleShape circle;
                circle.m_radius = 0.4f;
                b2PolygonShape box;
                box.SetAsBox(0.4f, 0.4f);
                box.m_radius = 0.01f;
                fixture.shape = placement.circle ? static_cast<b2Shape*>(&circle) : &box;
                body->CreateFixture(&fixture);
            }
            state.ResumeTiming();
            // The world takes 8 velocity and 3 position iterations in each step.
            for (int step = 0; step < 300; ++step)
                world.Step(kTimeStep, 8, 3);
            benchmark::DoNotOptimize(world.GetBodyList()->GetPosition());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DFallingBodies_Peer)->Unit(benchmark::kMillisecond);

// Half-way between two steps: every body is interpolated and written.
void BM_Physics2DInterpolation_Ours(benchmark::State& state)
{
    // Two steps are taken before timing, so that the previous and the current pose both come from
    // a step.
    EngineScene scene(true);
    scene.Manager().Step(kTimeStep);
    scene.Manager().Step(kTimeStep);
    // No step comes between the calls, so each iteration blends the same pair of poses and does
    // the same work.
    for (auto _ : state)
        scene.Manager().Interpolate(0.01f, kTimeStep);
}
BENCHMARK(BM_Physics2DInterpolation_Ours);

// What a user would write instead: the same interpolation of the previous and
// the current pose from plain arrays, written with the plain transform setter
// on transforms that carry nothing else.
void BM_Physics2DInterpolation_Peer(benchmark::State& state)
{
    EngineScene scene(true);
    scene.Manager().Step(kTimeStep);
    scene.Manager().Step(kTimeStep);
    std::vector<Transform*> plain;
    std::vector<Rigidbody2D::Pose> previous;
    std::vector<Rigidbody2D::Pose> current;
    for (Rigidbody2D* body : scene.Bodies())
    {
        // Made directly and not through the scene's Make, so the scene does not own these objects
        // and they are destroyed by hand after the loop.
        plain.push_back(CreateGameObject("plain", "Transform", nullptr)->GetTransform());
        previous.push_back(body->GetInterpolation().previous);
        current.push_back(body->GetInterpolation().current);
    }
    // The weight of the current pose: 0.01 / 0.02 = 0.5. The previous pose gets the remainder.
    const float t = 0.01f / kTimeStep;
    for (auto _ : state)
    {
        for (size_t i = 0; i < plain.size(); ++i)
        {
            const Vector3f position = current[i].position * t + previous[i].position * (1.0f - t);
            plain[i]->SetPositionAndRotation(position, QuaternionSlerp(previous[i].rotation, current[i].rotation, t));
        }
    }
    for (Transform* transform : plain)
        DestroyObjectHighLevel(transform->GetGameObject());
}
BENCHMARK(BM_Physics2DInterpolation_Peer);

// A grid of static boxes and circles, one per cell, and the rays cast into it.
const int kGridSide = 100;
// Both ray benchmarks cast this same set of rays in each iteration.
const int kRayCount = 10000;

// Adds 10,000 colliders without a rigid body, two units apart, from 0 to 198 on both axes. As a
// row has an even number of cells, even columns hold only boxes and odd columns only circles.
void AddGridColliders(EngineScene& scene)
{
    for (int i = 0; i < kGridSide * kGridSide; ++i)
    {
        Vantu::GameObject* gameObject = scene.Make(2.0f * (float)(i % kGridSide), 2.0f * (float)(i / kGridSide));
        if (i % 2 == 0)
            AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
        else
            AddComponentByName(*gameObject, "CircleCollider2D", nullptr);
    }
}

// Short rays from cell gaps, each crossing a few colliders.
void RayOf(int i, Vector2f& origin, Vector2f& direction)
{
    // Colliders sit on even coordinates, so the odd ones used here fall in the gaps: ray 1 starts
    // at (75, 183). 37 and 91 share no factor with 100, so 100 rays in a row visit every column
    // and every row once. The starting points then repeat, with other angles.
    origin = Vector2f(1.0f + 2.0f * (float)((i * 37) % kGridSide), 1.0f + 2.0f * (float)((i * 91) % kGridSide));
    const float angle = 0.61803f * (float)i;
    direction = Vector2f(std::cos(angle), std::sin(angle));
}

void BM_Physics2DRaycastNearest_Ours(benchmark::State& state)
{
    // The walls are kept and the falling bodies left out; the peer builds the same scene, so both
    // cast into equal worlds.
    EngineScene scene(false, false);
    AddGridColliders(scene);
    // Declared outside the loop so that the same result list serves every ray.
    RaycastHits2D hits;
    for (auto _ : state)
    {
        int found = 0;
        for (int i = 0; i < kRayCount; ++i)
        {
            Vector2f origin, direction;
            RayOf(i, origin, direction);
            // Counts the rays that hit something, not the hits, which is also what the peer adds
            // up.
            found += Physics2DScriptRaycast(origin, direction, 8.0f, -1, -INFINITY, INFINITY, hits, true) > 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Physics2DRaycastNearest_Ours)->Unit(benchmark::kMillisecond);

// The library's closest-hit cast on the same world.
void BM_Physics2DRaycastNearest_Peer(benchmark::State& state)
{
    EngineScene scene(false, false);
    AddGridColliders(scene);
    // Fixtures are not reported in order of distance. Returning the fraction cuts the ray off at
    // that hit, so a later report can only be nearer, and the last one stored is the closest.
    struct Closest final : b2RayCastCallback
    {
        b2Fixture* fixture = nullptr;
        float ReportFixture(b2Fixture* hit, const b2Vec2&, const b2Vec2&, float fraction) override
        {
            fixture = hit;
            return fraction;
        }
    };
    // Fetched after the scene is built, because the scene's constructor replaces the world.
    b2World* world = GetBox2DWorld();
    for (auto _ : state)
    {
        int found = 0;
        for (int i = 0; i < kRayCount; ++i)
        {
            Vector2f origin, direction;
            RayOf(i, origin, direction);
            // A new callback for each ray, so a null fixture afterwards means that this ray
            // missed.
            Closest closest;
            // The library wants an end point where the engine's call takes a direction and a
            // length, hence the origin plus 8 times the unit direction.
            world->RayCast(&closest, b2Vec2(origin.x, origin.y),
                           b2Vec2(origin.x + 8.0f * direction.x, origin.y + 8.0f * direction.y));
            found += closest.fixture != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Physics2DRaycastNearest_Peer)->Unit(benchmark::kMillisecond);

// 200 kinematic triggers sweeping over 2,000 static colliders.
const int kStaticCount = 2000;
const int kTriggerCount = 200;

// Rows of 50 at a spacing of 1.5, 40 rows in all: number 51 is at (1.5, 1.5) and the last at
// (73.5, 58.5).
Vector2f StaticAt(int i)
{
    return Vector2f(1.5f * (float)(i % 50), 1.5f * (float)(i / 50));
}

// Rows of 20, ten in all, reaching (70.3, 53.1), so every trigger starts inside the static grid.
// The spacings are not multiples of 1.5, which puts the triggers at varied offsets from the boxes.
Vector2f TriggerAt(int i)
{
    return Vector2f(3.7f * (float)(i % 20), 5.9f * (float)(i / 20));
}

// The triggers turn back after this many steps, so however many iterations
// a run takes, they stay over the same grid and meet the same colliders.
const int kSweepSteps = 400;

void BM_Physics2DTriggerStep_Ours(benchmark::State& state)
{
    // The peer's world has no box around it.
    EngineScene scene(false, false, false);
    // The scene's own list stays empty here, so the bodies that must be turned round are kept
    // separately.
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < kStaticCount; ++i)
        AddComponentByName(*scene.Make(StaticAt(i).x, StaticAt(i).y), "BoxCollider2D", nullptr);
    for (int i = 0; i < kTriggerCount; ++i)
    {
        Vantu::GameObject* gameObject = scene.Make(TriggerAt(i).x, TriggerAt(i).y);
        auto* circle = static_cast<CircleCollider2D*>(AddComponentByName(*gameObject, "CircleCollider2D", nullptr));
        circle->SetIsTrigger(true);
        auto* body = static_cast<Rigidbody2D*>(AddComponentByName(*gameObject, "Rigidbody2D", nullptr));
        body->SetIsKinematic(true);
        body->SetSleepingMode(Rigidbody2D::kNeverSleep);
        // The circle was added before its body, so it is rebuilt once the body exists and is
        // kinematic.
        circle->RecreateCollider(false, nullptr);
        Box2DAdapter::SetLinearVelocity(body->GetBody(), Vector2f(0.5f, 0.3f));
        bodies.push_back(body);
    }
    // One step before timing, as the peer takes, shows the triggers meet
    // the colliders.
    scene.Manager().Step(kTimeStep);
    // Without a recorded pair the loop would time a world in which nothing meets, so the run is
    // skipped.
    if (GetCollisionListener2D().GetRecordCount() == 0)
    {
        state.SkipWithError("no trigger pair was found");
        return;
    }
    // Counts the step taken before timing. The first turn therefore comes after exactly 400 steps,
    // or 8 seconds, when a trigger has moved 4 across and 2.4 up; after 800 it is back where it
    // started.
    int steps = 1;
    for (auto _ : state)
    {
        scene.Manager().Step(kTimeStep);
        if (++steps % kSweepSteps == 0)
            for (Rigidbody2D* body : bodies)
                Box2DAdapter::SetLinearVelocity(body->GetBody(), -body->GetVelocity());
    }
}
BENCHMARK(BM_Physics2DTriggerStep_Ours)->Unit(benchmark::kMicrosecond);

// The same world stepped by the library with plain fixtures on the moving
// bodies, and one box query per moving body for what it overlaps.
void BM_Physics2DTriggerStep_Peer(benchmark::State& state)
{
    // The library makes no contacts between kinematic and static bodies, so stepping alone would
    // not find what the movers overlap; the box queries do that part. Gravity has no effect on
    // either kind of body.
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDefinition;
    b2Body* ground = world.CreateBody(&groundDefinition);
    for (int i = 0; i < kStaticCount; ++i)
    {
        b2PolygonShape shape;
        // Half sizes again: each box is 1 by 1. All 2,000 are fixtures of the one ground body.
        shape.SetAsBox(0.5f, 0.5f, b2Vec2(StaticAt(i).x, StaticAt(i).y), 0.0f);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        ground->CreateFixture(&fixture);
    }
    std::vector<b2Fixture*> movers;
    for (int i = 0; i < kTriggerCount; ++i)
    {
        b2BodyDef definition;
        definition.type = b2_kinematicBody;
        definition.allowSleep = false;
        definition.position.Set(TriggerAt(i).x, TriggerAt(i).y);
        definition.linearVelocity.Set(0.5f, 0.3f);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        // The fixture is kept because it leads to both things needed later: its bounding box and,
        // through GetBody, the velocity.
        movers.push_back(world.CreateBody(&definition)->CreateFixture(&fixture));
    }
    struct Overlaps final : b2QueryCallback
    {
        int count = 0;
        bool ReportFixture(b2Fixture*) override
        {
            // Returning true keeps the query going; false would end it at the first fixture. The
            // query compares bounding boxes, not exact shapes.
            ++count;
            return true;
        }
    };
    // Taken before the check and counted in steps below, just as on the engine's side.
    world.Step(kTimeStep, 8, 3);
    Overlaps first;
    for (b2Fixture* mover : movers)
        world.QueryAABB(&first, mover->GetAABB(0));
    if (first.count == 0)
    {
        state.SkipWithError("no overlap was found");
        return;
    }
    int steps = 1;
    for (auto _ : state)
    {
        world.Step(kTimeStep, 8, 3);
        // Turns on the same step numbers as the engine's scene, so both sets of movers follow the
        // same path.
        if (++steps % kSweepSteps == 0)
            for (b2Fixture* mover : movers)
                mover->GetBody()->SetLinearVelocity(-mover->GetBody()->GetLinearVelocity());
        // A new counter for each iteration; the total over all the movers is what keeps the
        // queries from being optimized away.
        Overlaps overlaps;
        for (b2Fixture* mover : movers)
            world.QueryAABB(&overlaps, mover->GetAABB(0));
        benchmark::DoNotOptimize(overlaps.count);
    }
}
BENCHMARK(BM_Physics2DTriggerStep_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
