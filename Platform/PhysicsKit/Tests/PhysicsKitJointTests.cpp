/*
 * Runs revolute, fixed, distance and D6 joints through simulated time and compares angles,
 * distances, loads and breaking with values from mechanics. The fixture opens a scene with a break
 * recorder, AddBall puts undamped 1 kg bodies in it and Step advances it; the D6 fixture builds on
 * that. When a joint is created, a null actor 1 stands for the world. A joint angle is frame 1
 * against frame 0, so with the body as actor 0 it has the opposite sign of the body's own turn.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/PhysicsKitTestSupport.h"

namespace
{
struct BreakRecorder : PhysicsKitSimulationEventCallback
{
    void onContact(const PhysicsKitContactPairHeader&, const PhysicsKitContactPair*, uint32_t) override {}
    void onTrigger(const PhysicsKitTriggerPair*, uint32_t) override {}
    void onConstraintBreak(PhysicsKitConstraintInfo* infos, uint32_t count) override
    {
        // The entries are copied because the array is the caller's and tests read them after the
        // step.
        broken.insert(broken.end(), infos, infos + count);
    }
    std::vector<PhysicsKitConstraintInfo> broken;
};

// 240 steps make one second, hence the multiples of 240 below.
constexpr float kStep = 1.0f / 240.0f;
constexpr double kPi = 3.14159265358979323846;
// Turns the frame's x axis onto the world's z axis.
constexpr PhysicsKitQuat kXToZ{0.0f, -0.70710678f, 0.0f, 0.70710678f};

float Length(const PhysicsKitVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class PhysicsKitJoints : public PhysicsKitSceneTest<>
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside OpenScene returns from that call alone; the wrapper ends SetUp
        // as well, before scene is used.
        ASSERT_NO_FATAL_FAILURE(OpenScene(KeepAllSceneDesc()));
        scene->setSimulationEventCallback(&recorder);
    }

    // A small ball of 1 kg, awake for good, without damping.
    PhysicsKitRigidDynamic* AddBall(const PhysicsKitVec3& at)
    {
        PhysicsKitRigidDynamic* body = physics->createRigidDynamic({{0, 0, 0, 1}, at});
        body->createShape(PhysicsKitGeometry::Sphere(0.1f), material, eSIMULATION_SHAPE);
        body->setMass(1.0f);
        // A solid ball has 2/5 m r^2, here 0.4 * 1 * 0.01 = 0.004. The pendulum test counts on
        // this figure.
        body->setMassSpaceInertiaTensor({0.004f, 0.004f, 0.004f});
        body->setLinearDamping(0.0f);
        body->setAngularDamping(0.0f);
        body->setSleepThreshold(0.0f);
        scene->addActor(*body);
        return body;
    }

    // fetchResults(true) waits for the step to finish, so poses and recorded breaks can be read
    // once this returns.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(kStep);
            scene->fetchResults(true);
        }
    }

    // The body's turn about the world z axis.
    static double TurnAboutZ(const PhysicsKitRigidActor& body)
    {
        // A pure turn by t about z has z = sin(t/2) and w = cos(t/2): z = 0.5 and w = 0.866 give
        // 60 degrees. With a turn about another axis mixed in, the result would be wrong.
        const PhysicsKitQuat q = body.getGlobalPose().q;
        return 2.0 * std::atan2((double)q.z, (double)q.w);
    }

    BreakRecorder recorder;
};

TEST_F(PhysicsKitJoints, RevolutePendulumSwingsWithTheSmallSwingPeriod)
{
    constexpr float kLength = 2.0f;
    PhysicsKitRigidDynamic* bob = AddBall({0.0f, -kLength, 0.0f});
    // The bob's frame lies 2 above its centre, which puts the hinge at the world origin.
    PhysicsKitRevoluteJoint* hinge =
        PhysicsKitRevoluteJointCreate(*physics, bob, {kXToZ, {0.0f, kLength, 0.0f}}, nullptr, {kXToZ, {0, 0, 0}});
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->getConcreteType(), PhysicsKitJointType::eREVOLUTE);
    // 0.1 rad/s at 2 m from the hinge is 0.2 m/s, so the two velocities agree with the joint from
    // the start. The swing stays near 0.045 rad, small enough for the formula below.
    bob->setLinearVelocity({0.2f, 0.0f, 0.0f});
    bob->setAngularVelocity({0.0f, 0.0f, 0.1f});

    std::vector<double> upCrossings;
    double lastX = 0.0;
    // The bob starts towards +x, so the third upward crossing comes after three periods, about 8.5
    // s, within the cap of 10 s.
    for (int i = 1; i <= 240 * 10 && upCrossings.size() < 3; ++i)
    {
        Step();
        const PhysicsKitVec3 p = bob->getGlobalPose().p;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), kLength, 1e-2);
        EXPECT_NEAR(p.z, 0.0, 1e-3);
        // The crossing is interpolated within the step: from -0.0002 to 0.0006 it lies a quarter
        // of the way in. The strict test on lastX keeps the start at 0 from counting.
        if (lastX < 0.0 && p.x >= 0.0)
            upCrossings.push_back((i - 1 + -lastX / (p.x - lastX)) * kStep);
        lastX = p.x;
    }
    ASSERT_EQ(upCrossings.size(), 3u);
    // A ball's own inertia adds to the point mass's.
    const double inertia = kLength * kLength + 0.004;
    // For 1 kg this is 2 pi * sqrt(4.004 / 19.62), about 2.84 s.
    const double expected = 2.0 * kPi * std::sqrt(inertia / (9.81 * kLength));
    const double period = (upCrossings[2] - upCrossings[0]) / 2.0;
    EXPECT_NEAR(period, expected, expected * 0.02);
    hinge->release();
}

TEST_F(PhysicsKitJoints, RevoluteLimitHoldsADriveAndTheAngleIsFrameOneAgainstFrameZero)
{
    scene->setGravity({0, 0, 0});
    PhysicsKitRigidDynamic* body = AddBall({1.0f, 0.0f, 0.0f});
    PhysicsKitRevoluteJoint* hinge =
        PhysicsKitRevoluteJointCreate(*physics, body, {kXToZ, {-1.0f, 0.0f, 0.0f}}, nullptr, {kXToZ, {0, 0, 0}});
    ASSERT_NE(hinge, nullptr);
    EXPECT_FALSE(hinge->setLimit(0.5f, -0.5f)) << "an upper limit below the lower one is refused";
    const float lower = (float)(-30.0 / 180.0 * kPi), upper = (float)(60.0 / 180.0 * kPi);
    ASSERT_TRUE(hinge->setLimit(lower, upper));
    hinge->setRevoluteJointFlag(eLIMIT_ENABLED, true);
    hinge->setRevoluteJointFlag(eDRIVE_ENABLED, true);

    struct Case
    {
        float velocity;
        double held;
    };
    // The second case starts at the upper limit, where the first ended, and has 90 degrees to
    // cover: about 0.8 s at 2 rad/s, out of the 2 s given.
    for (const Case& c : {Case{2.0f, upper}, Case{-2.0f, lower}})
    {
        hinge->setDriveVelocity(c.velocity);
        hinge->setDriveForceLimit(50.0f);
        Step(240 * 2);
        EXPECT_NEAR(hinge->getAngle(), c.held, 1.0 / 180.0 * kPi) << c.velocity;
        // The body is actor 0: frame 1 turns against it the other way.
        EXPECT_NEAR(TurnAboutZ(*body), -c.held, 1.0 / 180.0 * kPi) << c.velocity;
    }

    // Without the limit the drive reaches its rate.
    hinge->setRevoluteJointFlag(eLIMIT_ENABLED, false);
    hinge->setDriveVelocity(1.5f);
    Step(240);
    EXPECT_NEAR(body->getAngularVelocity().z, -1.5f, 0.02f);
    hinge->release();
}

TEST_F(PhysicsKitJoints, AJointBreaksOnForceOrTorqueAloneAndIsReportedOnce)
{
    scene->setGravity({0, 0, 0});
    struct Case
    {
        float breakForce, breakTorque;
        PhysicsKitVec3 force, torque;
        bool breaks;
    };
    // The second case puts a huge force against a torque limit alone; the force acts at the body's
    // centre, where the joint sits, and so makes no torque. In the fourth, 200 and 20 both stay
    // below their limits of 300 and 50.
    const Case cases[] = {
        {100.0f, FLT_MAX, {200.0f, 0, 0}, {0, 0, 0}, true},
        {FLT_MAX, 500.0f, {1e6f, 0, 0}, {0, 0, 0}, false},
        {FLT_MAX, 50.0f, {0, 0, 0}, {0, 0, 100.0f}, true},
        {300.0f, 50.0f, {200.0f, 0, 0}, {0, 0, 20.0f}, false},
    };
    // Its address is what counts: it goes in as userData and must come back in the break report.
    int marker = 0;
    for (const Case& c : cases)
    {
        recorder.broken.clear();
        PhysicsKitRigidDynamic* body = AddBall({0, 0, 0});
        PhysicsKitFixedJoint* joint = PhysicsKitFixedJointCreate(*physics, body, PhysicsKitIdentityTransform(), nullptr,
                                                                 PhysicsKitIdentityTransform());
        ASSERT_NE(joint, nullptr);
        joint->userData = &marker;
        joint->setBreakForce(c.breakForce, c.breakTorque);
        // Forces and torques last for one step, so they are added again before the second Step.
        body->addForce(c.force);
        body->addTorque(c.torque);
        Step();
        const bool broken = (joint->getConstraintFlags() & (uint32_t)PhysicsKitConstraintFlag::eBROKEN) != 0;
        EXPECT_EQ(broken, c.breaks) << c.breakForce << " " << c.breakTorque;
        // Fatal on a mismatch, because element 0 is read below.
        ASSERT_EQ(recorder.broken.size(), c.breaks ? 1u : 0u);
        PhysicsKitVec3 linear, angular;
        // A joint that broke in this step still reports the load it bore. The 1e-3 below keeps the
        // tolerance above zero for a load of zero.
        joint->getConstraint()->getForce(linear, angular);
        EXPECT_NEAR(Length(linear), Length(c.force), Length(c.force) * 0.05f + 1e-3f);
        EXPECT_NEAR(Length(angular), Length(c.torque), Length(c.torque) * 0.05f + 1e-3f);
        if (c.breaks)
        {
            EXPECT_EQ(recorder.broken[0].externalReference, &marker);
            EXPECT_EQ(recorder.broken[0].constraint, joint->getConstraint());
            // From the next step on the joint no longer holds and is not reported again.
            recorder.broken.clear();
            body->addForce(c.force);
            body->addTorque(c.torque);
            Step();
            EXPECT_TRUE(recorder.broken.empty());
            // With the joint gone, 200 N on 1 kg for 1/240 s gives about 0.83 m/s.
            EXPECT_GT(Length(body->getLinearVelocity()) + Length(body->getAngularVelocity()), 0.1f);
        }
        // The body goes too, since the next case puts its own at the same spot.
        joint->release();
        body->release();
    }
}

TEST_F(PhysicsKitJoints, AReleasedActorLeavesItsSlotEmptyAndTheJointIdle)
{
    PhysicsKitRigidDynamic* a = AddBall({0, 0, 0});
    PhysicsKitRigidDynamic* b = AddBall({1, 0, 0});
    EXPECT_EQ(PhysicsKitFixedJointCreate(*physics, a, PhysicsKitIdentityTransform(), a, PhysicsKitIdentityTransform()),
              nullptr);
    // b's frame lies 1 to its left, at a's centre, so the joint starts without a gap.
    PhysicsKitFixedJoint* joint =
        PhysicsKitFixedJointCreate(*physics, a, PhysicsKitIdentityTransform(), b, {{0, 0, 0, 1}, {-1.0f, 0.0f, 0.0f}});
    ASSERT_NE(joint, nullptr);
    Step(10);
    b->release();
    PhysicsKitRigidActor *actor0 = nullptr, *actor1 = nullptr;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, a);
    EXPECT_EQ(actor1, nullptr);
    // The empty slot reads null, as the world does, yet the joint must not hold a to the world
    // until setActors asks for it. These ten steps alone add about 0.41 m/s of fall.
    Step(10);
    // Idle: the remaining body falls freely.
    EXPECT_LT(a->getLinearVelocity().y, -0.3f);
    // Named again, it holds the body to the world.
    joint->setActors(a, nullptr);
    // Slot 1 is now the world, so its local pose is a world pose. Taking a's present pose makes
    // the frames meet where a is; the pose left over from b would pull it away.
    joint->setLocalPose(1, a->getGlobalPose());
    Step(240);
    EXPECT_NEAR(a->getLinearVelocity().y, 0.0f, 0.05f);
    joint->release();
}
}  // namespace

namespace
{
// Without the spring the bounds are hard: a ball swinging on a 2 m rope from
// the world never gets farther, and one thrown at the anchor stops at 0.5 m.
TEST_F(PhysicsKitJoints, DistanceBoundsWithoutTheSpringAreHard)
{
    PhysicsKitRigidDynamic* ball = AddBall({2.0f, 0.0f, 0.0f});
    PhysicsKitDistanceJoint* rope = PhysicsKitDistanceJointCreate(*physics, ball, PhysicsKitIdentityTransform(),
                                                                  nullptr, PhysicsKitIdentityTransform());
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->getConcreteType(), PhysicsKitJointType::eDISTANCE);
    rope->setMaxDistance(2.0f);
    rope->setMinDistance(0.5f);
    rope->setDistanceJointFlags(eMAX_DISTANCE_ENABLED | eMIN_DISTANCE_ENABLED);
    float longest = 0.0f;
    // From level with the anchor the ball needs about 0.84 s to the bottom of the swing, so one
    // second covers the strongest pull.
    for (int i = 0; i < 240; ++i)
    {
        Step();
        longest = std::max(longest, rope->getDistance());
    }
    EXPECT_LT(longest, 2.0f + 1e-2f);
    EXPECT_GT(longest, 2.0f - 1e-2f) << "the rope was taut at the bottom of the swing";

    scene->setGravity({0, 0, 0});
    // Clearing the swing's speed, with gravity off, makes the throw a straight line to the anchor
    // that meets the inner bound after 1.5 / 6 = 0.25 s.
    ball->setLinearVelocity({0, 0, 0});
    ball->setGlobalPose({{0, 0, 0, 1}, {2.0f, 0.0f, 0.0f}});
    ball->setLinearVelocity({-6.0f, 0, 0});
    // Starts above any distance the ball will have. At 6 m/s a step covers 0.025 m, so the least
    // distance accepted is 0.474.
    float shortest = 10.0f;
    for (int i = 0; i < 240; ++i)
    {
        Step();
        shortest = std::min(shortest, rope->getDistance());
    }
    // A bound acts once it is crossed: by at most one step's travel.
    EXPECT_GT(shortest, 0.5f - 6.0f * kStep - 1e-3f);
    rope->release();
}

// Lengths and spring constants that are negative or not finite leave the
// value before them.
TEST_F(PhysicsKitJoints, DistanceSettersRefuseNegativeAndNonFiniteValues)
{
    PhysicsKitRigidDynamic* ball = AddBall({1.0f, 0.0f, 0.0f});
    PhysicsKitDistanceJoint* joint = PhysicsKitDistanceJointCreate(*physics, ball, PhysicsKitIdentityTransform(),
                                                                   nullptr, PhysicsKitIdentityTransform());
    ASSERT_NE(joint, nullptr);
    // Valid values go in first, so that a refusal can be told from clamping, which would turn -1
    // into 0.
    joint->setMinDistance(1.0f);
    joint->setMaxDistance(2.0f);
    joint->setStiffness(3.0f);
    joint->setDamping(4.0f);
    for (float bad : {-1.0f, NAN, INFINITY})
    {
        joint->setMinDistance(bad);
        joint->setMaxDistance(bad);
        joint->setStiffness(bad);
        joint->setDamping(bad);
    }
    EXPECT_EQ(joint->getMinDistance(), 1.0f);
    EXPECT_EQ(joint->getMaxDistance(), 2.0f);
    EXPECT_EQ(joint->getStiffness(), 3.0f);
    EXPECT_EQ(joint->getDamping(), 4.0f);
    joint->setDistanceJointFlags(0xFFu);
    // Three of the eight bits survive: 0xE is binary 1110.
    EXPECT_EQ(joint->getDistanceJointFlags(), 0xEu);
    EXPECT_EQ(PhysicsKitDistanceJointCreate(*physics, ball, PhysicsKitIdentityTransform(), ball,
                                            PhysicsKitIdentityTransform()),
              nullptr);
    joint->release();
}
}  // namespace

namespace
{
constexpr double kDegree = kPi / 180.0;

// A body at the origin tied to the world by a D6 joint whose only freedom is
// the twist about the world's x axis.
class PhysicsKitD6Joints : public PhysicsKitJoints
{
protected:
    // The axes not set here stay as a new joint has them, locked, which the last test relies on
    // too. Also turns gravity off and stores the ball in body, so TurnAboutX must not be called
    // before it.
    PhysicsKitD6Joint* TwistOnly(PhysicsKitD6Motion twist)
    {
        scene->setGravity({0, 0, 0});
        body = AddBall({0, 0, 0});
        PhysicsKitD6Joint* joint = PhysicsKitD6JointCreate(*physics, body, PhysicsKitIdentityTransform(), nullptr,
                                                           PhysicsKitIdentityTransform());
        joint->setMotion(PhysicsKitD6Axis::eTWIST, twist);
        return joint;
    }
    // Valid as long as the body turns about x alone, which the locked swing axes see to.
    double TurnAboutX() const
    {
        const PhysicsKitQuat q = body->getGlobalPose().q;
        return 2.0 * std::atan2((double)q.x, (double)q.w);
    }
    PhysicsKitRigidDynamic* body = nullptr;
};

TEST_F(PhysicsKitD6Joints, TheTwistDriveTurnsFrameOneToTheDrivePosition)
{
    PhysicsKitD6Joint* joint = TwistOnly(PhysicsKitD6Motion::eFREE);
    EXPECT_EQ(joint->getConcreteType(), PhysicsKitJointType::eD6);
    PhysicsKitD6JointDrive drive;
    drive.stiffness = 2.0f;
    drive.damping = 0.2f;
    joint->setDrive(PhysicsKitD6Drive::eTWIST, drive);
    // A quaternion holds half the angle: sin and cos of 22.5 degrees, 0.383 and 0.924, describe a
    // turn of 45.
    const float half = (float)(22.5 * kDegree);
    joint->setDrivePosition({{std::sin(half), 0, 0, std::cos(half)}, {0, 0, 0}});
    Step(240 * 4);
    EXPECT_NEAR(joint->getTwist(), 45.0 * kDegree, 1.0 * kDegree);
    // Frame 1 is the world's: the body turns the other way.
    EXPECT_NEAR(TurnAboutX(), -45.0 * kDegree, 1.0 * kDegree);
    const PhysicsKitVec3 p = body->getGlobalPose().p;
    EXPECT_LT(Length(p), 1e-3f);
    joint->release();
}

TEST_F(PhysicsKitD6Joints, ALimitedTwistHoldsAVelocityDriveAtEitherEnd)
{
    PhysicsKitD6Joint* joint = TwistOnly(PhysicsKitD6Motion::eLIMITED);
    PhysicsKitJointAngularLimitPair limit;
    limit.lower = (float)(-30.0 * kDegree);
    limit.upper = (float)(60.0 * kDegree);
    joint->setTwistLimit(limit);
    PhysicsKitD6JointDrive drive;
    // No stiffness is set here, so the drive follows a rate and not a position.
    drive.damping = 10.0f;
    drive.forceLimit = 5.0f;
    joint->setDrive(PhysicsKitD6Drive::eTWIST, drive);
    for (const auto& [rate, held] : {std::pair{2.0f, 60.0}, std::pair{-2.0f, -30.0}})
    {
        joint->setDriveVelocity({0, 0, 0}, {rate, 0, 0});
        Step(240 * 2);
        EXPECT_NEAR(joint->getTwist(), held * kDegree, 1.0 * kDegree) << rate;
    }
    // Beyond half a turn or not a number: refused, the limit stays.
    for (const auto& [lower, upper] : {std::pair{0.0f, 4.0f}, std::pair{-4.0f, 0.0f}, std::pair{0.0f, NAN}})
    {
        // 4 rad is beyond pi. The bad upper values 4, 0 and NaN all differ from the 1.047 in
        // force, so reading upper back reveals a pair that got through.
        PhysicsKitJointAngularLimitPair bad;
        bad.lower = lower;
        bad.upper = upper;
        joint->setTwistLimit(bad);
        EXPECT_FLOAT_EQ(joint->getTwistLimit().upper, limit.upper);
    }
    joint->release();
}

// Every freedom locked: a 1 kg body hung 1 m below its anchor and pushed
// sideways by 20 N stays put within a millimetre for ten seconds.
TEST_F(PhysicsKitD6Joints, ALockedJointDriftsLessThanAMillimetreUnderLoad)
{
    body = AddBall({0, -1, 0});
    body->setMassSpaceInertiaTensor({0.1f, 0.1f, 0.1f});
    // The anchor lies 1 m above the centre, so the 20 N push also loads the joint with a torque of
    // 20 N m, beside the weight of 9.81 N.
    PhysicsKitD6Joint* joint =
        PhysicsKitD6JointCreate(*physics, body, {{0, 0, 0, 1}, {0, 1, 0}}, nullptr, PhysicsKitIdentityTransform());
    ASSERT_NE(joint, nullptr);
    float farthest = 0.0f;
    for (int i = 0; i < 240 * 10; ++i)
    {
        body->addForce({20.0f, 0, 0});
        Step();
        const PhysicsKitVec3 p = body->getGlobalPose().p;
        // Measured from the start at (0, -1, 0). The largest value of the run counts, so a drift
        // that swings back is caught too.
        farthest = std::max(farthest, Length({p.x, p.y + 1.0f, p.z}));
    }
    EXPECT_LT(farthest, 1e-3f);
    joint->release();
}
}  // namespace
