/*
 * Stateless geometry routines on packed x, y, z floats, returning results through their output
 * parameters. The planar ones read x and z and ignore height. Winding matters for segment clipping
 * and the convex point test, which both take the inside of an edge running towards +x to be the
 * side of lower z. The edge-distance and overlap tests work with either winding.
 */
#include "Runtime/Navigation/NavGeometry.h"

#include <cmath>

namespace
{
inline float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void Sub(float* out, const float* a, const float* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void Copy(float* out, const float* a)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}

// out = a + u * s
inline void AddScaled(float* out, const float* a, const float* u, float s)
{
    out[0] = a[0] + u[0] * s;
    out[1] = a[1] + u[1] * s;
    out[2] = a[2] + u[2] * s;
}
}  // namespace

// Sorts the point into the region of a corner, an edge or the face, and projects it onto that
// feature. The order matters, as each later test relies on the earlier regions having been ruled
// out.
void ClosestPointOnTriangle(float* closest, const float* point, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3], bp[3], cp[3];
    Sub(ab, b, a);
    Sub(ac, c, a);
    Sub(ap, point, a);
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        Copy(closest, a);
        return;
    }
    Sub(bp, point, b);
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        Copy(closest, b);
        return;
    }
    // This is c's unscaled barycentric weight; zero or less means the projection lies on or beyond
    // edge ab. The weights vb and va do the same for ac and bc.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        // d1 and -d3 are proportional to the distances from a and from b along the edge. With ab
        // two long and the point 0.5 along it, d1 = 1 and d3 = -3, giving 0.25.
        AddScaled(closest, a, ab, d1 / (d1 - d3));
        return;
    }
    Sub(cp, point, c);
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        Copy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        AddScaled(closest, a, ac, d2 / (d2 - d6));
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        float bc[3];
        Sub(bc, c, b);
        AddScaled(closest, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return;
    }
    // Only the face is left. Dividing by the sum scales the weights to add up to one, and a's
    // share is implied by starting from a.
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom;
    const float w = vc * denom;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}

// Starts from the whole segment, 0 to 1, and narrows it edge by edge. An end that no edge cuts
// keeps -1 as its edge number. When the result is false the outputs hold only partly narrowed
// values.
bool ClipSegmentToPoly2D(const float* p0, const float* p1, const float* verts, int count, float& tmin, float& tmax,
                         int& segMin, int& segMax)
{
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const float dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        const float edge[2] = {vi[0] - vj[0], vi[2] - vj[2]};
        const float diff[2] = {p0[0] - vj[0], p0[2] - vj[2]};
        const float n = edge[1] * diff[0] - edge[0] * diff[1];
        const float d = dir[2] * edge[0] - dir[0] * edge[1];
        if (std::fabs(d) < 1e-8f)
        {
            // Parallel: outside this edge means outside the polygon.
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        // A negative d means the segment is entering across this edge, so the start moves up;
        // otherwise it is leaving and the end moves down. From z = 2 to z = -2 across an edge on z
        // = 0 running from x = -1 to 1, n = -4 and d = -8, so it enters at 0.5.
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            segMax = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

float PointSegmentDistanceSqr2D(const float* point, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0];
    const float pqz = q[2] - p[2];
    const float length = pqx * pqx + pqz * pqz;
    t = 0.0f;
    // The length is squared, so dividing by it yields the fraction directly. A segment of no
    // length keeps t = 0 and measures to p.
    if (length > 0.0f)
    {
        t = (pqx * (point[0] - p[0]) + pqz * (point[2] - p[2])) / length;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float dx = p[0] + t * pqx - point[0];
    const float dz = p[2] + t * pqz - point[2];
    return dx * dx + dz * dz;
}

float PointSegmentDistanceSqr(const float* point, const float* p, const float* q, float& t)
{
    float pq[3], pp[3];
    Sub(pq, q, p);
    Sub(pp, point, p);
    const float length = Dot(pq, pq);
    t = 0.0f;
    if (length > 0.0f)
    {
        t = Dot(pq, pp) / length;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    float closest[3];
    AddScaled(closest, p, pq, t);
    float d[3];
    Sub(d, closest, point);
    return Dot(d, d);
}

bool TriangleHeightAt(const float* point, const float* a, const float* b, const float* c, float& height)
{
    float ca[3], ba[3], pa[3];
    Sub(ca, c, a);
    Sub(ba, b, a);
    Sub(pa, point, a);
    const float dcc = ca[0] * ca[0] + ca[2] * ca[2];
    const float dcb = ca[0] * ba[0] + ca[2] * ba[2];
    const float dcp = ca[0] * pa[0] + ca[2] * pa[2];
    const float dbb = ba[0] * ba[0] + ba[2] * ba[2];
    const float dbp = ba[0] * pa[0] + ba[2] * pa[2];
    const float denominator = dcc * dbb - dcb * dcb;
    // Zero when the triangle has no area seen from above, such as a vertical one. The height is
    // then left unwritten.
    if (denominator == 0.0f)
        return false;
    const float u = (dbb * dcp - dcb * dbp) / denominator;
    const float v = (dcc * dbp - dcb * dcp) / denominator;
    const float epsilon = 1e-4f;
    // The small slack lets a point on a shared edge match despite rounding. Here u weighs c and v
    // weighs b: rises of 4 and 2 above a with u = 0.25 and v = 0.5 add 2.
    if (u >= -epsilon && v >= -epsilon && (u + v) <= 1.0f + epsilon)
    {
        height = a[1] + ca[1] * u + ba[1] * v;
        return true;
    }
    return false;
}

bool PointInConvexPoly(const float* point, const float* verts, int count)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* p = &verts[j * 3];
        const float* q = &verts[i * 3];
        // Strict, so a point on an edge counts as inside.
        if ((q[2] - p[2]) * (point[0] - p[0]) < (q[0] - p[0]) * (point[2] - p[2]))
            return false;
    }
    return true;
}

bool PointPolyEdgeDistances(const float* point, const float* verts, int count, float* dist, float* t)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // Each edge crossed by a ray towards +x flips the answer, which also handles concave
        // outlines. Edges level in z fail the first test, so the division never meets zero.
        if (((vi[2] > point[2]) != (vj[2] > point[2])) &&
            (point[0] < (vj[0] - vi[0]) * (point[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        dist[j] = PointSegmentDistanceSqr2D(point, vj, vi, t[j]);
    }
    return inside;
}

void ProjectPolyOnAxis(const float* axis, const float* verts, int count, float& min, float& max)
{
    if (count <= 0)
    {
        min = max = 0.0f;
        return;
    }
    min = max = axis[0] * verts[0] + axis[2] * verts[2];
    for (int i = 1; i < count; ++i)
    {
        const float d = axis[0] * verts[i * 3] + axis[2] * verts[i * 3 + 2];
        if (d < min)
            min = d;
        if (d > max)
            max = d;
    }
}

namespace
{
bool SeparatedByEdgesOf(const float* edges, int edgeCount, const float* a, int countA, const float* b, int countB)
{
    const float epsilon = 1e-4f;
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        const float* va = &edges[j * 3];
        const float* vb = &edges[i * 3];
        // The axis isn't normalised, so projections, and with them the meaning of the epsilon,
        // scale with the edge length.
        const float axis[3] = {vb[2] - va[2], 0.0f, -(vb[0] - va[0])};
        float amin, amax, bmin, bmax;
        ProjectPolyOnAxis(axis, a, countA, amin, amax);
        ProjectPolyOnAxis(axis, b, countB, bmin, bmax);
        // Overlaps thinner than the epsilon count as separated, so polygons that merely share an
        // edge don't overlap.
        if (bmax < amin + epsilon || amax - epsilon < bmin)
            return true;
    }
    return false;
}
}  // namespace

// Convex polygons are apart exactly when an edge normal of one of them separates them, so both
// sets of edges must be tried.
bool PolysOverlap2D(const float* a, int countA, const float* b, int countB)
{
    return !SeparatedByEdgesOf(a, countA, a, countA, b, countB) && !SeparatedByEdgesOf(b, countB, a, countA, b, countB);
}

void BoxCorners(float* corners, const float* centre, const float* halfExtents, const float* axis1, const float* axis2,
                const float* axis3)
{
    for (int i = 0; i < 8; ++i)
    {
        // The three low bits of the corner number pick the signs: corner 5 is plus on axis1, minus
        // on axis2 and plus on axis3. The output needs room for 24 floats.
        const float s1 = (i & 1) ? halfExtents[0] : -halfExtents[0];
        const float s2 = (i & 2) ? halfExtents[1] : -halfExtents[1];
        const float s3 = (i & 4) ? halfExtents[2] : -halfExtents[2];
        for (int k = 0; k < 3; ++k)
            corners[i * 3 + k] = centre[k] + s1 * axis1[k] + s2 * axis2[k] + s3 * axis3[k];
    }
}
