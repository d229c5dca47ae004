#pragma once

#include <cmath>
#include <cstdint>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

struct Quaternionf;

// Stateless tests and constructions on boxes, planes, rays, triangles and
// view frusta, shared by culling, light selection and shadow fitting. Nothing
// here allocates (except the hull's output list) or reports errors: near-zero
// divisors (1e-7 for the perspective division, 1e-6 for rays, segments and
// triangles, 1e-10 in the hull's slab test) make a test fail or a point zero.

struct Ray
{
    Vector3f origin;
    Vector3f direction;
};

// Squared distance from the point to the box; 0 inside.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
// The point clamped into the box and its squared distance; a point inside
// comes back unchanged with 0.
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);

// Affine box transforms. TransformAABB sums the absolute 3x3 terms, which is
// exact for rotations and never gives a negative extent. Inline: refreshes
// of many moved renderers run it per object.
inline void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    const Vector3f c = box.m_Center;
    const Vector3f e = box.m_Extent;
#if defined(__SSE__)
    // By columns, each lane a row, in the scalar form's association and
    // operand order (which picks the NaN a result carries):
    // ((m0 c.x + m1 c.y) + m2 c.z) + m3 and (|e.x m0| + |e.y m1|) + |e.z m2|.
    const float* m = matrix.GetPtr();
    const __m128 m0 = _mm_loadu_ps(m);
    const __m128 m1 = _mm_loadu_ps(m + 4);
    const __m128 m2 = _mm_loadu_ps(m + 8);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 center = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, _mm_set1_ps(c.x)), _mm_mul_ps(m1, _mm_set1_ps(c.y))),
                   _mm_mul_ps(m2, _mm_set1_ps(c.z))),
        _mm_loadu_ps(m + 12));
    const __m128 extent =
        _mm_add_ps(_mm_add_ps(_mm_andnot_ps(signMask, _mm_mul_ps(_mm_set1_ps(e.x), m0)),
                              _mm_andnot_ps(signMask, _mm_mul_ps(_mm_set1_ps(e.y), m1))),
                   _mm_andnot_ps(signMask, _mm_mul_ps(_mm_set1_ps(e.z), m2)));
    alignas(16) float centerLanes[4];
    alignas(16) float extentLanes[4];
    _mm_store_ps(centerLanes, center);
    _mm_store_ps(extentLanes, extent);
    result.m_Center = Vector3f(centerLanes[0], centerLanes[1], centerLanes[2]);
    result.m_Extent = Vector3f(extentLanes[0], extentLanes[1], extentLanes[2]);
#else
    result.m_Center = Vector3f(matrix[0] * c.x + matrix[4] * c.y + matrix[8] * c.z + matrix[12],
                               matrix[1] * c.x + matrix[5] * c.y + matrix[9] * c.z + matrix[13],
                               matrix[2] * c.x + matrix[6] * c.y + matrix[10] * c.z + matrix[14]);
    for (int i = 0; i < 3; ++i)
        result.m_Extent[i] = std::fabs(e.x * matrix.Get(i, 0)) + std::fabs(e.y * matrix.Get(i, 1)) +
                             std::fabs(e.z * matrix.Get(i, 2));
#endif
}
// The tighter box of the eight transformed corners.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result);
void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                     AABB& result);
// Into the space of a position and rotation.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
// Faces may touch.
bool IsAABBContained(const AABB& inner, const AABB& outer);

// Touching counts as overlap; the overlap is written when result is given.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* result = nullptr);
// Strict: a sphere touching the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);
// A renderer's local box under its world matrix against a world sphere;
// transformType bit 1 scaled, bit 2 non-uniformly scaled.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& world, uint32_t transformType,
                                    const Vector3f& center, float radius);

// A box touching a plane is inside it.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
inline bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}
// Tests plane k only when bit k of the mask is set.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);

// Four planes per block, component-major: a0..a3, b0..b3, c0..c3, d0..d3.
struct OptimizedPlaneBlock
{
    alignas(16) float a[4];
    alignas(16) float b[4];
    alignas(16) float c[4];
    alignas(16) float d[4];
};
// Writes (count + 3) / 4 blocks, the last plane repeated in a last block's
// empty lanes; returns the count raised to a multiple of 4 (0 for count < 1).
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneBlock* blocks);
// IntersectAABBPlaneBounds over prepared blocks; preparedCount is what
// PrepareOptimizedPlanes returned. Inline: culling calls it per box.
inline bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneBlock* blocks, int preparedCount)
{
#if defined(__SSE__)
    const __m128 cx = _mm_set1_ps(box.m_Center.x);
    const __m128 cy = _mm_set1_ps(box.m_Center.y);
    const __m128 cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x);
    const __m128 ey = _mm_set1_ps(box.m_Extent.y);
    const __m128 ez = _mm_set1_ps(box.m_Extent.z);
    const __m128 signMask = _mm_set1_ps(-0.0f);
    for (int i = 0; i < preparedCount; i += 4)
    {
        const OptimizedPlaneBlock& block = blocks[i / 4];
        const __m128 a = _mm_load_ps(block.a);
        const __m128 b = _mm_load_ps(block.b);
        const __m128 c = _mm_load_ps(block.c);
        // The scalar test's association: (n.c + d) + (|a| ex + |b| ey + |c| ez).
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, cx), _mm_mul_ps(b, cy)), _mm_mul_ps(c, cz)), _mm_load_ps(block.d));
        const __m128 reach = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(signMask, a), ex), _mm_mul_ps(_mm_andnot_ps(signMask, b), ey)),
            _mm_mul_ps(_mm_andnot_ps(signMask, c), ez));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(distance, reach), _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
#else
    for (int i = 0; i < preparedCount; ++i)
    {
        const OptimizedPlaneBlock& block = blocks[i / 4];
        const int lane = i & 3;
        const Plane plane = {Vector3f(block.a[lane], block.b[lane], block.c[lane]), block.d[lane]};
        if (plane.GetDistanceToPoint(box.m_Center) + std::fabs(plane.normal.x) * box.m_Extent.x +
                std::fabs(plane.normal.y) * box.m_Extent.y + std::fabs(plane.normal.z) * box.m_Extent.z <
            0.0f)
            return false;
    }
    return true;
#endif
}

// How far the point lies outside the nearest plane it is outside of; 0 when
// inside them all.
float PointDistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);

// Slab test; the entry is negative when the origin is inside.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry, float& outExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry);
// Hits only in front of the origin (t > 0).
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The clip-space corners (+-1, +-1, +-1) through a clip-to-world matrix in
// ring order (near ring, then far ring, each counter-clockwise from (-, -)).
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// The part of a frustum between fractions nearFraction and farFraction of its depth.
void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f sliceCorners[8]);
void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
// Apex, then the base ring (-,-), (+,-), (+,+), (-,+) at the range.
void CalculateSpotLightPyramid(const Matrix4x4f& lightMatrix, float range, float cotangent, Vector3f points[5]);

// One clipping step of a convex polygon; crossing points are also appended
// to cutPoints (cutPointCount in and out). False when nothing is left.
bool ClipPolygonByPlane(const Vector3f* polygon, int vertexCount, const Plane& plane, Vector3f* output,
                        uint8_t& outputCount, int& cutPointCount, Vector3f* cutPoints);
// Grows bounds (started empty by the caller) by the projected faces that
// survive the clip plane, x and y clamped to -1..1.
void CalculateClippedProjectedBounds(const Vector3f* faceVertices, const uint8_t* faceVertexCounts, int faceCount,
                                     const Plane& clipPlane, const Matrix4x4f& projection, MinMaxAABB& bounds);
// The frustum slice inside the box with its extrusion towards the light up to
// the box's light-facing side.
void CalculateClippedFrustumHull(const Vector3f sliceCorners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                 std::vector<Vector3f>& outPoints);
