/*
 * Casts rays into a small 2D world and checks which colliders are met, in what order and with what
 * figures. Most tests use the fixture's Cast, which collects all hits of a ray in the plane; the
 * last one uses the manager's Raycast, which takes a ray in space and finds the one nearest
 * collider. Both read the colliders as they stand, so a shape or trigger flag changed directly is
 * followed by RecreateCollider before the cast. The switches for triggers and for starts inside a
 * collider live in shared settings, so each cast depends on what was set before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// All bits set, so the layer mask lets every layer through.
const int kAllLayers = -1;
}  // namespace

class Physics2DQueries : public Physics2DWorldTest
{
protected:
    // A box without a rigid body. The figures below rest on its size of 1 by 1: one placed at x =
    // 3 covers 2.5 to 3.5.
    BoxCollider2D& Box(const char* name, Vector3f position)
    {
        return Add<BoxCollider2D>(MakeObject(name, position), "BoxCollider2D");
    }

    // Collects all hits over all layers. The depth range defaults to unbounded, so a test that
    // leaves it out ignores z.
    RaycastHits2D Cast(Vector2f origin, Vector2f direction, float distance, float minimumDepth = -kInfinity,
                       float maximumDepth = kInfinity)
    {
        RaycastHits2D hits;
        Physics2DScriptRaycast(origin, direction, distance, kAllLayers, minimumDepth, maximumDepth, hits);
        return hits;
    }
};

TEST_F(Physics2DQueries, HitsComeSortedByFractionOncePerColliderAndTheStartCountsFirst)
{
    BoxCollider2D& start = Box("start", Vector3f(0, 0, 0));
    // Made before the nearer box on purpose: hits given in order of creation would come out wrong.
    BoxCollider2D& far = Box("far", Vector3f(6, 0, 0));
    BoxCollider2D& near = Box("near", Vector3f(3, 0, 0));
    // A U of several convex pieces: the ray crosses two of its arms.
    Vantu::GameObject& cup = MakeObject("cup", Vector3f(8, 0, 0));
    // In the world the arms cover x from 8 to 9 and from 10 to 11 above y = 0, so a ray at y = 0.5
    // enters the shape twice.
    PolygonCollider2D& u = Add<PolygonCollider2D>(cup, "PolygonCollider2D");
    Polygon2D::Path path;
    for (Vector2f p : {Vector2f(0, -1), Vector2f(3, -1), Vector2f(3, 1), Vector2f(2, 1), Vector2f(2, 0), Vector2f(1, 0),
                       Vector2f(1, 1), Vector2f(0, 1)})
        path.push_back(p);
    u.GetPolygon().SetPath(0, path);
    // The path was written straight into the polygon, so the collider has to be rebuilt to take it
    // up.
    u.RecreateCollider(false, nullptr);
    // Guards the point of the test: with a single fixture, one hit per collider would prove
    // nothing.
    ASSERT_GT(u.GetFixtureCount(), 1);

    const RaycastHits2D hits = Cast(Vector2f(0, 0.5f), Vector2f(1, 0), 20);
    // Four colliders, four hits: the second arm of the U adds none.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].m_Collider, &start);
    // A ray that starts inside a collider meets it at once: fraction and distance are 0, the point
    // is the origin, and the normal points back against the ray.
    EXPECT_EQ(hits[0].m_Fraction, 0.0f);
    EXPECT_EQ(hits[0].m_Distance, 0.0f);
    EXPECT_EQ(hits[0].m_Point, Vector2f(0, 0.5f));
    EXPECT_EQ(hits[0].m_Normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[1].m_Collider, &near);
    EXPECT_EQ(hits[2].m_Collider, &far);
    EXPECT_EQ(hits[3].m_Collider, &u);
    EXPECT_NEAR(hits[1].m_Point.x, 2.5f, 0.02f);
    EXPECT_NEAR(hits[1].m_Distance, 2.5f, 0.02f);
    // The face of the near box is at 3 - 0.5 = 2.5, and the fraction is that distance over the
    // length of the cast: 2.5 / 20 = 0.125.
    EXPECT_NEAR(hits[1].m_Fraction, 2.5f / 20.0f, 0.001f);
    EXPECT_NEAR(hits[3].m_Point.x, 8.0f, 0.02f);

    settings->SetRaycastsStartInColliders(false);
    const RaycastHits2D outside = Cast(Vector2f(0, 0.5f), Vector2f(1, 0), 20);
    ASSERT_EQ(outside.size(), 3u);
    EXPECT_EQ(outside[0].m_Collider, &near);

    // The nearest-hit cast gives the first of all hits, with the start counted or not.
    for (bool startInside : {false, true})
    {
        settings->SetRaycastsStartInColliders(startInside);
        // In turn: inside the first box, left of everything, in the gap between near and far, and
        // right of everything, where both casts must come back empty.
        for (Vector2f origin : {Vector2f(0, 0.5f), Vector2f(-3, 0.5f), Vector2f(4.5f, 0), Vector2f(30, 0)})
        {
            RaycastHits2D nearest;
            Physics2DScriptRaycast(origin, Vector2f(1, 0), 20, kAllLayers, -kInfinity, kInfinity, nearest, true);
            const RaycastHits2D all = Cast(origin, Vector2f(1, 0), 20);
            ASSERT_EQ(nearest.size(), all.empty() ? 0u : 1u) << origin.x;
            if (!all.empty())
            {
                EXPECT_EQ(nearest[0].m_Collider, all[0].m_Collider) << origin.x;
                EXPECT_EQ(nearest[0].m_Fraction, all[0].m_Fraction) << origin.x;
                EXPECT_EQ(nearest[0].m_Point, all[0].m_Point) << origin.x;
            }
        }
    }
}

TEST_F(Physics2DQueries, DepthRangesTriggersAndUnboundedCasts)
{
    BoxCollider2D& deep = Box("deep", Vector3f(3, 0, 5));
    BoxCollider2D& trigger = Box("trigger", Vector3f(6, 0, 0));
    trigger.SetIsTrigger(true);
    // Rebuilds the collider so that the changed trigger flag is in force for the casts.
    trigger.RecreateCollider(false, nullptr);
    const Vector2f origin(0, 0);
    const Vector2f right(1, 0);
    // The range is held against the z of the collider's object: 0 to 1 takes only the trigger at z
    // = 0, 4 to 6 only the deep box at z = 5. The bounds belong to the range, as 5 to 5 still
    // finds the deep box.
    struct Case
    {
        float minimumDepth, maximumDepth;
        size_t expected;
    };
    // The wrong order is swapped; infinite bounds let every z pass.
    const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {4, 6, 1}, {6, 4, 1}, {-kInfinity, kInfinity, 2}, {5, 5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Cast(origin, right, 20, c.minimumDepth, c.maximumDepth).size(), c.expected)
            << c.minimumDepth << ".." << c.maximumDepth;
    EXPECT_EQ(Cast(origin, right, 20, 4, 6)[0].m_Collider, &deep);

    settings->SetRaycastsHitTriggers(false);
    // With triggers left out, only the deep box remains; its depth doesn't matter, as the range is
    // unbounded here.
    EXPECT_EQ(Cast(origin, right, 20).size(), 1u);
    settings->SetRaycastsHitTriggers(true);

    // Unbounded: fractions become distances along the ray; an unnormalised
    // direction changes nothing.
    for (float distance : {kInfinity, kNaN})
    {
        // An infinite distance and one that is not a number are both taken as unbounded. The faces
        // lie at 3 - 0.5 and 6 - 0.5; had the direction's length of 3 counted, the first fraction
        // would be about 0.83.
        const RaycastHits2D hits = Cast(origin, Vector2f(3, 0), distance);
        ASSERT_EQ(hits.size(), 2u) << distance;
        EXPECT_NEAR(hits[0].m_Fraction, 2.5f, 0.02f);
        EXPECT_NEAR(hits[1].m_Fraction, 5.5f, 0.02f);
    }
    // A cast from nowhere, or along no direction that is a number, meets nothing.
    EXPECT_TRUE(Cast(Vector2f(kNaN, 0), right, 20).empty());
    EXPECT_TRUE(Cast(origin, Vector2f(kNaN, 1), 20).empty());
    // An infinite direction can't be brought to length 1, since infinity over infinity is not a
    // number.
    EXPECT_TRUE(Cast(origin, Vector2f(kInfinity, 0), 20).empty());
    // No direction: only what holds the start.
    EXPECT_TRUE(Cast(origin, Vector2f(0, 0), 20).empty());
    // The start lies inside the deep box, so that box is found although the ray goes nowhere. The
    // cast above starts in the open and finds none.
    EXPECT_EQ(Cast(Vector2f(3, 0), Vector2f(0, 0), 20).size(), 1u);
}

TEST_F(Physics2DQueries, AnEdgeIsHitFromBothSides)
{
    EdgeCollider2D& edge = Add<EdgeCollider2D>(MakeObject("edge"), "EdgeCollider2D");
    const Vector2f line[] = {{-5, 0}, {5, 0}};
    ASSERT_TRUE(edge.SetPoints(line, 2));
    for (float side : {1.0f, -1.0f})
    {
        // From above, at y = 3 going down, then from below, at y = -3 going up. The normal faces
        // the side the ray came from both times.
        const RaycastHits2D hits = Cast(Vector2f(0, 3 * side), Vector2f(0, -side), 10);
        ASSERT_EQ(hits.size(), 1u) << side;
        EXPECT_NEAR(hits[0].m_Point.y, 0.0f, 1e-4f);
        EXPECT_EQ(hits[0].m_Normal, Vector2f(0, side));
    }
}

// The ray runs in space and is tested where it crosses each collider's own z plane. That is why
// the slanted ray misses: from z = -10 it reaches z = 0 at x = 10 and z = 1 at x = 11, far outside
// both boxes.
TEST_F(Physics2DQueries, ACameraRayPicksTheNearestColliderAlongItAndTargetsItsBody)
{
    Vantu::GameObject& parent = MakeObject("parent", Vector3f(0, 0, 1));
    Add<Rigidbody2D>(parent, "Rigidbody2D").SetIsKinematic(true);
    // The position given is in world space: the child is at z = 1 like its parent, not at 2.
    Vantu::GameObject& child = MakeObject("child", Vector3f(0, 0, 1), &parent);
    BoxCollider2D& back = Add<BoxCollider2D>(child, "BoxCollider2D");
    BoxCollider2D& front = Box("front", Vector3f(0, 0, 0));
    RaycastHit2D hit;
    ASSERT_TRUE(manager->Raycast(Vector3f(0.2f, 0, -10), Vector3f(0, 0, 1), kAllLayers, hit, kInfinity));
    EXPECT_EQ(hit.m_Collider, &front);
    // Seen from z = -10, the front box at z = 0 comes before the back one at z = 1.
    EXPECT_NEAR(hit.m_Distance, 10.0f, 1e-4f);
    EXPECT_EQ(manager->GetHitTarget(hit), front.GetGameObject());
    ASSERT_TRUE(manager->Raycast(Vector3f(0.2f, 0, 10), Vector3f(0, 0, -1), kAllLayers, hit, 20.0f));
    EXPECT_EQ(hit.m_Collider, &back);
    // From the other side the back box comes first, after 10 - 1 = 9 of the 20 allowed.
    EXPECT_NEAR(hit.m_Fraction, 9.0f / 20.0f, 1e-4f);
    // The target is the object with the rigid body the collider belongs to, here the parent. The
    // front box has no body, so its own object was the target.
    EXPECT_EQ(manager->GetHitTarget(hit), &parent);
    // Slanted: the crossing of the collider's own plane must lie inside it.
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, -10), Vector3f(1, 0, 1), kAllLayers, hit, kInfinity));
    // Parallel to the world, or too short to reach it: nothing.
    EXPECT_FALSE(manager->Raycast(Vector3f(0, 0, -10), Vector3f(1, 0, 0), kAllLayers, hit, kInfinity));
    // The front box is 10 away, twice the allowed distance.
    EXPECT_FALSE(manager->Raycast(Vector3f(0.2f, 0, -10), Vector3f(0, 0, 1), kAllLayers, hit, 5.0f));
    // A hit without a collider has no target.
    RaycastHit2D none{};
    EXPECT_EQ(manager->GetHitTarget(none), nullptr);
}
