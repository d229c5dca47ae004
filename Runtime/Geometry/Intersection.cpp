/*
 * Computes distances, overlaps, ray hits and clipped shapes for boxes, spheres, planes, triangles
 * and frusta. In the culling and clipping code planes face inward: a negative signed distance is
 * outside, and box tests add the box's reach along the normal before comparing with zero. Matrices
 * are column-major, with the translation in elements 12 to 14. Frustum work forms a chain: corners
 * come from a clip-to-world matrix, are cut to a depth slice, and are then bounded by a sphere or
 * clipped against a box, one plane at a time, through ClipPolygonByPlane. No state outlives a
 * call.
 */
#include "Runtime/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
const float kPerspectiveEpsilon = 1e-7f;
const float kRayEpsilon = 1e-6f;
const float kHullParallelEpsilon = 1e-10f;
// Finite on purpose: the hull multiplies a direction by this bound when no axis narrows it, and a
// zero component times a real infinity would give NaN.
const float kHullInfinity = 1e30f;

// Ignores the bottom row, so it is only right by itself for matrices whose w stays 1;
// MultiplyPointProjective adds the division.
Vector3f MultiplyPointAffine(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// (0, 0, 0) when w is too close to zero to divide by.
Vector3f MultiplyPointProjective(const Matrix4x4f& m, const Vector3f& p)
{
    // The bottom row of the matrix gives w. For a point with w = 2 the affine result (4, 6, 2)
    // becomes (2, 3, 1).
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= kPerspectiveEpsilon)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float inverseW = 1.0f / w;
    return MultiplyPointAffine(m, p) * inverseW;
}

Vector3f Column3(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// Zero stays zero instead of dividing by it.
Vector3f NormalizeOrZero(const Vector3f& v, float minimumLength)
{
    const float length = Magnitude(v);
    return length > minimumLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The box's reach along the plane's normal.
float ProjectedRadius(const Plane& plane, const Vector3f& extent)
{
    // Absolute values pick the corner farthest along the normal without visiting all eight. For
    // normal (0.6, -0.8, 0) and extent (1, 2, 3) the reach is 0.6 + 1.6 = 2.2.
    return std::fabs(plane.normal.x) * extent.x + std::fabs(plane.normal.y) * extent.y +
           std::fabs(plane.normal.z) * extent.z;
}

// Outside only when even the corner farthest along the normal is behind the plane. A centre at
// distance -2 with reach 2 sums to 0 and still counts as inside.
bool IsOutsidePlane(const AABB& box, const Plane& plane)
{
    return plane.GetDistanceToPoint(box.m_Center) + ProjectedRadius(plane, box.m_Extent) < 0.0f;
}

// The centre is passed apart from the box so that callers can shift it first. The result is
// written axis by axis while box and center are still being read, so neither may alias it; both
// callers pass a copy.
void TransformAABBByRotation(const AABB& box, const Matrix3x3f& rotation, const Vector3f& center, AABB& result)
{
    for (int i = 0; i < 3; ++i)
    {
        result.m_Center[i] =
            rotation.Get(i, 0) * center.x + rotation.Get(i, 1) * center.y + rotation.Get(i, 2) * center.z;
        // Each world axis collects the absolute share of all three local extents. A unit-extent
        // box turned 45 degrees about z gets an x extent of about 0.707 + 0.707 = 1.414.
        result.m_Extent[i] = std::fabs(box.m_Extent.x * rotation.Get(i, 0)) +
                             std::fabs(box.m_Extent.y * rotation.Get(i, 1)) +
                             std::fabs(box.m_Extent.z * rotation.Get(i, 2));
    }
}

// Expands along row 0: each entry is multiplied by the determinant of the 3x3 left after removing
// its row and column, with alternating sign. Doubles limit the cancellation between large products
// of squared lengths.
double Determinant4(const double m[4][4])
{
    double result = 0.0;
    for (int column = 0; column < 4; ++column)
    {
        double minor[3][3];
        for (int row = 1; row < 4; ++row)
        {
            // k advances only for kept columns, which packs the three remaining ones into minor
            // columns 0 to 2.
            for (int c = 0, k = 0; c < 4; ++c)
            {
                if (c != column)
                    minor[row - 1][k++] = m[row][c];
            }
        }
        const double det3 = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                            minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                            minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        result += ((column & 1) ? -1.0 : 1.0) * m[0][column] * det3;
    }
    return result;
}
}  // namespace

// Sums the squared overshoot per axis; an axis within the extent adds nothing. With centre 0,
// extent 1 and point (3, 0.5, -2) the sum is 4 + 0 + 1 = 5.
float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = point[axis] - box.m_Center[axis];
        const float e = box.m_Extent[axis];
        if (d < -e)
            sum += (d + e) * (d + e);
        else if (d > e)
            sum += (d - e) * (d - e);
    }
    return sum;
}

void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    outSqrDistance = CalculateSqrDistance(point, box);
    // An inside point skips the clamp, because centre plus or minus extent is rounded and could
    // nudge a point lying on a face.
    if (outSqrDistance == 0.0f)
    {
        outPoint = point;
        return;
    }
    for (int axis = 0; axis < 3; ++axis)
        outPoint[axis] =
            std::clamp(point[axis], box.m_Center[axis] - box.m_Extent[axis], box.m_Center[axis] + box.m_Extent[axis]);
}

// The corners are copied out before result is written, so box and result may be the same object.
// The matrix is taken as affine.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(MultiplyPointAffine(matrix, corner));
    result.m_Center = (bounds.m_Max + bounds.m_Min) * 0.5f;
    result.m_Extent = (bounds.m_Max - bounds.m_Min) * 0.5f;
}

void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                     AABB& result)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    // The copy allows result to be the same object as box; the rotation helper would otherwise
    // read extents it had already overwritten.
    const AABB source = box;
    TransformAABBByRotation(source, m, source.m_Center, result);
    result.m_Center += position;
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f m;
    // The conjugate undoes the rotation only for a unit quaternion, so rotation must be
    // normalized.
    QuaternionToMatrix3x3(Conjugate(rotation), m);
    const AABB source = box;
    // Inverse order of the forward transform: the position comes off the centre first, then the
    // rotation is undone. The extent depends on the rotation alone.
    TransformAABBByRotation(source, m, source.m_Center - position, result);
}

bool IsAABBContained(const AABB& inner, const AABB& outer)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (inner.m_Center[axis] - inner.m_Extent[axis] < outer.m_Center[axis] - outer.m_Extent[axis] ||
            inner.m_Center[axis] + inner.m_Extent[axis] > outer.m_Center[axis] + outer.m_Extent[axis])
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* result)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (a.m_Min[axis] > b.m_Max[axis] || a.m_Max[axis] < b.m_Min[axis])
            return false;
    }
    // Written only after all three axes have passed, so a miss leaves result untouched. Each
    // component is read before it is replaced, so result may point at a or b.
    if (result != nullptr)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            result->m_Min[axis] = std::max(a.m_Min[axis], b.m_Min[axis]);
            result->m_Max[axis] = std::min(a.m_Max[axis], b.m_Max[axis]);
        }
    }
    return true;
}

// Because the comparison is strict, a radius of 0 never intersects, even with the centre inside
// the box.
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return CalculateSqrDistance(center, box) < radius * radius;
}

// Without non-uniform scale the sphere stays a sphere in box space, so the exact box distance
// applies there. Otherwise the test runs in world space along the axes of the transformed box.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& world, uint32_t transformType,
                                    const Vector3f& center, float radius)
{
    const uint32_t kNonUniformScale = 2;
    if ((transformType & kNonUniformScale) == 0)
    {
        // A rotation with at most a uniform scale: take the sphere into box space.
        const float s = transformType != 0 ? 1.0f / Magnitude(Column3(world, 0)) : 1.0f;
        const Vector3f d = center - Vector3f(world[12], world[13], world[14]);
        // The dot products with the columns apply the transpose, which undoes the rotation but
        // multiplies by the scale once more; s * s removes both factors. At scale 2, an offset of
        // 6 along the first column gives 12 * 0.25 = 3, and a radius of 1 becomes 0.5.
        const Vector3f q =
            Vector3f(Dot(d, Column3(world, 0)), Dot(d, Column3(world, 1)), Dot(d, Column3(world, 2))) * (s * s);
        const float boxRadius = radius * s;
        return CalculateSqrDistance(q, localBox) < boxRadius * boxRadius;
    }

    const Vector3f d = center - MultiplyPointAffine(world, localBox.m_Center);
    // A sphere that holds the box's centre intersects whatever the axes are, so the axis work is
    // skipped.
    if (SqrMagnitude(d) < radius * radius)
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int j = 0; j < 3; ++j)
    {
        const Vector3f column = Column3(world, j);
        lengths[j] = Magnitude(column);
        // A column of zero length gives a zero axis, whose separation below comes out as 0.
        axes[j] = lengths[j] > 0.0f ? column / lengths[j] : Vector3f(0.0f, 0.0f, 0.0f);
    }
    float skew = 0.0f;
    // The largest cosine between two axes, taken over the pairs 0-1, 1-2 and 2-0; it is 0 when the
    // columns are perpendicular.
    for (int j = 0; j < 3; ++j)
        skew = std::max(skew, std::fabs(Dot(axes[j], axes[(j + 1) % 3])));

    const bool skewed = skew > 1e-4f;
    float halfSizes[3];
    if (skewed)
    {
        // A sheared box: separate along the dual basis, whose axes are the
        // face normals of the transformed box.
        Matrix4x4f basis;
        basis.SetAxes(axes[0], axes[1], axes[2]);
        basis[12] = basis[13] = basis[14] = 0.0f;
        Matrix4x4f inverse;
        basis.InvertAffine(inverse);
        for (int j = 0; j < 3; ++j)
        {
            // Row j of the inverse is perpendicular to the other two columns, which makes it the
            // normal of the face pair that column j connects.
            const Vector3f row(inverse.Get(j, 0), inverse.Get(j, 1), inverse.Get(j, 2));
            axes[j] = NormalizeOrZero(row, 1e-5f);
            // The half thickness between the two faces, shorter than the column's own length once
            // the box leans. Its sign can be negative, hence the fabs where it is used.
            halfSizes[j] = localBox.m_Extent[j] * Dot(Column3(world, j), axes[j]);
        }
    }
    else
    {
        for (int j = 0; j < 3; ++j)
            halfSizes[j] = localBox.m_Extent[j] * lengths[j];
    }

    float separations[3];
    for (int j = 0; j < 3; ++j)
        separations[j] = std::max(0.0f, std::fabs(Dot(d, axes[j])) - std::fabs(halfSizes[j]));
    // Gaps along slanted normals are not perpendicular, so their squares cannot be added into a
    // distance. Only the largest gap is compared, which may accept a sphere close to an edge or
    // corner that it does not quite reach.
    if (skewed)
        return std::max({separations[0], separations[1], separations[2]}) < radius;
    // Perpendicular axes make the gaps the components of the true distance: gaps 3, 4 and 0 mean a
    // distance of 5.
    return separations[0] * separations[0] + separations[1] * separations[1] + separations[2] * separations[2] <
           radius * radius;
}

// Rejects only when the box is wholly behind a single plane. A box near a frustum corner can be
// outside the volume yet behind no one plane, and is then kept. With no planes the result is true.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Stops past the mask's highest set bit. The bit != 0 check ends the loop when bit 31 is set,
    // since the next shift gives 0, which would still be <= mask. Mask 5 tests planes 0 and 2.
    for (uint32_t bit = 1, index = 0; bit != 0 && bit <= mask; bit <<= 1, ++index)
    {
        if ((mask & bit) != 0 && IsOutsidePlane(box, planes[index]))
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneBlock* blocks)
{
    if (count < 1)
        return 0;
    // Rounds up to whole blocks: 6 planes give (6 + 3) & ~3 = 8, and entries 6 and 7 repeat plane
    // 5. Repeating a plane cannot change the outcome of a test that all planes must pass.
    const int prepared = (count + 3) & ~3;
    for (int i = 0; i < prepared; ++i)
    {
        const Plane& plane = planes[std::min(i, count - 1)];
        OptimizedPlaneBlock& block = blocks[i / 4];
        block.a[i & 3] = plane.normal.x;
        block.b[i & 3] = plane.normal.y;
        block.c[i & 3] = plane.normal.z;
        block.d[i & 3] = plane.d;
    }
    return prepared;
}

// Among the negative distances the one nearest zero wins: distances -5, -2 and 3 return 2. It is a
// distance to a plane, not to the volume the planes enclose.
float PointDistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    float closest = -INFINITY;
    bool outside = false;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f)
        {
            outside = true;
            closest = std::max(closest, distance);
        }
    }
    return outside ? -closest : 0.0f;
}

// Narrows the interval of t shared by the three slabs. For a box with centre 5 and extent 1 on an
// axis, origin 0 and direction 1, that slab gives 4 to 6. The outputs are written only on a hit,
// and t is in units of the direction's length.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry, float& outExit)
{
    float entry = -INFINITY;
    float exit = INFINITY;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float offset = box.m_Center[axis] - ray.origin[axis];
        const float direction = ray.direction[axis];
        float t1;
        float t2;
        // Handled apart because dividing by zero would give NaN for an origin exactly on a face.
        if (direction == 0.0f)
        {
            // Parallel to the slab: inside it for every t, or never.
            if (std::fabs(offset) > box.m_Extent[axis])
                return false;
            t1 = -INFINITY;
            t2 = INFINITY;
        }
        else
        {
            t1 = (offset + box.m_Extent[axis]) / direction;
            t2 = (offset - box.m_Extent[axis]) / direction;
            if (t1 > t2)
                std::swap(t1, t2);
        }
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
        // Fails once the slabs share no t, or when the shared part lies wholly behind the origin.
        // An exit of exactly 0 still hits.
        if (exit < entry || exit < 0.0f)
            return false;
    }
    outEntry = entry;
    outExit = exit;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry)
{
    float exit;
    return IntersectRayAABB(ray, box, outEntry, exit);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    const float denominator = Dot(plane.normal, ray.direction);
    if (std::fabs(denominator) <= kRayEpsilon)
        return false;
    // Solves n.(origin + direction * t) + d = 0. For the plane y = 2 (normal (0, 1, 0), d = -2)
    // seen from the origin along +y, t = 2. The value is written even when it is not positive, so
    // read it only after true.
    outT = (-Dot(plane.normal, ray.origin) - plane.d) / denominator;
    return outT > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f segment = b - a;
    // Equals the change in signed distance from a to b for a unit normal, so a very short segment
    // fails this test as well as a parallel one.
    const float denominator = Dot(plane.normal, segment);
    if (std::fabs(denominator) <= kRayEpsilon)
        return false;
    const float t = (-Dot(plane.normal, a) - plane.d) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = a + segment * t;
    return true;
}

// Solves for the barycentric weights u and v and the ray parameter t together, leaving as soon as
// one is out of range. Both windings hit, edges and corners count, and so does t = 0. outT changes
// only on a hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outT)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.direction, edge2);
    // Near zero when the ray runs parallel to the triangle's plane or the triangle has no area.
    const float determinant = Dot(edge1, p);
    if (std::fabs(determinant) < kRayEpsilon)
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, edge1);
    const float v = Dot(ray.direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(edge2, q) * inverse;
    if (t < 0.0f)
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

// The cross product's length is the area of the parallelogram on the two edges; points on one line
// give 0.
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    static const float kRingX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    static const float kRingY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    // The low two bits choose the place in the ring and i < 4 the near ring, so corners i and i +
    // 4 share a side edge. Corner 6 is (1, 1, 1). GetFrustumSliceCorners depends on this pairing.
    for (int i = 0; i < 8; ++i)
        corners[i] = MultiplyPointProjective(clipToWorld, Vector3f(kRingX[i & 3], kRingY[i & 3], i < 4 ? -1.0f : 1.0f));
}

void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f sliceCorners[8])
{
    Vector3f source[8];
    // The copy lets sliceCorners be the same array as corners; the near write would otherwise
    // spoil the far one.
    std::copy(corners, corners + 8, source);
    for (int i = 0; i < 4; ++i)
    {
        // Interpolates along each side edge, so fractions are linear in depth: between depths 1
        // and 101, a fraction of 0.1 lies at 11.
        sliceCorners[i] = source[i + 4] * nearFraction + source[i] * (1.0f - nearFraction);
        sliceCorners[i + 4] = source[i + 4] * farFraction + source[i] * (1.0f - farFraction);
    }
}

// Finds the sphere through all four points from ratios of 4x4 determinants. The points must not
// lie in one plane, since a is then 0 and is divided by.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    double xyz1[4][4];
    double sqr[4];
    for (int i = 0; i < 4; ++i)
    {
        const double x = points[i].x, y = points[i].y, z = points[i].z;
        sqr[i] = x * x + y * y + z * z;
        xyz1[i][0] = x;
        xyz1[i][1] = y;
        xyz1[i][2] = z;
        xyz1[i][3] = 1.0;
    }
    // Each term replaces one column of (x, y, z, 1) by the squared lengths.
    auto withSquares = [&](int column)
    {
        double m[4][4];
        for (int i = 0; i < 4; ++i)
        {
            for (int c = 0; c < 4; ++c)
                m[i][c] = xyz1[i][c];
            m[i][column] = sqr[i];
        }
        return Determinant4(m);
    };
    const double a = Determinant4(xyz1);
    const double dx = withSquares(0);
    const double dy = withSquares(1);
    const double dz = withSquares(2);
    double last[4][4];
    for (int i = 0; i < 4; ++i)
    {
        last[i][0] = sqr[i];
        last[i][1] = xyz1[i][0];
        last[i][2] = xyz1[i][1];
        last[i][3] = xyz1[i][2];
    }
    const double c = Determinant4(last);
    const double cx = dx * 0.5 / a, cy = dy * 0.5 / a, cz = dz * 0.5 / a;
    outCenter = Vector3f(float(cx), float(cy), float(cz));
    // The squared radius is the centre's squared length minus c / a, which follows from expanding
    // |p - centre|^2 = r^2 for each point.
    outRadius = float(std::sqrt(cx * cx + cy * cy + cz * cz - c / a));
}

// Tries the two cheap diameter spheres before the sphere through four points. Only corners 0, 3, 5
// and 7 are looked at, so covering the other four relies on a frustum symmetric about its axis, in
// the order GetFrustumCorners writes.
void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    // A sphere on the diameter p-q, when it also holds r and s.
    auto tryDiameter = [&](const Vector3f& p, const Vector3f& q, const Vector3f& r, const Vector3f& s)
    {
        const Vector3f center = (p + q) * 0.5f;
        // A quarter of the squared diameter is the squared radius: length 10 gives 100 * 0.25 =
        // 25, radius 5. The outputs are set only when the try succeeds.
        const float sqrRadius = SqrMagnitude(p - q) * 0.25f;
        if (SqrMagnitude(r - center) > sqrRadius || SqrMagnitude(s - center) > sqrRadius)
            return false;
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return true;
    };
    if (tryDiameter(corners[5], corners[7], corners[0], corners[3]))
        return;
    if (tryDiameter(corners[0], corners[3], corners[5], corners[7]))
        return;
    const Vector3f four[4] = {corners[0], corners[3], corners[5], corners[7]};
    CalculateSphereFrom4Points(four, outCenter, outRadius);
}

void CalculateSpotLightPyramid(const Matrix4x4f& lightMatrix, float range, float cotangent, Vector3f points[5])
{
    // The cotangent is that of half the cone angle, so the base's half width at the range is range
    // / cotangent: 10 and 2 give 5. The light looks along its local +z.
    const float half = range / cotangent;
    static const float kSignX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    static const float kSignY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    points[0] = Vector3f(lightMatrix[12], lightMatrix[13], lightMatrix[14]);
    for (int i = 0; i < 4; ++i)
        points[i + 1] = MultiplyPointAffine(lightMatrix, Vector3f(kSignX[i] * half, kSignY[i] * half, range));
}

// Walks the edges, emitting the crossing and then the end vertex if it is inside, which keeps the
// winding. Clipping the square 0..2 to x >= 1 gives (1, 0), (2, 0), (2, 2), (1, 2) and two cut
// points. output must not be polygon, which is still being read. cutPointCount is never reset
// here, so the caller must start it.
bool ClipPolygonByPlane(const Vector3f* polygon, int vertexCount, const Plane& plane, Vector3f* output,
                        uint8_t& outputCount, int& cutPointCount, Vector3f* cutPoints)
{
    outputCount = 0;
    if (vertexCount < 3)
        return false;
    int emitted = 0;
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& start = polygon[i];
        const Vector3f& end = polygon[(i + 1) % vertexCount];
        const bool startOutside = plane.GetDistanceToPoint(start) < 0.0f;
        const bool endOutside = plane.GetDistanceToPoint(end) < 0.0f;
        if (startOutside != endOutside)
        {
            Vector3f crossing;
            // An edge whose signed distance changes by no more than 1e-6 yields no crossing, and
            // then adds only its end vertex when that is inside.
            if (IntersectSegmentPlane(start, end, plane, crossing))
            {
                output[emitted++] = crossing;
                cutPoints[cutPointCount++] = crossing;
            }
        }
        // Points on the plane count as inside. The start vertex is not emitted here because the
        // previous edge already handled it as its end.
        if (!endOutside)
            output[emitted++] = end;
    }
    outputCount = uint8_t(emitted);
    return emitted > 0;
}

// Clipping comes before projection because a vertex behind the eye would be divided by a negative
// w and land on the opposite side. Depth is not clamped, unlike x and y.
void CalculateClippedProjectedBounds(const Vector3f* faceVertices, const uint8_t* faceVertexCounts, int faceCount,
                                     const Plane& clipPlane, const Matrix4x4f& projection, MinMaxAABB& bounds)
{
    const int kMaxVertices = 128;
    Vector3f clipped[kMaxVertices];
    Vector3f cutPoints[kMaxVertices];
    const Vector3f* face = faceVertices;
    for (int f = 0; f < faceCount; face += faceVertexCounts[f], ++f)
    {
        // Every edge emits at most two vertices and one cut point.
        const int count = faceVertexCounts[f];
        // Skips faces of more than 64 vertices, which could overrun the arrays. The loop header
        // still advances face past them.
        if (2 * count > kMaxVertices)
            continue;
        uint8_t clippedCount = 0;
        int cutPointCount = 0;
        if (!ClipPolygonByPlane(face, count, clipPlane, clipped, clippedCount, cutPointCount, cutPoints))
            continue;
        for (int i = 0; i < clippedCount; ++i)
            bounds.Encapsulate(MultiplyPointProjective(projection, clipped[i]));
    }
    bounds.m_Min.x = std::max(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = std::max(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = std::min(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = std::min(bounds.m_Max.y, 1.0f);
}

namespace
{
// One pass of the hull's face set: all vertices back to back, with each
// face's count.
struct HullFaces
{
    // Fixed storage, so clipping needs no allocation. Add does not check for room; the clipping
    // loop asks CanAdd first and leaves out a face that does not fit.
    static const int kMaxVertices = 256;
    static const int kMaxFaces = 128;
    Vector3f vertices[kMaxVertices];
    uint8_t counts[kMaxFaces];
    int vertexCount = 0;
    int faceCount = 0;

    bool CanAdd(int count) const { return faceCount < kMaxFaces && vertexCount + count <= kMaxVertices; }
    void Add(const Vector3f* face, int count)
    {
        std::copy(face, face + count, vertices + vertexCount);
        counts[faceCount++] = uint8_t(count);
        vertexCount += count;
    }
};

// Where a ray from the point towards the light leaves the box, or enters it
// when it only enters ahead; false when neither lies ahead.
bool ExtrudeTowardsLight(const Vector3f& point, const Vector3f& towardsLight, const MinMaxAABB& box, Vector3f& outPoint)
{
    // Starts with an unbounded interval that each axis not parallel to the light narrows. Parallel
    // axes are skipped without checking that the point is within their slab.
    float entry = -kHullInfinity;
    float exit = kHullInfinity;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float direction = towardsLight[axis];
        if (std::fabs(direction) <= kHullParallelEpsilon)
            continue;
        float t1 = (box.m_Min[axis] - point[axis]) / direction;
        float t2 = (box.m_Max[axis] - point[axis]) / direction;
        if (t1 > t2)
            std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
    }
    if (exit >= 0.0f)
    {
        // With a box top at y = 10, a point at y = 2 and the light straight above, exit is 8 and
        // the point moves up to y = 10.
        outPoint = point + towardsLight * exit;
        return true;
    }
    if (entry >= 0.0f)
    {
        outPoint = point + towardsLight * entry;
        return true;
    }
    return false;
}
}  // namespace

// Clips the slice's six faces by the six box planes, then emits each remaining vertex followed by
// its extrusion. Points are appended without clearing outPoints, and a corner shared by several
// faces appears once per face. An unclipped slice gives 6 * 4 = 24 vertices before extrusion.
void CalculateClippedFrustumHull(const Vector3f sliceCorners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                 std::vector<Vector3f>& outPoints)
{
    // Indexes the ring order of GetFrustumCorners: near, far, then the four sides, each joining
    // near edge i, i + 1 to the matching far edge.
    static const int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    HullFaces buffers[2];
    HullFaces* current = &buffers[0];
    HullFaces* next = &buffers[1];
    for (const auto& corners : kFaceCorners)
    {
        const Vector3f face[4] = {sliceCorners[corners[0]], sliceCorners[corners[1]], sliceCorners[corners[2]],
                                  sliceCorners[corners[3]]};
        current->Add(face, 4);
    }

    // The normals point into the box: the first plane gives y - m_Min.y, which is negative below
    // the floor.
    const Plane boxPlanes[6] = {{Vector3f(0, 1, 0), -box.m_Min.y}, {Vector3f(0, -1, 0), box.m_Max.y},
                                {Vector3f(1, 0, 0), -box.m_Min.x}, {Vector3f(-1, 0, 0), box.m_Max.x},
                                {Vector3f(0, 0, 1), -box.m_Min.z}, {Vector3f(0, 0, -1), box.m_Max.z}};
    for (int p = 0; p < 6 && current->faceCount > 0; ++p)
    {
        next->vertexCount = next->faceCount = 0;
        Vector3f clipped[HullFaces::kMaxVertices];
        Vector3f cutPoints[HullFaces::kMaxVertices];
        // Gathers the crossings of all faces for this plane, so it starts again per plane and not
        // per face.
        int cutPointCount = 0;
        const Vector3f* face = current->vertices;
        for (int f = 0; f < current->faceCount; face += current->counts[f], ++f)
        {
            const int count = current->counts[f];
            // Every edge emits at most two vertices and one cut point.
            if (2 * count > HullFaces::kMaxVertices || cutPointCount + count > HullFaces::kMaxVertices)
                break;
            uint8_t clippedCount = 0;
            if (ClipPolygonByPlane(face, count, boxPlanes[p], clipped, clippedCount, cutPointCount, cutPoints) &&
                next->CanAdd(clippedCount))
                next->Add(clipped, clippedCount);
        }
        // The cut closes the solid again; the last plane's cut is never clipped further.
        if (p < 5 && cutPointCount > 0 && next->CanAdd(cutPointCount))
            next->Add(cutPoints, cutPointCount);
        // The faces just written become the input of the next plane, and after the last one
        // current holds the result.
        std::swap(current, next);
    }
    if (current->faceCount == 0)
        return;

    outPoints.reserve(outPoints.size() + size_t(current->vertexCount) * 2);
    // lightDirection is the way the light travels, so it is negated to move towards the source.
    const Vector3f towardsLight = -lightDirection;
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f& vertex = current->vertices[i];
        outPoints.push_back(vertex);
        Vector3f extruded;
        if (ExtrudeTowardsLight(vertex, towardsLight, box, extruded))
            outPoints.push_back(extruded);
    }
}
