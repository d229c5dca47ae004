// The kit's vehicle stage against Bullet's own ray-cast vehicle: 100
// four-wheel cars resting on a floor, one fixed step of wheel rays,
// suspension, tires and spin (no rigid-body step on either side).
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/WheelCollider.h"

namespace
{
const int kCars = 100;
// Wheel centres relative to the chassis centre; both sides use the same numbers.
const float kWheelX = 0.8f, kWheelZ = 1.2f, kWheelY = -0.3f, kRadius = 0.5f;

// Ten cars to a row, 5 apart in x and 6 in z, so car 37 stands at (35, 18). The whole block fits
// well within the floor, which reaches 200 each way from the origin.
float CarX(int i)
{
    return (float)(i % 10) * 5.0f;
}
float CarZ(int i)
{
    return (float)(i / 10) * 6.0f;
}

// Accepts each pair and asks for its contacts to be solved, whatever the filter data says.
uint32_t KeepAll(uint32_t, PhysicsKitFilterData, uint32_t, PhysicsKitFilterData, uint32_t& flags)
{
    flags = eSOLVE_CONTACT;
    return eKEEP;
}

// All the engine-side cars and the buffers the two stage calls work on. Entry c of vehicles,
// results and tables belongs to the same car.
struct OurCars
{
    PhysicsKitScene* scene = nullptr;
    std::vector<PhysicsKitVehicleNoDrive*> vehicles;
    std::vector<std::vector<PhysicsKitWheelQueryResult>> results;
    std::vector<PhysicsKitWheelQueryResult*> tables;
    PhysicsKitBatchQuery* batch = nullptr;
    std::vector<PhysicsKitRaycastQueryResult> rays;
    PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs* frictions = nullptr;
    // A member, not a local, so the address handed to each wheel below stays valid as long as the
    // cars do.
    WheelTireCurves curves{{0.4f, 1.0f, 0.8f, 0.5f, 1.0f}, {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    OurCars()
    {
        EnsureEngineClassesInitialized();
        PhysicsKitPhysics* physics = GetPxPhysics();
        PhysicsKitSceneDesc desc;
        desc.filterShader = KeepAll;
        scene = physics->createScene(desc);
        PhysicsKitMaterial* material = physics->getMaterial(0);
        // Half a unit of half height centred at -0.5 puts the floor's surface at y = 0.
        PhysicsKitRigidStatic* floor = physics->createRigidStatic({{0, 0, 0, 1}, {0.0f, -0.5f, 0.0f}});
        floor->createShape(PhysicsKitGeometry::Box({200.0f, 0.5f, 200.0f}), material,
                           eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        scene->addActor(*floor);
        // Wheels 0 and 1 are at +z, 2 and 3 at -z; odd wheels are at +x. PeerCars derives the same
        // order from the index.
        const PhysicsKitVec3 offsets[4] = {{-kWheelX, kWheelY, kWheelZ},
                                           {kWheelX, kWheelY, kWheelZ},
                                           {-kWheelX, kWheelY, -kWheelZ},
                                           {kWheelX, kWheelY, -kWheelZ}};
        // Sized in full before any car is made, because tables keeps pointers into the inner
        // vectors; growing or resizing those later would leave the pointers dangling.
        results.resize(kCars, std::vector<PhysicsKitWheelQueryResult>(4));
        for (int c = 0; c < kCars; ++c)
        {
            // At this height a wheel centre is at 0.55 and, with radius 0.5, its lowest point is
            // 0.05 above the floor.
            PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, {CarX(c), 0.85f, CarZ(c)}});
            body->createShape(PhysicsKitGeometry::Box({0.6f, 0.2f, 1.5f}), material,
                              eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
            body->setMass(1000.0f);
            scene->addActor(*body);
            PhysicsKitVehicleNoDrive* vehicle = PhysicsKitVehicleNoDrive::allocate(4);
            PhysicsKitVehicleWheelsSimData sim(4);
            sim.setSubStepCount(5.0f, 5, 1);
            for (uint32_t i = 0; i < 4; ++i)
            {
                PhysicsKitVehicleSuspensionData suspension;
                // A quarter of the 1,000 chassis mass, so the four wheels together carry all of
                // it.
                suspension.mSprungMass = 250.0f;
                sim.setSuspensionData(i, suspension);
                sim.setWheelCentreOffset(i, offsets[i]);
                // Suspension and tire forces both act at the bottom of the wheel, 0.8 below the
                // chassis centre (-0.3 - 0.5).
                sim.setSuspForceAppPointOffset(i, {offsets[i].x, offsets[i].y - kRadius, offsets[i].z});
                sim.setTireForceAppPointOffset(i, {offsets[i].x, offsets[i].y - kRadius, offsets[i].z});
            }
            // The simulation data has to be complete by now, since setup takes it as input.
            vehicle->setup(*physics, *body, sim);
            vehicle->setToRestState();
            for (uint32_t i = 0; i < 4; ++i)
                vehicle->m_WheelsDynData.setTireForceShaderData(i, &curves, sizeof(curves));
            vehicle->m_WheelsDynData.setTireForceShaderFunction(WheelTireForce);
            vehicles.push_back(vehicle);
            tables.push_back(results[(size_t)c].data());
        }
        batch = PhysicsKitBatchQuery::create(*scene, nullptr);
        // One result for each of the 400 wheels and 32 to spare; the size is passed along with the
        // pointer in the stage call.
        rays.resize(4 * kCars + 32);
        frictions = PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    }
};

// Bullet's cars in the same places. The dispatcher and the world are built from addresses of
// members declared above them, so the order of declaration matters.
struct PeerCars
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape chassisShape{btVector3(0.6f, 0.2f, 1.5f)};
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btDefaultVehicleRaycaster>> raycasters;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    btRaycastVehicle::btVehicleTuning tuning;
    PeerCars()
    {
        floor = std::make_unique<btRigidBody>(0.0f, nullptr, &floorShape);
        floor->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        world.addRigidBody(floor.get());
        btVector3 inertia;
        chassisShape.calculateLocalInertia(1000.0f, inertia);
        for (int c = 0; c < kCars; ++c)
        {
            states.push_back(std::make_unique<btDefaultMotionState>(
                btTransform(btQuaternion::getIdentity(), btVector3(CarX(c), 0.85f, CarZ(c)))));
            bodies.push_back(std::make_unique<btRigidBody>(1000.0f, states.back().get(), &chassisShape, inertia));
            // Keeps a resting chassis from being put to sleep.
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
            raycasters.push_back(std::make_unique<btDefaultVehicleRaycaster>(&world));
            // The vehicle isn't registered with the world, so its update runs only when the
            // benchmark calls it.
            vehicles.push_back(
                std::make_unique<btRaycastVehicle>(tuning, bodies.back().get(), raycasters.back().get()));
            // Right is x, up is y and forward is z, matching the wheel offsets.
            vehicles.back()->setCoordinateSystem(0, 1, 2);
            for (int i = 0; i < 4; ++i)
            {
                // The suspension is fixed 0.15 above the wheel centre, at world height 0.70.
                // Bullet's ray is rest length plus radius, 0.3 + 0.5 = 0.8, so it reaches the
                // floor after 0.70. That leaves a suspension length of 0.20, pressed in by 0.10,
                // and the wheels bear load from the first update.
                const btVector3 at((i % 2) != 0 ? kWheelX : -kWheelX, kWheelY + 0.15f, i < 2 ? kWheelZ : -kWheelZ);
                vehicles.back()->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, kRadius, tuning, i < 2);
            }
        }
        world.updateAabbs();
    }
};

void VehicleStage_Ours(benchmark::State& state)
{
    // Google Benchmark may call this function several times while choosing an iteration count; a
    // static builds the cars once and outside the timed loop.
    static OurCars cars;
    for (auto _ : state)
    {
        // Casts the rays of all cars in one batch. It comes before the update so that suspension
        // and tires work from this step's ground hits.
        PhysicsKitVehicleSuspensionRaycasts(*cars.batch, (uint32_t)cars.vehicles.size(), cars.vehicles.data(),
                                            (uint32_t)cars.rays.size(), cars.rays.data());
        PhysicsKitVehicleUpdates(0.02f, {0.0f, -9.81f, 0.0f}, *cars.frictions, (uint32_t)cars.vehicles.size(),
                                 cars.vehicles.data(), cars.tables.data());
    }
}
BENCHMARK(VehicleStage_Ours);

void VehicleStage_Peer(benchmark::State& state)
{
    static PeerCars cars;
    // One updateVehicle call casts a car's wheel rays and applies its suspension and friction, so
    // this loop covers what the other side does in two calls. The world is never stepped, so the
    // chassis stay in place.
    for (auto _ : state)
        for (auto& vehicle : cars.vehicles)
            vehicle->updateVehicle(0.02f);
}
BENCHMARK(VehicleStage_Peer);
}  // namespace
