/*
 * Checks sprung-mass sharing, suspension, tire and raycast behaviour of the vehicle code with
 * GoogleTest. Two tests call the sprung-mass solver on its own; the others share a fixture that
 * puts a four-wheeled car over a floor and advances it with Run. Each step there casts the
 * suspension rays, updates the vehicle and only then simulates the scene. Tests change the car
 * between runs and read what the last update left in the fixture's result array. The tire forces
 * come from functions defined here, which keeps the expected numbers simple enough to work out by
 * hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Platform/PhysicsKit/Tests/PhysicsKitTestSupport.h"

namespace
{
// Sum of the shares, and their moments about the centre in the two axes across gravity (Y).
void ExpectBalanced(const std::vector<PhysicsKitVec3>& wheels, const std::vector<float>& masses, float total)
{
    // Moments are taken about the origin, so this fits only cases whose centre of mass is {0, 0,
    // 0}. The tolerance grows with the load: a total of 1000 may be off by 1.
    double sum = 0.0, mx = 0.0, mz = 0.0;
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        sum += masses[i];
        mx += masses[i] * wheels[i].x;
        mz += masses[i] * wheels[i].z;
    }
    EXPECT_NEAR(sum, total, 1e-3 * total);
    EXPECT_NEAR(mx, 0.0, 1e-3 * total);
    EXPECT_NEAR(mz, 0.0, 1e-3 * total);
}

TEST(PhysicsKitVehicle, SprungMassesBalanceWeightAndMoments)
{
    struct Case
    {
        const char* name;
        std::vector<PhysicsKitVec3> wheels;
        std::vector<float> expected;  // empty: only balanced
    };
    // The expected shares follow from the balance equations. For two wheels at z = 1 and z = -3,
    // m0 + m1 = 1000 and m0 * 1 = m1 * 3 give 750 and 250. In the triangle, x makes the two rear
    // shares equal and z makes the front one half their sum, so each is a third.
    const Case cases[] = {
        {"symmetric car",
         {{-0.8f, -0.4f, 1.2f}, {0.8f, -0.4f, 1.2f}, {-0.8f, -0.4f, -1.2f}, {0.8f, -0.4f, -1.2f}},
         {250.0f, 250.0f, 250.0f, 250.0f}},
        {"nose heavy car", {{-0.8f, 0.0f, 1.0f}, {0.8f, 0.0f, 1.0f}, {-0.8f, 0.0f, -2.0f}, {0.8f, 0.0f, -2.0f}}, {}},
        // A single wheel off the centre carries everything; nothing can balance it.
        {"one wheel", {{0.3f, -0.5f, 0.7f}}, {1000.0f}},
        {"two on a line", {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -3.0f}}, {750.0f, 250.0f}},
        {"triangle",
         {{0.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}},
         {1000.0f / 3.0f, 1000.0f / 3.0f, 1000.0f / 3.0f}},
        {"six wheels",
         {{-1.0f, 0.0f, 2.0f},
          {1.0f, 0.0f, 2.0f},
          {-1.0f, 0.0f, 0.0f},
          {1.0f, 0.0f, 0.0f},
          {-1.0f, 0.0f, -1.0f},
          {1.0f, 0.0f, -1.0f}},
         {}},
        {"all at one point",
         {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
         {1000.0f / 3, 1000.0f / 3, 1000.0f / 3}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> masses(c.wheels.size(), -1.0f);
        ASSERT_TRUE(PhysicsKitVehicleComputeSprungMasses((uint32_t)c.wheels.size(), c.wheels.data(), {0, 0, 0}, 1000.0f,
                                                         1, masses.data()))
            << c.name;
        // A lone wheel at x = 0.3, z = 0.7 leaves moments of 300 and 700, so only its share is
        // compared.
        if (c.wheels.size() > 1)
            ExpectBalanced(c.wheels, masses, 1000.0f);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(masses[i], c.expected[i], 1e-2f) << c.name << " wheel " << i;
    }
}

TEST(PhysicsKitVehicle, SprungMassesRefuseBadCountsAndValues)
{
    // One element more than the largest accepted count, so the call with 21 is refused for its
    // count while its pointers still cover everything it names.
    std::vector<PhysicsKitVec3> wheels(21, PhysicsKitVec3{1.0f, 0.0f, 1.0f});
    std::vector<float> masses(21, -7.0f);
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(0, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(21, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    // Wheel 1 lies within the four wheels passed next, so a single bad coordinate must refuse the
    // whole call.
    wheels[1].x = NAN;
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(4, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    // The prefilled -7 is still there: a refused call leaves this output entry as it was.
    EXPECT_EQ(masses[0], -7.0f);
    // Twenty is the limit and is taken: all at one point, they share equally.
    wheels[1].x = 1.0f;
    // The centre of mass sits on the wheels' common point, which removes every moment and leaves
    // 1000 / 20 = 50 for each wheel.
    EXPECT_TRUE(PhysicsKitVehicleComputeSprungMasses(20, wheels.data(), {1, 0, 1}, 1000.0f, 1, masses.data()));
    EXPECT_NEAR(masses[19], 50.0f, 1e-3f);
}

// A linear tire up to a slip of 0.4, then flat, as stiff as the default forward curve.
void LinearTire(const void*, float, float longSlip, float latSlip, float, float, float radius, float, float, float,
                float load, float, float, float& torque, float& longForce, float& latForce, float& moment)
{
    // A slip of 0.2 gives half the load as force; from 0.4 on the force stays at the full load.
    // The friction argument is ignored, so forces do not depend on the friction table.
    longForce = std::clamp(longSlip * 2.5f, -1.0f, 1.0f) * load;
    // The minus sign makes the side force act against the sideways slip.
    latForce = -std::clamp(latSlip * 2.5f, -1.0f, 1.0f) * load;
    // The ground force acts back on the wheel at its radius, with the opposite sign; this is what
    // spins up a wheel that turns too slowly.
    torque = -longForce * radius;
    moment = 0.0f;
}

// A 1,000 kg car body on four wheels above a floor, its centre of mass at the body's origin.
class PhysicsKitVehicles : public PhysicsKitSceneTest<>
{
protected:
    void SetUp() override
    {
        // A failure inside OpenScene has to end SetUp here, because the next lines dereference the
        // scene.
        ASSERT_NO_FATAL_FAILURE(OpenScene(KeepAllSceneDesc()));
        scene->setGravity({0.0f, -9.81f, 0.0f});
        PhysicsKitRigidStatic* floor = physics->createRigidStatic({{0, 0, 0, 1}, {0.0f, -0.5f, 0.0f}});
        floor->createShape(PhysicsKitGeometry::Box({500.0f, 0.5f, 500.0f}), material,
                           eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        scene->addActor(*floor);
        body = physics->createRigidDynamic({{0, 0, 0, 1}, {0.0f, 0.9f, 0.0f}});
        body->createShape(PhysicsKitGeometry::Box({0.6f, 0.2f, 1.5f}), material,
                          eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
        body->setMass(1000.0f);
        body->setMassSpaceInertiaTensor({800.0f, 900.0f, 300.0f});
        scene->addActor(*body);

        const PhysicsKitVec3 offsets[4] = {
            {-0.8f, -0.3f, 1.2f}, {0.8f, -0.3f, 1.2f}, {-0.8f, -0.3f, -1.2f}, {0.8f, -0.3f, -1.2f}};
        float sprung[4];
        // The offsets are symmetric about the centre of mass, so each wheel gets 250, the figure
        // the rest test builds on.
        ASSERT_TRUE(PhysicsKitVehicleComputeSprungMasses(4, offsets, {0, 0, 0}, 1000.0f, 1, sprung));
        vehicle = PhysicsKitVehicleNoDrive::allocate(4);
        PhysicsKitVehicleWheelsSimData sim(4);
        sim.setSubStepCount(5.0f, 5, 1);
        sim.setMinLongSlipDenominator(4.0f);
        for (uint32_t i = 0; i < 4; ++i)
        {
            PhysicsKitVehicleSuspensionData suspension;
            suspension.mSprungMass = sprung[i];
            sim.setSuspensionData(i, suspension);
            sim.setWheelData(i, PhysicsKitVehicleWheelData());
            sim.setWheelCentreOffset(i, offsets[i]);
            // Suspension and tire forces both act 0.5 below the wheel's offset, straight under the
            // wheel.
            sim.setSuspForceAppPointOffset(i, {offsets[i].x, offsets[i].y - 0.5f, offsets[i].z});
            sim.setTireForceAppPointOffset(i, {offsets[i].x, offsets[i].y - 0.5f, offsets[i].z});
        }
        ASSERT_TRUE(vehicle->setup(*physics, *body, sim));
        vehicle->setToRestState();
        vehicle->m_WheelsDynData.setTireForceShaderFunction(LinearTire);
        batch = PhysicsKitBatchQuery::create(*scene, nullptr);
        // A table of one surface and one tire type is enough for most tests; the friction test
        // swaps in a larger one.
        frictions = PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    }
    void TearDown() override
    {
        // The fixture's own objects go first and the base class's TearDown last, so they are let
        // go while the scene they were made for still exists.
        frictions->release();
        batch->release();
        vehicle->free();
        PhysicsKitSceneTest::TearDown();
    }
    void Run(int steps)
    {
        PhysicsKitWheelQueryResult* table[1] = {results};
        for (int i = 0; i < steps; ++i)
        {
            // The order within a step matters: an update uses the rays cast just before it, and
            // the forces it computes take effect in the simulate call that follows. A step is 0.02
            // s, so Run(200) covers four seconds. The result array is overwritten each time and
            // ends up holding the last update.
            PhysicsKitVehicleSuspensionRaycasts(*batch, 1, &vehicle, 4, rays);
            PhysicsKitVehicleUpdates(0.02f, {0.0f, -9.81f, 0.0f}, *frictions, 1, &vehicle, table);
            scene->simulate(0.02f);
            scene->fetchResults(true);
        }
    }

    PhysicsKitRigidDynamic* body = nullptr;
    PhysicsKitVehicleNoDrive* vehicle = nullptr;
    PhysicsKitBatchQuery* batch = nullptr;
    PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs* frictions = nullptr;
    PhysicsKitRaycastQueryResult rays[4];
    PhysicsKitWheelQueryResult results[4];
};

TEST_F(PhysicsKitVehicles, ACarAtRestCompressesEachSpringByItsShareOfTheWeight)
{
    Run(200);
    // Weight over spring stiffness: 2452.5 / 35000 is a compression of about 0.07.
    const float expected = 250.0f * 9.81f / 35000.0f;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_FALSE(results[i].isInAir) << i;
        // Jounce is counted from the rest position and is about -0.08 here; adding the droop of
        // 0.15 turns it into compression from full extension.
        EXPECT_NEAR(results[i].suspJounce + 0.15f, expected, 0.02f * expected) << i;
        EXPECT_NEAR(results[i].suspSpringForce, 250.0f * 9.81f, 0.02f * 250.0f * 9.81f) << i;
        EXPECT_NEAR(results[i].tireContactNormal.y, 1.0f, 1e-4f);
        EXPECT_EQ(results[i].tireContactActor->isRigidDynamic(), false) << "the ray never meets its own body";
    }
}

TEST_F(PhysicsKitVehicles, ARollingWheelTurnsAtTheGroundSpeed)
{
    Run(100);
    // Only the body is given speed. The wheels have to be spun up by tire force during the
    // following half second.
    body->setLinearVelocity({0.0f, 0.0f, 3.0f});
    Run(25);
    // The speed is read back because spinning up the wheels slows the car; the lower bound keeps
    // the relative tolerance below meaningful.
    const float v = body->getLinearVelocity().z;
    ASSERT_GT(v, 1.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float rpm = vehicle->m_WheelsDynData.getWheelRotationSpeed(i) / 6.2831855f * 60.0f;
        // Ground speed over the circumference of a wheel of radius 0.5, per minute: 3 m/s would be
        // about 57.3 turns.
        EXPECT_NEAR(rpm, v / (2.0f * 3.1415927f * 0.5f) * 60.0f, 0.03f * v / (2.0f * 3.1415927f * 0.5f) * 60.0f) << i;
    }
}

TEST_F(PhysicsKitVehicles, DriveBrakeAndSteerArePerWheel)
{
    Run(100);
    vehicle->setDriveTorque(0, 200.0f);
    vehicle->setDriveTorque(1, 200.0f);
    // A brake torque is kept as a magnitude, so -50 reads back as 50.
    vehicle->setBrakeTorque(2, -50.0f);
    EXPECT_EQ(vehicle->getDriveTorque(0), 200.0f);
    EXPECT_EQ(vehicle->getDriveTorque(2), 0.0f);
    EXPECT_EQ(vehicle->getBrakeTorque(2), 50.0f);
    // A value that is not a number leaves the torque at 0, and reading a wheel the car does not
    // have gives 0 as well.
    vehicle->setDriveTorque(3, NAN);
    EXPECT_EQ(vehicle->getDriveTorque(3), 0.0f);
    EXPECT_EQ(vehicle->getDriveTorque(25), 0.0f);
    Run(25);
    EXPECT_GT(body->getLinearVelocity().z, 0.2f) << "the driven wheels push the car forward";
    EXPECT_GT(vehicle->m_WheelsDynData.getWheelRotationSpeed(0), 0.0f);
    EXPECT_LT(std::fabs(vehicle->m_WheelsDynData.getWheelRotationSpeed(2)),
              std::fabs(vehicle->m_WheelsDynData.getWheelRotationSpeed(3)))
        << "the braked wheel turns slower than its free neighbour";

    vehicle->setSteerAngle(1, 0.3f);
    EXPECT_EQ(vehicle->getSteerAngle(1), 0.3f);
    Run(1);
    EXPECT_NEAR(results[1].steerAngle, 0.3f, 1e-6f);
    // A forward direction along z turned by 0.3 about the vertical has an x part of sin(0.3),
    // about 0.296.
    EXPECT_NEAR(results[1].tireLongitudinalDir.x, std::sin(0.3f), 0.02f) << "the steered wheel rolls turned";
    EXPECT_NEAR(results[0].tireLongitudinalDir.x, 0.0f, 0.02f);
    // Wheel counts from outside 1 to 20 give no vehicle, the same limits as in the sprung-mass
    // solver.
    EXPECT_EQ(PhysicsKitVehicleNoDrive::allocate(0), nullptr);
    EXPECT_EQ(PhysicsKitVehicleNoDrive::allocate(21), nullptr);
}

// What the tire model was last handed, per wheel.
struct TireInputs
{
    float friction = -1.0f;
    float camber = -1.0f;
};
// Shared with RecordingTire, which is a plain function and has no object to write to. Each call
// overwrites its wheel's entry, so the last call before the check counts.
TireInputs g_Inputs[4];
void RecordingTire(const void* data, float friction, float longSlip, float latSlip, float camber, float omega,
                   float radius, float recipRadius, float restLoad, float normalisedLoad, float load, float gravity,
                   float recipGravity, float& torque, float& longForce, float& latForce, float& moment)
{
    const int wheel = *static_cast<const int*>(data);
    g_Inputs[wheel] = {friction, camber};
    // Passing the call on keeps the car moving as it does in the other tests while the inputs are
    // recorded.
    LinearTire(nullptr, friction, longSlip, latSlip, camber, omega, radius, recipRadius, restLoad, normalisedLoad, load,
               gravity, recipGravity, torque, longForce, latForce, moment);
}

TEST_F(PhysicsKitVehicles, TheTireModelGetsItsSurfacesFrictionAndTheCamberOfTheTravel)
{
    // Two surfaces and two tire types: the floor's material is surface 1.
    frictions->release();
    // Stored in the fixture's member, so TearDown releases this table in place of the first one.
    frictions = PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(2, 2);
    ASSERT_NE(frictions, nullptr);
    const PhysicsKitMaterial* drivable[2] = {nullptr, material};
    frictions->setup(drivable, 2);
    frictions->setTypePairFriction(1, 0, 0.7f);
    frictions->setTypePairFriction(1, 1, 0.4f);
    frictions->setTypePairFriction(1, 1, -2.0f);
    // Surface 5 is outside a table of two, so this call must change nothing that is read later.
    frictions->setTypePairFriction(5, 0, 0.1f);
    EXPECT_EQ(frictions->getTypePairFriction(1, 1), 0.4f) << "a negative friction is refused";
    EXPECT_EQ(frictions->getTypePairFriction(0, 0), 1.0f);
    EXPECT_EQ(frictions->getSurfaceType(nullptr), 0u);
    EXPECT_EQ(PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(0, 1), nullptr);
    EXPECT_EQ(PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 257), nullptr);

    PhysicsKitVehicleWheelsSimData& sim = vehicle->m_WheelsSimData;
    for (int i = 0; i < 4; ++i)
    {
        PhysicsKitVehicleTireData tire = sim.getTireData((uint32_t)i);
        // Wheel 3's type is past the table: it reads as type 0.
        tire.mType = i == 1 ? 1u : i == 3 ? 9u : 0u;
        sim.setTireData((uint32_t)i, tire);
        PhysicsKitVehicleSuspensionData suspension = sim.getSuspensionData((uint32_t)i);
        suspension.mCamberAtRest = 0.01f;
        suspension.mCamberAtMaxCompression = 0.2f;
        // Only wheel 2 has a droop camber that differs from its rest camber; the others must stay
        // at 0.01 anywhere between the two positions.
        suspension.mCamberAtMaxDroop = i == 2 ? -0.09f : 0.01f;
        sim.setSuspensionData((uint32_t)i, suspension);
        // The wheel's number becomes its shader data, from which RecordingTire picks the entry to
        // fill.
        vehicle->m_WheelsDynData.setTireForceShaderData((uint32_t)i, &i, sizeof(i));
    }
    vehicle->m_WheelsDynData.setTireForceShaderFunction(RecordingTire);
    Run(150);
    EXPECT_EQ(results[0].tireSurfaceType, 1u);
    EXPECT_FLOAT_EQ(g_Inputs[0].friction, 0.7f);
    EXPECT_FLOAT_EQ(g_Inputs[1].friction, 0.4f);
    EXPECT_FLOAT_EQ(g_Inputs[3].friction, 0.7f);
    // At rest a wheel hangs below its rest position (a quarter's weight
    // compresses 0.07 of the 0.15 droop): its camber goes towards the droop's.
    const float jounce = results[2].suspJounce;
    ASSERT_LT(jounce, 0.0f);
    // Linear between rest and full droop: 0.01 down to -0.09 is a span of 0.1 over 0.15 of travel.
    // A jounce of -0.08 gives 0.01 - 0.1 * 0.08 / 0.15, about -0.043.
    EXPECT_NEAR(g_Inputs[2].camber, 0.01f - 0.1f * -jounce / 0.15f, 1e-4f);
    EXPECT_NEAR(g_Inputs[0].camber, 0.01f, 1e-6f);
}

TEST_F(PhysicsKitVehicles, ToeTurnsTheRollingDirectionBeyondTheSteer)
{
    PhysicsKitVehicleWheelData wheel = vehicle->m_WheelsSimData.getWheelData(0);
    wheel.mToeAngle = 0.1f;
    vehicle->m_WheelsSimData.setWheelData(0, wheel);
    vehicle->setSteerAngle(0, 0.2f);
    Run(1);
    // Steer 0.2 and toe 0.1 add up to a rolling direction turned by 0.3.
    EXPECT_NEAR(results[0].tireLongitudinalDir.x, std::sin(0.3f), 0.02f);
    EXPECT_NEAR(results[0].steerAngle, 0.2f, 1e-6f) << "the answer is the driver's steer alone";
}

TEST_F(PhysicsKitVehicles, RaysAreReadByOneUpdateAndAVehiclePastTheBufferCastsNone)
{
    Run(100);
    PhysicsKitWheelQueryResult* table[1] = {results};
    // An update without a new batch has no rays: every wheel is in the air.
    PhysicsKitVehicleUpdates(0.02f, {0.0f, -9.81f, 0.0f}, *frictions, 1, &vehicle, table);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(results[i].isInAir) << i;
    // Three rays' room is short of the four slots the vehicle takes.
    PhysicsKitVehicleSuspensionRaycasts(*batch, 1, &vehicle, 3, rays);
    PhysicsKitVehicleUpdates(0.02f, {0.0f, -9.81f, 0.0f}, *frictions, 1, &vehicle, table);
    EXPECT_TRUE(results[0].isInAir);
    // With room for all four wheels the same calls find the floor again, which shows that the
    // missing rays alone put the wheels in the air.
    PhysicsKitVehicleSuspensionRaycasts(*batch, 1, &vehicle, 4, rays);
    EXPECT_TRUE(rays[0].hasBlock);
    PhysicsKitVehicleUpdates(0.02f, {0.0f, -9.81f, 0.0f}, *frictions, 1, &vehicle, table);
    EXPECT_FALSE(results[0].isInAir);

    // The batch's pre-filter decides what a ray may meet.
    struct NoneFilter : public PhysicsKitQueryFilterCallback
    {
        PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData&, const PhysicsKitShape&,
                                         const PhysicsKitRigidActor&) override
        {
            return eNONE;
        }
        PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
        {
            return eBLOCK;
        }
    } none;
    // The filter is a local object, so the batch that uses it is released before the test ends.
    PhysicsKitBatchQuery* blind = PhysicsKitBatchQuery::create(*scene, &none);
    PhysicsKitVehicleSuspensionRaycasts(*blind, 1, &vehicle, 4, rays);
    EXPECT_FALSE(rays[0].hasBlock);
    blind->release();
}
}  // namespace
