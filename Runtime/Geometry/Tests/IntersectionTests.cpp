/*
 * Checks the geometry functions for boxes, planes, spheres, rays, frusta and clipped polygons
 * against hand-computed results. Many inputs lie exactly on a boundary or just beside it, so the
 * tests fix whether touching counts as a hit for the function in question. Tables of cases are run
 * through one function or through several that must agree. Comparisons use a tolerance, except
 * where the box transform has to match bit for bit. The tests share no state beyond the small
 * helpers at the top, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// The extent is half the size: centre (1,1,1) with extent (1,1,1) spans 0 to 2 on each axis.
AABB Box(Vector3f center, Vector3f extent)
{
    return AABB{center, extent};
}

void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The unit cube's six planes, inside non-negative, in frustum order.
void UnitCubePlanes(Plane planes[6])
{
    // The second plane evaluates to 1 - x: zero at x = 1 and positive towards the centre. The six
    // together bound -1 to 1 on each axis.
    const Plane cube[6] = {{Vector3f(1, 0, 0), 1},  {Vector3f(-1, 0, 0), 1}, {Vector3f(0, 1, 0), 1},
                           {Vector3f(0, -1, 0), 1}, {Vector3f(0, 0, 1), 1},  {Vector3f(0, 0, -1), 1}};
    std::copy(cube, cube + 6, planes);
}
}  // namespace

TEST(GeometryBoxes, CornerOrdersAndEmptyBoxes)
{
    Vector3f corners[8];
    Box(Vector3f(0, 0, 0), Vector3f(1, 2, 3)).GetCorners(corners);
    // For an AABB the corner index reads as bits: 1 selects +x, 2 selects +y and 4 selects +z.
    // Corner 6 is 4 + 2, so it has +y and +z but -x.
    ExpectVector(corners[1], Vector3f(1, -2, -3));
    ExpectVector(corners[2], Vector3f(-1, 2, -3));
    ExpectVector(corners[6], Vector3f(-1, 2, 3));

    MinMaxAABB ring;
    ring.m_Min = Vector3f(0, 0, 0);
    ring.m_Max = Vector3f(1, 2, 3);
    ring.GetCorners(corners);
    // A MinMaxAABB numbers its corners around a face instead: corner 2 is (max, max) and corner 3
    // goes back to min x. Corner 7 is corner 3 on the far z side. Code that indexes corners can't
    // swap the two box types.
    ExpectVector(corners[2], Vector3f(1, 2, 0));
    ExpectVector(corners[3], Vector3f(0, 2, 0));
    ExpectVector(corners[7], Vector3f(0, 2, 3));

    const MinMaxAABB empty;
    EXPECT_TRUE(empty.IsEmpty());
    // Infinite bounds the wrong way round are neutral under componentwise min and max, so
    // combining with an empty box must return the other box unchanged, in either argument order.
    EXPECT_EQ(empty.m_Min.x, INFINITY);
    EXPECT_EQ(empty.m_Max.z, -INFINITY);
    const MinMaxAABB both = MinMaxAABB::Combine(empty, ring);
    ExpectVector(both.m_Min, ring.m_Min);
    ExpectVector(both.m_Max, ring.m_Max);
    const MinMaxAABB same = MinMaxAABB::Combine(ring, empty);
    ExpectVector(same.m_Max, ring.m_Max);
    EXPECT_TRUE(MinMaxAABB::Combine(empty, empty).IsEmpty());

    // AABB::zero is a point at the origin, not an empty box. The origin therefore stays inside
    // after growing: x spans 0 to 2 and y spans -4 to 0, which gives centre (1,-2,0).
    AABB grown = AABB::zero;
    grown.Encapsulate(Vector3f(2, -4, 0));
    ExpectVector(grown.m_Center, Vector3f(1, -2, 0));
    ExpectVector(grown.m_Extent, Vector3f(1, 2, 0));
    EXPECT_TRUE(grown.IsInside(Vector3f(2, -4, 0)));
    EXPECT_FALSE(grown.IsInside(Vector3f(2.001f, -4, 0)));
}

TEST(GeometryBoxes, DistancesAndClosestPoints)
{
    const AABB box = Box(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    // The box spans 0 to 2. Point (-1,-1,1) is one unit out on x and on y, so its squared distance
    // is 1 + 1 = 2; (3,3,3) is one out on three axes and gives 3.
    struct Case
    {
        Vector3f point;
        float sqrDistance;
        Vector3f closest;
    } cases[] = {
        {Vector3f(1.5f, 0.5f, 2), 0, Vector3f(1.5f, 0.5f, 2)},  // inside, touching z face
        {Vector3f(4, 1, 1), 4, Vector3f(2, 1, 1)},
        {Vector3f(-1, -1, 1), 2, Vector3f(0, 0, 1)},
        {Vector3f(3, 3, 3), 3, Vector3f(2, 2, 2)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(CalculateSqrDistance(c.point, box), c.sqrDistance);
        Vector3f closest;
        float distance = -1;
        CalculateClosestPoint(c.point, box, closest, distance);
        // The distance written by CalculateClosestPoint is squared as well, hence the same
        // expected value as above.
        EXPECT_FLOAT_EQ(distance, c.sqrDistance);
        ExpectVector(closest, c.closest);
    }
    EXPECT_TRUE(IntersectAABBSphere(box, Vector3f(4, 1, 1), 2.01f));
    EXPECT_FALSE(IntersectAABBSphere(box, Vector3f(4, 1, 1), 2.0f));  // touching is outside
}

// The box transform is computed by whole columns; culling and the renderer
// scene's stored boxes must stay what the row-by-row sums give, bit for bit
// (signed zeros, infinities and denormals included), also in place.
TEST(GeometryBoxes, TransformMatchesTheRowSumsBitForBit)
{
    Matrix4x4f sheared;
    // The elements are stored column by column, so indices 12 to 14 hold the translation. The
    // values mix denormals, a negative zero and very large numbers, where a changed order of
    // operations is likely to show in the bits.
    const float values[16] = {0.7f, -1e-39f, 3.0f, 0, -0.0f, 2.5e7f, -0.31f, 0, 1.0f / 3.0f, 4.0f, -8e-6f, 0,
                              -12.5f, 1e30f, 0.1f, 1};
    for (int i = 0; i < 16; ++i)
        sheared[i] = values[i];
    Matrix4x4f turned;
    turned.SetTRS(Vector3f(-3, 7, 0.25f), EulerToQuaternion(Vector3f(0.3f, -2.1f, 0.9f)), Vector3f(-1, 0.5f, 3));
    Matrix4x4f infinite = turned;
    // Infinity times the zero y of the second box gives NaN. Comparing floats with == would fail
    // on NaN even when both sides agree, so the results are compared as bytes.
    infinite[4] = INFINITY;
    const AABB boxes[] = {Box(Vector3f(1, -2, 0.5f), Vector3f(0.25f, 3, 1e-3f)), Box(Vector3f(-0.0f, 0, 0), Vector3f(0, 0, 0)),
                          Box(Vector3f(1e20f, -1e-38f, 5), Vector3f(1e-40f, 2e10f, 7))};
    for (const Matrix4x4f* matrix : {&sheared, &turned, &infinite})
        for (const AABB& box : boxes)
        {
            const Matrix4x4f& m = *matrix;
            const Vector3f& c = box.m_Center;
            const Vector3f& e = box.m_Extent;
            AABB expected;
            expected.m_Center = Vector3f(m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12],
                                         m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
                                         m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]);
            // The absolute value is taken of each product before summing, and the sum runs left to
            // right. Float addition is not associative, so this order is part of the expected
            // result.
            for (int i = 0; i < 3; ++i)
                expected.m_Extent[i] =
                    std::fabs(e.x * m.Get(i, 0)) + std::fabs(e.y * m.Get(i, 1)) + std::fabs(e.z * m.Get(i, 2));
            AABB result;
            TransformAABB(box, m, result);
            EXPECT_EQ(0, std::memcmp(&expected, &result, sizeof(AABB)));
            // Source and destination are the same box here. A transform that wrote the new
            // centre's x before reading the old one for y and z would fail.
            AABB inPlace = box;
            TransformAABB(inPlace, m, inPlace);
            EXPECT_EQ(0, std::memcmp(&expected, &inPlace, sizeof(AABB)));
        }
}

TEST(GeometryBoxes, TransformsKeepExtentsPositive)
{
    const AABB box = Box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    Matrix4x4f rotation;
    // A quarter turn about z carries centre (1,0,0) to (0,1,0), and the translation then makes it
    // (10,1,0). The x and y extents trade places.
    rotation.SetTR(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0, float(M_PI / 2))));
    AABB result;
    TransformAABB(box, rotation, result);
    ExpectVector(result.m_Center, Vector3f(10, 1, 0));
    ExpectVector(result.m_Extent, Vector3f(2, 1, 3));

    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-2, 1, 1));
    TransformAABB(box, mirror, result);
    ExpectVector(result.m_Center, Vector3f(-2, 0, 0));
    // The negative scale flips the centre's sign but must leave the extent positive: |-2 * 1| = 2.
    ExpectVector(result.m_Extent, Vector3f(2, 2, 3));

    // About z by 45 degrees: the corner box is exact, the summed one the same here.
    Matrix4x4f diagonal;
    diagonal.SetTR(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 0, float(M_PI / 4))));
    AABB fast;
    AABB tight;
    TransformAABB(Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), diagonal, fast);
    TransformAABBByCorners(Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), diagonal, tight);
    // At 45 degrees the x extent is cos + sin, which is the square root of 2; z is untouched by
    // the turn.
    ExpectVector(fast.m_Extent, Vector3f(std::sqrt(2.0f), std::sqrt(2.0f), 1));
    ExpectVector(tight.m_Extent, fast.m_Extent);

    const Quaternionf q = EulerToQuaternion(Vector3f(0.3f, -0.7f, 1.1f));
    const Vector3f position(3, -2, 5);
    AABB moved;
    AABB back;
    // Moving by position and rotation has to agree with the route through an equivalent matrix.
    TransformAABBByPositionRotation(box, position, q, moved);
    Matrix4x4f tr;
    tr.SetTR(position, q);
    TransformAABB(box, tr, result);
    ExpectVector(moved.m_Center, result.m_Center);
    ExpectVector(moved.m_Extent, result.m_Extent);
    InverseTransformAABB(moved, position, q, back);
    // Just the centre is compared. The axis-aligned box around a turned box is larger than it, so
    // turning back does not restore the original extent.
    ExpectVector(back.m_Center, box.m_Center, 1e-4f);

    // The inner box spans x from 0 to 2 and the outer one -2 to 2, so a shared face still counts
    // as contained. Shifting the inner centre to 1.01 moves its face to 2.01 and breaks that.
    EXPECT_TRUE(IsAABBContained(Box(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), Box(Vector3f(0, 0, 0), Vector3f(2, 1, 1))));
    EXPECT_FALSE(
        IsAABBContained(Box(Vector3f(1.01f, 0, 0), Vector3f(1, 1, 1)), Box(Vector3f(0, 0, 0), Vector3f(2, 1, 1))));
}

TEST(GeometryOverlaps, TouchingBoxesAndPlanes)
{
    const AABB unit = Box(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB touching = Box(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    // The boxes share the face x = 0.5: the inclusive test accepts this and the strict one rejects
    // it.
    EXPECT_TRUE(IntersectAABBAABB(unit, touching));
    EXPECT_FALSE(IntersectAABBAABBStrict(unit, touching));
    EXPECT_TRUE(IntersectAABBAABBStrict(unit, Box(Vector3f(0.99f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));

    MinMaxAABB a;
    a.m_Min = Vector3f(0, 0, 0);
    a.m_Max = Vector3f(1, 1, 1);
    MinMaxAABB b;
    b.m_Min = Vector3f(1, 0.5f, -1);
    b.m_Max = Vector3f(2, 2, 2);
    MinMaxAABB overlap;
    // An overlap of zero thickness is still a hit. Its x range is 1 to 1, and its z range starts
    // at the larger minimum, 0. The output pointer can be left out, as the later call does.
    EXPECT_TRUE(IntersectMinMaxAABB(a, b, &overlap));
    ExpectVector(overlap.m_Min, Vector3f(1, 0.5f, 0));
    ExpectVector(overlap.m_Max, Vector3f(1, 1, 1));
    b.m_Min.x = 1.0001f;
    EXPECT_FALSE(IntersectMinMaxAABB(a, b));

    Plane planes[6];
    UnitCubePlanes(planes);
    // The box at z = -3 with z extent 1.5 ends at z = -1.5, short of the plane at -1, however wide
    // it is in x and y. The last box has all its corners outside the cube and must still be
    // accepted.
    struct Case
    {
        AABB box;
        bool inside;
    } cases[] = {
        {Box(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), true},
        {Box(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true},  // face on the plane x = 1
        {Box(Vector3f(2.001f, 0, 0), Vector3f(1, 1, 1)), false},
        {Box(Vector3f(0, 0, -3), Vector3f(5, 5, 1.5f)), false},
        {Box(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), true},  // holds the frustum
    };
    OptimizedPlaneBlock blocks[2];
    // The return value is the plane count rounded up to whole blocks of four, 8 for these six, and
    // it is this value that the block test takes.
    const int prepared = PrepareOptimizedPlanes(planes, 6, blocks);
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBFrustum(c.box, planes), c.inside);
        EXPECT_EQ(IntersectAABBOptimizedPlanes(c.box, blocks, prepared), c.inside);
    }
    // Only the tested planes count.
    const AABB outsideLeft = Box(Vector3f(-3, 0, 0), Vector3f(1, 1, 1));
    // The box spans x from -4 to -2 and is outside the first plane alone. Mask 0x3F includes that
    // plane; 0x3E clears bit 0 and so accepts the box.
    EXPECT_FALSE(IntersectAABBPlaneMask(outsideLeft, planes, 0x3F));
    EXPECT_TRUE(IntersectAABBPlaneMask(outsideLeft, planes, 0x3E));
    EXPECT_TRUE(IntersectAABBPlaneBounds(outsideLeft, planes, 0));

    // The point is 2 beyond x = 1 and 0.5 beyond z = -1. The expected answer is 0.5, neither the
    // larger distance nor the Euclidean one. A point on the planes, or an empty plane list, gives
    // 0.
    EXPECT_FLOAT_EQ(PointDistanceOutsidePlanes(Vector3f(3, 0, -1.5f), planes, 6), 0.5f);
    EXPECT_FLOAT_EQ(PointDistanceOutsidePlanes(Vector3f(1, 1, 1), planes, 6), 0.0f);
    EXPECT_FLOAT_EQ(PointDistanceOutsidePlanes(Vector3f(5, 0, 0), planes, 0), 0.0f);
}

TEST(GeometryOverlaps, PreparedPlaneBlocksRepeatTheLastPlane)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    OptimizedPlaneBlock blocks[2];
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 6, blocks), 8);
    // Planes 5 and 6 fill lanes 0 and 1 of the second block. The two spare lanes repeat plane 6,
    // (0,0,-1) with d = 1, so testing them cannot change the outcome.
    for (int lane = 2; lane < 4; ++lane)
    {
        EXPECT_EQ(blocks[1].c[lane], -1.0f);
        EXPECT_EQ(blocks[1].d[lane], 1.0f);
    }
    // A block groups the planes by component: a[1] is the normal's x of the second plane.
    EXPECT_EQ(blocks[0].a[1], -1.0f);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 4, blocks), 4);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, blocks), 0);
    // With no planes nothing can reject the box, and the block contents must not matter.
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(Box(Vector3f(9, 9, 9), Vector3f(0, 0, 0)), blocks, 0));
}

TEST(GeometryOverlaps, TransformedBoxAgainstSphere)
{
    const AABB local = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f uniform;
    uniform.SetTRS(Vector3f(10, 0, 0), Quaternionf::Identity(), Vector3f(2, 2, 2));
    Matrix4x4f stretched;
    stretched.SetTRS(Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(4, 1, 1));
    Matrix4x4f sheared;
    sheared.SetIdentity();
    // The shear maps the bottom face y = -1 to x from -2 to 0, so (0,-1,0) is the nearest point to
    // a sphere centred at (0,-3,0). The distance is 2, which radii 1.9 and 2.1 bracket.
    sheared.Get(0, 1) = 1.0f;  // x += y
    struct Case
    {
        const Matrix4x4f* world;
        uint32_t type;
        Vector3f center;
        float radius;
        bool hit;
    } cases[] = {
        {&uniform, 1, Vector3f(13, 0, 0), 1.01f, true},  // world box reaches x = 12
        {&uniform, 1, Vector3f(13, 0, 0), 0.99f, false},
        {&stretched, 3, Vector3f(5, 0, 0), 1.01f, true},
        {&stretched, 3, Vector3f(5, 0, 0), 0.99f, false},
        {&stretched, 3, Vector3f(0, 0, 0), 0.1f, true},  // centre inside
        {&sheared, 3, Vector3f(0, -3, 0), 1.9f, false},
        {&sheared, 3, Vector3f(0, -3, 0), 2.1f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntersectTransformedAABBSphere(local, *c.world, c.type, c.center, c.radius), c.hit)
            << c.center.x << " " << c.center.y << " r " << c.radius;
}

TEST(GeometryRays, SlabPlaneSegmentAndTriangle)
{
    const AABB box = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    float entry = 0;
    float exit = 0;
    ASSERT_TRUE(IntersectRayAABB(Ray{Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, box, entry, exit));
    // A ray starting inside reports a negative entry, the point behind its origin where its line
    // came in.
    EXPECT_FLOAT_EQ(entry, -1.0f);
    EXPECT_FLOAT_EQ(exit, 1.0f);
    ASSERT_TRUE(IntersectRayAABB(Ray{Vector3f(-5, 0.5f, 0), Vector3f(1, 0, 0)}, box, entry));
    EXPECT_FLOAT_EQ(entry, 4.0f);
    // Here the slab interval is -6 to -4, entirely behind the origin, so it is a miss. The next
    // ray runs parallel to the y slab and outside it, where no distance along the ray can help.
    EXPECT_FALSE(IntersectRayAABB(Ray{Vector3f(5, 0, 0), Vector3f(1, 0, 0)}, box, entry, exit));
    EXPECT_FALSE(IntersectRayAABB(Ray{Vector3f(-5, 2, 0), Vector3f(1, 0, 0)}, box, entry, exit));

    const Plane floor = {Vector3f(0, 1, 0), 0};
    float t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray{Vector3f(0, 4, 0), Vector3f(0, -1, 0)}, floor, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray{Vector3f(0, 4, 0), Vector3f(0, 1, 0)}, floor, t));
    // This direction climbs by 1e-7 per unit, almost parallel to the floor, and would meet it at
    // about t = -4e7.
    EXPECT_FALSE(IntersectRayPlane(Ray{Vector3f(0, 4, 0), Vector3f(1, 1e-7f, 0)}, floor, t));

    Vector3f point;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, -3, 4), floor, point));
    // Height falls from 1 to -3, so the crossing is at a quarter of the segment, where z is 0.25 *
    // 4 = 1.
    ExpectVector(point, Vector3f(0, 0, 1));
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 0, 0), floor, point));  // end on the plane
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 0.5f, 0), floor, point));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), floor, point));

    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        Ray ray;
        bool hit;
        float t;
    } cases[] = {
        {{Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, -1)}, true, 2},
        {{Vector3f(0.5f, 0.5f, 2), Vector3f(0, 0, -1)}, true, 2},   // on the hypotenuse
        {{Vector3f(0.6f, 0.6f, 2), Vector3f(0, 0, -1)}, false, 0},  // u + v > 1
        {{Vector3f(-0.1f, 0.2f, 2), Vector3f(0, 0, -1)}, false, 0},
        {{Vector3f(0.25f, 0.25f, 2), Vector3f(0, 0, 1)}, false, 0},  // behind
        {{Vector3f(0.25f, 0.25f, 2), Vector3f(1, 0, 0)}, false, 0},  // parallel
    };
    for (const Case& k : cases)
    {
        float distance = -1;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, distance), k.hit);
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c), k.hit);
        // The distance is compared for hits alone; for a miss the test expects no particular
        // value.
        if (k.hit)
        {
            EXPECT_FLOAT_EQ(distance, k.t);
        }
    }
    EXPECT_FLOAT_EQ(TriangleArea(a, Vector3f(4, 0, 0), Vector3f(0, 3, 0)), 6.0f);
    EXPECT_FLOAT_EQ(TriangleArea(a, b, Vector3f(2, 0, 0)), 0.0f);
}

TEST(GeometryFrusta, CornersSlicesAndSpheres)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 2, -1, 1, 1, 5);
    Matrix4x4f clipToView;
    // The corners are found by carrying the clip-space cube back through the inverse projection,
    // so the matrix must be invertible.
    ASSERT_TRUE(InvertMatrix4x4Full(ortho, clipToView));
    Vector3f corners[8];
    GetFrustumCorners(clipToView, corners);
    // View space looks down -z: near 1 and far 5 put the two rings at z = -1 and z = -5.
    const Vector3f expected[8] = {Vector3f(-2, -1, -1), Vector3f(2, -1, -1), Vector3f(2, 1, -1), Vector3f(-2, 1, -1),
                                  Vector3f(-2, -1, -5), Vector3f(2, -1, -5), Vector3f(2, 1, -5), Vector3f(-2, 1, -5)};
    for (int i = 0; i < 8; ++i)
        ExpectVector(corners[i], expected[i], 1e-5f);

    // Projecting through a matrix whose w vanishes gives zero corners.
    Matrix4x4f flat;
    flat.SetIdentity();
    flat[15] = 0.0f;
    GetFrustumCorners(flat, corners);
    ExpectVector(corners[0], Vector3f(0, 0, 0));

    // The previous call overwrote corners with the degenerate result, so they are computed again
    // for the checks below.
    GetFrustumCorners(clipToView, corners);
    Vector3f slice[8];
    GetFrustumSliceCorners(corners, 0.25f, 0.5f, slice);
    // The fractions run from the near ring to the far ring: -1 - 0.25 * 4 = -2 and -1 - 0.5 * 4 =
    // -3.
    ExpectVector(slice[0], Vector3f(-2, -1, -2));
    ExpectVector(slice[6], Vector3f(2, 1, -3));

    Vector3f center;
    float radius = 0;
    CalculateFrustumBoundingSphere(corners, center, radius);
    for (const Vector3f& corner : {corners[0], corners[3], corners[5], corners[7]})
        EXPECT_LE(SqrMagnitude(corner - center), radius * radius * 1.0001f);

    // Corners 0 and 3 exactly on the sphere over 5 and 7 keep that sphere.
    Vector3f onSphere[8] = {};
    onSphere[0] = Vector3f(0, 1, 0);
    // (0.6, -0.8) has length 1, so rounding must not make the sphere grow for a point already on
    // it.
    onSphere[3] = Vector3f(0.6f, -0.8f, 0);
    onSphere[5] = Vector3f(1, 0, 0);
    onSphere[7] = Vector3f(-1, 0, 0);
    CalculateFrustumBoundingSphere(onSphere, center, radius);
    ExpectVector(center, Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(radius, 1.0f);

    const Vector3f tetrahedron[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    CalculateSphereFrom4Points(tetrahedron, center, radius);
    ExpectVector(center, Vector3f(0, 0, 0));
    EXPECT_NEAR(radius, 1.0f, 1e-6f);
    // The same four points moved by (3,2,3): the centre moves along and the radius stays 1.
    const Vector3f shifted[4] = {Vector3f(4, 2, 3), Vector3f(2, 2, 3), Vector3f(3, 3, 3), Vector3f(3, 2, 4)};
    CalculateSphereFrom4Points(shifted, center, radius);
    ExpectVector(center, Vector3f(3, 2, 3), 1e-5f);
    EXPECT_NEAR(radius, 1.0f, 1e-5f);

    Matrix4x4f light;
    light.SetTR(Vector3f(1, 2, 3), Quaternionf::Identity());
    Vector3f pyramid[5];
    CalculateSpotLightPyramid(light, 10, 2, pyramid);
    ExpectVector(pyramid[0], Vector3f(1, 2, 3));
    // The base lies 10 along +z from the apex, with half side 10 / 2 = 5, so the first corner is
    // (1 - 5, 2 - 5, 3 + 10).
    ExpectVector(pyramid[1], Vector3f(-4, -3, 13));
    ExpectVector(pyramid[3], Vector3f(6, 7, 13));
}

TEST(GeometryFrusta, PolygonClippingAndProjectedBounds)
{
    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const Plane rightHalf = {Vector3f(1, 0, 0), 0};
    Vector3f output[8];
    Vector3f cuts[8];
    uint8_t count = 0;
    int cutCount = 0;
    ASSERT_TRUE(ClipPolygonByPlane(square, 4, rightHalf, output, count, cutCount, cuts));
    // Two corners at x = 1 survive and two cuts appear at x = 0, which makes four points again.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cutCount, 2);
    for (int i = 0; i < count; ++i)
        EXPECT_GE(output[i].x, 0.0f);
    const Plane beyond = {Vector3f(1, 0, 0), -5};
    EXPECT_FALSE(ClipPolygonByPlane(square, 4, beyond, output, count, cutCount, cuts));
    EXPECT_EQ(count, 0);
    // Two points form no polygon and are refused.
    EXPECT_FALSE(ClipPolygonByPlane(square, 2, rightHalf, output, count, cutCount, cuts));

    // Two faces, one in front of the clip plane z >= 1 and one behind it.
    const Vector3f faces[8] = {Vector3f(-0.5f, -0.5f, 2), Vector3f(3, -0.5f, 2), Vector3f(3, 0.25f, 2),
                               Vector3f(-0.5f, 0.25f, 2), Vector3f(-9, -9, 0),   Vector3f(9, -9, 0),
                               Vector3f(9, 9, 0),         Vector3f(-9, 9, 0)};
    // The faces lie back to back in one array, and the counts tell where the next one begins.
    const uint8_t counts[2] = {4, 4};
    Matrix4x4f identity;
    identity.SetIdentity();
    MinMaxAABB bounds;
    // The face at z = 2 passes the plane whole and the one at z = 0 is dropped, so its 9s must not
    // widen the bounds. The surviving x of 3 is clamped to 1.
    CalculateClippedProjectedBounds(faces, counts, 2, Plane{Vector3f(0, 0, 1), -1}, identity, bounds);
    ExpectVector(bounds.m_Min, Vector3f(-0.5f, -0.5f, 2));
    ExpectVector(bounds.m_Max, Vector3f(1, 0.25f, 2));  // x clamped, z not
}

TEST(GeometryFrusta, ClippedFrustumHull)
{
    Vector3f slice[8];
    MinMaxAABB unit;
    unit.m_Min = Vector3f(-1, -1, -1);
    unit.m_Max = Vector3f(1, 1, 1);
    unit.GetCorners(slice);

    // A slice inside the box, the light shining down -y: every point comes with
    // its extrusion to the box's top face.
    MinMaxAABB box;
    box.m_Min = Vector3f(-2, -2, -2);
    box.m_Max = Vector3f(2, 4, 2);
    std::vector<Vector3f> points;
    CalculateClippedFrustumHull(slice, Vector3f(0, -1, 0), box, points);
    // Six faces of four points make 24, and an extrusion for each makes 48. Shared corners are
    // repeated, not merged.
    ASSERT_EQ(points.size(), 48u);
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_EQ(points[i + 1].x, points[i].x);
        EXPECT_FLOAT_EQ(points[i + 1].y, 4.0f);
    }

    // Clipped in half by the box's x <= 0.
    box.m_Max.x = 0;
    points.clear();
    CalculateClippedFrustumHull(slice, Vector3f(0, -1, 0), box, points);
    // The slice's own points are exactly the corners of the half cube.
    ASSERT_FALSE(points.empty());
    // Checked both ways: an own point must be a corner of the half cube, and all eight corners
    // must turn up. Bits of k choose between the low and high side on x, y and z.
    bool seen[8] = {};
    for (size_t i = 0; i < points.size(); i += 2)
    {
        bool corner = false;
        for (int k = 0; k < 8; ++k)
        {
            const Vector3f expected(k & 1 ? 0.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f);
            if (SqrMagnitude(points[i] - expected) < 1e-10f)
                corner = seen[k] = true;
        }
        EXPECT_TRUE(corner) << points[i].x << " " << points[i].y << " " << points[i].z;
    }
    for (bool found : seen)
        EXPECT_TRUE(found);

    // Out of reach: nothing.
    box.m_Min = Vector3f(5, 5, 5);
    box.m_Max = Vector3f(6, 6, 6);
    points.clear();
    CalculateClippedFrustumHull(slice, Vector3f(0, -1, 0), box, points);
    EXPECT_TRUE(points.empty());
}
