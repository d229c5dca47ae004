/*
 * Checks the fixtures that polygon and edge colliders build from their point lists, and the
 * adapter's own overlap test for circles. Answers are compared with an independent source where
 * one exists: an odd-winding test for polygon areas, and Box2D's b2TestOverlap for circles.
 * Polygon tests go through SetPaths, which replaces the outline and rebuilds the fixtures, while
 * edge tests use SetPoints, which does both itself. Other tests cover input that must give no
 * fixture, limits on the time spent on huge outlines, and reading stored point lists back through
 * an edited type tree.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DStoredForm.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/SanitizerTimeScale.h"

namespace
{
// Each inner list is a closed outline whose last point joins its first.
typedef std::vector<std::vector<Vector2f>> Paths;

// The reference answer: inside when an odd number of paths enclose the point.
bool InsideByOddWinding(const Paths& paths, Vector2f p)
{
    bool inside = false;
    for (const std::vector<Vector2f>& path : paths)
    {
        // Starting j at the last point adds the closing edge. For an empty path the subtraction
        // wraps around, but the loop body never runs, so j is not used.
        for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
        {
            const Vector2f a = path[i];
            const Vector2f b = path[j];
            // Counts the edges that a ray from p towards positive x crosses. Comparing both ends
            // with the same strict test counts a corner shared by two edges correctly and skips
            // level edges, so the division is never by zero. For the square with a hole, the ray
            // from (0, 0) crosses x = 1 and x = 2, an even number, so the point is outside.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

void SetPaths(PolygonCollider2D& collider, const Paths& paths)
{
    Polygon2D& polygon = collider.GetPolygon();
    // The count is set first so that every index passed to SetPath exists; it also drops surplus
    // paths from an earlier call.
    polygon.SetPathCount((int)paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Polygon2D::Path path;
        for (const Vector2f& point : paths[i])
            path.push_back(point);
        polygon.SetPath((int)i, path);
    }
    // The polygon was edited in place, so the fixtures must be rebuilt before a test looks at
    // them.
    collider.RecreateCollider(false, nullptr);
}
}  // namespace

using Physics2DShapes = Physics2DWorldTest;

TEST_F(Physics2DShapes, PolygonPiecesCoverExactlyTheOddWindingArea)
{
    struct Case
    {
        const char* name;
        Paths paths;
    };
    // Overlap counts as outside even when both paths turn the same way: (0, 0) lies in both
    // overlapping squares and must not be hit. The figure eight crosses itself, so it has to be
    // split where its edges meet.
    const Case cases[] = {
        {"L shape", {{{-2, -2}, {2, -2}, {2, -1}, {-1, -1}, {-1, 2}, {-2, 2}}}},
        {"square with a hole", {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}}},
        {"figure eight", {{{-2, -1}, {2, 1}, {2, -1}, {-2, 1}}}},
        {"two overlapping squares", {{{-2, -2}, {1, -2}, {1, 1}, {-2, 1}}, {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}}}},
    };
    for (const Case& c : cases)
    {
        PolygonCollider2D& collider = Add<PolygonCollider2D>(MakeObject(c.name), "PolygonCollider2D");
        SetPaths(collider, c.paths);
        ASSERT_GT(collider.GetFixtureCount(), 0) << c.name;
        // A Box2D polygon holds at most 8 vertices, so larger areas must be cut into several
        // pieces.
        for (int i = 0; i < collider.GetFixtureCount(); ++i)
            EXPECT_LE(Box2DAdapter::GetFixtureShape(collider.GetFixture(i)).pointCount, 8) << c.name;
        int mismatches = 0;
        // The grid runs from -2.475 to 2.475 in steps of 0.05, past the shapes' reach of 2, so
        // pieces that stick out are caught as well as gaps.
        for (int ix = 0; ix < 100; ++ix)
        {
            for (int iy = 0; iy < 100; ++iy)
            {
                // Cell centres never lie on an outline, so either answer is exact.
                const Vector2f p(-2.475f + 0.05f * (float)ix, -2.475f + 0.05f * (float)iy);
                if (collider.OverlapPoint(p) != InsideByOddWinding(c.paths, p))
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
        // All cases sit at the same place, so each collider is switched off before the next one is
        // added.
        collider.SetEnabled(false);
    }
}

TEST_F(Physics2DShapes, PolygonPathsThatCannotBeUsedAreLeftOut)
{
    PolygonCollider2D& collider = Add<PolygonCollider2D>(MakeObject("polygon"), "PolygonCollider2D");
    const Paths triangle = {{{0, 0}, {1, 0}, {0, 1}}};
    // A first path too short makes no fixture, whatever follows.
    SetPaths(collider, {{{0, 0}, {1, 1}}, triangle[0]});
    EXPECT_EQ(collider.GetFixtureCount(), 0);
    // A far-away or non-finite point drops its path only.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetPaths(collider, {{{0, 0}, {1e7f, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}});
    ASSERT_EQ(collider.GetFixtureCount(), 1);
    // This point is inside the second triangle, which shows that the one fixture comes from the
    // path that was kept. Unlike a first path that is too short, a first path with an unusable
    // point does not stop the later ones.
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(5.2f, 5.2f)));
    SetPaths(collider, {{{0, 0}, {nan, 0}, {0, 1}}});
    EXPECT_EQ(collider.GetFixtureCount(), 0);
    // All points on one spot, or on one line: nothing, and no abort.
    SetPaths(collider, {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}});
    EXPECT_EQ(collider.GetFixtureCount(), 0);
    SetPaths(collider, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}});
    EXPECT_EQ(collider.GetFixtureCount(), 0);
}

TEST_F(Physics2DShapes, OutlinesTooComplexToDecomposeGiveNoFixtureAndOneError)
{
    const std::vector<Vector2f> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A star whose every edge crosses most of the others.
    std::vector<Vector2f> star;
    // Stepping by 2000 visits all 4001 points once, since 4001 - 2 * 2000 = 1 leaves no common
    // factor: 0, 2000, 4000, 1999 and so on. Each edge spans almost half the circle.
    for (int i = 0; i < 4001; ++i)
    {
        const float angle = 6.2831855f * float((i * 2000) % 4001) / 4001.0f;
        star.push_back(Vector2f(std::cos(angle), std::sin(angle)));
    }
    // A circle of many points is still decomposed.
    std::vector<Vector2f> circle;
    // The radius of 100 keeps neighbouring points about 0.157 apart; at radius 1 they would be
    // only 0.0016 apart.
    for (int i = 0; i < 4000; ++i)
        circle.push_back(Vector2f(std::cos(6.2831855f * float(i) / 4000.0f) * 100.0f,
                                  std::sin(6.2831855f * float(i) / 4000.0f) * 100.0f));
    struct Case
    {
        const char* name;
        Paths paths;
        bool refused;
    };
    // The cases run into different limits. 300 squares have only 1,200 points and 300 paths, so
    // they must fail on crossings or pieces. The star stays under 4096 points and fails for its
    // crossings, and 1,025 separate triangles exceed the path limit by one. The circle has nearly
    // as many points as the star, but no crossings, and must still work.
    const Case cases[] = {
        {"10,000 identical squares", Paths(10000, square), true},
        {"300 identical squares", Paths(300, square), true},
        {"1,025 small squares apart", {}, true},
        {"4,001-point star", {star}, true},
        {"4,000-point circle", {circle}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Paths paths = c.paths;
        // An empty list marks the case whose paths are made here: triangles one unit wide with
        // gaps of one unit, so that none touch.
        if (paths.empty())
            for (int i = 0; i < 1025; ++i)
                paths.push_back({{float(2 * i), 0}, {float(2 * i) + 1, 0}, {float(2 * i), 1}});
        PolygonCollider2D& collider = Add<PolygonCollider2D>(MakeObject(c.name), "PolygonCollider2D");
        const double start = ThreadCPUSeconds();
        BaseClassesLogCapture log;
        SetPaths(collider, paths);
        // Refusing is not enough: an outline must be given up before the costly work is done. CPU
        // time is measured so that other load on the machine counts less.
        EXPECT_LT(ThreadCPUSeconds() - start, 5.0);
        if (c.refused)
        {
            EXPECT_EQ(collider.GetFixtureCount(), 0);
            // One error for the whole rebuild, not one for each path or limit.
            ASSERT_EQ(log.Errors().size(), 1u);
            EXPECT_EQ(log.Errors()[0],
                      "The polygon collider's outline is too complex to decompose (more than 4096 points, 1024 "
                      "paths, 1024 crossings or 4096 pieces); it has no shape.");
        }
        else
        {
            EXPECT_GT(collider.GetFixtureCount(), 0);
            EXPECT_TRUE(log.Errors().empty());
        }
        collider.SetEnabled(false);
    }
}

TEST_F(Physics2DShapes, AnEdgeOfManyPointsIsDestroyedAndRebuiltInLinearTime)
{
    // Box2D's fixture list is newest first: removing oldest first walks it
    // to its end each time.
    const int kPoints = 200000;
    // The zigzag keeps neighbouring points about 0.14 apart, far enough that no segment is dropped
    // and n points give n - 1 fixtures.
    std::vector<Vector2f> points;
    for (int i = 0; i < kPoints; ++i)
        points.push_back(Vector2f(float(i) * 0.1f, float(i % 2) * 0.1f));
    Vantu::GameObject& object = MakeObject("edge");
    EdgeCollider2D& edge = Add<EdgeCollider2D>(object, "EdgeCollider2D");
    ASSERT_TRUE(edge.SetPoints(points.data(), int(points.size())));
    EXPECT_EQ(edge.GetFixtureCount(), kPoints - 1);
    // A step empties the broad phase's list of new proxies, which every
    // removal would scan otherwise.
    Steps(1);
    // Building the first set is left out of the timing. What is measured removes all 199,999
    // fixtures twice, in the rebuild and on disabling; walking the list to its end each time would
    // take about 2 * 10^10 steps per removal of the set.
    const double start = ThreadCPUSeconds();
    edge.RecreateCollider(false, nullptr);
    EXPECT_EQ(edge.GetFixtureCount(), kPoints - 1);
    // The rebuild has made new proxies, so they too must be cleared before the second removal.
    Steps(1);
    edge.SetEnabled(false);
    EXPECT_EQ(edge.GetFixtureCount(), 0);
    EXPECT_LT(ThreadCPUSeconds() - start, 10.0 * kSanitizerTimeScale);
}

TEST_F(Physics2DShapes, PolygonResetsToAPentagonPointingUp)
{
    PolygonCollider2D& collider = Add<PolygonCollider2D>(MakeObject("polygon"), "PolygonCollider2D");
    collider.Reset();
    ASSERT_EQ(collider.GetPolygon().GetPathCount(), 1);
    const Polygon2D::Path& path = collider.GetPolygon().GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0], Vector2f(0, 1));
    // Clockwise: the second point lies to the right.
    EXPECT_GT(path[1].x, 0.9f);
    collider.CreatePrimitive(4, true, Vector2f(2, 2), Vector2f(10, 0));
    ASSERT_EQ(collider.GetFixtureCount(), 1);
    // 1.5 above the centre is inside only if the scale of 2 was applied, since a shape of radius 1
    // would end at 1. The fixture exists without a call to RecreateCollider.
    EXPECT_TRUE(collider.OverlapPoint(Vector2f(10, 1.5f)));
}

TEST_F(Physics2DShapes, EdgeSegmentsKeepOnlyPointsFartherThanTheSlop)
{
    EdgeCollider2D& edge = Add<EdgeCollider2D>(MakeObject("edge"), "EdgeCollider2D");
    // A gap of 0.005 is too short for a segment, while the 0.01 in the next list is long enough.
    // SetPoints still returns true for the short one: the list is accepted though it yields no
    // fixture.
    const Vector2f close[] = {{0, 0}, {0.005f, 0}};
    const Vector2f apart[] = {{0, 0}, {0.01f, 0}};
    // The middle point is too near the first and is skipped, so the single segment runs from (0,
    // 0) straight to (1, 0).
    const Vector2f nearDuplicate[] = {{0, 0}, {0.001f, 0}, {1, 0}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Dropping the NaN point and the repeated (1, 0) leaves x = 0, 1 and 2, hence two segments.
    const Vector2f withNaN[] = {{0, 0}, {nan, 1}, {1, 0}, {1, 0}, {2, 0}};
    EXPECT_TRUE(edge.SetPoints(close, 2));
    EXPECT_EQ(edge.GetFixtureCount(), 0);
    EXPECT_TRUE(edge.SetPoints(apart, 2));
    EXPECT_EQ(edge.GetFixtureCount(), 1);
    EXPECT_TRUE(edge.SetPoints(nearDuplicate, 3));
    ASSERT_EQ(edge.GetFixtureCount(), 1);
    const Box2DAdapter::ShapeDefinition segment = Box2DAdapter::GetFixtureShape(edge.GetFixture(0));
    EXPECT_EQ(segment.kind, Box2DAdapter::ShapeDefinition::kEdge);
    EXPECT_EQ(segment.points[0], Vector2f(0, 0));
    EXPECT_EQ(segment.points[1], Vector2f(1, 0));
    EXPECT_TRUE(edge.SetPoints(withNaN, 5));
    EXPECT_EQ(edge.GetFixtureCount(), 2);
    // Fewer than two points are refused and keep what was there.
    EXPECT_FALSE(edge.SetPoints(apart, 1));
    // Still the five points of withNaN: skipped points are left out of the fixtures only, and the
    // stored list keeps them.
    EXPECT_EQ(edge.GetPoints().size(), 5u);
}

TEST_F(Physics2DShapes, AnEdgeStopsBodiesFromBothSides)
{
    EdgeCollider2D& edge = Add<EdgeCollider2D>(MakeObject("edge"), "EdgeCollider2D");
    const Vector2f line[] = {{-5, 0}, {0, 0}, {5, 0}};
    ASSERT_TRUE(edge.SetPoints(line, 3));
    // The balls start on opposite sides and at different x, so they meet different segments and do
    // not meet each other.
    Vantu::GameObject& above = MakeObject("above", Vector3f(-1, 1, 0));
    Vantu::GameObject& below = MakeObject("below", Vector3f(1, -1, 0));
    for (Vantu::GameObject* ball : {&above, &below})
    {
        Add<CircleCollider2D>(*ball, "CircleCollider2D");
        Rigidbody2D& body = Add<Rigidbody2D>(*ball, "Rigidbody2D");
        // With its gravity reversed the lower ball rises into the edge, which tests the underside
        // in the same run.
        if (ball == &below)
            body.SetGravityScale(-1.0f);
    }
    Steps(150);
    EXPECT_GT(above.GetTransform()->GetPosition().y, 0.4f);
    EXPECT_LT(below.GetTransform()->GetPosition().y, -0.4f);
}

TEST_F(Physics2DShapes, PointListsSurviveTheirStoredFormsAndTheOldPolygonName)
{
    Vantu::GameObject& object = MakeObject("object");
    object.SetActive(false);
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(object, "PolygonCollider2D");
    // The empty path in the middle must survive as an empty path; if it were dropped, the square
    // would move from index 2 to 1.
    SetPaths(polygon, {{{0, 0}, {1, 0}, {0, 1}}, {}, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}});
    for (bool oldName : {false, true})
    {
        // Each pass reads into a fresh collider, so the pass with the old name cannot succeed on
        // data left by the first.
        PolygonCollider2D& read = Add<PolygonCollider2D>(object, "PolygonCollider2D");
        StoreAndRead(polygon, read,
                     [&](TypeTree& tree)
                     {
                         if (oldName)
                             tree.SetFieldName(tree.Root().FindByPath("m_Points"), "m_Poly");
                     });
        ASSERT_EQ(read.GetPolygon().GetPathCount(), 3) << oldName;
        EXPECT_EQ(read.GetPolygon().GetPath(1).size(), 0u);
        ASSERT_EQ(read.GetPolygon().GetPath(2).size(), 4u);
        EXPECT_EQ(read.GetPolygon().GetPath(2)[2], Vector2f(6, 6));
    }
    EdgeCollider2D& edge = Add<EdgeCollider2D>(object, "EdgeCollider2D");
    const Vector2f line[] = {{-1, 2}, {3, 4}, {5, -6}};
    edge.SetPoints(line, 3);
    EdgeCollider2D& readEdge = Add<EdgeCollider2D>(object, "EdgeCollider2D");
    StoreAndRead(edge, readEdge, [](TypeTree&) {});
    ASSERT_EQ(readEdge.GetPoints().size(), 3u);
    EXPECT_EQ(readEdge.GetPoints()[2], Vector2f(5, -6));
}

// The trigger pass decides circles against circles and polygons itself away
// from the library's tolerance. Every answer must be the library's: random
// shapes and poses, and centres on rays through the library's own boundary
// (found by bisection) moved by tiny to large steps either way.
TEST(Physics2DShapeOverlap, CirclesAgainstCirclesAndPolygonsGiveTheLibrarysAnswer)
{
    // A fixed seed repeats the same sequence on every run, so the round named in a failure can be
    // reached again.
    std::mt19937 random(115);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // An extent of 0 gives a random rotation at the origin.
    auto pose = [&](float extent)
    {
        return b2Transform(b2Vec2(extent * (2.0f * unit(random) - 1.0f), extent * (2.0f * unit(random) - 1.0f)),
                           b2Rot(6.2831853f * unit(random)));
    };
    // Coordinates far from the origin are coarser: near 400, neighbouring floats are about 3e-5
    // apart, so the smallest steps below are lost to rounding there. Both tests must agree even
    // then.
    const float extents[] = {1.0f, 50.0f, 400.0f};
    const float steps[] = {0.0f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 5e-4f, 1e-3f, 2e-3f, 5e-3f, 1e-2f, 0.1f};
    int cases = 0;
    int overlapping = 0;
    for (int round = 0; round < 3000; ++round)
    {
        const float extent = extents[round % 3];
        b2CircleShape circle;
        circle.m_radius = round % 17 == 0 ? 0.0f : 0.01f + 2.0f * unit(random);
        circle.m_p.Set(0.5f * unit(random) - 0.25f, 0.5f * unit(random) - 0.25f);
        b2CircleShape other;
        other.m_radius = 0.01f + 2.0f * unit(random);
        b2PolygonShape polygon;
        if (round % 2 == 0)
            polygon.SetAsBox(0.05f + 2.0f * unit(random), 0.05f + 2.0f * unit(random));
        else
        {
            b2Vec2 points[8];
            // Only odd rounds get here, so the count is 4, 6 or 8, within Box2D's limit of 8.
            const int count = 3 + round % 6;
            for (int i = 0; i < count; ++i)
            {
                // Each point stays in the first 0.8 of its own sector, so the angles keep
                // increasing and two points cannot coincide. The radii vary freely, and Set then
                // takes the convex hull.
                const float angle = 6.2831853f * ((float)i + 0.8f * unit(random)) / (float)count;
                const float radius = 0.1f + 2.0f * unit(random);
                points[i].Set(radius * std::cos(angle), radius * std::sin(angle));
            }
            polygon.Set(points, count);
        }
        polygon.m_radius = round % 5 == 0 ? 0.0f : b2_polygonRadius;
        const b2Shape* shapes[] = {&polygon, &other};
        for (const b2Shape* shape : shapes)
        {
            const b2Transform at = pose(extent);
            const b2Vec2 direction = b2Mul(at.q, b2Vec2(std::cos(7.0f * unit(random)), std::sin(7.0f * unit(random))));
            // The circle's centre is offset from its body, so the rotated offset is subtracted to
            // put the centre itself on the ray at the given distance. Each call draws a new
            // rotation.
            auto circleAt = [&](float distance)
            {
                b2Transform transform = pose(0.0f);
                transform.p = at.p + distance * direction - b2Mul(transform.q, circle.m_p);
                return transform;
            };
            auto library = [&](float distance)
            { return b2TestOverlap(&circle, 0, shape, 0, circleAt(distance), at); };
            // Bisect for the library's boundary along the ray.
            float inside = 0.0f;
            float outside = 10.0f;
            // Bisection needs an overlap at one end and a gap at the other, so rays without both
            // are skipped. The count at the end makes sure that not too many are.
            if (!library(inside) || library(outside))
                continue;
            // Sixty halvings of a range of 10 go far below float precision, so inside and outside
            // end up as close together as floats allow.
            for (int i = 0; i < 60; ++i)
            {
                const float middle = 0.5f * (inside + outside);
                (library(middle) ? inside : outside) = middle;
            }
            for (float step : steps)
            {
                // A step of 0 tests the two ends of the found boundary, and the others move away
                // from it on both sides. The third distance samples the whole range, deep overlaps
                // and wide gaps included.
                for (float distance : {inside - step, outside + step, unit(random) * 6.0f})
                {
                    // The pose is stored because another call would draw another rotation, and
                    // both argument orders must be judged on exactly the pose the library saw.
                    const b2Transform transform = circleAt(distance);
                    const bool expected = b2TestOverlap(&circle, 0, shape, 0, transform, at);
                    ASSERT_EQ(Box2DAdapter::TestShapeOverlap(&circle, 0, shape, 0, transform, at), expected)
                        << "round " << round << " distance " << distance;
                    ASSERT_EQ(Box2DAdapter::TestShapeOverlap(shape, 0, &circle, 0, at, transform), expected)
                        << "round " << round << " distance " << distance << " (swapped)";
                    ++cases;
                    overlapping += expected;
                }
            }
        }
    }
    // Each shape gives 33 cases, so 3000 rounds of two shapes make at most 198,000; more than half
    // must have been compared.
    EXPECT_GT(cases, 100000);
    // Guards against a run made almost entirely of gaps, in which a test that always answered
    // false would agree nearly everywhere.
    EXPECT_GT(overlapping, cases / 4);
}
