/*
 * Answers two stateless float queries: the barycentric weights of a point against a 3D triangle,
 * and the nearest point on a 2D segment.
 */
#include "Runtime/Geometry/PointQueries.h"

#include <cmath>

Vector3f TriangleBarycentricWeights(const Vector3f* triangle, const Vector3f& point)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const float abx = b.x - a.x, aby = b.y - a.y, abz = b.z - a.z;
    const float acx = c.x - a.x, acy = c.y - a.y, acz = c.z - a.z;
    const float nx = aby * acz - abz * acy;
    const float ny = abz * acx - abx * acz;
    const float nz = abx * acy - aby * acx;
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);

    // The two coordinates kept, and the normal component that scales them.
    int u, v;
    // Dropping the axis with the largest normal component keeps the divisor as far from zero as
    // possible. It is twice the signed area of the projected triangle; for x and z that area is
    // -ny, hence the sign in the second branch.
    float denominator;
    if (ax >= ay && ax >= az)
    {
        u = 1, v = 2, denominator = nx;
    }
    else if (ay >= ax && ay >= az)
    {
        u = 0, v = 2, denominator = -ny;
    }
    else
    {
        u = 0, v = 1, denominator = nz;
    }
    const float* pa = a.GetPtr();
    const float* pb = b.GetPtr();
    const float* pc = c.GetPtr();
    const float* pp = point.GetPtr();
    // For corners (0,0,0), (1,0,0), (0,1,0) and point (0.25,0.25,0), qa is 0.75 - 0.25 = 0.5 and
    // qb is 0.25, leaving 0.25 for the third weight.
    const float qa = (pp[u] - pb[u]) * (pb[v] - pc[v]) - (pp[v] - pb[v]) * (pb[u] - pc[u]);
    const float qb = (pp[u] - pc[u]) * (pc[v] - pa[v]) - (pp[v] - pc[v]) * (pc[u] - pa[u]);
    const float reciprocal = 1.0f / denominator;
    const float wa = qa * reciprocal;
    const float wb = qb * reciprocal;
    return Vector3f(wa, wb, (1.0f - wa) - wb);
}

Vector2f ClosestPointOnSegment2D(const Vector2f& point, const Vector2f& start, const Vector2f& end)
{
    float tx = end.x - start.x, ty = end.y - start.y;
    const float length = std::sqrt(tx * tx + ty * ty);
    // A segment too short to give a direction keeps its own, unnormalised.
    if (length > 1e-5f)
    {
        tx /= length;
        ty /= length;
    }
    // With a unit direction k is a distance from start. From (0,0) to (4,0), point (6,3) gives k =
    // 6, clamped to 4.
    float k = (point.x - start.x) * tx + (point.y - start.y) * ty;
    if (k < 0.0f)
        k = 0.0f;
    else if (k > length)
        k = length;
    return Vector2f(start.x + tx * k, start.y + ty * k);
}
