// The fixed step and the interpolation of bodies against Bullet and the
// transform setters used directly: a pile of boxes falling on the ground, and
// moving bodies blended between two steps.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// Fifty steps per simulated second; 300 steps cover 6 seconds.
const float kStep = 0.02f;

int PileCount()
{
    return (int)BenchmarkDataSize(1000);
}

int StepCount()
{
    return (int)BenchmarkDataSize(300);
}

// Box i of the pile: ten by ten columns, 1.1 m apart, stacked upwards.
Vector3f PilePosition(int i)
{
    // A hundred boxes make a layer. Box 234 is column 4, row 3, layer 2, at (4.4, 3.2, 3.3). The
    // lowest boxes start with their undersides at 0.5, so the pile first drops onto the ground.
    return Vector3f((float)(i % 10) * 1.1f, 1.0f + (float)(i / 100) * 1.1f, (float)((i / 10) % 10) * 1.1f);
}

// The engine's pile lives in the manager's scene for as long as this object does; the destructor
// removes the ground and the boxes by id.
struct OurPile
{
    OurPile()
    {
        Vantu::GameObject* ground = CreateGameObject("Ground", "Transform", "BoxCollider", nullptr);
        // One unit thick and centred at -0.5, so the top face lies at y = 0. The ground gets no
        // Rigidbody.
        ground->GetTransform()->SetPosition(Vector3f(5, -0.5f, 5));
        static_cast<BoxCollider*>(ground->GetComponentExactClassID(ClassID(BoxCollider)))
            ->SetSize(Vector3f(100, 1, 100));
        ids.push_back(ground->GetInstanceID());
        for (int i = 0; i < PileCount(); ++i)
        {
            Vantu::GameObject* box = CreateGameObject("Box", "Transform", nullptr);
            box->GetTransform()->SetPosition(PilePosition(i));
            AddComponentByName(*box, "BoxCollider", nullptr);
            AddComponentByName(*box, "Rigidbody", nullptr);
            ids.push_back(box->GetInstanceID());
        }
    }
    ~OurPile()
    {
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
    std::vector<int> ids;
};

// The same bodies as the kit makes them: a compound of one box per body.
struct PeerPile
{
    PeerPile() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Half extents of the same 100 by 1 by 100 ground. Mass 0 makes the body static in Bullet.
        Add(btVector3(50, 0.5f, 50), btVector3(5, -0.5f, 5), 0.0f);
        for (int i = 0; i < PileCount(); ++i)
        {
            const Vector3f p = PilePosition(i);
            Add(btVector3(0.5f, 0.5f, 0.5f), btVector3(p.x, p.y, p.z), 1.0f);
        }
    }
    // The bodies vector is destroyed before the world, so the bodies must leave the world first.
    ~PeerPile()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    // Builds one body and keeps its parts alive. The compound points to the box, the body to the
    // compound and the world to the body, all by raw pointer, so the three vectors own them until
    // the pile is gone.
    void Add(const btVector3& half, const btVector3& at, float mass)
    {
        auto box = std::make_unique<btBoxShape>(half);
        box->setMargin(0.0f);
        // False leaves out the compound's bounding tree, which has no use with a single child.
        auto compound = std::make_unique<btCompoundShape>(false);
        compound->addChildShape(btTransform::getIdentity(), box.get());
        btVector3 inertia(0, 0, 0);
        // A static body keeps zero inertia; only the falling boxes need it worked out.
        if (mass > 0.0f)
            box->calculateLocalInertia(mass, inertia);
        // There is no motion state, so the pose is set on the body itself, before it is added and
        // its bounds enter the broadphase.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound.get(), inertia);
        auto body = std::make_unique<btRigidBody>(info);
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        // The kit's rule, in the library's own terms: a body calm below about
        // 0.1 m/s (energy 0.005 per unit mass) for 0.4 s sleeps.
        body->setSleepingThresholds(0.1f, 0.1f);
        world.addRigidBody(body.get());
        boxes.push_back(std::move(box));
        compounds.push_back(std::move(compound));
        bodies.push_back(std::move(body));
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::vector<std::unique_ptr<btBoxShape>> boxes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

void BoxPileFixedUpdate_Ours(benchmark::State& state)
{
    PhysicsManager& manager = BenchmarkPhysicsManager();
    for (auto _ : state)
    {
        // Each iteration needs a new pile, as a settled one would have little left to compute. The
        // clock runs only for the steps: it is resumed once the pile exists and paused again
        // before the inner scope ends and destroys it.
        state.PauseTiming();
        {
            auto pile = std::make_unique<OurPile>();
            state.ResumeTiming();
            for (int i = 0; i < StepCount(); ++i)
                manager.FixedUpdate(kStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BoxPileFixedUpdate_Ours)->Unit(benchmark::kMillisecond);

void BoxPileFixedUpdate_Peer(benchmark::State& state)
{
    BenchmarkPhysicsManager();
    // The sleep delay is a Bullet global, shared by all worlds in the process. It is saved here
    // and put back after the loop so other benchmarks keep their own value.
    const float deactivationTime = gDeactivationTime;
    gDeactivationTime = 0.4f;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto pile = std::make_unique<PeerPile>();
            state.ResumeTiming();
            // Zero substeps makes Bullet advance by exactly the time passed, in one step, without
            // its accumulator. Each call therefore matches one FixedUpdate.
            for (int i = 0; i < StepCount(); ++i)
                pile->world.stepSimulation(kStep, 0, kStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    gDeactivationTime = deactivationTime;
}
BENCHMARK(BoxPileFixedUpdate_Peer)->Unit(benchmark::kMillisecond);

// Moving bodies far apart, without gravity, each blended halfway between
// its last two steps.
struct MovingBodies
{
    MovingBodies()
    {
        PhysicsManager& manager = BenchmarkPhysicsManager();
        for (int i = 0; i < PileCount(); ++i)
        {
            Vantu::GameObject* box = CreateGameObject("Mover", "Transform", nullptr);
            // The boxes stay 3 apart while they move along z and turn about y. A unit box is at
            // most about 1.41 across when turned, so they never touch.
            box->GetTransform()->SetPosition(Vector3f((float)i * 3.0f, 100.0f, 0.0f));
            AddComponentByName(*box, "BoxCollider", nullptr);
            Rigidbody* body = static_cast<Rigidbody*>(AddComponentByName(*box, "Rigidbody", nullptr));
            body->SetUseGravity(false);
            body->SetInterpolation(1);
            body->SetVelocity(Vector3f(0.0f, 0.0f, 1.0f));
            body->SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
            ids.push_back(box->GetInstanceID());
        }
        // Two steps give each body an earlier and a later pose to blend. At 1 m/s they are near z
        // = 0.02 and 0.04, so halfway is about 0.03.
        manager.FixedUpdate(kStep);
        manager.FixedUpdate(kStep);
    }
    ~MovingBodies()
    {
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
    std::vector<int> ids;
};

void InterpolateBodies_Ours(benchmark::State& state)
{
    PhysicsManager& manager = BenchmarkPhysicsManager();
    MovingBodies bodies;
    // A manager other than the one the bodies joined interpolates nothing,
    // in no time.
    Transform* first = static_cast<Vantu::GameObject*>(Object::IDToPointer(bodies.ids[0]))->GetTransform();
    // Read before the first blend, so that a change in position proves the manager handles these
    // bodies. This needs at least one body.
    const Vector3f before = first->GetPosition();
    manager.Interpolate(0.01f, kStep);
    if (first->GetPosition() == before)
    {
        state.SkipWithError("no body was interpolated");
        // The return is needed because SkipWithError only marks the run as failed; the bodies are
        // still destroyed on the way out.
        return;
    }
    for (auto _ : state)
        manager.Interpolate(0.01f, kStep);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bodies.ids.size()));
}
BENCHMARK(InterpolateBodies_Ours);

// Times only the writing of poses: ids are resolved and poses read before the loop, which then
// sets them through the transforms. The gap to the other benchmark is the cost of finding and
// blending the bodies.
void InterpolateBodies_Peer(benchmark::State& state)
{
    MovingBodies bodies;
    std::vector<Transform*> transforms;
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    for (int id : bodies.ids)
    {
        // The pointers stay usable during the loop because bodies is declared first and so
        // outlives them.
        Transform* transform = static_cast<Vantu::GameObject*>(Object::IDToPointer(id))->GetTransform();
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        transforms.push_back(transform);
        positions.push_back(position);
        rotations.push_back(rotation);
    }
    for (auto _ : state)
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetPositionAndRotation(positions[i], rotations[i]);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(transforms.size()));
}
BENCHMARK(InterpolateBodies_Peer);
}  // namespace
