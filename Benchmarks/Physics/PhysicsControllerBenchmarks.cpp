// A character controller's move against Bullet's own sweeps: one move of a
// capsule across a floor of 1,000 boxes with a step, against the three raw
// capsule sweeps (up, across, down) along the same path.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCharacter.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// Times one capsule move over the same tiled floor in two worlds, both laid out by TileCentre.
// Each world is a function-local static, built on the first call of its benchmark and kept, so the
// setup stays outside the timed loop and is not repeated when the function is run again. Every
// iteration begins from the same standing position, and the 1 m of travel from x = 9.5 ends at
// 10.5, beyond the step at x = 10.
const int kTiles = 1000;  // a 40 x 25 floor of 1 m tiles
const int kColumns = 40;
const float kStepX = 10.0f;  // tiles from here on are 0.2 m higher
const float kRadius = 0.4f, kCylinder = 1.2f, kSkin = 0.08f;
const float kStart = 9.5f, kTravel = 1.0f;

float TileTop(int i)
{
    // Only the column counts: tile 9 is at height 0, tile 50 is in column 10 and gets 0.2.
    return (float)(i % kColumns) >= kStepX ? 0.2f : 0.0f;
}
btVector3 TileCentre(int i)
{
    // The boxes have half-extents of 0.5, so a centre 0.5 below TileTop puts the upper face at
    // that height. Tile 50 has its centre at (10.5, -0.3, 1.5).
    return btVector3((float)(i % kColumns) + 0.5f, TileTop(i) - 0.5f, (float)(i / kColumns) + 0.5f);
}

// Ignores the filter data and keeps every pair with its contacts solved.
uint32_t KeepAll(uint32_t, PhysicsKitFilterData, uint32_t, PhysicsKitFilterData, uint32_t& flags)
{
    flags = eSOLVE_CONTACT;
    return eKEEP;
}

struct OurWorld
{
    PhysicsKitScene* scene = nullptr;
    PhysicsKitControllerManager* manager = nullptr;
    PhysicsKitController* controller = nullptr;
    OurWorld()
    {
        EnsureEngineClassesInitialized();
        PhysicsKitPhysics* physics = GetPxPhysics();
        PhysicsKitSceneDesc desc;
        desc.filterShader = KeepAll;
        scene = physics->createScene(desc);
        PhysicsKitMaterial* material = physics->getMaterial(0);
        for (int i = 0; i < kTiles; ++i)
        {
            const btVector3 c = TileCentre(i);
            // The pose is given rotation first: an identity quaternion, then the position.
            PhysicsKitRigidStatic* actor = physics->createRigidStatic({{0, 0, 0, 1}, {c.x(), c.y(), c.z()}});
            actor->createShape(PhysicsKitGeometry::Box({0.5f, 0.5f, 0.5f}), material,
                               eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
            scene->addActor(*actor);
        }
        manager = PhysicsKitCreateControllerManager(*scene);
        PhysicsKitCapsuleControllerDesc cd;
        // The height covers the cylinder alone, so the centre is at 0.6 + 0.4 + 0.08 = 1.08 and
        // the capsule's lowest point floats kSkin above the floor.
        cd.position = {kStart, kCylinder * 0.5 + kRadius + kSkin, 12.5};
        cd.contactOffset = kSkin;
        // Must exceed the 0.2 rise of the tiles for the controller to climb them.
        cd.stepOffset = 0.3f;
        cd.material = material;
        cd.radius = kRadius;
        cd.height = kCylinder;
        controller = manager->createController(cd);
    }
};

struct PeerWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btCapsuleShape capsule{kRadius, kCylinder};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    PeerWorld()
    {
        for (int i = 0; i < kTiles; ++i)
        {
            // The world keeps the raw pointer; the object is on the heap, so it stays put when the
            // vector grows.
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(&box);
            // Set before the object is added, because Bullet computes its bounds from the
            // transform on adding.
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), TileCentre(i)));
            world.addCollisionObject(object.get());
            objects.push_back(std::move(object));
        }
        world.updateAabbs();
    }
    // One sweep of the capsule from a to b; the fraction of the way it got.
    float Sweep(const btVector3& a, const btVector3& b)
    {
        btCollisionWorld::ClosestConvexResultCallback result(a, b);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), a),
                              btTransform(btQuaternion::getIdentity(), b), result);
        // Stays at 1 when nothing is hit.
        return result.m_closestHitFraction;
    }
};

void ControllerMove_Ours(benchmark::State& state)
{
    static OurWorld world;
    PhysicsKitControllerFilters filters;
    const double standing = kCylinder * 0.5 + kRadius + kSkin;
    for (auto _ : state)
    {
        // Without this reset each move would start where the last ended and walk on along the
        // floor.
        world.controller->setPosition({kStart, standing, 12.5});
        benchmark::DoNotOptimize(world.controller->move({kTravel, -0.02f, 0.0f}, 0.001f, 0.02f, filters));
    }
}
BENCHMARK(ControllerMove_Ours);

void ControllerMove_Peer(benchmark::State& state)
{
    static PeerWorld world;
    const float standing = kCylinder * 0.5f + kRadius + kSkin;
    for (auto _ : state)
    {
        const btVector3 start(kStart, standing, 12.5f);
        // The lift equals the controller's stepOffset, and the 0.32 drop is that lift plus the
        // 0.02 the controller is moved down. The sweeps follow this fixed path whatever they hit.
        // The last one starts with the capsule's bottom at 0.38 above a tile at 0.2, so it stops
        // after about 0.18 / 0.32 = 0.56 of its way.
        const btVector3 up = start + btVector3(0.0f, 0.3f, 0.0f);
        const btVector3 across = up + btVector3(kTravel, 0.0f, 0.0f);
        const btVector3 down = across - btVector3(0.0f, 0.32f, 0.0f);
        // Adding the fractions keeps all three sweeps in use, so none can be optimised away.
        benchmark::DoNotOptimize(world.Sweep(start, up) + world.Sweep(up, across) + world.Sweep(across, down));
    }
}
BENCHMARK(ControllerMove_Peer);
}  // namespace
