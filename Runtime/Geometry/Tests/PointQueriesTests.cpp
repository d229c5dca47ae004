#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/PointQueries.h"

namespace
{
void ExpectWeights(const Vector3f& weights, float a, float b, float c)
{
    EXPECT_NEAR(weights.x, a, 1e-5f);
    EXPECT_NEAR(weights.y, b, 1e-5f);
    EXPECT_NEAR(weights.z, c, 1e-5f);
}
}  // namespace

TEST(GeometryPointQueries, BarycentricWeightsInEachProjectionPlane)
{
    // One triangle facing each axis, with a reflection (negative normal) too,
    // so each dropped axis and the sign of its denominator are exercised.
    const Vector3f triangles[][3] = {
        {Vector3f(0, 0, 0), Vector3f(0, 4, 0), Vector3f(0, 0, 2)},     // normal +x
        {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 4, 0)},     // normal -x
        {Vector3f(0, 0, 0), Vector3f(0, 0, 3), Vector3f(5, 0, 0)},     // normal +y
        {Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(0, 0, 3)},     // normal -y
        {Vector3f(1, 1, 0), Vector3f(3, 1, 0), Vector3f(1, 4, 0)},     // normal +z
        {Vector3f(1, 1, 2), Vector3f(3, 2, 2.5f), Vector3f(0, 4, 2)},  // tilted, mostly z
    };
    for (const auto& t : triangles)
    {
        ExpectWeights(TriangleBarycentricWeights(t, t[0]), 1, 0, 0);
        ExpectWeights(TriangleBarycentricWeights(t, t[1]), 0, 1, 0);
        ExpectWeights(TriangleBarycentricWeights(t, t[2]), 0, 0, 1);
        const Vector3f centroid((t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3,
                                (t[0].z + t[1].z + t[2].z) / 3);
        ExpectWeights(TriangleBarycentricWeights(t, centroid), 1.0f / 3, 1.0f / 3, 1.0f / 3);
        // The midpoint of B and C.
        const Vector3f midBC((t[1].x + t[2].x) / 2, (t[1].y + t[2].y) / 2, (t[1].z + t[2].z) / 2);
        ExpectWeights(TriangleBarycentricWeights(t, midBC), 0, 0.5f, 0.5f);
    }
}

TEST(GeometryPointQueries, BarycentricWeightsProjectAlongTheDroppedAxis)
{
    const Vector3f flat[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 3), Vector3f(5, 0, 0)};
    const Vector3f onPlane = TriangleBarycentricWeights(flat, Vector3f(1, 0, 1));
    const Vector3f above = TriangleBarycentricWeights(flat, Vector3f(1, 7, 1));
    EXPECT_EQ(onPlane.x, above.x);
    EXPECT_EQ(onPlane.y, above.y);
    EXPECT_EQ(onPlane.z, above.z);

    // Outside the triangle, beyond the edge BC: A's weight goes negative.
    const Vector3f outside = TriangleBarycentricWeights(flat, Vector3f(5, 0, 3));
    EXPECT_LT(outside.x, 0.0f);
    EXPECT_NEAR(outside.x + outside.y + outside.z, 1.0f, 1e-5f);

    // Equal normal components drop x first: a point moved off B along x
    // still projects onto B.
    const Vector3f tied[3] = {Vector3f(0, 0, 0), Vector3f(1, -1, 0), Vector3f(1, 0, -1)};
    ExpectWeights(TriangleBarycentricWeights(tied, Vector3f(6, -1, 0)), 0, 1, 0);

    // A degenerate triangle is not guarded.
    const Vector3f line[3] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)};
    const Vector3f degenerate = TriangleBarycentricWeights(line, Vector3f(0.5f, 0, 0));
    EXPECT_FALSE(std::isfinite(degenerate.x) && std::isfinite(degenerate.y) && std::isfinite(degenerate.z));
}

TEST(GeometryPointQueries, ClosestPointOnSegment)
{
    struct Case
    {
        Vector2f point, start, end, expected;
    };
    const Case cases[] = {
        {Vector2f(7, 0), Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 0)},        // beyond the end
        {Vector2f(-3, 1), Vector2f(0, 0), Vector2f(4, 0), Vector2f(0, 0)},       // before the start
        {Vector2f(1.5f, 2), Vector2f(0, 0), Vector2f(4, 0), Vector2f(1.5f, 0)},  // beside: the foot
        {Vector2f(0, 4), Vector2f(0, 0), Vector2f(2, 2), Vector2f(2, 2)},        // diagonal, clamped to the end
        {Vector2f(2, 0), Vector2f(0, 0), Vector2f(2, 2), Vector2f(1, 1)},        // diagonal foot
        {Vector2f(5, -5), Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)},       // ends coincide
        {Vector2f(-5, 9), Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)},
    };
    for (const Case& c : cases)
    {
        const Vector2f result = ClosestPointOnSegment2D(c.point, c.start, c.end);
        EXPECT_NEAR(result.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(result.y, c.expected.y, 1e-5f);
    }

    // Below the normalisation threshold the direction keeps its length: the
    // result stays within L squared of the start.
    const Vector2f start(3, 3), end(3 + 5e-6f, 3);
    const Vector2f near = ClosestPointOnSegment2D(Vector2f(10, 0), start, end);
    EXPECT_LE(std::fabs(near.x - start.x), 5e-6f * 5e-6f * 1.01f);
    EXPECT_EQ(near.y, 3.0f);
}
