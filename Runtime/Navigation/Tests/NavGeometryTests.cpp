/*
 * Checks the navigation geometry functions against small shapes whose answers can be worked out by
 * hand. Most tests hold a table of named cases and run it in one loop, passing the name to the
 * expectations so that a failure tells which row broke. Points are three floats in the order x, y,
 * z, with y as the height that the planar functions leave out. Results come back through output
 * arguments, so two of the tests preload those with values that a correct call would not produce.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/NavGeometry.h"

namespace
{
// Wraps the array so that a point can be written inline in a case row and still be passed as const
// float* through v.
struct V3
{
    float v[3];
};

void ExpectPoint(const float* actual, float x, float y, float z, const char* name)
{
    EXPECT_NEAR(actual[0], x, 1e-5f) << name;
    EXPECT_NEAR(actual[1], y, 1e-5f) << name;
    EXPECT_NEAR(actual[2], z, 1e-5f) << name;
}

// A unit square in xz, wound the way tiles wind their polygons.
const float kSquare[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
}  // namespace

TEST(NavigationGeometry, ClosestPointOnTriangleInEachRegion)
{
    // The triangle lies flat at y = 0 with its long edge on x + z = 4, so (3, 0, 3) lands halfway
    // along bc at (2, 0, 2). A point above the face, such as (1, 5, 1), loses its height and keeps
    // x and z.
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 0, 4};
    struct Case
    {
        const char* name;
        V3 point;
        V3 expected;
    };
    const Case cases[] = {
        {"vertex a", {{-1, 2, -1}}, {{0, 0, 0}}}, {"vertex b", {{6, 0, -1}}, {{4, 0, 0}}},
        {"edge ab", {{2, 1, -3}}, {{2, 0, 0}}},   {"vertex c", {{-1, 0, 6}}, {{0, 0, 4}}},
        {"edge ac", {{-2, 0, 1}}, {{0, 0, 1}}},   {"edge bc", {{3, 0, 3}}, {{2, 0, 2}}},
        {"face", {{1, 5, 1}}, {{1, 0, 1}}},
    };
    for (const Case& c2 : cases)
    {
        float closest[3];
        ClosestPointOnTriangle(closest, c2.point.v, a, b, c);
        ExpectPoint(closest, c2.expected.v[0], c2.expected.v[1], c2.expected.v[2], c2.name);
    }
}

TEST(NavigationGeometry, PointSegmentDistances)
{
    struct Case
    {
        const char* name;
        V3 point;
        V3 p;
        V3 q;
        float distance2D, t2D, distance3D, t3D;
    };
    // Distances are squared. In the first row the xz projection gives t = 1 * 2 / 4 = 0.5 and
    // leaves only the z offset, 3 * 3 = 9. In 3D the height counts too: t = 38 / 20 is clamped to
    // 1, and the distance to (2, 4, 0) is 1 + 25 + 9 = 35.
    const Case cases[] = {
        {"beside the middle", {{1, 9, 3}}, {{0, 0, 0}}, {{2, 4, 0}}, 9.0f, 0.5f, 35.0f, 1.0f},
        {"before p", {{-3, 0, 4}}, {{0, 0, 0}}, {{2, 4, 0}}, 25.0f, 0.0f, 25.0f, 0.0f},
        {"beyond q", {{5, 4, 0}}, {{0, 0, 0}}, {{2, 4, 0}}, 9.0f, 1.0f, 9.0f, 1.0f},
        {"zero length", {{3, 7, 4}}, {{1, 1, 1}}, {{1, 1, 1}}, 13.0f, 0.0f, 49.0f, 0.0f},
        // In xz the segment is a point, in 3D it is not.
        {"vertical", {{0, 2, 1}}, {{0, 0, 0}}, {{0, 4, 0}}, 1.0f, 0.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // -1 lies outside the range 0 to 1, so a call that leaves t unset fails the check. It is
        // set again before the 3D call so that the 2D result can't stand in for it.
        float t = -1;
        EXPECT_FLOAT_EQ(PointSegmentDistanceSqr2D(c.point.v, c.p.v, c.q.v, t), c.distance2D) << c.name;
        EXPECT_FLOAT_EQ(t, c.t2D) << c.name;
        t = -1;
        EXPECT_FLOAT_EQ(PointSegmentDistanceSqr(c.point.v, c.p.v, c.q.v, t), c.distance3D) << c.name;
        EXPECT_FLOAT_EQ(t, c.t3D) << c.name;
    }
}

TEST(NavigationGeometry, TriangleHeightAt)
{
    // These corners give the plane height = 1 + x / 2 + z: b rises 2 over 4 units of x, c rises 4
    // over 4 units of z.
    const float a[3] = {0, 1, 0}, b[3] = {4, 3, 0}, c[3] = {0, 5, 4};
    struct Case
    {
        const char* name;
        V3 point;
        bool inside;
        float height;
    };
    const Case cases[] = {
        {"inside", {{1, 0, 1}}, true, 1 + 0.5f + 1.0f},
        {"on edge ab", {{2, 0, 0}}, true, 2.0f},
        {"on the long edge", {{2, 0, 2}}, true, 4.0f},
        {"just within the tolerance", {{2, 0, -0.0002f}}, true, 2.0f},
        {"outside the tolerance", {{2, 0, -0.01f}}, false, 0},
        {"beyond the long edge", {{2.1f, 0, 2.1f}}, false, 0},
    };
    for (const Case& k : cases)
    {
        float height = -99.0f;
        EXPECT_EQ(TriangleHeightAt(k.point.v, a, b, c, height), k.inside) << k.name;
        // The looser 1e-3 is needed by the tolerance row: at z = -0.0002 the plane itself gives
        // 1.9998, not 2.
        if (k.inside)
            EXPECT_NEAR(height, k.height, 1e-3f) << k.name;
        else
            EXPECT_EQ(height, -99.0f) << k.name << ": the height is left as it was";
    }
    // All three corners have z = 0, so the triangle has no area in xz and yields no height, not
    // even at its own corner a.
    const float degenerate[3] = {8, 0, 0};
    float height = -99.0f;
    EXPECT_FALSE(TriangleHeightAt(a, a, b, degenerate, height));
    EXPECT_EQ(height, -99.0f);
}

TEST(NavigationGeometry, PointInConvexPolyAndEdgeDistances)
{
    struct Case
    {
        const char* name;
        V3 point;
        bool inConvex;
        bool crossing;
    };
    // The two functions differ on the border. The convex test counts it as inside, while the
    // crossing result is true on the edge x = 0 and false at the vertex (1, 1), so one can't
    // replace the other there.
    const Case cases[] = {
        {"centre", {{0.5f, 0, 0.5f}}, true, true},          {"on a vertex", {{1, 0, 1}}, true, false},
        {"on an edge", {{0, 0, 0.5f}}, true, true},         {"outside in x", {{1.5f, 0, 0.5f}}, false, false},
        {"outside in z", {{0.5f, 0, -0.1f}}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PointInConvexPoly(c.point.v, kSquare, 4), c.inConvex) << c.name;
        float dist[4], t[4];
        EXPECT_EQ(PointPolyEdgeDistances(c.point.v, kSquare, 4, dist, t), c.crossing) << c.name;
    }
    // A polygon with no edges has none to be outside of, so a count of 0 gives true.
    EXPECT_TRUE(PointInConvexPoly(kSquare, kSquare, 0));

    // Edge j runs from vertex j to vertex j + 1.
    const float point[3] = {0.25f, 0, 2};
    float dist[4], t[4];
    PointPolyEdgeDistances(point, kSquare, 4, dist, t);
    EXPECT_FLOAT_EQ(dist[0], 0.0625f + 1.0f);  // to (0, 1)
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_FLOAT_EQ(dist[1], 1.0f);  // the edge z = 1
    EXPECT_FLOAT_EQ(t[1], 0.25f);
    EXPECT_FLOAT_EQ(dist[2], 0.5625f + 1.0f);
    EXPECT_FLOAT_EQ(dist[3], 4.0f);
    // Edge 3 runs from (1, 0) back to (0, 0), so x = 0.25 is three quarters of the way along it.
    EXPECT_FLOAT_EQ(t[3], 0.75f);
}

TEST(NavigationGeometry, ClipSegmentToPoly2D)
{
    struct Case
    {
        const char* name;
        V3 p0;
        V3 p1;
        bool result;
        float tmin, tmax;
        int segMin, segMax;
    };
    // tmin and tmax are fractions of the way from p0 to p1. "across in x" covers 4 units from x =
    // -1, so it enters at 1 / 4 through edge 0 and leaves at 2 / 4 through edge 2. An index of -1
    // means that the end lies inside and no edge was crossed. The zeros in the false rows are
    // fillers that the loop skips.
    const Case cases[] = {
        {"inside", {{0.2f, 0, 0.2f}}, {{0.8f, 0, 0.6f}}, true, 0, 1, -1, -1},
        {"across in x", {{-1, 0, 0.5f}}, {{3, 0, 0.5f}}, true, 0.25f, 0.5f, 0, 2},
        {"leaving through the top", {{0.5f, 0, 0.5f}}, {{0.5f, 0, 1.5f}}, true, 0, 0.5f, -1, 1},
        {"missing", {{2, 0, -1}}, {{3, 0, 2}}, false, 0, 0, 0, 0},
        {"parallel outside", {{-1, 0, 0}}, {{-1, 0, 1}}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        float tmin, tmax;
        int segMin, segMax;
        EXPECT_EQ(ClipSegmentToPoly2D(c.p0.v, c.p1.v, kSquare, 4, tmin, tmax, segMin, segMax), c.result) << c.name;
        if (!c.result)
            continue;
        EXPECT_NEAR(tmin, c.tmin, 1e-6f) << c.name;
        EXPECT_NEAR(tmax, c.tmax, 1e-6f) << c.name;
        EXPECT_EQ(segMin, c.segMin) << c.name;
        EXPECT_EQ(segMax, c.segMax) << c.name;
    }
}

TEST(NavigationGeometry, PolysOverlap2D)
{
    struct Case
    {
        const char* name;
        float dx, dz;
        bool overlap;
    };
    // Touching is not overlap: a shared edge or corner gives false, while the strip 0.001 wide
    // left by the 0.999 shift already gives true.
    const Case cases[] = {
        {"same square", 0, 0, true},      {"half over", 0.5f, 0.25f, true},
        {"sharing an edge", 1, 0, false}, {"sharing a corner", 1, 1, false},
        {"apart", 3, 0, false},           {"over by more than the margin", 0.999f, 0, true},
    };
    for (const Case& c : cases)
    {
        float moved[12];
        for (int i = 0; i < 4; ++i)
        {
            moved[i * 3] = kSquare[i * 3] + c.dx;
            moved[i * 3 + 1] = 0;
            moved[i * 3 + 2] = kSquare[i * 3 + 2] + c.dz;
        }
        // The answer must not depend on which polygon comes first.
        EXPECT_EQ(PolysOverlap2D(kSquare, 4, moved, 4), c.overlap) << c.name;
        EXPECT_EQ(PolysOverlap2D(moved, 4, kSquare, 4), c.overlap) << c.name;
    }
    const float triangle[] = {5, 0, 5, 5, 0, 6, 6, 0, 5};
    const float axis[3] = {1, 7, 2};
    float lo, hi;
    // The axis is used at its given length: with y = 0 at the corners the projections are x + 2z,
    // which gives 15, 17 and 16.
    ProjectPolyOnAxis(axis, triangle, 3, lo, hi);
    EXPECT_FLOAT_EQ(lo, 15.0f);
    EXPECT_FLOAT_EQ(hi, 17.0f);
}

TEST(NavigationGeometry, BoxCorners)
{
    const float centre[3] = {0, 0, 0}, extents[3] = {1, 2, 3};
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float corners[24];
    BoxCorners(corners, centre, extents, x, y, z);
    // The corner index works as a bit mask: bit 0 picks the positive side along the x axis, bit 1
    // along y and bit 2 along z. Corner 4 is therefore -x, -y, +z and starts at float 4 * 3 = 12.
    ExpectPoint(&corners[0], -1, -2, -3, "corner 0");
    ExpectPoint(&corners[3], 1, -2, -3, "corner 1");
    ExpectPoint(&corners[6], -1, 2, -3, "corner 2");
    ExpectPoint(&corners[12], -1, -2, 3, "corner 4");
    ExpectPoint(&corners[21], 1, 2, 3, "corner 7");
    // Turned a quarter about y, moved.
    const float moved[3] = {10, 0, 5}, ax[3] = {0, 0, -1}, az[3] = {1, 0, 0};
    BoxCorners(corners, moved, extents, ax, y, az);
    // Corner 1 adds 1 * ax and takes away 2 * y and 3 * az, so the x extent now shifts it by -1 in
    // z and the z extent by -3 in x.
    ExpectPoint(&corners[3], 10 - 3, -2, 5 - 1, "turned corner 1");
}
