/*
 * Exercises the 2D physics components against a real Box2D world, from polygon validation to root
 * motion. The scene tests build game objects through the fixture, step the manager by hand, and
 * compare the transforms with the poses, shapes and masses read back through Box2DAdapter.
 * Transform changes reach the bodies at once, while the bodies' motion returns to the transforms
 * through Step, and through Interpolate for bodies that interpolate. Expected numbers mostly
 * follow from a step of 0.02 seconds, so changing that default shifts many of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Startup/IAnimation.h"

namespace
{
Vector3f PositionOf(Vantu::GameObject& gameObject)
{
    return gameObject.GetTransform()->GetPosition();
}

// The result is in radians about z, the same unit RotationAboutZ takes.
float AngleOf(Vantu::GameObject& gameObject)
{
    return RotationAngle2D(gameObject.GetTransform()->GetRotation());
}
}  // namespace

class Physics2DWorldScene : public Physics2DWorldTest
{
protected:
    // An interpolated circle body without gravity, gliding along +x at 10 a second.
    Rigidbody2D& AddGlidingBody(Vantu::GameObject& object)
    {
        Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
        Add<CircleCollider2D>(object, "CircleCollider2D");
        body.SetInterpolate(Rigidbody2D::kInterpolate);
        body.SetGravityScale(0.0f);
        // At 10 a second, a step of 0.02 advances x by 0.2. The interpolation tests derive their
        // positions from that figure, and with no gravity y must stay where it began.
        Box2DAdapter::SetLinearVelocity(body.GetBody(), Vector2f(10, 0));
        return body;
    }
};

TEST(Physics2DPolygon, ValidityFollowsWeldHullAndArea)
{
    const Vector2f collinear[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    const Vector2f square6[] = {{0, 0}, {0.06f, 0}, {0.06f, 0.06f}, {0, 0.06f}};
    const Vector2f square4[] = {{0, 0}, {0.04f, 0}, {0.04f, 0.04f}, {0, 0.04f}};
    // The first eight points form a valid polygon and all nine do not, because Box2D's polygons
    // hold at most eight vertices.
    const Vector2f nine[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {-1, 1}};
    const Vector2f thin[] = {{0, 0}, {1, 0}, {1, 0.04f}, {0, 0.04f}};
    const Vector2f triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    const Vector2f withNaN[] = {{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0, 1}};
    struct Case
    {
        const Vector2f* points;
        int count;
        bool valid;
    };
    // The other cases sit on both sides of a limit. A square with sides of 0.06 passes and one of
    // 0.04 fails, as does the thin box, whose length of 1 does not make up for its 0.04 height.
    // Collinear points enclose no area, two points are no polygon, and one NaN coordinate rejects
    // the whole shape.
    const Case cases[] = {{collinear, 4, false}, {square6, 4, true},   {square4, 4, false},
                          {nine, 9, false},      {nine, 8, true},      {thin, 4, false},
                          {triangle, 3, true},   {triangle, 2, false}, {withNaN, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidPolygon(c.points, c.count), c.valid) << c.count << " points at " << c.points[1].x;
}

TEST_F(Physics2DWorldScene, ABoxComesToRestOnAGroundBoxAtItsSkinDistance)
{
    Add<BoxCollider2D>(MakeObject("ground"), "BoxCollider2D");
    Vantu::GameObject& falling = MakeObject("falling", Vector3f(0, 1.5f, 2.0f));
    Add<BoxCollider2D>(falling, "BoxCollider2D");
    Rigidbody2D& body = Add<Rigidbody2D>(falling, "Rigidbody2D");
    ASSERT_NE(body.GetBody(), nullptr);
    // 200 steps of 0.02 are four simulated seconds, enough for a fall of about half a unit and for
    // the body to go to sleep. The expected height works out at 1 + 0.02 - 0.005 = 1.015.
    Steps(200);
    // Both skins touch, less the contact slop the solver leaves.
    EXPECT_NEAR(PositionOf(falling).y, 1.0f + 2.0f * 0.01f - 0.005f, 0.03f);
    EXPECT_NEAR(PositionOf(falling).x, 0.0f, 0.001f);
    // The simulation knows only x and y, so the write-back has to carry the depth through
    // untouched. That is why the comparison is exact.
    EXPECT_EQ(PositionOf(falling).z, 2.0f);
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(Physics2DWorldScene, FixturesGoOnTheNearestBodyAndMoveWhenABodyComesAbove)
{
    Vantu::GameObject& root = MakeObject("root");
    Vantu::GameObject& child = MakeObject("child", Vector3f(1, 0, 0), &root);
    CircleCollider2D& circle = Add<CircleCollider2D>(child, "CircleCollider2D");
    ASSERT_EQ(circle.GetFixtureCount(), 1);
    // With no rigidbody above it, a collider goes on the shared static ground body. Its shape is
    // then expressed in that body's frame, so the centre is the world position (1, 0).
    EXPECT_EQ(circle.GetBody(), GetStaticGroundBody());
    EXPECT_EQ(circle.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(Box2DAdapter::GetFixtureShape(circle.GetFixture(0)).centre, Vector2f(1, 0));

    Rigidbody2D& rootBody = Add<Rigidbody2D>(root, "Rigidbody2D");
    EXPECT_EQ(circle.GetAttachedRigidbody(), &rootBody);
    // The fixture must leave the ground when it moves to the new body, or the circle would collide
    // twice.
    EXPECT_FALSE(Box2DAdapter::HasFixtures(GetStaticGroundBody()));
    // The child's own body wins over its parent's.
    Rigidbody2D& childBody = Add<Rigidbody2D>(child, "Rigidbody2D");
    EXPECT_EQ(circle.GetAttachedRigidbody(), &childBody);
    // Measured from a body on its own object, the circle has no offset, so the centre changes from
    // (1, 0) to (0, 0).
    EXPECT_EQ(Box2DAdapter::GetFixtureShape(circle.GetFixture(0)).centre, Vector2f(0, 0));

    // Destroying a body hands its colliders up the hierarchy, then to the ground.
    DestroyObjectHighLevel(&childBody);
    EXPECT_EQ(circle.GetAttachedRigidbody(), &rootBody);
    DestroyObjectHighLevel(&rootBody);
    EXPECT_EQ(circle.GetBody(), GetStaticGroundBody());
    // The one body left is the ground body, so neither destroyed rigidbody left its Box2D body
    // behind.
    EXPECT_EQ(Box2DAdapter::GetBodyCount(GetBox2DWorld()), 1);

    // Disabling and deactivating take the fixtures away.
    circle.SetEnabled(false);
    EXPECT_EQ(circle.GetFixtureCount(), 0);
    circle.SetEnabled(true);
    EXPECT_EQ(circle.GetFixtureCount(), 1);
    child.SetActive(false);
    EXPECT_EQ(circle.GetFixtureCount(), 0);
    // The query works on the fixtures. While the object is inactive, even the circle's own centre
    // counts as a miss.
    EXPECT_FALSE(circle.OverlapPoint(Vector2f(1, 0)));
    child.SetActive(true);
    EXPECT_TRUE(circle.OverlapPoint(Vector2f(1, 0)));
    EXPECT_FALSE(circle.OverlapPoint(Vector2f(3, 0)));
}

TEST_F(Physics2DWorldScene, MovingAColliderRelativeToItsBodyRebuildsItsFixtures)
{
    Vantu::GameObject& root = MakeObject("root");
    Vantu::GameObject& child = MakeObject("child", Vector3f(1, 0, 0), &root);
    Add<Rigidbody2D>(root, "Rigidbody2D");
    BoxCollider2D& box = Add<BoxCollider2D>(child, "BoxCollider2D");
    // The fixture's address tells whether a rebuild happened. Moving the root carries the body and
    // the child together, so their relative pose is unchanged and the fixture has to survive.
    b2Fixture* first = box.GetFixture(0);
    root.GetTransform()->SetPosition(Vector3f(4, 0, 0));
    EXPECT_EQ(box.GetFixture(0), first) << "moving the body's own object keeps the fixtures";
    child.GetTransform()->SetLocalPosition(Vector3f(2, 0, 0));
    ASSERT_EQ(box.GetFixtureCount(), 1);
    // Here the local x goes from 1 to 2, which changes the pose relative to the body. The shape's
    // centre is checked instead of the address, since a new fixture may be allocated where the old
    // one was.
    const Box2DAdapter::ShapeDefinition shape = Box2DAdapter::GetFixtureShape(box.GetFixture(0));
    EXPECT_NEAR(shape.centre.x, 2.0f, 1e-5f);
    EXPECT_NEAR(shape.centre.y, 0.0f, 1e-5f);
}

TEST_F(Physics2DWorldScene, ShapesFollowRotationAndScaleAndDegenerateBoxesAreNotBuilt)
{
    Vantu::GameObject& turned = MakeObject("turned");
    turned.GetTransform()->SetRotation(RotationAboutZ(30.0f * 0.017453292f));
    BoxCollider2D& box = Add<BoxCollider2D>(turned, "BoxCollider2D");
    ASSERT_EQ(box.GetFixtureCount(), 1);
    Box2DAdapter::ShapeDefinition shape = Box2DAdapter::GetFixtureShape(box.GetFixture(0));
    ASSERT_EQ(shape.pointCount, 4);
    // The hull starts at the corner with the largest x: (0.5, -0.5) turned by 30 degrees.
    EXPECT_NEAR(shape.points[0].x, 0.6830127f, 1e-5f);
    // The corner is (0.5 cos 30 + 0.5 sin 30, 0.5 sin 30 - 0.5 cos 30), or (0.683, -0.183). No
    // rigidbody carries the turn here, so it has to be part of the points themselves.
    EXPECT_NEAR(shape.points[0].y, -0.1830127f, 1e-5f);

    struct ScaleCase
    {
        Vector3f scale;
        float radius;
    };
    // The radius of 1 is multiplied by the larger magnitude of the x and y scales: (2, 3) gives 3,
    // and (-2, 1) gives 2 because the sign is dropped. A vanishing scale stops at 0.0001, so the
    // circle keeps a fixture.
    const ScaleCase scales[] = {{{2, 3, 1}, 3.0f}, {{-2, 1, 1}, 2.0f}, {{1e-9f, 1e-9f, 1}, 0.0001f}};
    Vantu::GameObject& scaled = MakeObject("scaled", Vector3f(10, 0, 0));
    CircleCollider2D& circle = Add<CircleCollider2D>(scaled, "CircleCollider2D");
    circle.SetRadius(1.0f);
    for (const ScaleCase& c : scales)
    {
        // Setting the scale is enough to refresh the fixture; no step or explicit rebuild comes
        // between this and the check.
        scaled.GetTransform()->SetLocalScale(c.scale);
        ASSERT_EQ(circle.GetFixtureCount(), 1);
        EXPECT_FLOAT_EQ(Box2DAdapter::GetFixtureShape(circle.GetFixture(0)).radius, c.radius);
    }

    struct SizeCase
    {
        Vector2f stored;
        Vector2f checked;
        int fixtures;
    };
    // Repairing a size and building from it are separate decisions. A NaN in x resets both
    // components to 1, and a width of 0 is raised to 0.0001, which is still too thin to build. A
    // width of 0.04 is kept as stored yet gets no fixture, while 0.06 gets one.
    const SizeCase sizes[] = {{{std::numeric_limits<float>::quiet_NaN(), 2}, {1, 1}, 1},
                              {{0, 2}, {0.0001f, 2}, 0},
                              {{0.04f, 2}, {0.04f, 2}, 0},
                              {{0.06f, 2}, {0.06f, 2}, 1}};
    Vantu::GameObject& sized = MakeObject("sized", Vector3f(-10, 0, 0));
    BoxCollider2D& sizedBox = Add<BoxCollider2D>(sized, "BoxCollider2D");
    for (const SizeCase& c : sizes)
    {
        sizedBox.SetSize(c.stored);
        sizedBox.CheckConsistency();
        EXPECT_EQ(sizedBox.GetSize(), c.checked);
        sizedBox.RecreateCollider(false, nullptr);
        EXPECT_EQ(sizedBox.GetFixtureCount(), c.fixtures) << c.stored.x;
    }
}

// The mass set on the body is the total, whatever colliders hang below it. Solid colliders decide
// only where the centre lies and how large the inertia is.
TEST_F(Physics2DWorldScene, MassAndCentreComeFromTheBodyAndItsSolidColliders)
{
    Vantu::GameObject& object = MakeObject("object");
    Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
    body.SetMass(2.0f);
    // Only a trigger: centre at the origin, inertia 1.
    Vantu::GameObject& sensorChild = MakeObject("sensor", Vector3f(3, 0, 0), &object);
    BoxCollider2D& sensor = Add<BoxCollider2D>(sensorChild, "BoxCollider2D");
    sensor.SetIsTrigger(true);
    sensor.RecreateCollider(false, nullptr);
    ASSERT_EQ(sensor.GetAttachedRigidbody(), &body);
    EXPECT_TRUE(Box2DAdapter::IsSensor(sensor.GetFixture(0)));
    EXPECT_FLOAT_EQ(Box2DAdapter::GetMass(body.GetBody()), 2.0f);
    // The trigger sits at x = 3, so a centre still at the origin shows that it takes no part in
    // the mass calculation.
    EXPECT_EQ(Box2DAdapter::GetLocalCenter(body.GetBody()), Vector2f(0, 0));
    EXPECT_FLOAT_EQ(Box2DAdapter::GetInertia(body.GetBody()), 1.0f);

    // A 2 x 1 box at (0, 1): the centre moves there, the mass stays 2.
    Vantu::GameObject& solidChild = MakeObject("solid", Vector3f(0, 1, 0), &object);
    BoxCollider2D& solid = Add<BoxCollider2D>(solidChild, "BoxCollider2D");
    solid.SetSize(Vector2f(2, 1));
    solid.RecreateCollider(false, nullptr);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetMass(body.GetBody()), 2.0f);
    EXPECT_NEAR(Box2DAdapter::GetLocalCenter(body.GetBody()).x, 0.0f, 1e-5f);
    // The trigger is still attached at (3, 0). The centre lands exactly on the solid box and not
    // somewhere between the two.
    EXPECT_NEAR(Box2DAdapter::GetLocalCenter(body.GetBody()).y, 1.0f, 1e-5f);
    // A rectangle's inertia about its centre: m (w² + h²) / 12.
    EXPECT_NEAR(Box2DAdapter::GetInertia(body.GetBody()), 2.0f * (4.0f + 1.0f) / 12.0f, 1e-3f);

    body.SetMass(5.0f);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetMass(body.GetBody()), 5.0f);
    body.SetFixedAngle(true);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetInertia(body.GetBody()), 0.0f);
    // Box2D gives a kinematic body zero mass. The component keeps its 5 through the switch, and
    // going back to dynamic has to restore it.
    body.SetIsKinematic(true);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetMass(body.GetBody()), 0.0f);
    body.SetIsKinematic(false);
    EXPECT_FLOAT_EQ(Box2DAdapter::GetMass(body.GetBody()), 5.0f);
}

TEST_F(Physics2DWorldScene, WriteBackVisitsParentsBeforeChildrenAndKeepsTilt)
{
    Vantu::GameObject& parent = MakeObject("parent", Vector3f(0, 5, 0));
    Vantu::GameObject& child = MakeObject("child", Vector3f(2, 5, 0), &parent);
    Rigidbody2D& parentBody = Add<Rigidbody2D>(parent, "Rigidbody2D");
    Rigidbody2D& childBody = Add<Rigidbody2D>(child, "Rigidbody2D");
    Add<CircleCollider2D>(parent, "CircleCollider2D");
    Add<CircleCollider2D>(child, "CircleCollider2D");
    EXPECT_TRUE(manager->IsInDepthList(parentBody, 0));
    // The lists are kept by depth, the root in list 0 and its child in list 1. Writing a parent's
    // transform drags its children along, so the child must be written later. In the opposite
    // order the parent's fall would be added to the child's own.
    EXPECT_TRUE(manager->IsInDepthList(childBody, 1));
    // The child sinks twice as fast; the parent's write moves it, its own pose wins.
    childBody.SetGravityScale(2.0f);
    // A tilt about x stays; only the turn about z follows the body.
    const Quaternionf tilt(std::sin(0.25f), 0.0f, 0.0f, std::cos(0.25f));
    parent.GetTransform()->SetRotation(tilt);
    Steps(10);
    Vector2f childPosition;
    float childAngle;
    Box2DAdapter::GetPose(childBody.GetBody(), childPosition, childAngle);
    EXPECT_NEAR(PositionOf(child).x, childPosition.x, 1e-4f);
    EXPECT_NEAR(PositionOf(child).y, childPosition.y, 1e-4f);
    // In ten steps the parent falls about 0.22 and the child, at double gravity, about 0.43.
    EXPECT_LT(PositionOf(child).y, PositionOf(parent).y);
    const Quaternionf rotation = parent.GetTransform()->GetRotation();
    EXPECT_NEAR(rotation.x, tilt.x, 1e-5f);
    EXPECT_NEAR(rotation.w, tilt.w, 1e-5f);
}

TEST_F(Physics2DWorldScene, InterpolationShowsPreviousAndCurrentPosesAndWaitsForAStep)
{
    Vantu::GameObject& object = MakeObject("object", Vector3f(0, 10, 0));
    Rigidbody2D& body = AddGlidingBody(object);
    // The interpolation list is rebuilt by the first step; before it nothing moves.
    manager->Interpolate(0.01f, 0.02f);
    EXPECT_EQ(PositionOf(object).x, 0.0f);
    manager->Step(0.02f);
    EXPECT_TRUE(manager->IsInterpolating(body));
    EXPECT_FALSE(body.GetInterpolation().hasPreviousPose) << "the first step had no pose before it";
    manager->Interpolate(0.01f, 0.02f);
    // With only one pose known, the current one is shown whole: x is 0.2, not the 0.1 that lies
    // halfway to it.
    EXPECT_NEAR(PositionOf(object).x, 0.2f, 1e-5f);
    manager->Step(0.02f);
    struct Case
    {
        float elapsed;
        float x;
    };
    // After the second step the previous x is 0.2 and the current one 0.4. The shown x is 0.2 +
    // 0.2 * elapsed / 0.02, with the fraction held between 0 and 1: 0.01 gives 0.3, while -0.01
    // and 0.05 stop at the two ends.
    const Case cases[] = {{-0.01f, 0.2f}, {0.0f, 0.2f}, {0.01f, 0.3f}, {0.02f, 0.4f}, {0.05f, 0.4f}};
    for (const Case& c : cases)
    {
        manager->Interpolate(c.elapsed, 0.02f);
        EXPECT_NEAR(PositionOf(object).x, c.x, 1e-4f) << c.elapsed;
        EXPECT_NEAR(PositionOf(object).y, 10.0f, 1e-5f);
    }
    // Extrapolation is not clamped.
    body.SetInterpolate(Rigidbody2D::kExtrapolate);
    manager->Interpolate(0.05f, 0.02f);
    // Extrapolation starts from the current pose and follows the velocity: 0.4 + 10 * 0.05 = 0.9.
    EXPECT_NEAR(PositionOf(object).x, 0.9f, 1e-4f);
    // A teleport stops interpolation until the next step.
    body.SetInterpolate(Rigidbody2D::kInterpolate);
    object.GetTransform()->SetPosition(Vector3f(7, 10, 0));
    EXPECT_FALSE(body.GetInterpolation().hasPreviousPose);
    manager->Interpolate(0.01f, 0.02f);
    // The comparison is exact because nothing may be written here. Blending from the pose before
    // the teleport would sweep the object across the gap.
    EXPECT_EQ(PositionOf(object).x, 7.0f);
}

// The interpolation's writes skip the change dispatch for an object with
// nothing but the physics components: one that gained a listener after the
// body joined the list, or whose child listens, is still told.
TEST_F(Physics2DWorldScene, InterpolationStillTellsListenersAddedLaterAndChildren)
{
    for (const bool onChild : {false, true})
    {
        Vantu::GameObject& object = MakeObject("object", Vector3f(0, 10, 0));
        AddGlidingBody(object);
        manager->Step(0.02f);
        // The second step supplies the previous pose; without it the next calls would have nothing
        // to blend and the object would not move between them.
        manager->Step(0.02f);
        manager->Interpolate(0.01f, 0.02f);
        // The camera arrives only after the body has joined the interpolation list, on the object
        // itself in the first round and on a new child in the second.
        Vantu::GameObject& holder = onChild ? MakeObject("child", Vector3f(0, 10, 0), &object) : object;
        Camera& camera = Add<Camera>(holder, "Camera");
        // The camera keeps its matrix until its transform tells it otherwise.
        EXPECT_NEAR(camera.GetWorldToCameraMatrix()[12], -PositionOf(holder).x, 1e-4f) << onChild;
        const float before = PositionOf(object).x;
        manager->Interpolate(0.02f, 0.02f);
        // Going from half a step to a whole one moves x from 0.3 to 0.4. This guards the camera
        // check below, which would pass trivially if the object stood still.
        EXPECT_GT(PositionOf(object).x, before + 0.05f) << onChild;
        EXPECT_NEAR(camera.GetWorldToCameraMatrix()[12], -PositionOf(holder).x, 1e-4f) << onChild;
        manager->Step(0.02f);
        manager->Interpolate(0.01f, 0.02f);
        // After the third step the poses are 0.4 and 0.6, so halfway is 0.5, up from 0.3.
        EXPECT_GT(PositionOf(object).x, before + 0.1f) << onChild;
        EXPECT_NEAR(camera.GetWorldToCameraMatrix()[12], -PositionOf(holder).x, 1e-4f) << onChild;
    }
}

// Both writers keep the body's transform from the last rebuild of the lists.
// Adding a transform of the other kind merges the two and destroys the old
// one: the writers must reach the kept one, never the destroyed one.
TEST_F(Physics2DWorldScene, WritersFollowATransformReplacedOnTheGameObject)
{
    Vantu::GameObject& object = MakeObject("object", Vector3f(0, 10, 0));
    Rigidbody2D& body = AddGlidingBody(object);
    manager->Step(0.02f);
    manager->Step(0.02f);
    Transform* old = object.GetTransform();
    ASSERT_NE(AddComponentByName(object, "RectTransform", nullptr), nullptr);
    ASSERT_NE(object.GetTransform(), old) << "the plain transform was kept; the case shows nothing";
    // Interpolation runs before any step, so no rebuild of the lists has happened since the swap.
    // The step after it puts the pose write-back through the same change.
    manager->Interpolate(0.01f, 0.02f);
    manager->Step(0.02f);
    Vector2f position;
    float angle;
    Box2DAdapter::GetPose(body.GetBody(), position, angle);
    EXPECT_NEAR(PositionOf(object).x, position.x, 1e-5f);
    manager->Step(0.02f);
    manager->Interpolate(0.01f, 0.02f);
    Box2DAdapter::GetPose(body.GetBody(), position, angle);
    // Half of a 0.02 step at 10 a second is 0.1.
    EXPECT_NEAR(PositionOf(object).x, position.x - 0.1f, 1e-4f) << "half a step behind the body";
}

TEST_F(Physics2DWorldScene, TransformMovesReachTheBodyAndSleepingBodiesAreNotWritten)
{
    Vantu::GameObject& object = MakeObject("object");
    Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
    object.GetTransform()->SetPosition(Vector3f(3, 4, 0));
    object.GetTransform()->SetRotation(RotationAboutZ(0.5f));
    Vector2f position;
    float angle;
    // No step has run yet, so the pose read here was passed on by the transform setters
    // themselves.
    Box2DAdapter::GetPose(body.GetBody(), position, angle);
    EXPECT_EQ(position, Vector2f(3, 4));
    EXPECT_NEAR(angle, 0.5f, 1e-5f);

    Box2DAdapter::SetAwake(body.GetBody(), false);
    // The body is moved away from its transform on purpose, so that a write-back would show as x =
    // 9. It is put to sleep again afterwards so that the step finds it asleep whatever the move
    // did.
    Box2DAdapter::SetPose(body.GetBody(), Vector2f(9, 9), 0.0f);
    Box2DAdapter::SetAwake(body.GetBody(), false);
    Steps(1);
    EXPECT_EQ(PositionOf(object).x, 3.0f);
    EXPECT_NEAR(AngleOf(object), 0.5f, 1e-5f);
}

TEST_F(Physics2DWorldScene, SleepingModesAndTheWorldsRecreation)
{
    Vantu::GameObject& object = MakeObject("object");
    Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
    // Loaded from a file, the body is built from the stored values alone.
    body.DestroyBody(0);
    body.SetSleepingMode(Rigidbody2D::kStartAsleep);
    // The body was destroyed above, so this call has to create a new one, and the sleeping mode
    // set beforehand applies from its creation.
    body.OnAfterLoad(kAfterLoadIntegrated);
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_TRUE(body.IsSleeping());
    // The mode changes while the body is asleep, so it must also wake the body and not merely keep
    // a waking one from sleeping.
    body.SetSleepingMode(Rigidbody2D::kNeverSleep);
    Steps(100);
    EXPECT_FALSE(body.IsSleeping());

    // A world that still holds a body stays; an empty one is made afresh.
    b2World* world = GetBox2DWorld();
    settings->SetGravity(Vector2f(0, -1));
    Physics2DWorld::RecreateIfEmpty();
    EXPECT_EQ(GetBox2DWorld(), world);
    DestroyObjectHighLevel(&body);
    Physics2DWorld::RecreateIfEmpty();
    EXPECT_EQ(Box2DAdapter::GetGravity(GetBox2DWorld()), Vector2f(0, -1));
    // The ground body is the one counted here. A world holding nothing else counts as empty for
    // the recreation.
    EXPECT_EQ(Box2DAdapter::GetBodyCount(GetBox2DWorld()), 1);
}

TEST_F(Physics2DWorldScene, StoredVersionOneCentreBecomesTheOffset)
{
    Vantu::GameObject& object = MakeObject("object");
    object.SetActive(false);
    BoxCollider2D& stored = Add<BoxCollider2D>(object, "BoxCollider2D");
    stored.SetOffset(Vector2f(1, 2));
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransferTypeTree(generate);
    // The tree is generated from the current class and then altered to describe older data:
    // version 1, with the offset under its former name. The bytes need no change, because the
    // stream holds values in order without names.
    tree.GetNode(tree.Root()).m_Version = 1;
    tree.SetFieldName(tree.Root().FindByPath("m_Offset"), "m_Center");
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { stored.VirtualTransferStreamWrite(transfer); });
    BoxCollider2D& read = Add<BoxCollider2D>(object, "BoxCollider2D");
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // The safe read matches fields by name against the stored tree. That tree has no m_Offset, so
    // (1, 2) can arrive only through the conversion from m_Center.
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(read.GetOffset(), Vector2f(1, 2));
}

TEST_F(Physics2DWorldScene, ForcesAndImpulsesMoveOnlyDynamicBodies)
{
    Vantu::GameObject& object = MakeObject("object");
    object.GetTransform()->SetRotation(RotationAboutZ(1.5707964f));
    Rigidbody2D& body = Add<Rigidbody2D>(object, "Rigidbody2D");
    Add<CircleCollider2D>(object, "CircleCollider2D");
    body.SetGravityScale(0.0f);
    body.SetMass(2.0f);
    body.SetAngularDrag(0.0f);
    body.OnAfterLoad(kAfterLoadDefault);
    // An impulse of 4 on a mass of 2; turned by the body's quarter turn.
    body.AddRelativeForce(Vector2f(4, 0), true);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, 2.0f, 1e-5f);
    body.AddForce(Vector2f(100, 0), false);
    Steps(1, 0.01f);
    // A plain force acts over the following step instead of at once: 100 / 2 * 0.01 adds 0.5 to
    // the velocity.
    EXPECT_NEAR(body.GetVelocity().x, 100.0f / 2.0f * 0.01f, 1e-4f);
    const float inertia = Box2DAdapter::GetInertia(body.GetBody());
    // An angular impulse equal to the inertia adds exactly one radian a second, which is reported
    // as 57.29578 degrees.
    body.AddTorque(inertia, true);
    EXPECT_NEAR(body.GetAngularVelocityDegrees(), 57.29578f, 1e-3f);

    body.SetIsKinematic(true);
    // Becoming kinematic drops the velocity gathered so far, and the impulses that follow must not
    // bring any back.
    EXPECT_EQ(body.GetVelocity(), Vector2f(0, 0));
    body.AddForce(Vector2f(0, 10), true);
    body.AddRelativeForce(Vector2f(0, 10), true);
    body.AddTorque(5.0f, true);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0, 0));
    EXPECT_EQ(body.GetAngularVelocityDegrees(), 0.0f);

    // Without a body every question answers zero.
    body.DestroyBody(0);
    body.AddForce(Vector2f(1, 1), true);
    body.AddRelativeForce(Vector2f(1, 1), true);
    EXPECT_EQ(body.GetVelocity(), Vector2f(0, 0));
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_FALSE(body.IsBodyActive());
}

TEST_F(Physics2DWorldScene, RootMotionMovesKinematicBodiesAndSteersDynamicOnes)
{
    Object* previousTime = GetManagerFromTable(kTimeManagerSlot);
    TimeManager* time = MakeLiveObject<TimeManager>();
    SetManagerSlot(kTimeManagerSlot, time);
    LoadTimeSettings(*time, 0.02f, 1.0f, 1.0f);
    // The update gives the new manager a frame time; the inverse delta read below has to be above
    // zero.
    time->Update();
    struct Restore
    {
        Object* previous;
        TimeManager* made;
        // A destructor does the clean-up because a failing ASSERT returns from the test early. The
        // previous manager is back in the slot before the temporary one is destroyed.
        ~Restore()
        {
            SetManagerSlot(kTimeManagerSlot, previous);
            DestroySingleObject(made);
        }
    } restore{previousTime, time};
    const float k = time->GetInvDeltaTime();
    ASSERT_GT(k, 0.0f);
    const float fixedStep = time->GetFixedDeltaTime();
    // This is the sine and cosine of 45 degrees, so the quaternion (0, 0, quarter, quarter) turns
    // by 90 degrees about z.
    const float quarter = 0.70710677f;
    auto send = [](Vantu::GameObject& object, AnimatorRootMotion& motion)
    {
        MessageData data;
        // The message carries a pointer to the record, so the handled flag set by the receiver is
        // visible to the test.
        data.SetData<AnimatorRootMotion*>(&motion, MessageIdentifier::kRootMotionParameter);
        object.SendMessageAny(kOnAnimatorMoveBuiltin, data);
    };

    Vantu::GameObject& carried = MakeObject("carried", Vector3f(1, 2, 0));
    Rigidbody2D& kinematic = Add<Rigidbody2D>(carried, "Rigidbody2D");
    kinematic.SetIsKinematic(true);
    AnimatorRootMotion lift{{0.5f, 0.25f, 3.0f}, {0, 0, quarter, quarter}, 1.0f, false};
    send(carried, lift);
    EXPECT_TRUE(lift.handled);
    Vector2f position;
    float angle;
    Box2DAdapter::GetPose(kinematic.GetBody(), position, angle);
    // The kinematic body takes the motion at once, without a step: (1, 2) plus (0.5, 0.25) is
    // (1.5, 2.25). The 3 along z has no place in a 2D pose.
    EXPECT_NEAR(position.x, 1.5f, 1e-5f);
    EXPECT_NEAR(position.y, 2.25f, 1e-5f);
    EXPECT_NEAR(angle, 1.5707964f, 1e-5f);
    // A record someone already applied is left alone.
    send(carried, lift);
    Box2DAdapter::GetPose(kinematic.GetBody(), position, angle);
    // Applied a second time, the record would have moved x to 2.
    EXPECT_NEAR(position.x, 1.5f, 1e-5f);

    struct Case
    {
        float weight;
        float vy;  // after one step from a fall of -2 m/s with the animation asking for +1 m/s
    } cases[] = {{1.0f, -2.0f - 9.81f * fixedStep}, {0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Vantu::GameObject& walker = MakeObject("walker");
        Rigidbody2D& body = Add<Rigidbody2D>(walker, "Rigidbody2D");
        Add<CircleCollider2D>(walker, "CircleCollider2D");
        body.SetMass(2.0f);
        body.OnAfterLoad(kAfterLoadDefault);
        Box2DAdapter::SetLinearVelocity(body.GetBody(), Vector2f(0, -2));
        // The record holds a displacement for one frame. Dividing by k here makes the resulting
        // velocity 0.5 and 1 a second whatever the frame time is.
        AnimatorRootMotion motion{{0.5f / k, 1.0f / k, 0.0f}, {0, 0, quarter, quarter}, c.weight, false};
        send(walker, motion);
        EXPECT_TRUE(motion.handled);
        EXPECT_NEAR(body.GetVelocity().x, 0.5f, 1e-4f);
        Steps(1, fixedStep);
        EXPECT_NEAR(body.GetVelocity().y, c.vy, 1e-3f) << c.weight;
        Box2DAdapter::GetPose(body.GetBody(), position, angle);
        // The turn is handed over as a spin sized for the fixed step: a quarter turn in 0.02
        // seconds is about 78.5 radians a second.
        EXPECT_NEAR(angle, 1.5707964f, 1e-4f) << "turned in exactly one step";
    }
}
