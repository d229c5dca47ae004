/*
 * Checks which collider pairs the collision listener records and how a record changes as contacts
 * begin, last, are re-created and end. The tests place colliders, run world steps and then look a
 * pair up; a null result means that the listener holds no record for it. Gravity is off by
 * default, so bodies move only where a test gives them a velocity, a position or gravity of its
 * own. Later tests cover moving triggers, which must find static and moving neighbours alike. Most
 * positions are picked by their distance to a default unit box or a circle of radius 0.5.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

namespace
{
enum BodyKind
{
    kStatic,
    kKinematic,
    kDynamic
};

const char* const kBodyNames[] = {"static", "kinematic", "dynamic"};
}  // namespace

class Physics2DContacts : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, 0));
    }

    // A static box is one without a rigid body. The trigger flag is set once the collider exists,
    // so the collider is rebuilt afterwards to take it up.
    BoxCollider2D& MakeBox(const char* name, Vector3f position, BodyKind kind, bool trigger)
    {
        Vantu::GameObject& object = MakeObject(name, position);
        BoxCollider2D& box = Add<BoxCollider2D>(object, "BoxCollider2D");
        if (kind != kStatic)
            Add<Rigidbody2D>(object, "Rigidbody2D").SetIsKinematic(kind == kKinematic);
        if (trigger)
        {
            box.SetIsTrigger(true);
            box.RecreateCollider(false, nullptr);
        }
        return box;
    }

    const CollisionListener2D::Record* Find(const Collider2D& a, const Collider2D& b)
    {
        return GetCollisionListener2D().FindRecord(a, b);
    }
};

TEST_F(Physics2DContacts, BodyKindsAndTriggersDecideWhichPairsTouch)
{
    int column = 0;
    for (int kindA = kStatic; kindA <= kDynamic; ++kindA)
    {
        for (int kindB = kStatic; kindB <= kDynamic; ++kindB)
        {
            for (int triggers = 0; triggers < 4; ++triggers)
            {
                const bool triggerA = (triggers & 1) != 0;
                const bool triggerB = (triggers & 2) != 0;
                // Each pair far from the others.
                const Vector3f at((float)(column++) * 10.0f, 0, 0);
                BoxCollider2D& a = MakeBox("a", at, (BodyKind)kindA, triggerA);
                BoxCollider2D& b = MakeBox("b", at + Vector3f(0.5f, 0, 0), (BodyKind)kindB, triggerB);
                Steps(1);
                // The ground body carries every collider without a rigid
                // body, and a body never touches itself.
                const bool bothStatic = kindA == kStatic && kindB == kStatic;
                // A pair needs a dynamic body or a trigger. Two kinematic boxes make no record,
                // but a kinematic trigger over a static box does; a static trigger over a static
                // box does not.
                const bool expected = !bothStatic && (kindA == kDynamic || kindB == kDynamic || triggerA || triggerB);
                const CollisionListener2D::Record* record = Find(a, b);
                EXPECT_EQ(record != nullptr, expected) << kBodyNames[kindA] << (triggerA ? " trigger" : "") << " with "
                                                       << kBodyNames[kindB] << (triggerB ? " trigger" : "");
                if (record != nullptr)
                {
                    // The enter is already dealt with inside the step that finds the pair, so
                    // after one step the record has moved on to staying.
                    EXPECT_EQ(record->message.state, CollisionListener2D::kStaying);
                    EXPECT_EQ(record->message.isTrigger != 0, triggerA || triggerB);
                }
                // Switched off, so that finished pairs take no part in the steps of the later
                // ones.
                a.GetGameObject()->SetActive(false);
                b.GetGameObject()->SetActive(false);
            }
        }
    }
}

TEST_F(Physics2DContacts, ManyTouchingFixturesOfOnePairMakeOneRecord)
{
    // Two U shapes whose arms meet: two convex pieces each touch.
    Vantu::GameObject& left = MakeObject("left");
    PolygonCollider2D& u = Add<PolygonCollider2D>(left, "PolygonCollider2D");
    Polygon2D::Path path;
    for (Vector2f p : {Vector2f(0, 0), Vector2f(3, 0), Vector2f(3, 3), Vector2f(2, 3), Vector2f(2, 1), Vector2f(1, 1),
                       Vector2f(1, 3), Vector2f(0, 3)})
        path.push_back(p);
    u.GetPolygon().SetPath(0, path);
    u.RecreateCollider(false, nullptr);
    // The U is concave and has to be split into several convex fixtures; with a single one the
    // test would prove nothing about merging.
    ASSERT_GT(u.GetFixtureCount(), 1);
    // The lid is 3 wide and 1 high, so its underside lies at 3.4 - 0.5 = 2.9, which is 0.1 into
    // the tops of both arms at y 3.
    Vantu::GameObject& top = MakeObject("top", Vector3f(1.5f, 3.4f, 0));
    BoxCollider2D& lid = Add<BoxCollider2D>(top, "BoxCollider2D");
    lid.SetSize(Vector2f(3, 1));
    lid.RecreateCollider(false, nullptr);
    Rigidbody2D& body = Add<Rigidbody2D>(top, "Rigidbody2D");
    body.SetSleepingMode(Rigidbody2D::kNeverSleep);
    Steps(1);
    const CollisionListener2D::Record* record = Find(u, lid);
    ASSERT_NE(record, nullptr);
    // One record counts both touching fixture pairs instead of there being one record for each.
    EXPECT_EQ(record->message.touchCount, 2);
    EXPECT_EQ(record->message.state, CollisionListener2D::kStaying);
    EXPECT_EQ(GetCollisionListener2D().GetRecordCount(), 1);
    EXPECT_GT(record->message.pointCount, 0);
    // Moving the lid away ends both touches: the record goes after its exit.
    top.GetTransform()->SetPosition(Vector3f(20, 20, 0));
    Steps(2);
    EXPECT_EQ(Find(u, lid), nullptr);
}

TEST_F(Physics2DContacts, ATriggerBeginsAgainstThePositionSolvedInTheStepItIsReached)
{
    BoxCollider2D& wall = MakeBox("wall", Vector3f(0, 0, 0), kStatic, false);
    Vantu::GameObject& mover = MakeObject("mover", Vector3f(-1.2f, 0, 0));
    CircleCollider2D& sensor = Add<CircleCollider2D>(mover, "CircleCollider2D");
    sensor.SetIsTrigger(true);
    sensor.RecreateCollider(false, nullptr);
    Rigidbody2D& body = Add<Rigidbody2D>(mover, "Rigidbody2D");
    body.SetIsKinematic(true);
    Box2DAdapter::SetLinearVelocity(body.GetBody(), Vector2f(10, 0));
    Steps(1);
    // Before the step the shapes were 0.2 apart; the step moved the circle 0.2.
    ASSERT_NE(Find(wall, sensor), nullptr);
    EXPECT_EQ(Find(wall, sensor)->message.state, CollisionListener2D::kStaying);
    // At 100 units a second the next step of 0.02 carries the circle up by 2, well clear of the
    // wall. The record has to be gone after that same step.
    Box2DAdapter::SetLinearVelocity(body.GetBody(), Vector2f(0, 100));
    Steps(1);
    EXPECT_EQ(Find(wall, sensor), nullptr);
}

TEST_F(Physics2DContacts, DisablingOrRecreatingAColliderSettlesItsRecords)
{
    BoxCollider2D& ground = MakeBox("ground", Vector3f(0, 0, 0), kStatic, false);
    // The boxes overlap by 0.1, so they touch from the first step.
    BoxCollider2D& crate = MakeBox("crate", Vector3f(0, 0.9f, 0), kDynamic, false);
    Steps(1);
    ASSERT_NE(Find(ground, crate), nullptr);
    // Re-created with its contacts kept, the pair comes back without a new enter.
    crate.RecreateCollider(true, nullptr);
    EXPECT_EQ(Find(ground, crate)->message.state, CollisionListener2D::kRecreated);
    Steps(1);
    ASSERT_NE(Find(ground, crate), nullptr);
    EXPECT_EQ(Find(ground, crate)->message.state, CollisionListener2D::kStaying);
    // The count is back at 1, not 2: the touch from before the rebuild must not be added to the
    // new one.
    EXPECT_EQ(Find(ground, crate)->message.touchCount, 1);
    // Disabled, the record dies and goes at the next report without an exit.
    crate.SetEnabled(false);
    ASSERT_NE(Find(ground, crate), nullptr);
    EXPECT_EQ(Find(ground, crate)->message.state, CollisionListener2D::kDead);
    Steps(1);
    EXPECT_EQ(Find(ground, crate), nullptr);
    crate.SetEnabled(true);
    Steps(1);
    ASSERT_NE(Find(ground, crate), nullptr);
    // Unlike disabling the collider alone, deactivating the whole object removes the record at
    // once, without waiting for a step.
    crate.GetGameObject()->SetActive(false);
    EXPECT_EQ(Find(ground, crate), nullptr);
    Steps(1);
    EXPECT_EQ(GetCollisionListener2D().GetRecordCount(), 0);
}

TEST_F(Physics2DContacts, AHeldDisabledContactStaysDisabledUntilItEnds)
{
    BoxCollider2D& ground = MakeBox("ground", Vector3f(0, 0, 0), kStatic, false);
    // The crate's underside rests exactly on the ground's top at y 0.5.
    BoxCollider2D& crate = MakeBox("crate", Vector3f(0, 1.0f, 0), kDynamic, false);
    Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0, -10));
    Steps(1);
    ASSERT_NE(Find(ground, crate), nullptr);
    EXPECT_TRUE(Find(ground, crate)->message.enabled);
    GetCollisionListener2D().HoldContactsDisabled(ground, crate);
    // Ten steps of 0.02 under a gravity of 10 let a free crate fall about 0.22, well past the 0.05
    // checked below; a contact that switched itself on again would hold it near 1.
    Steps(10);
    // Nothing holds the crate up: it sinks into the ground.
    ASSERT_NE(Find(ground, crate), nullptr);
    EXPECT_FALSE(Find(ground, crate)->message.enabled);
    EXPECT_LT(crate.GetGameObject()->GetTransform()->GetPosition().y, 0.95f);
}

// The pass keeps each moving trigger's static neighbours between steps: a
// static collider that comes, goes or moves, and one the trigger travels
// to, must be found as the tree would find it.
TEST_F(Physics2DContacts, AMovingTriggerSeesStaticCollidersComeGoMoveAndPassBy)
{
    Vantu::GameObject& mover = MakeObject("mover");
    CircleCollider2D& sensor = Add<CircleCollider2D>(mover, "CircleCollider2D");
    sensor.SetIsTrigger(true);
    sensor.RecreateCollider(false, nullptr);
    Rigidbody2D& body = Add<Rigidbody2D>(mover, "Rigidbody2D");
    body.SetIsKinematic(true);
    // The body stands still for the first part of the test, so sleep is ruled out as a reason for
    // a missed neighbour.
    body.SetSleepingMode(Rigidbody2D::kNeverSleep);
    // Its lower side is at y 2.5 and the circle reaches only 0.5, so nothing touches yet.
    BoxCollider2D& far = MakeBox("far", Vector3f(0, 3, 0), kStatic, false);
    Steps(1);
    EXPECT_EQ(GetCollisionListener2D().GetRecordCount(), 0);

    // At x 0.9 the box begins at 0.4, inside the circle's reach of 0.5.
    BoxCollider2D& added = MakeBox("added", Vector3f(0.9f, 0, 0), kStatic, false);
    Steps(1);
    EXPECT_NE(Find(added, sensor), nullptr);
    added.GetGameObject()->SetActive(false);
    Steps(1);
    EXPECT_EQ(Find(added, sensor), nullptr);

    // The same collider is moved rather than created, so neighbours remembered from earlier steps
    // have to be refreshed by a move too.
    far.GetGameObject()->GetTransform()->SetPosition(Vector3f(-0.9f, 0, 0));
    Steps(1);
    EXPECT_NE(Find(far, sensor), nullptr);
    far.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 30, 0));
    Steps(1);
    EXPECT_EQ(Find(far, sensor), nullptr);

    // 0.2 a step towards boxes along its way: each is met and left.
    BoxCollider2D& first = MakeBox("first", Vector3f(3, 0, 0), kStatic, false);
    BoxCollider2D& second = MakeBox("second", Vector3f(6, 0.4f, 0), kStatic, false);
    Box2DAdapter::SetLinearVelocity(body.GetBody(), Vector2f(10, 0));
    const struct
    {
        int steps;
        bool first, second;
    } expected[] = {{9, false, false}, {2, true, false}, {10, false, false}, {5, false, true}, {10, false, false}};
    for (const auto& row : expected)
    {
        Steps(row.steps);
        const float x = mover.GetTransform()->GetPosition().x;
        EXPECT_EQ(Find(first, sensor) != nullptr, row.first) << "at x " << x;
        EXPECT_EQ(Find(second, sensor) != nullptr, row.second) << "at x " << x;
    }
}

// Moving triggers find moving colliders by a sweep along the axis the
// bodies spread on: a long box whose start lies far back and bodies spread
// along either axis are all found.
TEST_F(Physics2DContacts, MovingTriggersFindMovingCollidersAlongEitherAxis)
{
    for (int axis = 0; axis < 2; ++axis)
    {
        // Swaps the coordinates for the second round, so the same layout is laid out along y.
        const auto along = [axis](float a, float b) { return axis == 0 ? Vector3f(a, b, 0) : Vector3f(b, a, 0); };
        std::vector<BoxCollider2D*> triggers;
        for (int i = 0; i < 6; ++i)
            triggers.push_back(&MakeBox("trigger", along(4.0f * (float)i, 0), kKinematic, true));
        // Spans the row from far behind the last trigger.
        BoxCollider2D& rail = MakeBox("rail", along(10, 0.5f), kKinematic, false);
        // With its centre at 10 and a length of 24 the rail runs from -2 to 22. Across the row it
        // covers 0.4 to 0.6, just reaching the triggers' sides at 0.5.
        rail.SetSize(axis == 0 ? Vector2f(24, 0.2f) : Vector2f(0.2f, 24));
        rail.RecreateCollider(false, nullptr);
        // Reaches from 20 to 21 along the row, so it meets only the last trigger, at 20. Its upper
        // side is at 0.2, below the rail's 0.4, so these two stay apart.
        BoxCollider2D& crate = MakeBox("crate", along(20.5f, -0.3f), kDynamic, false);
        Steps(1);
        for (size_t i = 0; i < triggers.size(); ++i)
        {
            EXPECT_EQ(Find(*triggers[i], rail) != nullptr, i < 6) << "axis " << axis << " trigger " << i;
            EXPECT_EQ(Find(*triggers[i], crate) != nullptr, i == 5) << "axis " << axis << " trigger " << i;
        }
        // Neighbouring triggers stand 4 apart: none meets another.
        EXPECT_EQ(GetCollisionListener2D().GetRecordCount(), 7) << "axis " << axis;
        for (BoxCollider2D* trigger : triggers)
            trigger->GetGameObject()->SetActive(false);
        rail.GetGameObject()->SetActive(false);
        crate.GetGameObject()->SetActive(false);
        // Clears the old records before the second round, which counts them again and reuses the
        // space around the origin.
        Steps(1);
    }
}
