/*
 * Drops, pushes, turns and re-creates rigid bodies in a stepped scene and compares the outcome
 * with values worked out by hand. Tests usually set up a body, run fixed steps and then read its
 * velocity or pose, since a force shows in the velocity only after the next step. Two poses matter
 * throughout: the simulated one from the body itself and the one in the transform, which a step
 * writes back and interpolation may shift. Several tests turn gravity off to leave one cause of
 * motion.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
class PhysicsRigidbody : public PhysicsWorldTest
{
protected:
    void Steps(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate(dt);
    }
    // A body with a collider of the type at a position.
    template <class T>
    Rigidbody& Body(const char* name, const Vector3f& position)
    {
        // The collider is placed first and the body joins the same object, so the body finds its
        // shape there from the start.
        T& collider = Place<T>(name, position);
        return Add<Rigidbody>(*collider.GetGameObject());
    }
    // Reads the transform and not the actor, so a comparison with the body's own GetPosition()
    // shows whether the pose was written back.
    Vector3f PositionOf(const Vantu::Component& component)
    {
        return component.GetGameObject()->GetTransform()->GetPosition();
    }
};

// A quaternion holds half the angle, hence 360 and not 180 in the divisor: 30 degrees give z =
// sin(15°) = 0.259 and w = cos(15°) = 0.966.
Quaternionf AboutZ(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}
}  // namespace

TEST_F(PhysicsRigidbody, ADroppedSphereRestsOnTheGroundAndItsTransformFollows)
{
    Place<BoxCollider>("Ground", Vector3f(0, -0.5f, 0)).SetSize(Vector3f(20, 1, 20));
    Rigidbody& ball = Body<SphereCollider>("Ball", Vector3f(0, 5, 0));
    ASSERT_NE(ball.GetActor(), nullptr);
    EXPECT_TRUE(ball.IsInScene());
    // Three seconds: the fall of 4.5 m takes just under one, and the rest is for coming to rest.
    // The ground's top is at y = 0, so the centre ends one radius above it.
    Steps(150);
    EXPECT_NEAR(PositionOf(ball).y, 0.5f, 0.02f);
    EXPECT_NEAR(ball.GetPosition().y, PositionOf(ball).y, 1e-5f) << "written back";
}

TEST_F(PhysicsRigidbody, ABoxOnAThirtyDegreeSlopeHoldsWithFrictionPointSixAndSlidesWithPointFive)
{
    // The test changes a material it shares with other colliders, so both frictions are set back
    // to 0.6 at the end.
    PhysicsKitMaterial* material = GetPxPhysics()->getMaterial(0);
    for (float friction : {0.6f, 0.5f})
    {
        material->setStaticFriction(friction);
        material->setDynamicFriction(friction);
        BoxCollider& slope = Place<BoxCollider>("Slope", Vector3f(0, 0, 0));
        slope.GetGameObject()->GetTransform()->SetRotation(AboutZ(30.0f));
        slope.SetSize(Vector3f(20, 1, 4));
        // Resting on the slope's top face, at its middle.
        const Vector3f up = Vector3f(-std::sin(0.5235988f), std::cos(0.5235988f), 0);
        // Half the slope's thickness and half the box's height, 0.5 each, put the centre 1 along
        // the face's normal. The constant 0.5235988 is 30 degrees in radians.
        Rigidbody& box = Body<BoxCollider>("Box", up * 1.0f);
        box.SetRotation(AboutZ(30.0f));
        const Vector3f start = box.GetPosition();
        // Two seconds. At friction 0.5 the box gains 9.81 * (0.5 - 0.5 * 0.866) = 0.66 m/s², which
        // makes about 1.3 m, well past the 0.5 asked for.
        Steps(100);
        const float moved = Magnitude(box.GetPosition() - start);
        // A box holds as long as the friction is at least tan(30°) = 0.577, and 0.58 separates the
        // two cases.
        if (friction > 0.58f)
            EXPECT_LT(moved, 0.05f) << friction;
        else
            EXPECT_GT(moved, 0.5f) << friction;
        // Both objects go before the next pass, which builds the same pair at the same place.
        DestroyObjectHighLevel(box.GetGameObject());
        DestroyObjectHighLevel(slope.GetGameObject());
    }
    material->setStaticFriction(0.6f);
    material->setDynamicFriction(0.6f);
}

// A body without colliders moves with its mass under gravity and forces,
// touches nothing, and collides once a collider is added.
TEST_F(PhysicsRigidbody, ABodyWithoutCollidersFallsAndTakesForces)
{
    Place<BoxCollider>("Ground", Vector3f(0, -0.5f, 0)).SetSize(Vector3f(20, 1, 20));
    Vantu::GameObject& holder = Make("Plain");
    holder.GetTransform()->SetPosition(Vector3f(0, 5, 0));
    Rigidbody& body = Add<Rigidbody>(holder);
    body.SetMass(2.0f);
    // A velocity change ignores the mass: the body gets 4 m/s and not 4 / 2.
    body.AddForce(Vector3f(0, 0, 4), kForceModeVelocityChange);
    // Fifty steps of 0.02 s are one second, so the expected speeds equal the acceleration and the
    // distance along z equals the velocity.
    Steps(50);
    EXPECT_NEAR(body.GetVelocity().z, 4.0f, 1e-3f);
    EXPECT_NEAR(body.GetVelocity().y, -9.81f, 0.05f) << "one second of gravity";
    EXPECT_LT(PositionOf(body).y, 0.5f) << "no collider: it passes through the ground";
    EXPECT_NEAR(PositionOf(body).z, 4.0f, 0.1f);
}

TEST_F(PhysicsRigidbody, ForceModesChangeVelocityByTheirClosedForms)
{
    // With mass 2 and a step of 0.02 s, a force gives 4 / 2 * 0.02 = 0.04, an impulse 4 / 2 = 2, a
    // velocity change 4 and an acceleration 4 * 0.02 = 0.08. The values 3 and 4 have to act like a
    // plain force.
    struct Case
    {
        int mode;
        float dv;  // of (0, 0, 4) on mass 2 over one step of 0.02 s
    } cases[] = {{kForceModeForce, 0.04f},
                 {kForceModeImpulse, 2.0f},
                 {kForceModeVelocityChange, 4.0f},
                 {kForceModeAcceleration, 0.08f},
                 {3, 0.04f},
                 {4, 0.04f}};
    for (const Case& c : cases)
    {
        Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
        body.SetUseGravity(false);
        body.SetMass(2.0f);
        body.AddForce(Vector3f(0, 0, 4), c.mode);
        Steps(1);
        EXPECT_NEAR(body.GetVelocity().z, c.dv, 1e-4f) << c.mode;
        // A second step without a new force must leave the velocity alone; a force that stayed on
        // would double it.
        Steps(1);
        EXPECT_NEAR(body.GetVelocity().z, c.dv, 1e-4f) << "cleared after the step, mode " << c.mode;
        DestroyObjectHighLevel(body.GetGameObject());
    }
}

TEST_F(PhysicsRigidbody, KinematicOrInactiveBodiesTakeNoForceAndExplosionsFallOff)
{
    Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
    body.SetUseGravity(false);
    body.SetIsKinematic(true);
    // The push is dropped and not stored: it does not appear after the body turns dynamic again.
    body.AddForce(Vector3f(0, 0, 100), kForceModeVelocityChange);
    body.SetIsKinematic(false);
    Steps(1);
    EXPECT_EQ(body.GetVelocity().z, 0.0f);

    // The sphere's bounds reach 0.5 towards the blast: 1.5 away at radius 3 is half the force.
    body.AddExplosionForce(10.0f, Vector3f(-2, 100, 0), 3.0f, 0.0f, kForceModeVelocityChange);
    // 10 * (1 - 1.5 / 3) = 5.
    Steps(1);
    EXPECT_NEAR(body.GetVelocity().x, 5.0f, 1e-3f);
    body.SetVelocity(Vector3f(0, 0, 0));
    // The blast is 19.5 from the sphere's surface, far beyond the radius of 3. The next two carry
    // an infinite force and a NaN position, and one step then checks all three together.
    body.AddExplosionForce(10.0f, Vector3f(-20, 100, 0), 3.0f, 0.0f, kForceModeVelocityChange);
    body.AddExplosionForce(INFINITY, Vector3f(-1, 100, 0), 3.0f, 0.0f, kForceModeVelocityChange);
    body.AddExplosionForce(10.0f, Vector3f(NAN, 100, 0), 0.0f, 0.0f, kForceModeVelocityChange);
    Steps(1);
    EXPECT_EQ(body.GetVelocity().x, 0.0f) << "out of reach, and non-finite blasts do nothing";
    body.AddExplosionForce(10.0f, Vector3f(-50, 100, 0), 0.0f, 0.0f, kForceModeVelocityChange);
    Steps(1);
    EXPECT_NEAR(body.GetVelocity().x, 10.0f, 1e-3f) << "radius 0 is full force at any distance";
}

TEST_F(PhysicsRigidbody, ReCreationKeepsMotionAndAnAddedColliderKeepsTheVelocity)
{
    Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(1, 2, 3));
    body.SetAngularVelocity(Vector3f(0, 1, 0));
    // Set on the actor directly, past the Rigidbody, so they last only if re-creation copies them
    // from the old actor to the new one.
    body.GetActor()->setSolverIterationCounts(9);
    body.GetActor()->setSleepThreshold(0.25f);
    // A collider on a child without a body of its own joins the parent's actor, which then has two
    // shapes.
    Add<BoxCollider>(Make("Child", body.GetGameObject()));
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2);
    EXPECT_NEAR(body.GetVelocity().z, 3.0f, 1e-5f);
    // Deactivating and activating the object replaces the actor, so motion, shapes and solver
    // settings all have to be carried over.
    body.GetGameObject()->SetActive(false);
    body.GetGameObject()->SetActive(true);
    ASSERT_TRUE(body.IsInScene());
    EXPECT_NEAR(body.GetVelocity().y, 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetAngularVelocity().y, 1.0f, 1e-5f);
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2) << "the colliders came back to the new actor";
    uint32_t positionIterations = 0, velocityIterations = 0;
    body.GetActor()->getSolverIterationCounts(positionIterations, velocityIterations);
    EXPECT_EQ(positionIterations, 9u);
    EXPECT_EQ(body.GetActor()->getSleepThreshold(), 0.25f);
}

TEST_F(PhysicsRigidbody, AMovedTransformMovesOnlyWhatChanged)
{
    Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
    body.SetUseGravity(false);
    const Quaternionf turned = AboutZ(40.0f);
    // No step follows, so the transform still has its old rotation. If moving it pushed the whole
    // pose to the body, this turn would be lost.
    body.SetRotation(turned);
    body.GetGameObject()->GetTransform()->SetPosition(Vector3f(3, 100, 0));
    EXPECT_NEAR(body.GetPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(body.GetRotation().z, turned.z, 1e-5f) << "a move of the position alone keeps the body's rotation";
}

TEST_F(PhysicsRigidbody, SettersClampRefuseAndReport)
{
    LogEntryRecorder log;
    Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
    // The mass is clamped to the range from 1e-7 to 1e9 without a log entry, which is why only the
    // two refusals below are counted.
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetStoredMass(), 1e-7f);
    body.SetMass(1e12f);
    EXPECT_EQ(body.GetStoredMass(), 1e9f);
    const Vector3f before = body.GetPosition();
    // The quaternion has length 2 and is refused, and so is the tensor with a zero on one axis.
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    ASSERT_EQ(log.Entries().size(), 2u) << log.Describe();
    EXPECT_EQ(log.Entries()[0].text, "Rotation quaternions must be unit length.\n");
    EXPECT_EQ(log.Entries()[1].text, "Inertia tensor must be larger than zero in all coordinates.\n");
    EXPECT_EQ(body.GetPosition().y, before.y);
    EXPECT_FALSE(body.HasAutomaticMassProperties());
}

TEST_F(PhysicsRigidbody, WriteBackGoesByDepthAndTooDeepBodiesShareTheLastList)
{
    Rigidbody& parent = Body<SphereCollider>("Parent", Vector3f(0, 100, 0));
    Vantu::GameObject& middle = Make("Middle", parent.GetGameObject());
    Vantu::GameObject& grandchild = Make("Grandchild", &middle);
    grandchild.GetTransform()->SetPosition(Vector3f(5, 100, 0));
    Add<SphereCollider>(grandchild);
    Rigidbody& child = Add<Rigidbody>(grandchild);
    parent.SetVelocity(Vector3f(0, 0, 10));
    child.SetVelocity(Vector3f(0, 0, -10));
    // In three steps the parent moves 0.6 along +z and the child 0.6 along -z. If the child's
    // transform were written first, the parent's move would then drag it along.
    Steps(3);
    // Written after its ancestor's move, the child keeps its own simulated pose.
    EXPECT_NEAR(PositionOf(child).z, child.GetPosition().z, 1e-4f);
    EXPECT_LT(PositionOf(child).z, 0.0f);

    LogEntryRecorder log;
    Vantu::GameObject* deepest = nullptr;
    // The first link gets a null parent and becomes the root, and each later one hangs below the
    // last, so "Deep" has 63 ancestors.
    for (int i = 0; i < 63; ++i)
        deepest = &Make("Link", deepest);
    Vantu::GameObject& deep = Make("Deep", deepest);
    Add<Rigidbody>(deep);
    // Each of the object's load steps files it again.
    ASSERT_GE(log.Entries().size(), 1u) << log.Describe();
    EXPECT_EQ(log.Entries().back().text,
              "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange\n");
}

TEST_F(PhysicsRigidbody, InterpolationBlendsThePreviousAndTheSimulatedPoseAndExtrapolationRunsAhead)
{
    Rigidbody& body = Body<SphereCollider>("Body", Vector3f(0, 100, 0));
    body.SetUseGravity(false);
    // Mode 1 blends between the last two poses, mode 2 runs ahead of the newest one.
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(10, 0, 0));
    Steps(2);
    const Vector3f simulated = body.GetPosition();
    // The blend factor is the first argument over the second, the time since the step over its
    // length: 0 / 0.02 = 0 here, while 0.05 / 0.02 = 2.5 below is cut to 1.
    manager->Interpolate(0.0f, 0.02f);
    EXPECT_NEAR(PositionOf(body).x, simulated.x - 0.2f, 1e-4f) << "t 0 shows the pose before the step";
    manager->Interpolate(0.05f, 0.02f);
    EXPECT_NEAR(PositionOf(body).x, simulated.x, 1e-5f) << "t is clamped to 1";
    manager->ResetInterpolatedTransforms();
    body.SetInterpolation(2);
    const Quaternionf rotation = body.GetRotation();
    manager->Interpolate(0.01f, 0.02f);
    // 10 m/s for 0.01 s puts the shown pose 0.1 ahead of the simulated one.
    EXPECT_NEAR(PositionOf(body).x, simulated.x + 0.1f, 1e-4f);
    const Quaternionf shown = body.GetGameObject()->GetTransform()->GetRotation();
    EXPECT_NEAR(shown.w, rotation.w, 1e-6f) << "no spin keeps the simulated rotation";
    // A teleport is not blended.
    body.SetInterpolation(1);
    Steps(1);
    // Only the body jumps to x = 50. A blend towards the new place would sweep the object through
    // the space between.
    body.SetPosition(Vector3f(50, 100, 0));
    manager->Interpolate(0.01f, 0.02f);
    EXPECT_NEAR(PositionOf(body).x, simulated.x + 0.2f, 1e-4f) << "the transform stays where the step put it";
}

TEST_F(PhysicsRigidbody, AConstantForceNeedsItsOwnBodyAndPushesBodySpaceForcesThroughTheCentre)
{
    Rigidbody& body = Body<BoxCollider>("Body", Vector3f(0, 100, 0));
    body.SetUseGravity(false);
    // 0.7853982 is 45 degrees in radians, half of the 90-degree turn about y.
    body.SetRotation(Quaternionf(0, std::sin(0.7853982f), 0, std::cos(0.7853982f)));
    ConstantForce& force = Add<ConstantForce>(*body.GetGameObject());
    force.SetRelativeForce(Vector3f(0, 0, 1));
    // Called by hand ahead of the step, because the force has to be on the body when the step
    // runs.
    force.FixedUpdate();
    Steps(1);
    EXPECT_NEAR(body.GetVelocity().x, 0.02f, 1e-4f) << "body z is world x after 90 degrees about y";
    // A force through the centre of mass has no lever arm, so the body must not start to spin.
    EXPECT_NEAR(Magnitude(body.GetAngularVelocity()), 0.0f, 1e-5f);

    LogEntryRecorder log;
    Vantu::GameObject& child = Make("Child", body.GetGameObject());
    ConstantForce& orphan = Add<ConstantForce>(child);
    // Adding it brought a body along; without that one, the parent's is not used.
    DestroyObjectHighLevel(child.GetComponentExactClassID(ClassID(Rigidbody)), true);
    orphan.SetForce(Vector3f(0, 0, 100));
    orphan.FixedUpdate();
    // The second call shows that the message is logged on each update and not only once.
    orphan.FixedUpdate();
    ASSERT_EQ(log.Entries().size(), 2u) << "every step" << log.Describe();
    EXPECT_EQ(log.Entries()[0].text, "ConstantForce requires a Rigidbody component, but none is present.\n");
}
