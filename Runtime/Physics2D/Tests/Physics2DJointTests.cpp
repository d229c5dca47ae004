/*
 * Makes joints of five kinds between two bodies, or a body and the ground, and checks what the
 * physics library was given. The joint tests go through MakeBody and MakeJoint, then read the
 * result back with State, so a component's fields are compared with the library joint they turned
 * into. Later tests follow one joint through re-creation, deactivation, moves and destruction to
 * see which state it keeps. The last two tests need no simulation: they write older stored layouts
 * and read them into the current fields. Log text is caught by a scoped capture that works through
 * a global pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DStoredForm.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
const float kPi = 3.1415927f;

// The parts of a log callback's arguments that the tests compare; the others are dropped.
struct LogEntry
{
    std::string text;
    int mode;
    int instanceID;
};
// The log callback is a lambda without captures, so it finds its target through this pointer. Null
// while no capture is alive.
std::vector<LogEntry>* g_Entries = nullptr;

// Collects the log entries made during its lifetime. Use one at a time: a second would take over
// the pointer, and the first to be destroyed clears both the pointer and the callback.
struct JointLogCapture
{
    std::vector<LogEntry> entries;
    JointLogCapture()
    {
        // The pointer is set before the callback is installed, because the callback dereferences
        // it without a check.
        g_Entries = &entries;
        SetLogEntryCallback(
            [](const std::string& entry, int, const char*, int, int mode, int instanceID, int, void*) {
                g_Entries->push_back(LogEntry{entry, mode, instanceID});
            });
    }
    ~JointLogCapture()
    {
        // The reverse order of the constructor: the callback goes first, so no entry can arrive
        // once the pointer is null.
        SetLogEntryCallback(nullptr);
        g_Entries = nullptr;
    }
};
// The suspension as the first version stored it: an axis, not an angle.
struct StoredSuspensionV1
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    Vector2f m_LocalAxis = Vector2f(0.0f, 0.0f);
    // When false, the axis is missing from the type tree and from the bytes alike, as in data that
    // never had the field.
    bool withAxis = true;

    // The tree records this name for the type, not the name of this struct, so the stored data
    // passes for the current type's.
    static const char* GetTypeString() { return "JointSuspension2D"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree, where the reading side can tell this layout from
        // later ones.
        transfer.SetVersion(1);
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        if (withAxis)
        {
            Vector2fField axis{m_LocalAxis};
            transfer.Transfer(axis, "m_LocalAxis");
        }
    }
};

// Puts either form of the suspension under the same field name, so a tree generated from the old
// form can be matched by name when the current form is read.
template <class Suspension>
struct SuspensionHolder
{
    Suspension m_Suspension;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Suspension, "m_Suspension");
    }
};

// Stores the old form and reads it back as the current one: a type tree describes the old layout,
// the same object is written to bytes, and a SafeReadTransfer reads these bytes by that tree into
// a JointSuspension2D. Returns the angle that came out.
float ReadSuspensionAngle(const StoredSuspensionV1& old)
{
    SuspensionHolder<StoredSuspensionV1> stored{old};
    TypeTree tree;
    // The tree is generated from the very object that is written below, so withAxis shapes both in
    // the same way. A tree that disagreed with the bytes would make the read land on the wrong
    // offsets.
    TypeTreeTransfer generate(tree, 0, &stored, (int32_t)sizeof(stored));
    generate.BeginTransfer("Base", "Holder", &stored, 0);
    stored.Transfer(generate);
    generate.EndTransfer();
    const std::vector<uint8_t> bytes = SerializeWrite(stored);
    SuspensionHolder<JointSuspension2D> current;
    // No test case expects -1, so a read that leaves the angle untouched shows up. Without it, a
    // leftover 0 could pass for the 0 expected when the axis is missing.
    current.m_Suspension.m_Angle = -1.0f;
    SerializeTestBytes source(bytes, 8);
    // The reader works on the bytes held by source, so source is declared first and outlives it.
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // The same root names as in the generated tree; the field m_Suspension is then looked for
    // beneath that root.
    transfer.BeginTransfer("Base", "Holder", nullptr, false);
    current.Transfer(transfer);
    transfer.EndTransfer();
    transfer.GetCachedReader().End();
    return current.m_Suspension.m_Angle;
}
}  // namespace

// Fixture for the tests that need live bodies: a physics world without gravity, and helpers to
// make bodies and joints in it.
class Physics2DJoints : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since the next line already uses the Box2D world.
        Physics2DWorldTest::SetUp();
        // Without gravity the bodies stay where they are put unless a joint or a velocity set by
        // the test moves them, so positions can be compared directly.
        Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, 0));
    }

    // The collider is added ahead of the body. The reference belongs to a component of the new
    // object and dies with that object.
    Rigidbody2D& MakeBody(const char* name, Vector3f position)
    {
        Vantu::GameObject& object = MakeObject(name, position);
        Add<CircleCollider2D>(object, "CircleCollider2D");
        return Add<Rigidbody2D>(object, "Rigidbody2D");
    }

    // A joint of the class on the own body, connected to the other (or to
    // nothing), set up by the caller and then made afresh.
    template <class T, class Setup>
    T& MakeJoint(Rigidbody2D& own, Rigidbody2D* connected, const char* className, Setup setup)
    {
        Vantu::GameObject& object = *own.GetGameObject();
        // The joint is added to the object that carries the own body, so it goes when that object
        // is destroyed.
        T& joint = Add<T>(object, className);
        joint.SetConnectedRigidBody(connected);
        // Setups may write through references such as GetLimits() and GetMotor(), which no setter
        // sees, so such values can only be put right after this call.
        setup(joint);
        joint.CheckConsistency();
        // With true the joint forgets its saved state and measures its rest angle from the present
        // poses; with false it keeps a saved angle. True gives each test a known start.
        joint.ReCreate(true);
        return joint;
    }

    // Reads the library's joint, not the component's fields. Call it where a joint is expected to
    // exist; tests of a missing joint compare GetJoint() with null instead.
    static Box2DAdapter::JointState State(const Joint2D& joint)
    {
        return Box2DAdapter::GetJointState(joint.GetJoint());
    }
};

// Each block makes one joint, compares its definition and destroys it before the next, so the two
// bodies never carry joints of two blocks at once. Only the rope's block steps the world; the
// others look at the joint as created.
TEST_F(Physics2DJoints, EachTypeFillsItsLibraryDefinition)
{
    Rigidbody2D& own = MakeBody("own", Vector3f(0, 0, 0));
    Rigidbody2D& other = MakeBody("other", Vector3f(2, 0, 0));
    // Two bodies of mass 1: the spring's effective mass is 0.5.
    const float effectiveMass = 0.5f;
    {
        DistanceJoint2D& joint =
            MakeJoint<DistanceJoint2D>(own, &other, "DistanceJoint2D", [](DistanceJoint2D& j) { j.SetDistance(0.0f); });
        // A distance of 0 is raised to 0.005, in the component as well as in the library joint.
        EXPECT_FLOAT_EQ(joint.GetDistance(), 0.005f);
        const Box2DAdapter::JointState state = State(joint);
        EXPECT_EQ(state.libraryType, Box2DAdapter::kLibraryDistanceJoint);
        EXPECT_FLOAT_EQ(state.length, 0.005f);
        // Equal smallest and largest lengths with a stiffness of 0 make a rigid rod.
        EXPECT_FLOAT_EQ(state.minLength, 0.005f);
        EXPECT_FLOAT_EQ(state.maxLength, 0.005f);
        EXPECT_EQ(state.stiffness, 0.0f);
        DestroyObjectHighLevel(&joint);
    }
    {
        DistanceJoint2D& rope = MakeJoint<DistanceJoint2D>(own, &other, "DistanceJoint2D",
                                                           [](DistanceJoint2D& j)
                                                           {
                                                               j.SetDistance(3.0f);
                                                               j.SetMaxDistanceOnly(true);
                                                           });
        const Box2DAdapter::JointState state = State(rope);
        // The library's smallest length stands for 0.
        EXPECT_LE(state.minLength, 0.005f);
        EXPECT_FLOAT_EQ(state.maxLength, 3.0f);
        EXPECT_EQ(state.stiffness, 0.0f);
        // Only the maximum holds: the bodies 2 apart stay 2 apart, and
        // pulled apart they stop at 3.
        Steps(10);
        EXPECT_NEAR(other.GetGameObject()->GetTransform()->GetPosition().x, 2.0f, 1e-4f);
        // Moving away at 5 from a gap of 2, the other body has 1 to go before the rope is taut,
        // which takes 0.2 seconds.
        Box2DAdapter::SetLinearVelocity(other.GetBody(), Vector2f(5, 0));
        Steps(60);
        // The own body is free too and is pulled along once the rope is taut, so the gap between
        // them is compared, not the position of one.
        const float apart = other.GetGameObject()->GetTransform()->GetPosition().x -
                            own.GetGameObject()->GetTransform()->GetPosition().x;
        EXPECT_NEAR(apart, 3.0f, 0.02f);
        // The bodies keep their new positions and velocities from here on. The blocks below can
        // ignore that, as they neither step the world nor compare positions.
        DestroyObjectHighLevel(&rope);
    }
    {
        // A frequency of 0 turns the spring off: the joint becomes a rod held at exactly the set
        // distance, 1.5.
        SpringJoint2D& rigid = MakeJoint<SpringJoint2D>(own, &other, "SpringJoint2D",
                                                        [](SpringJoint2D& j)
                                                        {
                                                            j.SetDistance(1.5f);
                                                            j.SetFrequency(0.0f);
                                                        });
        const Box2DAdapter::JointState state = State(rigid);
        EXPECT_FLOAT_EQ(state.minLength, 1.5f);
        EXPECT_FLOAT_EQ(state.maxLength, 1.5f);
        EXPECT_EQ(state.stiffness, 0.0f);
        DestroyObjectHighLevel(&rigid);
    }
    {
        SpringJoint2D& spring = MakeJoint<SpringJoint2D>(own, &other, "SpringJoint2D",
                                                         [](SpringJoint2D& j)
                                                         {
                                                             j.SetFrequency(2.0f);
                                                             j.SetDampingRatio(3.0f);
                                                         });
        // A damping ratio above 1 is cut to 1, and the damping below is computed from the cut
        // value, not from 3.
        EXPECT_EQ(spring.GetDampingRatio(), 1.0f);
        const Box2DAdapter::JointState state = State(spring);
        // Angular frequency from the 2 Hz set above, about 12.57. Stiffness is mass times its
        // square, 0.5 * 157.9 = 78.96; damping is 2 * 0.5 * 1 * 12.57 = 12.57.
        const float omega = 2.0f * kPi * 2.0f;
        EXPECT_NEAR(state.stiffness, effectiveMass * omega * omega, 1e-3f);
        EXPECT_NEAR(state.damping, 2.0f * effectiveMass * 1.0f * omega, 1e-4f);
        // A working spring sets no bounds of its own: the smallest length is next to nothing and
        // the largest is beyond 1e30, so stiffness alone pulls the bodies to the rest length.
        EXPECT_LE(state.minLength, 0.005f);
        EXPECT_GT(state.maxLength, 1e30f);
        DestroyObjectHighLevel(&spring);
    }
    {
        HingeJoint2D& hinge = MakeJoint<HingeJoint2D>(own, &other, "HingeJoint2D",
                                                      [](HingeJoint2D& j)
                                                      {
                                                          j.SetUseLimits(true);
                                                          // The limits are given the wrong way round on
                                                          // purpose; the library joint must still get a lower
                                                          // limit that is not above the upper one.
                                                          j.GetLimits().m_LowerAngle = 90.0f;
                                                          j.GetLimits().m_UpperAngle = -90.0f;
                                                          j.SetUseMotor(true);
                                                          j.GetMotor().m_MotorSpeed = 180.0f;
                                                          j.GetMotor().m_MaximumMotorForce = 50.0f;
                                                      });
        const Box2DAdapter::JointState state = State(hinge);
        EXPECT_EQ(state.libraryType, Box2DAdapter::kLibraryRevoluteJoint);
        EXPECT_TRUE(state.enableLimit);
        // Degrees become radians: 90 gives pi / 2, and the motor speed of 180 gives pi. The
        // maximum motor force of 50 is passed on as it is.
        EXPECT_NEAR(state.lower, -kPi / 2, 1e-6f);
        EXPECT_NEAR(state.upper, kPi / 2, 1e-6f);
        EXPECT_TRUE(state.enableMotor);
        EXPECT_NEAR(state.motorSpeed, kPi, 1e-5f);
        EXPECT_EQ(state.maxMotorForce, 50.0f);
        DestroyObjectHighLevel(&hinge);
    }
    {
        SliderJoint2D& slider = MakeJoint<SliderJoint2D>(own, &other, "SliderJoint2D",
                                                         [](SliderJoint2D& j)
                                                         {
                                                             // The angle becomes a unit axis, its cosine and
                                                             // sine: 90 degrees gives (0, 1).
                                                             j.SetAngle(90.0f);
                                                             j.SetUseMotor(true);
                                                             j.GetMotor().m_MotorSpeed = 180.0f;
                                                             j.SetUseLimits(true);
                                                             j.GetLimits().m_LowerTranslation = 2.0f;
                                                             j.GetLimits().m_UpperTranslation = -1.0f;
                                                         });
        // The upper limit is raised to the lower one when it is smaller.
        EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 2.0f);
        // The motor speed is scaled from degrees to radians as for the hinge, 180 giving about
        // 3.1416, while the translation limits are passed on unscaled.
        const Box2DAdapter::JointState state = State(slider);
        EXPECT_EQ(state.libraryType, Box2DAdapter::kLibraryPrismaticJoint);
        EXPECT_NEAR(state.localAxisA.x, 0.0f, 1e-6f);
        EXPECT_NEAR(state.localAxisA.y, 1.0f, 1e-6f);
        EXPECT_NEAR(state.motorSpeed, 3.1416f, 1e-4f);
        EXPECT_EQ(state.lower, 2.0f);
        EXPECT_EQ(state.upper, 2.0f);
        DestroyObjectHighLevel(&slider);
    }
    {
        // Nothing is set here, so the values below are the wheel's defaults: an axis pointing up,
        // a suspension of 2 Hz with a damping ratio of 0.7, and a maximum motor force of 10000.
        WheelJoint2D& wheel = MakeJoint<WheelJoint2D>(own, &other, "WheelJoint2D", [](WheelJoint2D&) {});
        const Box2DAdapter::JointState state = State(wheel);
        EXPECT_EQ(state.libraryType, Box2DAdapter::kLibraryWheelJoint);
        EXPECT_NEAR(state.localAxisA.x, 0.0f, 1e-6f);
        EXPECT_NEAR(state.localAxisA.y, 1.0f, 1e-6f);
        EXPECT_FALSE(state.enableLimit);
        const float omega = 2.0f * kPi * 2.0f;
        EXPECT_NEAR(state.stiffness, effectiveMass * omega * omega, 1e-3f);
        // 2 * 0.5 * 0.7 * 12.57, about 8.80. The stiffness is the spring joint's 78.96, as
        // frequency and mass are the same.
        EXPECT_NEAR(state.damping, 2.0f * effectiveMass * 0.7f * omega, 1e-4f);
        EXPECT_EQ(state.maxMotorForce, 10000.0f);
        DestroyObjectHighLevel(&wheel);
    }
    // Holds only because each block destroyed its own joint; one left behind would be counted
    // here.
    EXPECT_EQ(Box2DAdapter::GetJointCount(GetBox2DWorld()), 0);
}

TEST_F(Physics2DJoints, AnchorsScaleAndTheGroundTakesAMissingBody)
{
    Rigidbody2D& own = MakeBody("own", Vector3f(0, 0, 0));
    // The scales differ per axis and per body, so an anchor scaled by the wrong axis or the wrong
    // body gives a different result.
    own.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
    Rigidbody2D& other = MakeBody("other", Vector3f(2, 0, 0));
    other.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(4, 5, 1));
    HingeJoint2D& hinge = MakeJoint<HingeJoint2D>(own, &other, "HingeJoint2D",
                                                  [](HingeJoint2D& j)
                                                  {
                                                      j.SetAnchor(Vector2f(1, 1));
                                                      j.SetConnectedAnchor(Vector2f(1, -1));
                                                  });
    Box2DAdapter::JointState state = State(hinge);
    // Each anchor is multiplied by the scale of its own body: (1, 1) * (2, 3) = (2, 3) and (1, -1)
    // * (4, 5) = (4, -5).
    EXPECT_EQ(state.localAnchorA, Vector2f(2, 3));
    EXPECT_EQ(state.localAnchorB, Vector2f(4, -5));
    EXPECT_EQ(state.bodyB, other.GetBody());

    hinge.SetConnectedRigidBody(nullptr);
    hinge.ReCreate(false);
    state = State(hinge);
    EXPECT_EQ(state.bodyA, own.GetBody());
    EXPECT_EQ(state.bodyB, GetStaticGroundBody());
    // The ground has no scale to apply, so the connected anchor is used as it was set.
    EXPECT_EQ(state.localAnchorB, Vector2f(1, -1));

    // The wheel needs a connected body; the others fall back to the ground.
    WheelJoint2D& wheel = MakeJoint<WheelJoint2D>(own, nullptr, "WheelJoint2D", [](WheelJoint2D&) {});
    EXPECT_EQ(wheel.GetJoint(), nullptr);

    // A connected body on an inactive object: no joint and no fall-back,
    // until the object is active again.
    JointLogCapture log;
    other.GetGameObject()->SetActive(false);
    hinge.SetConnectedRigidBody(&other);
    hinge.ReCreate(false);
    // Null is the point here: a fall-back to the ground would have given a joint with the wrong
    // body.
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    other.GetGameObject()->SetActive(true);
    hinge.ReCreate(false);
    EXPECT_NE(hinge.GetJoint(), nullptr);
    // An inactive connected body is an ordinary state and is passed over in silence, unlike a
    // joint connected to its own body.
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Physics2DJoints, AJointToItsOwnBodyWarnsOnEachAttempt)
{
    Rigidbody2D& own = MakeBody("Lever", Vector3f(0, 0, 0));
    // Installed before the joint is made, since the first warning comes from within MakeJoint.
    JointLogCapture log;
    DistanceJoint2D& joint = MakeJoint<DistanceJoint2D>(own, &own, "DistanceJoint2D", [](DistanceJoint2D&) {});
    EXPECT_EQ(joint.GetJoint(), nullptr);
    // The second attempt. MakeJoint's own ReCreate was the first, hence two entries.
    joint.ReCreate(false);
    ASSERT_EQ(log.entries.size(), 2u);
    for (const LogEntry& entry : log.entries)
    {
        // The log ends every entry in a line feed of its own.
        EXPECT_EQ(entry.text, "Cannot create 2D joint on 'Lever' as it connects to itself.\n\n");
        // Masked, because the mode is a set of flags and may hold others beside the warning.
        EXPECT_EQ(entry.mode & kLogModeWarning, kLogModeWarning);
        EXPECT_EQ(entry.instanceID, joint.GetInstanceID());
    }
    EXPECT_EQ(Box2DAdapter::GetJointCount(GetBox2DWorld()), 0);
}

TEST_F(Physics2DJoints, TheRestAngleSurvivesReCreationUntilTheStateIsForgotten)
{
    Rigidbody2D& own = MakeBody("own", Vector3f(0, 0, 0));
    Rigidbody2D& other = MakeBody("other", Vector3f(2, 0, 0));
    // Turned before the joints are made: the rest angle is the other body's angle less the own
    // body's, here pi / 6 - 0.
    other.GetGameObject()->GetTransform()->SetRotation(RotationAboutZ(kPi / 6));
    HingeJoint2D& hinge = MakeJoint<HingeJoint2D>(own, &other, "HingeJoint2D", [](HingeJoint2D&) {});
    SliderJoint2D& slider = MakeJoint<SliderJoint2D>(own, &other, "SliderJoint2D", [](SliderJoint2D&) {});
    for (AnchoredJoint2D* joint : {(AnchoredJoint2D*)&hinge, (AnchoredJoint2D*)&slider})
        EXPECT_NEAR(Box2DAdapter::GetReferenceAngle(joint->GetJoint()), kPi / 6, 1e-5f);

    // The bodies turn; re-creations that keep state keep the angle.
    Box2DAdapter::SetPose(other.GetBody(), Vector2f(2, 0), -kPi / 4);
    // The poses now differ by -pi / 4, so an angle measured again by mistake would not equal the
    // saved pi / 6.
    hinge.SetAnchor(Vector2f(0.5f, 0));
    slider.SetConnectedAnchor(Vector2f(0, 0.5f));
    // Switching the owner off and on makes both joints again, which is a second way to re-create
    // them without forgetting.
    own.GetGameObject()->SetActive(false);
    own.GetGameObject()->SetActive(true);
    for (AnchoredJoint2D* joint : {(AnchoredJoint2D*)&hinge, (AnchoredJoint2D*)&slider})
    {
        ASSERT_NE(joint->GetJoint(), nullptr);
        EXPECT_NEAR(Box2DAdapter::GetReferenceAngle(joint->GetJoint()), kPi / 6, 1e-5f);
    }

    // After a destruction the angle is measured anew.
    Box2DAdapter::SetPose(own.GetBody(), Vector2f(0, 0), 0.0f);
    // Both poses are set afresh, so the expected angle is plainly -pi / 4 - 0.
    Box2DAdapter::SetPose(other.GetBody(), Vector2f(2, 0), -kPi / 4);
    // Two ways to forget are tried: the hinge drops its state within ReCreate(true); the slider
    // drops it in DestroyJoint(true), after which even ReCreate(false) has nothing saved to use.
    hinge.ReCreate(true);
    slider.DestroyJoint(true);
    EXPECT_FALSE(slider.HasSavedReferenceAngle());
    slider.ReCreate(false);
    for (AnchoredJoint2D* joint : {(AnchoredJoint2D*)&hinge, (AnchoredJoint2D*)&slider})
        EXPECT_NEAR(Box2DAdapter::GetReferenceAngle(joint->GetJoint()), -kPi / 4, 1e-5f);
}

TEST_F(Physics2DJoints, AMovedBodyKeepsItsHingesRestAngleOnlyWhilePlaying)
{
    Rigidbody2D& own = MakeBody("own", Vector3f(0, 0, 0));
    Rigidbody2D& other = MakeBody("other", Vector3f(2, 0, 0));
    HingeJoint2D& hinge = MakeJoint<HingeJoint2D>(own, &other, "HingeJoint2D", [](HingeJoint2D&) {});
    ASSERT_NEAR(Box2DAdapter::GetReferenceAngle(hinge.GetJoint()), 0.0f, 1e-6f);
    // The flag is changed in the loop and put back after it, so later tests find it as it was.
    const bool wasPlaying = IsRuntimePlaying();
    struct Case
    {
        bool playing;
        float turn;
        float angle;
    };
    // Playing, the rest angle survives the move; not playing, the pose it
    // is moved to becomes the rest.
    for (const Case& c : {Case{true, kPi / 6, 0.0f}, Case{false, -kPi / 4, -kPi / 4}})
    {
        SCOPED_TRACE(c.playing);
        SetIsRuntimePlaying(c.playing);
        // Turning the transform, unlike SetPose on the body, goes through the component and makes
        // the joint again. The playing case must run first: it expects the 0 measured at creation,
        // which the second case replaces with -pi / 4.
        other.GetGameObject()->GetTransform()->SetRotation(RotationAboutZ(c.turn));
        ASSERT_NE(hinge.GetJoint(), nullptr);
        EXPECT_NEAR(Box2DAdapter::GetReferenceAngle(hinge.GetJoint()), c.angle, 1e-5f);
    }
    SetIsRuntimePlaying(wasPlaying);
}

TEST_F(Physics2DJoints, NoJointOutlivesItsBodies)
{
    Rigidbody2D& own = MakeBody("own", Vector3f(0, 0, 0));
    Rigidbody2D& other = MakeBody("other", Vector3f(2, 0, 0));
    // A turn of 0.5 gives the hinge a rest angle other than 0, so the 0 at the end of the test
    // can't be a leftover.
    other.GetGameObject()->GetTransform()->SetRotation(RotationAboutZ(0.5f));
    HingeJoint2D& hinge = MakeJoint<HingeJoint2D>(own, &other, "HingeJoint2D", [](HingeJoint2D&) {});
    DistanceJoint2D& distance = MakeJoint<DistanceJoint2D>(own, &other, "DistanceJoint2D", [](DistanceJoint2D&) {});
    // This joint sits on the body that is destroyed below, so the reference is dead from then on
    // and is not used again.
    const DistanceJoint2D& grounded =
        MakeJoint<DistanceJoint2D>(other, nullptr, "DistanceJoint2D", [](DistanceJoint2D&) {});
    // A joint to the ground counts like one between two bodies.
    EXPECT_EQ(Box2DAdapter::GetJointCount(GetBox2DWorld()), 3);

    // Moving a body makes its joints again at the new pose.
    other.GetGameObject()->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    EXPECT_NE(hinge.GetJoint(), nullptr);
    EXPECT_NE(grounded.GetJoint(), nullptr);

    // The other body goes with its game object: every joint on it is
    // destroyed with it, the hinge forgetting its rest angle.
    DestroyObjectHighLevel(other.GetGameObject());
    // The hinge and the distance joint sit on the surviving body, so the components are still
    // valid; only their library joints are gone.
    EXPECT_EQ(hinge.GetJoint(), nullptr);
    EXPECT_EQ(distance.GetJoint(), nullptr);
    EXPECT_FALSE(hinge.HasSavedReferenceAngle());
    EXPECT_EQ(Box2DAdapter::GetJointCount(GetBox2DWorld()), 0);
    // Now connected to nothing, the hinge holds its body to the ground.
    hinge.ReCreate(false);
    EXPECT_EQ(State(hinge).bodyB, GetStaticGroundBody());
    // ReCreate(false) would keep a saved angle, but the old 0.5 was forgotten, so it is measured
    // again: ground and body are both unturned, which gives 0.
    EXPECT_NEAR(Box2DAdapter::GetReferenceAngle(hinge.GetJoint()), 0.0f, 1e-6f);
    // Steps the world once more with the destroyed body and its joints gone.
    Steps(2);
}

TEST_F(Physics2DJoints, OlderStoredFormsReadIntoTheCurrentFields)
{
    Vantu::GameObject& object = MakeObject("object");
    // On an inactive object the joints are plain data: they need neither a body nor a library
    // joint to be stored and read.
    object.SetActive(false);
    DistanceJoint2D& distance = Add<DistanceJoint2D>(object, "DistanceJoint2D");
    distance.SetEnableCollision(true);
    DistanceJoint2D& distanceRead = Add<DistanceJoint2D>(object, "DistanceJoint2D");
    // The lambda changes the type tree, not the bytes. Renaming the field there makes the data
    // look like that of an older form, which the read must still match to the collision flag.
    StoreAndRead(distance, distanceRead,
                 [](TypeTree& tree)
                 { tree.SetFieldName(tree.Root().FindByPath("m_EnableCollision"), "m_CollideConnected"); });
    EXPECT_TRUE(distanceRead.GetEnableCollision());

    // Every type keeps the base fields ahead of its own.
    HingeJoint2D& hinge = Add<HingeJoint2D>(object, "HingeJoint2D");
    hinge.SetAnchor(Vector2f(1, -2));
    hinge.GetLimits().m_UpperAngle = 45.0f;
    HingeJoint2D& hingeRead = Add<HingeJoint2D>(object, "HingeJoint2D");
    // With an untouched tree this is a plain round trip. The anchor belongs to the base and the
    // limits to the hinge, so a wrong order of fields would upset one or the other.
    StoreAndRead(hinge, hingeRead, [](TypeTree&) {});
    EXPECT_EQ(hingeRead.GetAnchor(), Vector2f(1, -2));
    EXPECT_EQ(hingeRead.GetLimits().m_UpperAngle, 45.0f);

    SliderJoint2D& slider = Add<SliderJoint2D>(object, "SliderJoint2D");
    for (int version : {1, 2})
    {
        // A fresh component for each version, so nothing read in one pass can be taken for a
        // result of the next.
        SliderJoint2D& read = Add<SliderJoint2D>(object, "SliderJoint2D");
        StoreAndRead(slider, read, [&](TypeTree& tree) { tree.GetNode(tree.Root()).m_Version = version; });
        // The stored slider is the same both times. Marked as version 1 its angle reads as 90,
        // whatever the data says; from version 2 on the stored 0 is taken.
        EXPECT_EQ(read.GetAngle(), version == 1 ? 90.0f : 0.0f) << version;
    }
}

// The angle is that of the axis vector in degrees, between -180 and 180: (-1, -1) gives -135, not
// 225. A component that is not a number counts as 0, so (nan, 1) reads like (0, 1) and gives 90.
// Without a stored axis the angle is 0.
TEST(Physics2DJointSuspension, TheFirstVersionsAxisBecomesAnAngle)
{
    const float nan = std::nanf("");
    const struct
    {
        Vector2f axis;
        bool withAxis;
        float angle;
    } cases[] = {
        {Vector2f(0, 1), true, 90.0f},   {Vector2f(1, 0), true, 0.0f},  {Vector2f(-1, -1), true, -135.0f},
        {Vector2f(nan, 1), true, 90.0f}, {Vector2f(0, 0), false, 0.0f},
    };
    for (const auto& c : cases)
    {
        StoredSuspensionV1 old;
        old.m_LocalAxis = c.axis;
        old.withAxis = c.withAxis;
        EXPECT_NEAR(ReadSuspensionAngle(old), c.angle, 1e-4f) << c.axis.x << ", " << c.axis.y << " " << c.withAxis;
    }
}
