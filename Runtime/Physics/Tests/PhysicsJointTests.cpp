/*
 * Builds balls with a collider, a body and a joint in a live physics world, then checks the joint
 * twice: through the component's own getters and through the kit joint that GetKitJoint hands out.
 * Settings go in by setters or by plain fields followed by Create, and the kit's values are read
 * back, often after some steps of simulation. Several tests fetch the kit pointer once and go on
 * using it, so they depend on which changes update the kit joint in place and which replace it.
 * Two serialization tests leave the simulation aside and push a character joint through bytes and
 * a type tree.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Fifty steps make one second, so Step(500) simulates ten seconds and Step(1) is the shortest time
// in which a force can show.
constexpr float kDt = 0.02f;

class PhysicsJoints : public PhysicsWorldTest
{
protected:
    // A ball with a body at a position; the joint is added by the test.
    Rigidbody& Ball(const char* name, const Vector3f& at)
    {
        // The collider comes first because Place makes the object that the body is then added to.
        // The radius of 0.25 is relied on further down: the pendulum's inertia term and the locked
        // joint's anchor both use that number.
        SphereCollider& sphere = Place<SphereCollider>(name, at);
        sphere.SetRadius(0.25f);
        return Add<Rigidbody>(*sphere.GetGameObject());
    }
    void Step(int count)
    {
        // The manager is stepped directly with a constant interval, so results depend on the count
        // alone and not on real time.
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate(kDt);
    }
};

TEST_F(PhysicsJoints, AFixedJointToTheWorldHoldsItsBodyWhereItWasMade)
{
    Rigidbody& body = Ball("Held", Vector3f(1, 2, 3));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    joint.SetAnchor(Vector3f(0, 0, 0));
    // With auto-configuration the connected anchor is the anchor's world point.
    EXPECT_NEAR(joint.GetConnectedAnchor().x, 1.0f, 1e-5f);
    EXPECT_NEAR(joint.GetConnectedAnchor().y, 2.0f, 1e-5f);
    EXPECT_NEAR(joint.GetConnectedAnchor().z, 3.0f, 1e-5f);
    // Gravity is still on, and free fall over these ten seconds would cover about 490 m, so
    // staying within a millimetre shows that the joint carries the body.
    Step(500);
    const Vector3f at = body.GetGameObject()->GetTransform()->GetPosition();
    EXPECT_LT(Magnitude(at - Vector3f(1, 2, 3)), 1e-3f);
}

TEST_F(PhysicsJoints, InfiniteThresholdsReachTheKitAsTheLargestFloat)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    // The force threshold is left at its default while the torque gets a finite value. This shows
    // both paths at once: the default arrives as FLT_MAX, and 500 arrives unchanged.
    joint.SetBreakTorque(500.0f);
    joint.Create();
    float force = 0, torque = 0;
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, FLT_MAX);
    EXPECT_EQ(torque, 500.0f);
}

TEST_F(PhysicsJoints, AJointPulledOverItsBreakForceIsDestroyedAfterTheStep)
{
    Rigidbody& body = Ball("Pulled", Vector3f(0, 0, 0));
    // Without gravity the push below is the only load, so the joint breaks from the 200 N against
    // its 100 N threshold and from nothing else.
    body.SetUseGravity(false);
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    joint.SetBreakForce(100.0f);
    joint.Create();
    // The ID is taken while the joint is alive. After the step the reference may not be used any
    // more, so the check goes through the ID lookup.
    const int id = joint.GetInstanceID();
    body.AddForce(Vector3f(200, 0, 0));
    Step(1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the broken joint went in its first step";
    EXPECT_NE(body.GetGameObject()->GetComponentExactClassID(ClassID(Rigidbody)), nullptr);
    // Pushing again after the joint has gone tells a body that is free from one that is merely no
    // longer listed as jointed: it now has to move along x.
    body.AddForce(Vector3f(200, 0, 0));
    Step(1);
    EXPECT_GT(body.GetGameObject()->GetTransform()->GetPosition().x, 0.0f) << "nothing holds the body now";
}

TEST_F(PhysicsJoints, TheSwitchesReachTheKitJointAndDeactivationReleasesIt)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 5, 0));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    // The sense is inverted on the way down: the component has an "enable" switch and the kit a
    // "disable" flag, so false here has to set the bit.
    joint.SetEnablePreprocessing(false);
    joint.SetEnableCollision(true);
    const uint32_t flags = joint.GetKitJoint()->getConstraintFlags();
    EXPECT_NE(flags & (uint32_t)PhysicsKitConstraintFlag::eDISABLE_PREPROCESSING, 0u);
    EXPECT_NE(flags & (uint32_t)PhysicsKitConstraintFlag::eCOLLISION_ENABLED, 0u);
    // The preprocessing switch also drives the response threshold, 1e-8 while it is off and 0 once
    // it is on again. Both have to follow the setter without a call to Create.
    EXPECT_EQ(joint.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 1e-8f);
    joint.SetEnablePreprocessing(true);
    EXPECT_EQ(joint.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 0.0f);
    // Deactivating the object drops the kit joint while the component lives on, so code that holds
    // a component must expect a null kit joint.
    body.GetGameObject()->SetActive(false);
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
}
}  // namespace

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Gives the signed turn in degrees. A pure turn by a about z is stored as z = sin(a/2), w =
// cos(a/2), so doubling atan2(z, w) returns a: z = -0.3827 and w = 0.9239 give -45. The result
// means this only when the x and y parts are zero, as with the hinges here, whose axis is z.
double TurnAboutZ(const Transform& transform)
{
    const Quaternionf q = transform.GetRotation();
    return 2.0 * std::atan2((double)q.z, (double)q.w) * 180.0 / kPi;
}

TEST_F(PhysicsJoints, AHingePendulumSwingsWithTheSmallSwingPeriod)
{
    constexpr float kLength = 2.0f;
    Rigidbody& bob = Ball("Bob", Vector3f(0, -kLength, 0));
    HingeJoint& hinge = Add<HingeJoint>(*bob.GetGameObject());
    hinge.SetAxis(Vector3f(0, 0, 1));
    // The ball sits at y = -2 and the anchor lies 2 above it in local space, which puts the pivot
    // at the world origin and makes x the sideways swing.
    hinge.SetAnchor(Vector3f(0, kLength, 0));
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    // The push must be small for the period formula to hold. With a swing rate of about 2.2 rad/s,
    // 0.2 m/s on a 2 m arm gives an amplitude near 0.045 rad, or 2.6 degrees.
    bob.SetVelocity(Vector3f(0.2f, 0, 0));
    // A slow swing would fall asleep at its turning points.
    bob.GetActor()->setSleepThreshold(0.0f);
    std::vector<double> upCrossings;
    // Starting at exactly zero keeps the launch from being counted, since a crossing needs a
    // negative x before it.
    double lastX = 0.0;
    for (int i = 1; i <= 1000 && upCrossings.size() < 3; ++i)
    {
        Step(1);
        const double x = bob.GetGameObject()->GetTransform()->GetPosition().x;
        // Counts passes from negative to non-negative x and interpolates between the two steps,
        // because a whole step of 0.02 s is a coarse clock. With lastX = -0.001 and x = 0.003 at i
        // = 142, the crossing lies a quarter into the step: (141 + 0.25) * 0.02 = 2.825 s.
        if (lastX < 0.0 && x >= 0.0)
            upCrossings.push_back((i - 1 + -lastX / (x - lastX)) * kDt);
        lastX = x;
    }
    ASSERT_EQ(upCrossings.size(), 3u);
    // The ball's own inertia (2/5 m r²) adds to the point mass's.
    const double expected = 2.0 * kPi * std::sqrt((kLength * kLength + 0.4 * 0.25 * 0.25) / (9.81 * kLength));
    // The first and third crossing lie two full periods apart, hence the division by two. The
    // expected value is 2π * sqrt(4.025 / 19.62), about 2.846 s, so three crossings need some 8.5
    // s of the 20 s the loop allows.
    EXPECT_NEAR((upCrossings[2] - upCrossings[0]) / 2.0, expected, expected * 0.02);
}

TEST_F(PhysicsJoints, AHingeMotorTurnsItsBodyUpToTheLimitsAndReachesItsVelocity)
{
    Rigidbody& body = Ball("Door", Vector3f(1, 0, 0));
    body.SetUseGravity(false);
    HingeJoint& hinge = Add<HingeJoint>(*body.GetGameObject());
    hinge.SetAxis(Vector3f(0, 0, 1));
    // The body stands at x = 1, so this anchor puts the door's pivot at the origin.
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetUseLimits(true);
    hinge.SetLimits({-30.0f, 60.0f, 0.0f, 0.0f, 0.0f});
    hinge.SetUseMotor(true);
    auto* revolute = static_cast<PhysicsKitRevoluteJoint*>(hinge.GetKitJoint());
    ASSERT_NE(revolute, nullptr);
    float lower = 0, upper = 0;
    revolute->getLimit(lower, upper);
    // The kit measures the angle the other way round, so the pair is negated and its ends trade
    // places: the limits -30 and 60 become -60 and 30. Negating without the swap would leave lower
    // above upper.
    EXPECT_NEAR(lower, -60.0 / 180.0 * kPi, 1e-5);
    EXPECT_NEAR(upper, 30.0 / 180.0 * kPi, 1e-5);
    // The limits were given with zeros behind the two angles, yet the kit holds a contact distance
    // of 0.2, the same floor that the other limited joints show.
    EXPECT_FLOAT_EQ(revolute->getLimitContactDistance(), 0.2f);

    // The motor's velocity reaches the kit as it stands; the limits mirrored.
    for (const auto& [velocity, held] : {std::pair{90.0f, -30.0}, std::pair{-90.0f, 60.0}})
    {
        // A positive motor velocity turns the body towards the negative limit, and a negative one
        // towards the positive limit. The first run covers 30 degrees and the second all 90, which
        // at 90 degrees per second takes about one second of the four simulated.
        hinge.SetMotor({velocity, 100.0f, 0});
        Step(200);
        EXPECT_NEAR(TurnAboutZ(*body.GetGameObject()->GetTransform()), held, 1.0) << velocity;
    }
    hinge.SetUseLimits(false);
    // The last value, 2, must arrive as the free-spin flag, so a non-zero number other than 1
    // counts as on too. The kit pointer from above is still in use here, which means that
    // switching the limits and the motor must not replace the joint.
    hinge.SetMotor({90.0f, 100.0f, 2});
    EXPECT_NE(revolute->getRevoluteJointFlags() & eDRIVE_FREESPIN, 0u);
    EXPECT_FLOAT_EQ(revolute->getDriveVelocity(), 3.1415927f / 2.0f);
    Step(100);
    // The kit is told +π/2 rad/s, but the body turns at -π/2 because its sense about z is opposite
    // to the kit's angle.
    EXPECT_NEAR(body.GetAngularVelocity().z, -kPi / 2.0, 0.05);

    // Motor and spring together: no kit joint.
    hinge.SetUseSpring(true);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
}
}  // namespace

namespace
{
TEST_F(PhysicsJoints, DestroyingTheConnectedBodyLeavesNoActorBehindInTheJoint)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    Rigidbody& other = Ball("Other", Vector3f(1, 0, 0));
    FixedJoint& joint = Add<FixedJoint>(*body.GetGameObject());
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    // Rebuilding the kit joint by hand makes sure that the actor pair read below comes from a
    // creation that already knew the connected body.
    joint.DestroyJoint();
    joint.Create();
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    PhysicsKitRigidActor *actor0 = nullptr, *actor1 = nullptr;
    joint.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, body.GetActor());
    EXPECT_EQ(actor1, other.GetActor());
    Step(5);
    // Destroys the whole object, and with it the actor in the joint's second slot. The joint
    // itself belongs to the other ball and must survive with an empty slot.
    DestroyObjectHighLevel(other.GetGameObject());
    joint.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor1, nullptr);
    // Steps with the slot emptied, so that a leftover reference to the destroyed actor would be
    // used by the simulation.
    Step(5);
    // The next creation ties the joint to the world.
    joint.Create();
    joint.GetKitJoint()->getActors(actor0, actor1);
    // Its own body stays in the first slot. A null second actor is how the kit represents the
    // world.
    EXPECT_EQ(actor0, body.GetActor());
    EXPECT_EQ(actor1, nullptr);
    Step(5);
}
}  // namespace

namespace
{
TEST_F(PhysicsJoints, ASpringJointHandsItsSettingsToTheKitWithEveryDistanceFlagOn)
{
    Rigidbody& body = Ball("Sprung", Vector3f(0, 0, 0));
    SpringJoint& joint = Add<SpringJoint>(*body.GetGameObject());
    EXPECT_EQ(joint.GetMinDistance(), 0.0f);
    EXPECT_EQ(joint.GetMaxDistance(), 0.0f);
    EXPECT_EQ(joint.GetSpring(), 10.0f);
    EXPECT_EQ(joint.GetDamper(), 0.2f);
    auto* distance = static_cast<PhysicsKitDistanceJoint*>(joint.GetKitJoint());
    ASSERT_NE(distance, nullptr);
    ASSERT_EQ(distance->getConcreteType(), PhysicsKitJointType::eDISTANCE);
    // 0xE is 8 + 4 + 2: three flags are on and the lowest bit is clear.
    EXPECT_EQ(distance->getDistanceJointFlags(), 0xEu);
    EXPECT_EQ(distance->getStiffness(), 10.0f);
    EXPECT_EQ(distance->getDamping(), 0.2f);
    // A minimum above the maximum reaches the kit unchanged.
    joint.SetMinDistance(3.0f);
    // No Create follows before the kit is read, so the distance setters must write through by
    // themselves, and neither may sort or clamp the pair.
    joint.SetMaxDistance(1.0f);
    EXPECT_EQ(distance->getMinDistance(), 3.0f);
    EXPECT_EQ(distance->getMaxDistance(), 1.0f);
    joint.SetMinDistance(1.0f);
    joint.SetMaxDistance(3.0f);
    joint.SetSpring(50.0f);
    joint.SetDamper(2.0f);
    joint.Create();
    // The pointer was fetched before Create. Reading through it holds as long as Create updates
    // the existing kit joint instead of making a new one.
    EXPECT_EQ(distance->getMinDistance(), 1.0f);
    EXPECT_EQ(distance->getMaxDistance(), 3.0f);
    EXPECT_EQ(distance->getStiffness(), 50.0f);
    EXPECT_EQ(distance->getDamping(), 2.0f);
}

// The anchor on the world hangs 2 m above the ball: inside the range the ball
// falls freely, below 3 m the spring catches it and it comes to rest where
// the spring carries its weight; thrown up it is stopped short of 1 m.
TEST_F(PhysicsJoints, ASpringJointKeepsItsBodyBetweenTheDistances)
{
    constexpr float kSpring = 2000.0f;
    Rigidbody& body = Ball("Hung", Vector3f(0, 0, 0));
    body.SetMass(1.0f);
    SpringJoint& joint = Add<SpringJoint>(*body.GetGameObject());
    // With auto-configuration on, the connected anchor would be moved to the anchor's own world
    // point, and the 2 m gap that this test needs would be lost.
    joint.SetAutoConfigureConnectedAnchor(false);
    joint.SetConnectedAnchor(Vector3f(0, 2, 0));
    joint.SetMinDistance(1.0f);
    joint.SetMaxDistance(3.0f);
    joint.SetSpring(kSpring);
    joint.SetDamper(40.0f);
    joint.Create();
    // Measures straight down from the world anchor at y = 2. This equals the true distance because
    // the ball moves along y only.
    auto distanceNow = [&] { return 2.0f - body.GetGameObject()->GetTransform()->GetPosition().y; };
    float longest = 0.0f;
    for (int i = 0; i < 250; ++i)
    {
        Step(1);
        longest = std::max(longest, distanceNow());
    }
    // No more than an undamped spring would stretch, caught at the speed of a
    // 1 m fall.
    EXPECT_LT(longest, 3.0f + 9.81f / kSpring + std::sqrt(2.0f * 9.81f) / std::sqrt(kSpring));
    EXPECT_GT(longest, 3.0f);
    // The five seconds above leave the damper time to settle the ball. Rest is where 2000 N/m
    // times the stretch equals 9.81 N, at about 3.0049 m.
    EXPECT_NEAR(distanceNow(), 3.0f + 9.81f / kSpring, 2e-3f) << "at rest the spring carries the weight";

    // Thrown up at 8 m/s the ball could rise 64 / 19.62, about 3.26 m, which is more than the
    // 3.005 m to the anchor. So gravity alone would not stop it in time, and the minimum distance
    // has to.
    body.SetVelocity(Vector3f(0, 8, 0));
    // Starts above any distance the ball can have here, so the first step already replaces it.
    float shortest = 10.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step(1);
        shortest = std::min(shortest, distanceNow());
    }
    EXPECT_GT(shortest, 1.0f - 0.05f);
    EXPECT_LT(shortest, 1.5f) << "the ball did reach the near side";
}
}  // namespace

namespace
{
// With its spring on the hinge is a D6 joint free only in the twist, driven
// towards the target angle; the limits lock the twist when equal, and turning
// the spring off again makes a revolute joint.
TEST_F(PhysicsJoints, AHingeWithItsSpringOnIsATwistDrivenD6Joint)
{
    Rigidbody& body = Ball("Sprung", Vector3f(1, 0, 0));
    body.SetUseGravity(false);
    HingeJoint& hinge = Add<HingeJoint>(*body.GetGameObject());
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetSpring({20.0f, 15.0f, 45.0f});
    // Turning the spring on changes the kind of kit joint, so the pointer is fetched after this
    // call and not before.
    hinge.SetUseSpring(true);
    auto* d6 = static_cast<PhysicsKitD6Joint*>(hinge.GetKitJoint());
    ASSERT_NE(d6, nullptr);
    ASSERT_EQ(d6->getConcreteType(), PhysicsKitJointType::eD6);
    for (PhysicsKitD6Axis axis : {PhysicsKitD6Axis::eX, PhysicsKitD6Axis::eY, PhysicsKitD6Axis::eZ,
                                  PhysicsKitD6Axis::eSWING1, PhysicsKitD6Axis::eSWING2})
        EXPECT_EQ(d6->getMotion(axis), PhysicsKitD6Motion::eLOCKED);
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eTWIST), PhysicsKitD6Motion::eFREE);
    const PhysicsKitD6JointDrive drive = d6->getDrive(PhysicsKitD6Drive::eTWIST);
    EXPECT_EQ(drive.stiffness, 20.0f);
    EXPECT_EQ(drive.damping, 15.0f);
    EXPECT_EQ(drive.forceLimit, FLT_MAX);
    EXPECT_EQ(drive.flags, 0u);
    // The drive target is a turn about x, the twist axis, and a quaternion holds half the angle:
    // 45 degrees give x = sin(22.5°) = 0.3827 and w = cos(22.5°) = 0.9239.
    const PhysicsKitQuat target = d6->getDrivePosition().q;
    EXPECT_NEAR(target.x, std::sin(22.5 * kPi / 180.0), 1e-6);
    EXPECT_NEAR(target.w, std::cos(22.5 * kPi / 180.0), 1e-6);
    // The body must not fall asleep while the drive is still creeping towards its target.
    body.GetActor()->setSleepThreshold(0.0f);
    Step(300);
    // The kit's angle is the connected side's against the body's, and the
    // target reaches it as it stands: the body turns the other way.
    EXPECT_NEAR(d6->getTwist(), 45.0 * kPi / 180.0, 1.0 * kPi / 180.0);
    EXPECT_NEAR(TurnAboutZ(*body.GetGameObject()->GetTransform()), -45.0, 1.0);

    hinge.SetUseLimits(true);
    // Equal limits leave no room to turn, so the twist is locked. The next pair opens it again,
    // mirrored as on the revolute joint: -30 and 60 arrive as -60 and 30.
    hinge.SetLimits({10.0f, 10.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eTWIST), PhysicsKitD6Motion::eLOCKED);
    hinge.SetLimits({-30.0f, 60.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eTWIST), PhysicsKitD6Motion::eLIMITED);
    EXPECT_NEAR(d6->getTwistLimit().lower, -60.0 * kPi / 180.0, 1e-5);
    EXPECT_NEAR(d6->getTwistLimit().upper, 30.0 * kPi / 180.0, 1e-5);

    // This replaces the D6 joint by a revolute one, so d6 must not be read from here on. The
    // checks below ask the component again.
    hinge.SetUseSpring(false);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(hinge.GetKitJoint()->getConcreteType(), PhysicsKitJointType::eREVOLUTE);
}
}  // namespace

namespace
{
constexpr double kRadian = 3.14159265358979323846 / 180.0;

TEST_F(PhysicsJoints, ACharacterJointAfterResetGivesTheKitItsTwistPairAndCone)
{
    Rigidbody& body = Ball("Limb", Vector3f(0, 0, 0));
    CharacterJoint& joint = Add<CharacterJoint>(*body.GetGameObject());
    auto* d6 = static_cast<PhysicsKitD6Joint*>(joint.GetKitJoint());
    ASSERT_NE(d6, nullptr);
    ASSERT_EQ(d6->getConcreteType(), PhysicsKitJointType::eD6);
    for (PhysicsKitD6Axis axis : {PhysicsKitD6Axis::eX, PhysicsKitD6Axis::eY, PhysicsKitD6Axis::eZ})
        EXPECT_EQ(d6->getMotion(axis), PhysicsKitD6Motion::eLOCKED);
    for (PhysicsKitD6Axis axis : {PhysicsKitD6Axis::eTWIST, PhysicsKitD6Axis::eSWING1, PhysicsKitD6Axis::eSWING2})
        EXPECT_EQ(d6->getMotion(axis), PhysicsKitD6Motion::eLIMITED);
    const PhysicsKitJointAngularLimitPair twist = d6->getTwistLimit();
    // Unlike the hinge's limits, the twist pair of a character joint reaches the kit with its
    // signs unchanged: -20 stays the lower end and 70 the upper.
    EXPECT_NEAR(twist.lower, -20.0 * kRadian, 1e-5);
    EXPECT_NEAR(twist.upper, 70.0 * kRadian, 1e-5);
    EXPECT_FLOAT_EQ(twist.contactDistance, 0.2f);
    const PhysicsKitJointLimitCone cone = d6->getSwingLimit();
    EXPECT_NEAR(cone.yAngle, 40.0 * kRadian, 1e-5);
    EXPECT_NEAR(cone.zAngle, 40.0 * kRadian, 1e-5);
    EXPECT_FLOAT_EQ(cone.contactDistance, 0.2f);
    EXPECT_EQ(joint.GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
}

TEST_F(PhysicsJoints, ACharacterJointsLimitsAreOrderedClampedAndLockWhereTheyClose)
{
    Rigidbody& body = Ball("Limb", Vector3f(0, 0, 0));
    CharacterJoint& joint = Add<CharacterJoint>(*body.GetGameObject());
    auto* d6 = static_cast<PhysicsKitD6Joint*>(joint.GetKitJoint());
    ASSERT_NE(d6, nullptr);

    // Crossed twist limits are put in order by the setters; each setter
    // hands the kit its own end, so the pair is whole after Create.
    joint.SetLowTwistLimit({30.0f, 0.0f, 0.0f});
    // The joint starts with a high limit of 70, so a low of 30 is still in order. Setting the high
    // to -30 crosses the pair, and the setter sorts it to -30 and 30.
    joint.SetHighTwistLimit({-30.0f, 0.5f, 0.0f});
    joint.Create();
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 30.0f);
    EXPECT_NEAR(d6->getTwistLimit().lower, -30.0 * kRadian, 1e-5);
    EXPECT_NEAR(d6->getTwistLimit().upper, 30.0 * kRadian, 1e-5);
    // The kit has one restitution for both twist ends. It takes the 0.5 given with -30 and not the
    // 0 given with 30.
    EXPECT_EQ(d6->getTwistLimit().restitution, 0.5f);

    // Equal twist limits lock the twist; beyond ±177° the kit gets ±177°.
    joint.SetHighTwistLimit({45.0f, 0.0f, 0.0f});
    joint.SetLowTwistLimit({45.0f, 0.0f, 0.0f});
    joint.Create();
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eTWIST), PhysicsKitD6Motion::eLOCKED);
    // Two separate clamps are at work. The component stores at most ±180, so -200 becomes -180,
    // while the kit gets at most ±177 degrees, or 3.0892 rad. That is why 179 is cut on its way to
    // the kit too.
    joint.SetLowTwistLimit({-200.0f, 0.0f, 0.0f});
    joint.SetHighTwistLimit({179.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -180.0f);
    EXPECT_FLOAT_EQ(d6->getTwistLimit().lower, -3.0892329f);
    EXPECT_FLOAT_EQ(d6->getTwistLimit().upper, 3.0892329f);
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eTWIST), PhysicsKitD6Motion::eLIMITED);

    // A swing limit of 0 locks its axis; the cone still gets 3°.
    joint.SetSwing1Limit({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d6->getMotion(PhysicsKitD6Axis::eSWING1), PhysicsKitD6Motion::eLOCKED);
    EXPECT_NEAR(d6->getSwingLimit().yAngle, 3.0 * kRadian, 1e-5);
    // Both clamps again: 250 is stored as 180 and reaches the kit as 177. The contact distance is
    // an angle in degrees here and arrives as 20 * π/180, about 0.349, which lies above the 0.2
    // floor.
    joint.SetSwing2Limit({250.0f, 0.0f, 20.0f});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 180.0f);
    EXPECT_NEAR(d6->getSwingLimit().zAngle, 177.0 * kRadian, 1e-5);
    EXPECT_NEAR(d6->getSwingLimit().contactDistance, 20.0 * kRadian, 1e-5);

    // Springs that are negative or not a number become 0.
    joint.SetTwistLimitSpring({-1.0f, NAN});
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 0.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 0.0f);
    joint.SetSwingLimitSpring({5.0f, 2.0f});
    EXPECT_EQ(d6->getSwingLimit().stiffness, 5.0f);
    EXPECT_EQ(d6->getSwingLimit().damping, 2.0f);

    joint.SetEnableProjection(true);
    joint.Create();
    // The projection settings reach the kit with the default distance of 0.1 and the default angle
    // of 180 degrees, turned into π.
    EXPECT_FLOAT_EQ(d6->getProjectionLinearTolerance(), 0.1f);
    EXPECT_FLOAT_EQ(d6->getProjectionAngularTolerance(), 3.1415927f);
    EXPECT_NE(d6->getConstraintFlags() & (uint32_t)PhysicsKitConstraintFlag::ePROJECTION, 0u);
}

// Class version 1 kept a spring and damper in each limit.
struct LegacyLimit
{
    // The order of these members is fixed by the brace initializers in CharacterJointVersion1,
    // where each limit is written as limit, bounciness, spring, damper.
    float limit, bounciness, spring, damper;
    static const char* GetTypeString() { return "SoftJointLimit_Legacy"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls sets the byte layout and the names set what the reader can
        // match, so both belong to the stored format.
        transfer.Transfer(limit, "limit", 0x800);
        transfer.Transfer(bounciness, "bounciness", 0x800);
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
    }
};

// A stand-alone picture of the old stored layout, holding only the fields this test reads back.
// The field names must equal those the component looks up, because the safe read matches by name.
struct CharacterJointVersion1
{
    LegacyLimit low{-10.0f, 0.1f, 5.0f, 1.0f};
    LegacyLimit high{50.0f, 0.2f, 8.0f, 0.5f};
    LegacyLimit swing1{30.0f, 0.3f, 2.0f, 3.0f};
    LegacyLimit swing2{20.0f, 0.4f, 4.0f, 1.5f};
    float projectionAngle = 90.0f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the data as version 1, which is what makes the reader take springs out of the
        // limits. The present layout carries version 2.
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        transfer.Transfer(projectionAngle, "m_ProjectionAngle");
    }
};

TEST_F(PhysicsJoints, AVersionOneCharacterJointTakesTheStifferSpringOfEachPair)
{
    CharacterJointVersion1 stored;
    TypeTree tree;
    // The tree and the bytes come from the same object through the same Transfer, so the tree
    // describes exactly what the bytes hold.
    TypeTreeTransfer generate(tree, 0, &stored, (int32_t)sizeof(stored));
    generate.BeginTransfer("Base", "CharacterJoint", &stored, 0);
    stored.Transfer(generate);
    generate.EndTransfer();
    const std::vector<uint8_t> bytes = SerializeWrite(stored);

    CharacterJoint* joint = MakeLiveObject<CharacterJoint>();
    // Values found in none of the stored limits, so the checks below can pass only if the read
    // overwrites them.
    joint->SetTwistLimitSpring({99.0f, 99.0f});
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    // The reader has to be opened on the bytes before the transfer runs and closed with End
    // afterwards.
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    joint->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();

    // Spring and damper are chosen separately, each as the larger of the two ends. Twist has
    // springs 5 and 8 and dampers 1 and 0.5, giving 8 from the high end and 1 from the low end.
    // Swing has 2 and 4, 3 and 1.5, giving 4 and 3.
    EXPECT_EQ(joint->GetTwistLimitSpring().spring, 8.0f);
    EXPECT_EQ(joint->GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint->GetSwingLimitSpring().spring, 4.0f);
    EXPECT_EQ(joint->GetSwingLimitSpring().damper, 3.0f);
    const SoftJointLimit expected[4] = {
        {-10.0f, 0.1f, 0.0f}, {50.0f, 0.2f, 0.0f}, {30.0f, 0.3f, 0.0f}, {20.0f, 0.4f, 0.0f}};
    const SoftJointLimit read[4] = {joint->GetLowTwistLimit(), joint->GetHighTwistLimit(), joint->GetSwing1Limit(),
                                    joint->GetSwing2Limit()};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(read[i].limit, expected[i].limit) << i;
        EXPECT_EQ(read[i].bounciness, expected[i].bounciness) << i;
        // Version 1 stored no contact distance, so the limits must come out with zero.
        EXPECT_EQ(read[i].contactDistance, 0.0f) << i;
    }
    EXPECT_EQ(joint->GetProjectionAngle(), 90.0f);
    DestroySingleObject(joint);
}

// The current layout writes and reads back every field.
TEST_F(PhysicsJoints, ACharacterJointsFieldsSurviveAWriteAndRead)
{
    CharacterJoint* written = MakeLiveObject<CharacterJoint>();
    // Nearly all numbers below differ from each other, so a field that was read into the wrong
    // place would show up.
    written->SetSwingAxis(Vector3f(0, 0, 1));
    written->SetLowTwistLimit({-15.0f, 0.1f, 2.0f});
    written->SetHighTwistLimit({25.0f, 0.2f, 3.0f});
    written->SetSwing1Limit({35.0f, 0.3f, 4.0f});
    written->SetSwing2Limit({45.0f, 0.4f, 5.0f});
    written->SetTwistLimitSpring({6.0f, 7.0f});
    written->SetSwingLimitSpring({8.0f, 9.0f});
    written->SetEnableProjection(true);
    written->SetProjectionDistance(0.25f);
    written->SetProjectionAngle(30.0f);
    TypeTree tree;
    GenerateTypeTree(*written, tree, 0);
    // Pins the version on the root node. The version 1 test depends on old data carrying a lower
    // number than this.
    EXPECT_EQ(tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version, 2);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*written);
    CharacterJoint* read = MakeLiveObject<CharacterJoint>();
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(read->GetSwingAxis().z, 1.0f);
    EXPECT_EQ(read->GetLowTwistLimit().contactDistance, 2.0f);
    EXPECT_EQ(read->GetHighTwistLimit().limit, 25.0f);
    EXPECT_EQ(read->GetSwing1Limit().bounciness, 0.3f);
    EXPECT_EQ(read->GetSwing2Limit().limit, 45.0f);
    EXPECT_EQ(read->GetTwistLimitSpring().damper, 7.0f);
    EXPECT_EQ(read->GetSwingLimitSpring().spring, 8.0f);
    EXPECT_TRUE(read->GetEnableProjection());
    EXPECT_EQ(read->GetProjectionDistance(), 0.25f);
    EXPECT_EQ(read->GetProjectionAngle(), 30.0f);
    DestroySingleObject(written);
    DestroySingleObject(read);
}
}  // namespace

namespace
{
class ConfigurableJoints : public PhysicsJoints
{
protected:
    // Makes one ball with its joint and remembers the body in own, since the tests need the body
    // as well as the joint. A second call would overwrite own.
    ConfigurableJoint& Made(const char* name, const Vector3f& at)
    {
        Rigidbody& body = Ball(name, at);
        own = &body;
        return Add<ConfigurableJoint>(*body.GetGameObject());
    }
    // The result refers to the kit joint itself, so checks after a later Create see the updated
    // values as long as that call keeps the same joint.
    static PhysicsKitD6Joint& D6(ConfigurableJoint& joint)
    {
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        return *static_cast<PhysicsKitD6Joint*>(joint.GetKitJoint());
    }
    Rigidbody* own = nullptr;
};

TEST_F(ConfigurableJoints, SettingsReachTheKitWithTheirClampsLocksAndOrder)
{
    ConfigurableJoint& joint = Made("Configured", Vector3f(0, 0, 0));
    PhysicsKitD6Joint& d6 = D6(joint);
    // Covers the six kit axes by number, 0 to 5. A fresh configurable joint restrains none of
    // them.
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(d6.getMotion((PhysicsKitD6Axis)axis), PhysicsKitD6Motion::eFREE) << axis;
    EXPECT_EQ(d6.getDrive(PhysicsKitD6Drive::eX).forceLimit, FLT_MAX);
    EXPECT_EQ(d6.getDrivePosition().q.w, 1.0f);

    // A limited linear axis with a zero limit is locked.
    joint.m_XMotion = ConfigurableJoint::kMotionLimited;
    // The settings here are plain fields with no setter behind them, so nothing reaches the kit
    // until Create is called.
    joint.Create();
    EXPECT_EQ(d6.getMotion(PhysicsKitD6Axis::eX), PhysicsKitD6Motion::eLOCKED);
    // A contact distance below 0.2 is raised to it.
    joint.m_LinearLimit = {2.0f, 0.0f, 0.05f};
    joint.Create();
    EXPECT_EQ(d6.getMotion(PhysicsKitD6Axis::eX), PhysicsKitD6Motion::eLIMITED);
    EXPECT_EQ(d6.getLinearLimit().value, 2.0f);
    EXPECT_FLOAT_EQ(d6.getLinearLimit().contactDistance, 0.2f);
    // A zero swing limit on a limited axis locks it; the cone still gets 3°.
    joint.m_AngularYMotion = ConfigurableJoint::kMotionLimited;
    joint.m_AngularYLimit = {0.0f, 0.0f, 0.0f};
    joint.m_AngularZLimit = {60.0f, 0.0f, 0.0f};
    // Crossed twist limits are put in order and not mirrored.
    joint.m_AngularXMotion = ConfigurableJoint::kMotionLimited;
    joint.m_LowAngularXLimit = {50.0f, 0.25f, 0.0f};
    joint.m_HighAngularXLimit = {-50.0f, 0.0f, 0.0f};
    // Only the slerp drive is set in the slerp mode.
    joint.m_RotationDriveMode = 1;
    // The order in the drive is shown by the checks below: after the first value come the
    // stiffness, the damping and the force limit. The twist drive gets 7s so that a leak into the
    // wrong drive would be seen.
    joint.m_SlerpDrive = {3, 10.0f, 2.0f, 100.0f};
    joint.m_AngularXDrive = {3, 7.0f, 7.0f, 7.0f};
    joint.m_ProjectionMode = 2;
    joint.Create();
    EXPECT_EQ(d6.getMotion(PhysicsKitD6Axis::eSWING1), PhysicsKitD6Motion::eLOCKED);
    EXPECT_NEAR(d6.getSwingLimit().yAngle, 3.0 * kRadian, 1e-5);
    EXPECT_NEAR(d6.getSwingLimit().zAngle, 60.0 * kRadian, 1e-5);
    // The sorting is written back into the component as well and not just passed to the kit, so
    // the low limit now reads -50.
    EXPECT_EQ(joint.m_LowAngularXLimit.limit, -50.0f);
    EXPECT_NEAR(d6.getTwistLimit().lower, -50.0 * kRadian, 1e-5);
    EXPECT_NEAR(d6.getTwistLimit().upper, 50.0 * kRadian, 1e-5);
    EXPECT_EQ(d6.getTwistLimit().restitution, 0.25f);
    EXPECT_EQ(d6.getDrive(PhysicsKitD6Drive::eSLERP).stiffness, 10.0f);
    EXPECT_EQ(d6.getDrive(PhysicsKitD6Drive::eSLERP).damping, 2.0f);
    EXPECT_EQ(d6.getDrive(PhysicsKitD6Drive::eSLERP).forceLimit, 100.0f);
    EXPECT_EQ(d6.getDrive(PhysicsKitD6Drive::eTWIST).stiffness, 0.0f) << "the twist drive is left alone";
    EXPECT_EQ(d6.getConstraintFlags() & (uint32_t)PhysicsKitConstraintFlag::ePROJECTION, 0u);
    // Mode 2 left the projection flag clear and mode 1 sets it, so the flag does not simply follow
    // a non-zero mode.
    joint.m_ProjectionMode = 1;
    joint.Create();
    EXPECT_NE(d6.getConstraintFlags() & (uint32_t)PhysicsKitConstraintFlag::ePROJECTION, 0u);
}

TEST_F(ConfigurableJoints, SwappedBodiesPutTheOwnBodyAndItsFrameInTheSecondSlot)
{
    ConfigurableJoint& joint = Made("Swapped", Vector3f(1, 2, 3));
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    // Kept as a copy before the swap, because Create overwrites the joint's frames.
    const PhysicsKitTransform ownFrame = joint.GetKitJoint()->getLocalPose(0);
    joint.m_SwapBodies = true;
    joint.Create();
    PhysicsKitRigidActor *actor0 = nullptr, *actor1 = nullptr;
    joint.GetKitJoint()->getActors(actor0, actor1);
    // The world now takes the first slot as a null actor. Frames and actors must move together: a
    // swap of only one would tie the body at the wrong point.
    EXPECT_EQ(actor0, nullptr);
    EXPECT_EQ(actor1, own->GetActor());
    const PhysicsKitTransform swapped = joint.GetKitJoint()->getLocalPose(1);
    EXPECT_NEAR(swapped.p.y, ownFrame.p.y, 1e-6f);
    // World frames are in world coordinates, so the body's y = 2 plus the anchor's 0.5 gives 2.5.
    EXPECT_NEAR(joint.GetKitJoint()->getLocalPose(0).p.y, 2.5f, 1e-5f) << "the world frame at the anchor's point";
}

TEST_F(ConfigurableJoints, AWorldSpaceAxisIgnoresTheBodysRotation)
{
    ConfigurableJoint& joint = Made("Turned", Vector3f(0, 0, 0));
    // This quaternion is a 45 degree turn about z. It carries the local axis (0, 1, 0) to about
    // (-0.707, 0.707, 0), which clears the 0.5 asked for below.
    own->GetGameObject()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    joint.SetAxis(Vector3f(0, 1, 0));
    joint.SetSecondaryAxis(Vector3f(1, 0, 0));
    Vector3f anchor, axis, normal;
    joint.GetGlobalFrame(anchor, axis, normal);
    EXPECT_GT(std::fabs(axis.x), 0.5f) << "a local axis turns with the body";
    // GetGlobalFrame works from the current fields, so the change shows without Create.
    joint.m_ConfiguredInWorldSpace = true;
    joint.GetGlobalFrame(anchor, axis, normal);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    EXPECT_NEAR(normal.x, 1.0f, 1e-6f);
}

// Every freedom locked: a 1 kg ball held at the top of its surface and
// pushed by 20 N besides its weight moves less than a millimetre in ten
// seconds.
TEST_F(ConfigurableJoints, ALockedJointDriftsLessThanAMillimetreInTenSeconds)
{
    ConfigurableJoint& joint = Made("Held", Vector3f(0, -1, 0));
    // The push acts at the centre, 0.25 m below this anchor, so it also brings a torque of 5 N·m,
    // which the locked angular axes have to hold.
    joint.SetAnchor(Vector3f(0, 0.25f, 0));
    joint.m_XMotion = joint.m_YMotion = joint.m_ZMotion = ConfigurableJoint::kMotionLocked;
    joint.m_AngularXMotion = joint.m_AngularYMotion = joint.m_AngularZMotion = ConfigurableJoint::kMotionLocked;
    joint.Create();
    own->GetActor()->setSleepThreshold(0.0f);
    float farthest = 0.0f;
    for (int i = 0; i < 500; ++i)
    {
        // The force is added again before each step to keep the load steady for the whole run.
        own->AddForce(Vector3f(20, 0, 0));
        Step(1);
        // Records the largest deviation over the run, so a drift that swings back before the end
        // still counts.
        farthest =
            std::max(farthest, Magnitude(own->GetGameObject()->GetTransform()->GetPosition() - Vector3f(0, -1, 0)));
    }
    EXPECT_LT(farthest, 1e-3f);
}
}  // namespace

namespace
{
// Values no editor would store: not numbers, infinities and motions the kit
// does not know. The kit keeps only finite values and the bodies stay finite.
TEST_F(ConfigurableJoints, HostileSettingsLeaveTheKitAndTheBodyFinite)
{
    ConfigurableJoint& joint = Made("Hostile", Vector3f(0, 0, 0));
    // A motion outside the known values is passed on as it is, while the numbers further down must
    // be made finite before the kit sees them.
    joint.m_XMotion = 7;
    joint.m_AngularXMotion = ConfigurableJoint::kMotionLimited;
    joint.m_AngularYMotion = joint.m_AngularZMotion = ConfigurableJoint::kMotionLimited;
    joint.m_LinearLimit = {INFINITY, NAN, NAN};
    joint.m_LowAngularXLimit = {NAN, 0.0f, 0.0f};
    joint.m_HighAngularXLimit = {INFINITY, 0.0f, 0.0f};
    joint.m_AngularYLimit = {NAN, 0.0f, 0.0f};
    joint.m_XDrive = {3, NAN, -1.0f, -5.0f};
    joint.m_TargetPosition = Vector3f(NAN, 0, 0);
    // A quaternion of length zero describes no rotation and cannot be normalized. The kit must
    // receive the identity in its place, which is the w = 1 checked below.
    joint.m_TargetRotation = Quaternionf(0, 0, 0, 0);
    joint.m_TargetVelocity = Vector3f(INFINITY, 0, 0);
    joint.m_ProjectionAngle = NAN;
    joint.Create();
    PhysicsKitD6Joint& d6 = D6(joint);
    EXPECT_EQ((int)d6.getMotion(PhysicsKitD6Axis::eX), 7) << "motions reach the kit unchanged";
    EXPECT_TRUE(std::isfinite(d6.getLinearLimit().value));
    EXPECT_TRUE(std::isfinite(d6.getTwistLimit().lower));
    EXPECT_TRUE(std::isfinite(d6.getTwistLimit().upper));
    EXPECT_TRUE(std::isfinite(d6.getSwingLimit().yAngle));
    EXPECT_TRUE(std::isfinite(d6.getDrive(PhysicsKitD6Drive::eX).stiffness));
    EXPECT_TRUE(std::isfinite(d6.getDrivePosition().p.x));
    EXPECT_EQ(d6.getDrivePosition().q.w, 1.0f);
    PhysicsKitVec3 linear, angular;
    d6.getDriveVelocity(linear, angular);
    EXPECT_TRUE(std::isfinite(linear.x));
    // One second of simulation, so that a bad value hidden in the joint would have time to spread
    // into the body's position.
    Step(50);
    const Vector3f at = own->GetGameObject()->GetTransform()->GetPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}
}  // namespace
