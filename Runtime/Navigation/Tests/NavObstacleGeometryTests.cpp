/*
 * Checks the plane and slab geometry used for obstacles: hulls, simplified and inflated outlines,
 * slices of boxes and capsules, penetration depths and world extents. Most tests run a table of
 * named cases whose expected values can be worked out by hand. Three-dimensional shapes are cut by
 * a height range from lo to hi and reduced to points in the ground plane, where a Vector2f's y
 * holds the world z. The functions fill output arrays or values that the tests reuse between
 * calls, so results that should be empty also show that old contents are cleared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/NavGeometry.h"
#include "Runtime/Navigation/NavObstacleGeometry.h"

namespace
{
dynamic_array<Vector2f> Points(std::initializer_list<Vector2f> points)
{
    dynamic_array<Vector2f> result;
    for (const Vector2f& p : points)
        result.push_back(p);
    return result;
}

// An axis-aligned box of half extents (1, 1, 1) around (0, 1, 0): y from 0 to 2.
void UnitBoxCorners(Vector3f* corners, float angle = 0.0f)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float centre[3] = {0, 1, 0}, half[3] = {1, 1, 1};
    // The box axes turned about the vertical by the angle; at 0 they are the world axes. The y
    // axis never tilts, so the box keeps its height range from 0 to 2.
    const float x[3] = {c, 0, -s}, y[3] = {0, 1, 0}, z[3] = {s, 0, c};
    // Eight corners of three floats each, regrouped into vectors below.
    float flat[24];
    BoxCorners(flat, centre, half, x, y, z);
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(flat[i * 3], flat[i * 3 + 1], flat[i * 3 + 2]);
}
}  // namespace

TEST(NavigationObstacleGeometry, HullDropsCollinearAndInnerPoints)
{
    struct Case
    {
        const char* name;
        dynamic_array<Vector2f> points;
        // -1: any outline no longer than the input.
        int expected;
    };
    // One point gives no outline, while two distinct points give a segment. In the square, the
    // centre lies inside and (1, 0) lies on an edge, so both go and four corners remain.
    Case cases[] = {
        {"empty", Points({}), 0},
        {"one point", Points({{1, 1}}), 0},
        {"two points", Points({{0, 0}, {1, 1}}), 2},
        {"square with centre and edge midpoint", Points({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}, {1, 0}}), 4},
        {"repeated points", Points({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}}), 3},
        // Points that are not finite are left out; far ones overflow the
        // cross product to NaN and must not let the outline grow.
        {"not finite", Points({{0, 0}, {NAN, 1}, {2, 0}, {INFINITY, 0}, {2, 2}, {0, NAN}, {0, 2}}), 4},
        {"far", Points({{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}, {1, 1}, {2, 3}}), -1},
    };
    for (Case& c : cases)
    {
        dynamic_array<Vector2f> outline;
        // Taken before the call, so the bound refers to the input as it was given.
        const size_t count = c.points.size();
        ConvexHull2D(outline, c.points);
        EXPECT_LE(outline.size(), count) << c.name;
        if (c.expected < 0)
            continue;
        ASSERT_EQ(outline.size(), size_t(c.expected)) << c.name;
        // Looks at each run of three neighbouring corners, wrapping at the end: with four corners,
        // i = 3 tests corners 3, 0 and 1. A cross product strictly above zero means that all
        // corners turn the same way and none lies on a straight edge. Outlines of two points have
        // no turn and are skipped.
        for (size_t i = 0; i + 2 < outline.size() + 2 && outline.size() >= 3; ++i)
        {
            const size_t n = outline.size();
            EXPECT_GT(Cross2D(outline[i % n], outline[(i + 1) % n], outline[(i + 2) % n]), 0.0f) << c.name;
            if (i + 1 == n)
                break;
        }
    }
}

TEST(NavigationObstacleGeometry, SimplifyAndInflate)
{
    dynamic_array<Vector2f> square = Points({{0, 0}, {1, 0.001f}, {2, 0}, {2, 2}, {0, 2}});
    // The point (1, 0.001) is 0.001 away from the line between its neighbours, less than the
    // tolerance of 0.01, so it is dropped and (2, 0) moves to index 1.
    SimplifyPolygon2D(square, 0.01f);
    ASSERT_EQ(square.size(), 4u);
    EXPECT_EQ(square[1].x, 2.0f);

    dynamic_array<Vector2f> line = Points({{0, 0}, {1, 0}, {2, 0}});
    // The middle point goes, but the two ends stay however large the tolerance is compared with
    // the shape.
    SimplifyPolygon2D(line, 0.5f);
    EXPECT_EQ(line.size(), 2u);

    // The hull winds so that outward is (-(Q.z - P.z), Q.x - P.x): every corner of a square moves out by d on both
    // axes.
    dynamic_array<Vector2f> points = Points({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    dynamic_array<Vector2f> hull, grown;
    ConvexHull2D(hull, points);
    InflatePolygon2D(grown, hull, 0.5f);
    ASSERT_EQ(grown.size(), 4u);
    for (const Vector2f& p : grown)
    {
        // The square is centred on (1, 1) with half side 1, so growing by 0.5 puts each corner 1.5
        // away on both axes; (2, 2) becomes (2.5, 2.5).
        EXPECT_FLOAT_EQ(std::fabs(p.x - 1.0f), 1.5f);
        EXPECT_FLOAT_EQ(std::fabs(p.y - 1.0f), 1.5f);
    }

    // A sharp corner is bevelled into two points; repeated points give no NaN.
    dynamic_array<Vector2f> sharp = Points({{0, 0}, {10, 1}, {0, 2}, {0, 2}});
    InflatePolygon2D(grown, sharp, 0.1f);
    EXPECT_GE(grown.size(), 5u);
    for (const Vector2f& p : grown)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // Two points enclose no area, so there is nothing to inflate. The array still held the
    // previous outline and has to come back empty.
    InflatePolygon2D(grown, Points({{0, 0}, {1, 0}}), 1.0f);
    EXPECT_EQ(grown.size(), 0u);
}

TEST(NavigationObstacleGeometry, BoxSlicesAndSegments)
{
    Vector3f corners[8];
    UnitBoxCorners(corners);
    dynamic_array<Vector2f> points;
    struct Case
    {
        const char* name;
        float lo, hi;
        size_t points;
    };
    // The box spans y from 0 to 2. A slab from 0.5 to 1.5 cuts the four upright edges at both
    // heights, which gives 8 points, and a slab around the whole box gives its 8 corners. Corners
    // exactly at lo or hi do not count as inside, so the slab from 0 to 2 gives none.
    const Case cases[] = {
        {"above", 2.5f, 3.0f, 0},
        {"below", -2.0f, -0.5f, 0},
        {"corners exactly at lo and hi", 0.0f, 2.0f, 0},
        {"through the middle", 0.5f, 1.5f, 8},
        {"covering the box", -1.0f, 3.0f, 8},
    };
    for (const Case& c : cases)
    {
        SliceBox(points, corners, 8, c.lo, c.hi);
        EXPECT_EQ(points.size(), c.points) << c.name;
    }
    // Seven corners do not make a box, so the call gives nothing and clears the 8 points left from
    // the last row.
    SliceBox(points, corners, 7, 0.5f, 1.5f);
    EXPECT_EQ(points.size(), 0u);

    dynamic_array<float> segments;
    dynamic_array<Vector2f> outline;
    ASSERT_EQ(BuildBoxAvoidanceSegments(segments, outline, corners, 0.5f, 1.5f, 0.25f), 4);
    // Each segment takes four floats, two end points of two coordinates.
    ASSERT_EQ(segments.size(), 16u);
    for (int k = 0; k < 4; ++k)
    {
        // Each pushed-out edge lies 1.25 from the centre along one axis.
        const float* s = &segments[size_t(k) * 4];
        // When the first coordinates of both ends agree, the edge runs along the other axis and
        // its distance is that coordinate; otherwise the second coordinate gives it. The expected
        // value is half extent 1 plus radius 0.25.
        const float along = std::fabs(s[0] - s[2]) < 1e-5f ? std::fabs(s[0]) : std::fabs(s[1]);
        EXPECT_NEAR(along, 1.25f, 1e-5f) << k;
    }
    EXPECT_EQ(BuildBoxAvoidanceSegments(segments, outline, corners, 3.0f, 4.0f, 0.25f), 0);
    EXPECT_EQ(segments.size(), 0u);
}

TEST(NavigationObstacleGeometry, PenetrationDepths)
{
    Vector3f corners[8];
    UnitBoxCorners(corners, 0.3f);
    const Vector3f rotatedInside(0.2f, 1.0f, 0.0f);
    float depth = -1.0f;
    // Inside the footprint the depth is the distance to the nearest side plus the radius. The
    // point is about 0.2 * cos(0.3) = 0.19 along the box's own axis, so the depth is roughly 0.81
    // + 0.5 = 1.31.
    EXPECT_EQ(BoxFootprintPenetration(depth, corners, rotatedInside, 0.5f, 0.5f, 1.5f), 1);
    EXPECT_GT(depth, 0.5f);
    EXPECT_EQ(BoxFootprintPenetration(depth, corners, rotatedInside, 0.5f, 3.0f, 4.0f), 0);
    // A miss sets the depth to 0 instead of leaving the value of the call before.
    EXPECT_EQ(depth, 0.0f);

    // The corners go through ConvexHull2D so that the polygon has the winding the hull function
    // produces.
    const dynamic_array<Vector2f> square = []
    {
        dynamic_array<Vector2f> points = Points({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), hull;
        ConvexHull2D(hull, points);
        return hull;
    }();
    struct Case
    {
        const char* name;
        Vector2f point;
        int touches;
        float depth;
    };
    // The depth is the radius 0.3 minus the signed distance to the outline. At x = 0.5 the point
    // is 0.5 inside, giving 0.8; at 1.1 it is 0.1 outside, giving 0.2; at 1.35 the gap of 0.35
    // exceeds the radius, so there is no contact.
    const Case cases[] = {
        {"inside", {0.5f, 0}, 1, 0.5f + 0.3f},  {"on the edge", {1.0f, 0}, 1, 0.3f},
        {"just outside", {1.1f, 0}, 1, 0.2f},   {"out of reach", {1.35f, 0}, 0, 0.0f},
        {"far outside", {5.0f, 0.5f}, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HullPenetration(depth, square, c.point, 0.3f), c.touches) << c.name;
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.name;
    }
}

TEST(NavigationObstacleGeometry, CapsuleSlices)
{
    const Vector3f centre(0, 2, 0);
    const Vector3f extents(0.5f, 1.5f, 0.5f);  // radius 0.5, half segment 1
    const float tilt = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        Vector3f up;
        float lo, hi;
        int kind;
        float radius;
        Vector2f first, second;
    };
    // Upright, the segment runs from y = 1 to 3 and the caps reach 0.5 and 3.5. A slab starting at
    // 3.3 is 0.3 above the segment's end, so the circle there has radius sqrt(0.25 - 0.09) = 0.4.
    // The kind is the number of points that describe the slice: none, one circle, or two ends. A
    // slab that just touches the top of a lying capsule still gives two ends, with radius 0.
    const Case cases[] = {
        {"upright, above the segment", {0, 1, 0}, 3.3f, 4.0f, 1, 0.4f, {0, 0}, {0, 0}},
        {"upright, out of reach", {0, 1, 0}, 3.6f, 4.0f, 0, 0.0f, {0, 0}, {0, 0}},
        {"upright, within the segment", {0, 1, 0}, 1.5f, 2.5f, 2, 0.5f, {0, 0}, {0, 0}},
        {"upside down, below", {0, -1, 0}, -1.0f, 0.7f, 1, 0.4f, {0, 0}, {0, 0}},
        {"tilted, across the centre", {tilt, tilt, 0}, 1.9f, 2.1f, 2, 0.5f, {-0.1f / tilt + 0.0f, 0}, {0, 0}},
        {"lying flat", {1, 0, 0}, 1.0f, 3.0f, 2, 0.5f, {-1, 0}, {1, 0}},
        {"lying flat, slab above", {1, 0, 0}, 2.3f, 3.0f, 2, 0.4f, {1, 0}, {-1, 0}},
        {"lying flat, slab touching the top", {1, 0, 0}, 2.5f, 3.0f, 2, 0.0f, {1, 0}, {-1, 0}},
    };
    for (const Case& c : cases)
    {
        Vector2f points[2] = {{99, 99}, {99, 99}};
        float radius = -1.0f;
        const int kind = SliceCapsule(points, radius, centre, extents, c.up, c.lo, c.hi);
        ASSERT_EQ(kind, c.kind) << c.name;
        if (kind == 0)
            continue;
        EXPECT_NEAR(radius, c.radius, 1e-5f) << c.name;
        EXPECT_TRUE(std::isfinite(points[0].x) && std::isfinite(points[0].y)) << c.name;
        if (kind == 2)
        {
            EXPECT_TRUE(std::isfinite(points[1].x) && std::isfinite(points[1].y)) << c.name;
        }
        // For the lying rows the two ends are at x = -1 and x = 1, and their order is part of the
        // expectation: it is swapped when the slab is above the axis.
        if (c.up.y == 0.0f)
        {
            EXPECT_NEAR(points[0].x, c.first.x, 1e-5f) << c.name;
            EXPECT_NEAR(points[1].x, c.second.x, 1e-5f) << c.name;
        }
    }

    float depth = -1.0f;
    // The slab contains the lying axis, so the full radius 0.5 counts. The point is 0.6 to the
    // side, which gives 0.5 + 0.2 - 0.6 = 0.1. In the upright call below, the distance 0.8 exceeds
    // the reach of 0.7.
    EXPECT_EQ(CapsuleFootprintPenetration(depth, centre, extents, Vector3f(1, 0, 0), Vector3f(0.5f, 2, 0.6f), 0.2f,
                                          1.0f, 3.0f),
              1);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);
    EXPECT_EQ(CapsuleFootprintPenetration(depth, centre, extents, Vector3f(0, 1, 0), Vector3f(0.0f, 2, 0.8f), 0.2f,
                                          1.0f, 3.0f),
              0);
}

TEST(NavigationObstacleGeometry, WorldExtents)
{
    Vector3f half;
    const float tilt = std::sqrt(0.5f);
    // The larger horizontal extent, 0.5, is the radius, which leaves a half segment of 2 - 0.5 =
    // 1.5. Each world axis gets the radius plus the segment's share along it, about 1.56 for x and
    // y, and the radius alone for z.
    CapsuleWorldExtents(half, Vector3f(0.5f, 2.0f, 0.25f), Vector3f(tilt, tilt, 0));
    EXPECT_NEAR(half.x, 0.5f + 1.5f * tilt, 1e-5f);
    EXPECT_NEAR(half.y, 0.5f + 1.5f * tilt, 1e-5f);
    EXPECT_NEAR(half.z, 0.5f, 1e-5f);
    CapsuleWorldExtents(half, Vector3f(1.0f, 0.5f, 1.0f), Vector3f(0, 1, 0));
    EXPECT_EQ(half.y, 1.0f);  // the caps cover the whole height: no segment

    // The box's first axis points along world y and its second along negative x, so the extents 1
    // and 2 change places. The sign of an axis does not matter.
    BoxWorldExtents(half, Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    EXPECT_EQ(half.x, 2.0f);
    EXPECT_EQ(half.y, 1.0f);
    EXPECT_EQ(half.z, 3.0f);
    BoxWorldExtents(half, Vector3f(1, 1, 1), Vector3f(tilt, 0, -tilt), Vector3f(0, 1, 0), Vector3f(tilt, 0, tilt));
    // Turned by 45 degrees about the vertical, two box axes each add 0.707 along x, which gives
    // about 1.414.
    EXPECT_NEAR(half.x, 2 * tilt, 1e-5f);
}
