/*
 * Checks the forces, one-way behaviour and contact lists of the 2D effectors, along with their
 * random sequence and the reading of older stored forms. Most tests build a static effector with
 * MakeEffector, drop small balls near it with MakeBall and compare velocities after a number of
 * steps with values worked out by hand. An effector acts on the contacts it has listed, and a
 * trigger contact is listed at the end of a step, so the first push comes one step later. Gravity
 * is off unless a test turns it on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Tests/Physics2DStoredForm.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

class Physics2DEffectors : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, 0));
    }

    // An effector of the class on a static collider that uses it.
    template <class T, class Shape>
    T& MakeEffector(const char* className, const char* shapeName, Vector3f position, bool trigger, Shape setupShape)
    {
        Vantu::GameObject& object = MakeObject("effector", position);
        T& effector = Add<T>(object, className);
        Collider2D& collider = Add<Collider2D>(object, shapeName);
        setupShape(collider);
        collider.SetIsTrigger(trigger);
        collider.SetUsedByEffector(true);
        collider.RecreateCollider(false, nullptr);
        return effector;
    }

    Rigidbody2D& MakeBall(Vector3f position, float radius = 0.1f)
    {
        Vantu::GameObject& object = MakeObject("ball", position);
        Add<CircleCollider2D>(object, "CircleCollider2D").SetRadius(radius);
        Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
        // The collider was added and sized before the body existed, so it is rebuilt once the body
        // is there.
        static_cast<Collider2D*>(object.GetComponentExactClassID(ClassID(CircleCollider2D)))
            ->RecreateCollider(false, nullptr);
        return body;
    }

    static Vector2f Velocity(Rigidbody2D& body) { return Box2DAdapter::GetLinearVelocity(body.GetBody()); }
};

// Below a distance of 1 the force stops growing: the near ball at 0.5 gets the plain 10, not 10 /
// 0.25 = 40.
TEST_F(Physics2DEffectors, PointEffectorFallsOffWithTheSquaredDistanceFromOneUnitOn)
{
    PointEffector2D& effector =
        MakeEffector<PointEffector2D>("PointEffector2D", "CircleCollider2D", Vector3f(0, 0, 0), true,
                                      [](Collider2D& c) { static_cast<CircleCollider2D&>(c).SetRadius(10.0f); });
    // A negative magnitude pulls towards the centre, so the ball at +x gains speed along -x and
    // the one below gains speed along +y.
    effector.m_ForceMagnitude = -10.0f;
    effector.m_ForceMode = PointEffector2D::kInverseSquared;
    Rigidbody2D& far = MakeBall(Vector3f(4, 0, 0));
    Rigidbody2D& near = MakeBall(Vector3f(0, -0.5f, 0));
    // The trigger pass lists both after the first step; the second pushes.
    Steps(1);
    EXPECT_EQ(effector.GetContacts().size(), 2u);
    EXPECT_EQ(Velocity(far), Vector2f(0, 0));
    Steps(1);
    // At distance 4 the force is 10 / 16 = 0.625, which over one step of 0.02 gives a speed of
    // 0.0125.
    EXPECT_NEAR(Velocity(far).x, -10.0f / 16.0f * 0.02f, 1e-6f);
    EXPECT_NEAR(Velocity(far).y, 0.0f, 1e-7f);
    EXPECT_NEAR(Velocity(near).y, 10.0f * 0.02f, 1e-6f);

    // Disabled, or with a magnitude that is not a number, it pushes nothing.
    const Vector2f before = Velocity(far);
    effector.SetEnabled(false);
    Steps(1);
    EXPECT_EQ(Velocity(far), before);
    effector.SetEnabled(true);
    // The magnitude is spoiled only after the effector is enabled again, so this step tests the
    // number and not the switch.
    effector.m_ForceMagnitude = std::nanf("");
    Steps(1);
    EXPECT_EQ(Velocity(far), before);
}

TEST_F(Physics2DEffectors, AreaEffectorPushesAlongItsTurnedAngleAndDrags)
{
    AreaEffector2D& effector =
        MakeEffector<AreaEffector2D>("AreaEffector2D", "BoxCollider2D", Vector3f(0, 0, 0), true,
                                     [](Collider2D& c) { static_cast<BoxCollider2D&>(c).SetSize(Vector2f(20, 20)); });
    effector.GetGameObject()->GetTransform()->SetRotation(RotationAboutZ(1.5707964f));
    effector.m_ForceAngle = 90.0f;
    effector.m_ForceMagnitude = 10.0f;
    Rigidbody2D& ball = MakeBall(Vector3f(1, 1, 0));
    // The first step lists the ball and the second pushes it, so just one push of 10 * 0.02 = 0.2
    // is expected.
    Steps(2);
    // The effector's quarter turn adds to the angle: the push is along -x.
    EXPECT_NEAR(Velocity(ball).x, -10.0f * 0.02f, 1e-5f);
    EXPECT_NEAR(Velocity(ball).y, 0.0f, 1e-5f);

    // With no force left, drag is the only thing that changes the speed set below.
    effector.m_ForceMagnitude = 0.0f;
    effector.m_Drag = 1.0f;
    Box2DAdapter::SetLinearVelocity(ball.GetBody(), Vector2f(1, 0));
    for (int step = 1; step <= 3; ++step)
    {
        Steps(1);
        // Each step divides the speed by 1 + 0.02 * 1, so it goes 0.980, 0.961, 0.942.
        EXPECT_NEAR(Velocity(ball).x, std::pow(1.0f / 1.02f, (float)step), 1e-5f) << step;
    }

    // A body on a layer outside the mask never touches the effector.
    effector.SetColliderMask(~(1u << 8));
    Rigidbody2D& masked = MakeBall(Vector3f(-1, -1, 0));
    masked.GetGameObject()->SetLayer(8);
    // The layer was changed after the collider was made, so the collider has to be told before the
    // mask can act on it.
    static_cast<Collider2D*>(masked.GetGameObject()->GetComponentExactClassID(ClassID(CircleCollider2D)))
        ->LayersChanged();
    Steps(2);
    // Only the first ball is listed, although the masked one also lies inside the 20 by 20 area.
    EXPECT_EQ(effector.GetContacts().size(), 1u);
}

TEST_F(Physics2DEffectors, OneWayPlatformLetsBodiesUpAndCarriesThoseLanding)
{
    // The platform's top is at y 0.1, so a ball of radius 0.25 rests at about 0.35.
    MakeEffector<PlatformEffector2D>("PlatformEffector2D", "BoxCollider2D", Vector3f(0, 0, 0), false,
                                     [](Collider2D& c) { static_cast<BoxCollider2D&>(c).SetSize(Vector2f(40, 0.2f)); });
    Rigidbody2D& rising = MakeBall(Vector3f(0, -1, 0), 0.25f);
    Rigidbody2D& falling = MakeBall(Vector3f(10, 1, 0), 0.25f);
    Box2DAdapter::SetLinearVelocity(rising.GetBody(), Vector2f(0, 5));
    Box2DAdapter::SetLinearVelocity(falling.GetBody(), Vector2f(0, -5));
    // Forty steps make 0.8 seconds, or 4 units at speed 5. Unhindered, the rising ball ends near y
    // 3; without the platform the falling one would end near -3.
    Steps(40);
    EXPECT_GT(rising.GetGameObject()->GetTransform()->GetPosition().y, 2.0f);
    EXPECT_GT(falling.GetGameObject()->GetTransform()->GetPosition().y, 0.3f);
    EXPECT_NEAR(Velocity(falling).y, 0.0f, 0.05f);
}

// With a force scale of 0.1 each step closes a tenth of the remaining gap to the surface speed, so
// after n steps the speed is 2 * (1 - 0.9^n): 0.2, 0.38, 0.542 and so on.
TEST_F(Physics2DEffectors, SurfaceEffectorCarriesARestingBodyTowardsItsSpeed)
{
    Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, -10));
    SurfaceEffector2D& effector = MakeEffector<SurfaceEffector2D>(
        "SurfaceEffector2D", "BoxCollider2D", Vector3f(0, 0, 0), false,
        [](Collider2D& c) { static_cast<BoxCollider2D&>(c).SetSize(Vector2f(400, 1)); });
    effector.m_Speed = 2.0f;
    effector.m_ForceScale = 0.1f;
    effector.m_UseFriction = false;
    Vantu::GameObject& crate = MakeObject("crate", Vector3f(0, 0.99f, 0));
    Add<BoxCollider2D>(crate, "BoxCollider2D");
    Rigidbody2D& body = Add<Rigidbody2D>(crate, "Rigidbody2D");
    int listed = 0;
    // The push starts one step after the contact is listed, so the loop stops at the first listing
    // and the steps below are counted from there.
    for (int step = 0; step < 10 && listed == 0; ++step)
    {
        Steps(1);
        listed = (int)effector.GetContacts().size();
    }
    ASSERT_EQ(listed, 1);
    // The effector turns contact friction off; otherwise it would act on the crate too and spoil
    // the exact speeds below.
    EXPECT_EQ(Box2DAdapter::GetContactFriction(effector.GetContacts()[0].contact), 0.0f);
    const float start = Velocity(body).x;
    EXPECT_EQ(start, 0.0f);
    for (int n = 1; n <= 8; ++n)
    {
        Steps(1);
        EXPECT_NEAR(Velocity(body).x, 2.0f * (1.0f - std::pow(0.9f, (float)n)), 1e-4f) << n;
    }
}

TEST_F(Physics2DEffectors, NoContactListOutlivesItsColliderBodyOrEffector)
{
    AreaEffector2D& effector =
        MakeEffector<AreaEffector2D>("AreaEffector2D", "BoxCollider2D", Vector3f(0, 0, 0), true,
                                     [](Collider2D& c) { static_cast<BoxCollider2D&>(c).SetSize(Vector2f(20, 20)); });
    PointEffector2D& solid =
        MakeEffector<PointEffector2D>("PointEffector2D", "CircleCollider2D", Vector3f(30, 0, 0), false,
                                      [](Collider2D& c) { static_cast<CircleCollider2D&>(c).SetRadius(1.0f); });
    Rigidbody2D& first = MakeBall(Vector3f(1, 0, 0));
    Rigidbody2D& second = MakeBall(Vector3f(-1, 0, 0));
    Rigidbody2D& third = MakeBall(Vector3f(0, 1, 0));
    // Centres 1.05 apart against radii of 1 and 0.1 leave an overlap of 0.05, enough for a solid
    // contact.
    Rigidbody2D& touching = MakeBall(Vector3f(31.05f, 0, 0));
    Steps(2);
    ASSERT_EQ(effector.GetContacts().size(), 3u);
    ASSERT_EQ(solid.GetContacts().size(), 1u);

    // A collider goes, a body goes, a whole object goes.
    DestroyObjectHighLevel(first.GetGameObject()->GetComponentExactClassID(ClassID(CircleCollider2D)));
    EXPECT_EQ(effector.GetContacts().size(), 2u);
    // Only the rigid body component goes here; its game object and collider stay behind.
    DestroyObjectHighLevel(&second);
    EXPECT_EQ(effector.GetContacts().size(), 1u);
    DestroyObjectHighLevel(touching.GetGameObject());
    EXPECT_TRUE(solid.GetContacts().empty());
    // The collider left without its body sits on the static ground body now,
    // which an effector filtering by its mask never touches.
    Steps(1);
    EXPECT_EQ(effector.GetContacts().size(), 1u);

    // The effector goes while it lists contacts: the colliders forget it and
    // the steps go on.
    DestroyObjectHighLevel(effector.GetGameObject());
    Steps(2);
    // The last ball outlives the effector that listed it and keeps its body.
    EXPECT_NE(third.GetBody(), nullptr);
}

TEST(Physics2DEffectorRandom, TheSequenceStartsFromTheFixedSeed)
{
    XorShiftRandom a;
    XorShiftRandom b;
    // The seed words are (0, 1, 1812433254, 1900727103).
    const uint32_t t = 0;
    const uint32_t w = 1900727103u;
    EXPECT_EQ(a.Next(), w ^ (w >> 19) ^ t ^ (t >> 8));
    // Brings the second generator level with the first, so that the loop compares the same places
    // in both sequences.
    b.Next();
    for (int i = 0; i < 100; ++i)
    {
        const float value = a.NextFloat();
        EXPECT_EQ(value, b.NextFloat());
        EXPECT_GE(value, 0.0f);
        // The upper bound is inclusive: 1.0 itself is an accepted result.
        EXPECT_LE(value, 1.0f);
    }
}

TEST_F(Physics2DEffectors, OlderStoredFormsReadIntoTheCurrentFields)
{
    // One effector per game object: each copy gets its own.
    auto holder = [&]() -> Vantu::GameObject&
    {
        Vantu::GameObject& object = MakeObject("object");
        // An inactive object keeps these effectors out of the simulation, as only their stored
        // fields matter here.
        object.SetActive(false);
        return object;
    };
    PlatformEffector2D& platform = Add<PlatformEffector2D>(holder(), "PlatformEffector2D");
    // A fresh platform lets bodies through one way, as the earlier test relies on, so false can
    // only arrive here by being read.
    platform.m_UseOneWay = false;
    platform.m_UseSideFriction = true;
    platform.m_UseSideBounce = true;
    PlatformEffector2D& platformRead = Add<PlatformEffector2D>(holder(), "PlatformEffector2D");
    StoreAndRead(platform, platformRead,
                 [](TypeTree& tree)
                 {
                     for (const char* name : {"m_OneWay", "m_SideFriction", "m_SideBounce"})
                     {
                         // Skips the two characters of the prefix: "m_OneWay" becomes
                         // "m_UseOneWay", the current name to look up and replace with the older
                         // one.
                         const std::string current = std::string("m_Use") + (name + 2);
                         tree.SetFieldName(tree.Root().FindByPath(current.c_str()), name);
                     }
                 });
    EXPECT_FALSE(platformRead.m_UseOneWay);
    EXPECT_TRUE(platformRead.m_UseSideFriction);
    EXPECT_TRUE(platformRead.m_UseSideBounce);

    AreaEffector2D& area = Add<AreaEffector2D>(holder(), "AreaEffector2D");
    area.m_ForceAngle = 45.0f;
    // Both versions hold the angle under its older name. Version 1 must also switch the global
    // angle on, while version 2 leaves it off.
    for (int version : {1, 2})
    {
        AreaEffector2D& read = Add<AreaEffector2D>(holder(), "AreaEffector2D");
        StoreAndRead(area, read,
                     [&](TypeTree& tree)
                     {
                         tree.GetNode(tree.Root()).m_Version = version;
                         tree.SetFieldName(tree.Root().FindByPath("m_ForceAngle"), "m_ForceDirection");
                     });
        EXPECT_EQ(read.m_ForceAngle, 45.0f) << version;
        EXPECT_EQ(read.m_UseGlobalAngle, version == 1);
    }
}

// The listener leaves the effector dispatches out while no effector exists:
// one made after the last went must still be reached.
TEST_F(Physics2DEffectors, AnEffectorMadeAfterTheLastOneWentStillActs)
{
    // The first round ends with no effector left and runs a step in that state; the second then
    // has to find one-way behaviour working again.
    for (int round = 0; round < 2; ++round)
    {
        PlatformEffector2D& platform = MakeEffector<PlatformEffector2D>(
            "PlatformEffector2D", "BoxCollider2D", Vector3f(0, 0, 0), false,
            [](Collider2D& c) { static_cast<BoxCollider2D&>(c).SetSize(Vector2f(40, 0.2f)); });
        Rigidbody2D& rising = MakeBall(Vector3f(0, -1, 0), 0.25f);
        Box2DAdapter::SetLinearVelocity(rising.GetBody(), Vector2f(0, 5));
        Steps(40);
        // A platform that was not reached would act as a plain box and stop the ball under it, at
        // about y -0.35.
        EXPECT_GT(rising.GetGameObject()->GetTransform()->GetPosition().y, 2.0f) << round;
        DestroyObjectHighLevel(rising.GetGameObject());
        DestroyObjectHighLevel(platform.GetGameObject());
        Steps(1);
    }
}
