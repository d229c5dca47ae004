/*
 * Checks wheels end to end: the tests build cars from game objects above a flat floor, step the
 * physics manager by 0.02 s and compare what the components report with values worked out by hand.
 * The Car helper leaves pointers to the wheels it made in a shared array, which therefore
 * describes the car built last. Several tests look past the component into the vehicle's
 * simulation data and the module-wide wheel counts. Those counts can outlive a single test, so
 * they are compared as differences or against a value read at the start.
 */
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Physics/WheelCollider.h"

namespace
{
class PhysicsWheelCollider : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        // The slab is one unit thick and centred half a unit down, so its top lies at y = 0, the
        // height the contact tests expect.
        BoxCollider& floor = Place<BoxCollider>("Floor", Vector3f(0.0f, -0.5f, 0.0f));
        floor.SetSize(Vector3f(200.0f, 1.0f, 200.0f));
    }
    // A 1,000 kg car body at height y with wheels at the given local centres.
    Rigidbody& Car(const Vector3f* wheels, int count, float x = 0.0f, float y = 1.0f)
    {
        Vantu::GameObject& car = Make("Car");
        car.GetTransform()->SetPosition(Vector3f(x, y, 0.0f));
        Add<BoxCollider>(car).SetSize(Vector3f(1.2f, 0.4f, 3.0f));
        Rigidbody& body = Add<Rigidbody>(car);
        // Mass and centre are set before any wheel exists, because each wheel reads them from the
        // body as it is built. The zero centre lies midway between the corner wheels, which makes
        // their shares equal.
        body.SetMass(1000.0f);
        body.SetCenterOfMass(Vector3f(0.0f, 0.0f, 0.0f));
        for (int i = 0; i < count; ++i)
        {
            Vantu::GameObject& wheel = Make("Wheel", &car);
            wheel.GetTransform()->SetLocalPosition(wheels[i]);
            // The array holds eight wheels, so count must not exceed 8. A smaller car leaves the
            // later entries pointing at an earlier car's wheels.
            lastWheels[i] = &Add<WheelCollider>(wheel);
        }
        return body;
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->FixedUpdate(0.02f);
    }
    WheelCollider* lastWheels[8] = {};
};

const Vector3f kCorners[4] = {{-0.8f, -0.3f, 1.2f}, {0.8f, -0.3f, 1.2f}, {-0.8f, -0.3f, -1.2f}, {0.8f, -0.3f, -1.2f}};

TEST_F(PhysicsWheelCollider, ACarAtRestCarriesAQuarterOnEachSpring)
{
    Rigidbody& body = Car(kCorners, 4);
    ASSERT_NE(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(body.GetVehicle()->m_WheelsSimData.getSuspensionData(i).mSprungMass, 250.0f, 0.5f) << i;
    Step(250);
    const float weight = 250.0f * 9.81f;
    for (WheelCollider* wheel : {lastWheels[0], lastWheels[1], lastWheels[2], lastWheels[3]})
    {
        WheelHit hit{};
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_NEAR(hit.force, weight, 0.02f * weight);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        const PhysicsKitWheelQueryResult& r = body.GetWheelResults()[wheel->GetWheelIndex()];
        // suspJounce counts from the spring's target position, which lies 0.15 above full droop
        // (0.3 of travel times a target of 0.5). Adding that gives the compression from full
        // droop: 2452.5 / 35000 is about 0.070, so the jounce itself settles near -0.080.
        const float compression = r.suspJounce + 0.15f;
        EXPECT_NEAR(compression, weight / 35000.0f, 0.02f * weight / 35000.0f);
        EXPECT_NE(hit.collider, static_cast<Collider*>(nullptr));
    }
}

TEST_F(PhysicsWheelCollider, ARollingWheelTurnsAtTheGroundSpeed)
{
    Rigidbody& body = Car(kCorners, 4);
    Step(100);
    body.SetVelocity(Vector3f(0.0f, 0.0f, 3.0f));
    for (int k = 0; k < 25; ++k) { Step(1); printf("DBG %d v %.4f %.4f %.4f rpm %.2f %.2f %.2f %.2f\n", k, body.GetVelocity().x, body.GetVelocity().y, body.GetVelocity().z, lastWheels[0]->GetRpm(), lastWheels[1]->GetRpm(), lastWheels[2]->GetRpm(), lastWheels[3]->GetRpm()); }
    const float v = body.GetVelocity().z;
    ASSERT_GT(v, 1.0f);
    // Speed over circumference gives turns per second, and 60 times that is rpm: with radius 0.5,
    // a speed of 3 would be about 57.3. The speed is read back because it need not have stayed at
    // 3.
    const float expected = v / (2.0f * 3.1415927f * 0.5f) * 60.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(lastWheels[i]->GetRpm(), expected, 0.03f * expected) << i;
}

TEST_F(PhysicsWheelCollider, WheelCountsFollowVehiclesAndSlotsAreReused)
{
    const uint32_t before = GetRegisteredWheelCount();
    const Vector3f six[6] = {{-0.8f, -0.3f, 1.2f}, {0.8f, -0.3f, 1.2f},   {-0.8f, -0.3f, 0.0f},
                             {0.8f, -0.3f, 0.0f},  {-0.8f, -0.3f, -1.2f}, {0.8f, -0.3f, -1.2f}};
    Car(kCorners, 4, 0.0f);
    Rigidbody& single = Car(kCorners, 1, 10.0f);
    Rigidbody& sixer = Car(six, 6, 20.0f);
    // A vehicle counts in blocks of four rays: 4 wheels take 4, 1 takes 4 and 6 take 8, so 16 in
    // all. Destroying the one-wheeled car gives back its whole block.
    EXPECT_EQ(GetRegisteredWheelCount() - before, 16u);
    DestroyObjectHighLevel(single.GetGameObject());
    EXPECT_EQ(GetRegisteredWheelCount() - before, 12u);

    // A removed wheel frees its slot; the next wheel takes it.
    WheelCollider* third = lastWheels[2];
    const int slot = third->GetWheelIndex();
    third->SetEnabled(false);
    EXPECT_TRUE(sixer.GetVehicle()->m_WheelsSimData.getIsWheelDisabled((uint32_t)slot));
    third->SetEnabled(true);
    EXPECT_EQ(third->GetWheelIndex(), slot);
    EXPECT_EQ(sixer.GetVehicle()->getNbWheels(), 6u);
}

// The id + 1 in bits 16-31 of word 2 of every shape and wheel ray of a vehicle.
void ExpectVehicleID(const Rigidbody& body, uint32_t id)
{
    PhysicsKitRigidDynamic* actor = body.GetActor();
    ASSERT_NE(actor, nullptr);
    for (int i = 0; i < actor->getNbShapes(); ++i)
        EXPECT_EQ(actor->getShape(i)->getQueryFilterData().word2 >> 16, id) << "shape " << i;
    const PhysicsKitVehicleWheelsSimData& sim = body.GetVehicle()->m_WheelsSimData;
    for (uint32_t w = 0; w < sim.getNbWheels(); ++w)
        EXPECT_EQ(sim.getSceneQueryFilterData(w).word2 >> 16, id) << "wheel " << w;
}

TEST_F(PhysicsWheelCollider, AMovedVehicleTellsItsShapesAndRaysItsNewIdAtTheNextStep)
{
    Rigidbody& first = Car(kCorners, 4, 0.0f);
    Rigidbody& second = Car(kCorners, 2, 10.0f);
    Rigidbody& third = Car(kCorners, 4, 20.0f);
    Step(1);
    ExpectVehicleID(first, (uint32_t)first.GetVehicleIndex() + 1);
    ExpectVehicleID(third, (uint32_t)third.GetVehicleIndex() + 1);
    const int freed = second.GetVehicleIndex();
    DestroyObjectHighLevel(second.GetGameObject());
    // The last vehicle took the freed place; its shapes learn it with the stage.
    ASSERT_EQ(third.GetVehicleIndex(), freed);
    // Before the move the third car had index freed + 1 and so the stored id freed + 2. That id is
    // still in the filter words although the index already reads freed.
    ExpectVehicleID(third, (uint32_t)freed + 2);
    Step(1);
    ExpectVehicleID(third, (uint32_t)freed + 1);
    ExpectVehicleID(first, (uint32_t)first.GetVehicleIndex() + 1);
}

TEST_F(PhysicsWheelCollider, AWheelRayPassesTriggersAndIgnoredPairs)
{
    // A trigger slab, then a box whose pair with wheel 0 is ignored, under the
    // wheels: the rays reach the floor through both.
    BoxCollider& trigger = Place<BoxCollider>("Trigger", Vector3f(0.0f, 0.35f, 0.0f));
    trigger.SetSize(Vector3f(10.0f, 0.1f, 10.0f));
    trigger.SetIsTrigger(true);
    BoxCollider& ignored = Place<BoxCollider>("Ignored", Vector3f(-0.8f, 0.2f, 1.2f));
    ignored.SetSize(Vector3f(0.5f, 0.1f, 0.5f));
    // With the body at y = 1 the wheels are mounted at 0.7. The trigger spans 0.3 to 0.4 and the
    // ignored box 0.15 to 0.25, so a ray stopped by either would report a contact well above 0.
    Car(kCorners, 4, 0.0f, 1.0f);
    lastWheels[0]->SetIgnoreCollisionWith(ignored, true);
    Step(1);
    WheelHit hit{};
    ASSERT_TRUE(lastWheels[0]->GetGroundHit(hit));
    EXPECT_NE(hit.collider, static_cast<Collider*>(&trigger));
    EXPECT_NE(hit.collider, static_cast<Collider*>(&ignored));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f) << "the floor";
    ASSERT_TRUE(lastWheels[1]->GetGroundHit(hit));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
}

TEST_F(PhysicsWheelCollider, TheRayBufferGrowsBeyondTheWheelsAndNeverShrinks)
{
    std::vector<Rigidbody*> cars{&Car(kCorners, 4)};
    Step(1);
    // The buffer may already have grown in an earlier test, so its size is read here and not
    // assumed to be 128.
    const uint32_t start = GetWheelRayCapacity();
    EXPECT_GE(start, 128u);
    while (GetRegisteredWheelCount() <= start)
        cars.push_back(&Car(kCorners, 4, 10.0f * (float)cars.size(), 5.0f));
    // From a start of 128 the loop ends at 132 wheels, and the next step makes room for 132 + 32 =
    // 164.
    const uint32_t needed = GetRegisteredWheelCount();
    Step(1);
    EXPECT_EQ(GetWheelRayCapacity(), needed + 32);
    for (Rigidbody* car : cars)
        DestroyObjectHighLevel(car->GetGameObject());
    Step(1);
    EXPECT_EQ(GetWheelRayCapacity(), needed + 32);
}

TEST_F(PhysicsWheelCollider, TheTwentyFirstWheelIsRefusedAndScriptValuesNeedABuiltWheel)
{
    Vector3f many[21];
    for (int i = 0; i < 21; ++i)
        many[i] = Vector3f((float)(i % 3) - 1.0f, -0.3f, (float)(i / 3) * 0.4f - 1.2f);
    LogEntryRecorder log;
    WheelCollider* wheels[21] = {};
    Vantu::GameObject& car = Make("Bus");
    car.GetTransform()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    Rigidbody& body = Add<Rigidbody>(car);
    for (int i = 0; i < 21; ++i)
    {
        Vantu::GameObject& wheel = Make("Wheel", &car);
        wheel.GetTransform()->SetLocalPosition(many[i]);
        wheels[i] = &Add<WheelCollider>(wheel);
    }
    EXPECT_EQ(body.GetVehicle()->getNbWheels(), 20u);
    EXPECT_EQ(wheels[20]->GetWheelIndex(), -1);
    EXPECT_TRUE(LogContains(log, "Could not create wheel collider.  Maximum number of wheels per actor is 20.", 1))
        << log.Describe();
    // A refused wheel has no vehicle slot to hold the torque, so the value is dropped and reads
    // back as 0.
    wheels[20]->SetMotorTorque(100.0f);
    EXPECT_EQ(wheels[20]->GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheels[20]->GetRpm(), 0.0f);
    WheelHit hit{};
    EXPECT_FALSE(wheels[20]->GetGroundHit(hit));

    struct Steer
    {
        float degrees, expected;
    };
    // Angles are clamped to 360 either way, NaN counts as 0 and magnitudes under 1e-5 snap to 0.
    // The tolerance covers the trip through radians and back.
    for (const Steer& s :
         {Steer{400.0f, 360.0f}, Steer{-1e-6f, 0.0f}, Steer{NAN, 0.0f}, Steer{-INFINITY, -360.0f}, Steer{30.0f, 30.0f}})
    {
        wheels[0]->SetSteerAngle(s.degrees);
        EXPECT_NEAR(wheels[0]->GetSteerAngle(), s.expected, 1e-3f) << s.degrees;
    }
    wheels[0]->SetMotorTorque(250.0f);
    EXPECT_EQ(wheels[0]->GetMotorTorque(), 250.0f);
    // A wheel on a body with twenty built wheels and a freed slot takes that slot.
    wheels[5]->SetEnabled(false);
    // Wheel 20 is enabled but unbuilt. Switching it off and on makes it look for a slot again, and
    // a freed slot is found before the limit of 20 is considered.
    wheels[20]->SetEnabled(false);
    wheels[20]->SetEnabled(true);
    EXPECT_EQ(wheels[20]->GetWheelIndex(), 5);
}

TEST_F(PhysicsWheelCollider, AWheelWithoutABodyIsRefused)
{
    LogEntryRecorder log;
    WheelCollider& wheel = Place<WheelCollider>("Loose", Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(wheel.GetWheelIndex(), -1);
    EXPECT_TRUE(LogContains(log, "WheelCollider requires an attached Rigidbody to function.", 1)) << log.Describe();
}
}  // namespace

namespace
{
// The sprung masses follow the body's mass and its centre: doubled mass,
// doubled shares; a centre moved towards the front wheels loads them more,
// and the shares still carry the whole weight.
TEST_F(PhysicsWheelCollider, SprungMassesFollowTheBodysMassAndCentre)
{
    Rigidbody& body = Car(kCorners, 4);
    ASSERT_NE(body.GetVehicle(), nullptr);
    auto sprung = [&](uint32_t i) { return body.GetVehicle()->m_WheelsSimData.getSuspensionData(i).mSprungMass; };
    // A mass changed after the build must reach the existing springs: 2000 kg over four wheels is
    // 500 each.
    body.SetMass(2000.0f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(sprung(i), 500.0f, 0.5f) << i;
    body.SetCenterOfMass(Vector3f(0, 0, 0.6f));
    float total = 0.0f;
    for (uint32_t i = 0; i < 4; ++i)
        total += sprung(i);
    EXPECT_NEAR(total, 2000.0f, 1.0f);
    // Front (z = 1.2) against back (z = -1.2) about z = 0.6: 3 to 1.
    EXPECT_NEAR(sprung(0), 750.0f, 1.0f);
    // The front axle lies 0.6 from the centre and the back one 1.8, so the back pair carries 0.6 /
    // 2.4 of 2000 kg, or 250 per wheel.
    EXPECT_NEAR(sprung(2), 250.0f, 1.0f);
}
}  // namespace
