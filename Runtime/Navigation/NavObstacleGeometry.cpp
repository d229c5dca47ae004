/*
 * Measures obstacles in the x-z plane by cutting them to a height band and working on the 2D
 * remainder. A box is sliced into loose points, which HullInto orders into the outline that the
 * avoidance segments and HullPenetration use; a capsule becomes a circle or a thick segment tested
 * by plain distance. The carving helpers work on growable arrays, the slice queries on stack
 * arrays sized for the largest slice. Inflation, segment offsets and the inside test rely on the
 * turn direction HullInto produces: with a reversed outline, outward normals would point inward.
 */
#include "Runtime/Navigation/NavObstacleGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
// A box slice has at most its 8 corners and two crossings of each of its 12
// edges; the hull of n points needs n + 1 while it is built.
const int kMaxSlicePoints = 32;
// Joins corners whose indices differ in exactly one bit, so callers must number the corners that
// way; another order would cut along diagonals.
const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The hull of count points into out, which holds at least count + 1; the
// points are sorted in place. The number of outline points.
int HullInto(Vector2f* out, Vector2f* points, int count)
{
    // A point that is not finite has no place in the order the sort needs.
    int finite = 0;
    for (int i = 0; i < count; ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            points[finite++] = points[i];
    count = finite;
    if (count <= 0)
        return 0;
    std::sort(points, points + count, LexicographicLess2D);
    // A turn that is not clearly to the left pops, a NaN one too (far points
    // overflow the cross product): only pops keep the outline within
    // count + 1 points.
    int n = 0;
    // First chain, from the smallest point to the largest. For the unit square it holds (0,0),
    // (0,1), (1,0), then (1,1) pops (1,0) and leaves (0,0), (0,1), (1,1).
    for (int i = 0; i < count; ++i)
    {
        while (n >= 2 && !(Cross2D(out[n - 2], out[n - 1], points[i]) > 0.0f))
            --n;
        out[n++] = points[i];
    }
    // The way back may not pop the first chain: t keeps its last point, the largest one, in place
    // as the start of the second chain.
    const int t = n + 1;
    for (int i = count - 2; i >= 0; --i)
    {
        while (n >= t && !(Cross2D(out[n - 2], out[n - 1], points[i]) > 0.0f))
            --n;
        out[n++] = points[i];
    }
    // The way back ends on points[0], which already stands at out[0], so the repeat is not
    // counted: the unit square writes 5 entries and returns 4.
    return n - 1;
}

float SegmentDistanceSqr(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float length = dx * dx + dz * dz;
    // Stays 0 for a segment of no length, which gives the distance to a;
    // CapsuleFootprintPenetration passes one point twice and relies on it.
    float t = 0.0f;
    if (length > 0.0f)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dz) / length, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ez = a.y + t * dz - p.y;
    return ex * ex + ez * ez;
}

Vector2f UnitOrZero(float x, float z)
{
    const float length = std::sqrt(x * x + z * z);
    // Written as a negation so that a NaN length gives the zero vector too, instead of a NaN
    // direction.
    if (!(length > 1e-5f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / length, z / length);
}

int SliceBoxInto(Vector2f* out, const Vector3f* corners, int cornerCount, float lo, float hi)
{
    if (cornerCount != 8 || corners == nullptr)
        return 0;
    int n = 0;
    // Strict on both sides: a corner exactly at lo or hi is not inside, and the edge test below
    // does not count it as a crossing either.
    for (int i = 0; i < 8; ++i)
        if (lo < corners[i].y && corners[i].y < hi)
            out[n++] = Vector2f(corners[i].x, corners[i].z);
    for (const int* edge : kBoxEdges)
    {
        const Vector3f* l = &corners[edge[0]];
        const Vector3f* u = &corners[edge[1]];
        if (u->y < l->y)
            std::swap(l, u);
        for (const float h : {hi, lo})
        {
            if (l->y < h && h < u->y)
            {
                // The strict test above makes the divisor positive. An edge from height 0 to 2 cut
                // at 0.5 gives t = 0.25.
                const float t = (h - l->y) / (u->y - l->y);
                out[n++] = Vector2f(l->x + (u->x - l->x) * t, l->z + (u->z - l->z) * t);
            }
        }
    }
    return n;
}

int BoxHull(Vector2f* hull, const Vector3f* corners, float lo, float hi)
{
    Vector2f points[kMaxSlicePoints];
    // An upright box cut through its middle gives 8 points, each corner at hi and again at lo. The
    // repeats make a zero turn in HullInto and pop, leaving 4. The hull array needs
    // kMaxSlicePoints + 1 entries.
    const int count = SliceBoxInto(points, corners, 8, lo, hi);
    return HullInto(hull, points, count);
}
}  // namespace

float Cross2D(const Vector2f& p, const Vector2f& q, const Vector2f& r)
{
    // Positive for (0,0), (0,1), (1,0): 1 * 1 - 0 * 0 = 1. This is the opposite sign of the usual
    // x-y cross product, and the outlines and inside tests depend on it.
    return (q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y);
}

bool LexicographicLess2D(const Vector2f& a, const Vector2f& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

void ConvexHull2D(dynamic_array<Vector2f>& outline, dynamic_array<Vector2f>& points)
{
    outline.clear();
    if (points.size() == 0)
        return;
    // One entry more than the points, for the closing repeat HullInto writes; the second resize
    // cuts the array to the real outline.
    outline.resize_uninitialized(points.size() + 1);
    const int count = HullInto(outline.data(), points.data(), int(points.size()));
    outline.resize_uninitialized(size_t(count));
}

void SimplifyPolygon2D(dynamic_array<Vector2f>& outline, float distance)
{
    for (size_t i = 0; i < outline.size(); ++i)
    {
        // After a removal the next corner slides into index i and is tested in turn, against the
        // neighbours that are left rather than the original ones.
        while (outline.size() > 2)
        {
            const size_t count = outline.size();
            const Vector2f& a = outline[(i + count - 1) % count];
            const Vector2f& b = outline[(i + 1) % count];
            if (!(std::sqrt(SegmentDistanceSqr(outline[i], a, b)) < distance))
                break;
            // Once the last corner is erased, i lies past the end, so the walk must stop before
            // outline[i] is read again.
            const bool last = i == count - 1;
            outline.erase(outline.begin() + i);
            if (last)
                return;
        }
        if (outline.size() <= 2)
            return;
    }
}

void InflatePolygon2D(dynamic_array<Vector2f>& output, const dynamic_array<Vector2f>& input, float distance)
{
    // Clears before reading, so output and input must be different arrays.
    output.clear();
    const size_t count = input.size();
    if (count < 3)
        return;
    output.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector2f& p = input[(i + count - 1) % count];
        const Vector2f& c = input[i];
        const Vector2f& n = input[(i + 1) % count];
        const Vector2f a = UnitOrZero(c.x - p.x, c.y - p.y);
        const Vector2f b = UnitOrZero(n.x - c.x, n.y - c.y);
        // The cosine of the turn between the incoming and outgoing edges. The small tolerance in
        // the test keeps right angles, such as a box's, on the single-point branch despite
        // rounding.
        const float k = a.x * b.x + a.y * b.y;
        if (k < -1e-4f)
        {
            // Grows with the sharpness of the turn: about a quarter of distance just past 90
            // degrees, the whole of it when the outline turns straight back.
            const float push = (0.75f * std::fabs(k) + 0.25f) * distance;
            const Vector2f moved(c.x + a.x * push, c.y + a.y * push);
            output.push_back(Vector2f(moved.x - a.y * distance, moved.y + a.x * distance));
            output.push_back(Vector2f(moved.x - b.y * distance, moved.y + b.x * distance));
        }
        else
        {
            const Vector2f m((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
            const float q = m.x * m.x + m.y * m.y;
            // Dividing by the squared length of the mean direction puts the point where the two
            // shifted edges meet. With a = (0,1) and b = (1,0), m is (0.5,0.5), q is 0.5 and the
            // corner moves by (-distance, distance). q is 0 only when the directions cancel or are
            // both zero, and then m is zero and the corner stays.
            const float scale = q != 0.0f ? distance / q : distance;
            output.push_back(Vector2f(c.x - m.y * scale, c.y + m.x * scale));
        }
    }
}

void SliceBox(dynamic_array<Vector2f>& points, const Vector3f* corners, int cornerCount, float lo, float hi)
{
    Vector2f slice[kMaxSlicePoints];
    const int count = SliceBoxInto(slice, corners, cornerCount, lo, hi);
    points.clear();
    points.insert(points.begin(), slice, slice + count);
}

int BuildBoxAvoidanceSegments(dynamic_array<float>& segments, dynamic_array<Vector2f>& outline, const Vector3f* corners,
                              float lo, float hi, float offset)
{
    // The outline never has more points than the slice, so 32 entries are enough here; only the
    // working hull needs one more.
    float fixedSegments[kMaxBoxOutlinePoints * 4];
    Vector2f fixedOutline[kMaxBoxOutlinePoints];
    const int count = BuildBoxAvoidanceSegments(fixedSegments, fixedOutline, corners, lo, hi, offset);
    segments.clear();
    outline.clear();
    segments.insert(segments.begin(), fixedSegments, fixedSegments + count * 4);
    outline.insert(outline.begin(), fixedOutline, fixedOutline + count);
    return count;
}

int BuildBoxAvoidanceSegments(float* segments, Vector2f* outline, const Vector3f* corners, float lo, float hi,
                              float offset)
{
    Vector2f hull[kMaxSlicePoints + 1];
    const int count = BoxHull(hull, corners, lo, hi);
    if (count < 3)
        return 0;
    for (int k = 0; k < count; ++k)
    {
        const Vector2f& p = hull[k];
        const Vector2f& q = hull[(k + 1) % count];
        // For the edge (0,0) to (0,1) the normal is (-1,0), so offset 0.5 gives the segment
        // (-0.5,0) to (-0.5,1). Each edge moves along its own normal, so neighbouring segments no
        // longer share end points.
        const Vector2f normal = UnitOrZero(-(q.y - p.y), q.x - p.x);
        float* segment = &segments[k * 4];
        segment[0] = p.x + offset * normal.x;
        segment[1] = p.y + offset * normal.y;
        segment[2] = q.x + offset * normal.x;
        segment[3] = q.y + offset * normal.y;
        // The outline keeps the unshifted corner; only the segments carry the offset.
        outline[k] = p;
    }
    return count;
}

int BoxFootprintPenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius, float lo,
                            float hi)
{
    Vector2f hull[kMaxSlicePoints + 1];
    const int count = BoxHull(hull, corners, lo, hi);
    if (count < 3)
    {
        depth = 0.0f;
        return 0;
    }
    return HullPenetration(depth, hull, count, Vector2f(position.x, position.z), radius);
}

int HullPenetration(float& depth, const Vector2f* outline, int count, const Vector2f& point, float radius)
{
    depth = 0.0f;
    if (count <= 0)
        return 0;
    // The mean of the corners lies inside a convex outline and splits it into one wedge per edge;
    // the wedge holding the point picks the edge to measure against.
    Vector2f g(0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        g.x += outline[i].x;
        g.y += outline[i].y;
    }
    g.x /= float(count);
    g.y /= float(count);
    for (int i = 0; i < count; ++i)
    {
        const Vector2f& p = outline[i == 0 ? count - 1 : i - 1];
        const Vector2f& q = outline[i];
        if (Cross2D(g, p, point) >= 0.0f && Cross2D(g, point, q) >= 0.0f)
        {
            const float s = SegmentDistanceSqr(point, p, q);
            // Inside, the depth is the way out through this wedge's edge plus the radius. In a
            // square from (0,0) to (2,2), the point (0.5,1) with radius 0.25 gives 0.5 + 0.25 =
            // 0.75.
            if (Cross2D(p, q, point) > 0.0f)
            {
                depth = std::sqrt(s) + radius;
                return 1;
            }
            // A disc that just touches the edge counts as clear here, while
            // CapsuleFootprintPenetration reports a touch with depth 0.
            if (s >= radius * radius)
                return 0;
            depth = radius - std::sqrt(s);
            return 1;
        }
    }
    return 0;
}

int SliceCapsule(Vector2f* points, float& radius, const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
                 float lo, float hi)
{
    float r, s;
    CapsuleRadiusAndHalfSegment(r, s, extents);
    const float m = std::fabs(up.y);
    // Flips a downward axis so that bottom is always the lower cap centre. up must have unit
    // length, as m serves as the cosine of the tilt.
    const float sign = up.y < 0.0f ? -1.0f : 1.0f;
    const Vector2f bottom(centre.x - s * sign * up.x, centre.z - s * sign * up.z);
    const Vector2f top(centre.x + s * sign * up.x, centre.z + s * sign * up.z);
    const float yb = centre.y - s * m;
    const float yt = centre.y + s * m;
    const float span = yt - yb;
    // Widens the cut along a tilted axis: 0 for an upright capsule, the full radius for a flat
    // one.
    const float v = r * (1.0f - m);
    // A capsule lying flat has no height span to interpolate over: its slice
    // reaches from end to end, so the end given as the fallback is taken.
    auto along = [&](float numerator, const Vector2f& fallback)
    {
        if (!(span > 0.0f))
            return fallback;
        const float w = std::clamp(numerator / span, 0.0f, 1.0f);
        return Vector2f(bottom.x + (top.x - bottom.x) * w, bottom.y + (top.y - bottom.y) * w);
    };
    // The band ends below the lower cap centre, so only the round end can reach it. Its circle at
    // height hi has radius sqrt(r * r - d * d): r = 0.5 and d = 0.3 give 0.4.
    if (hi < yb)
    {
        const float d = yb - hi;
        if (r < d)
            return 0;
        points[0] = bottom;
        radius = std::sqrt(r * r - d * d);
        // Close to upright the two ends nearly coincide in x-z, so one circle stands for the slice
        // and points[1] is left unwritten.
        if (m > 0.99f)
            return 1;
        points[1] = r > yt - hi ? top : along(v + d, top);
        return 2;
    }
    // The mirror case: the band starts above the upper cap centre.
    if (lo > yt)
    {
        const float d = lo - yt;
        if (r < d)
            return 0;
        points[0] = top;
        radius = std::sqrt(r * r - d * d);
        if (m > 0.99f)
            return 1;
        points[1] = r > lo - yb ? bottom : along(lo - yb - v, bottom);
        return 2;
    }
    // The band overlaps the axis heights here. With r = 0.5, m = 0.8, yb = 0 and span = 1.6, v is
    // 0.1: lo = 0.5 starts at (0.5 - 0.1) / 1.6 = 0.25 of the axis and hi = 1.1 ends at 0.75.
    points[0] = lo > yb ? along(lo - yb - v, bottom) : bottom;
    points[1] = hi < yt ? along(v + hi - yb, top) : top;
    radius = r;
    return 2;
}

int CapsuleFootprintPenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
                                const Vector3f& position, float radius, float lo, float hi)
{
    depth = 0.0f;
    Vector2f points[2];
    float sliceRadius = 0.0f;
    const int kind = SliceCapsule(points, sliceRadius, centre, extents, up, lo, hi);
    if (kind == 0)
        return 0;
    const Vector2f p(position.x, position.z);
    // Kind 1 fills only points[0], so it is passed for both ends.
    const float distance = std::sqrt(kind == 1 ? SegmentDistanceSqr(p, points[0], points[0])
                                               : SegmentDistanceSqr(p, points[0], points[1]));
    const float gap = distance - sliceRadius - radius;
    if (gap > 0.0f)
        return 0;
    depth = -gap;
    return 1;
}

void CapsuleRadiusAndHalfSegment(float& radius, float& halfSegment, const Vector3f& extents)
{
    radius = std::max(extents.x, extents.z);
    // Without room between the caps the capsule becomes a sphere: extents (0.5, 0.3, 0.5) give
    // radius 0.5 and no segment, so it stands taller than extents.y.
    halfSegment = std::max(extents.y - radius, 0.0f);
}

void CapsuleWorldExtents(Vector3f& halfExtents, const Vector3f& extents, const Vector3f& up)
{
    float radius, halfSegment;
    CapsuleRadiusAndHalfSegment(radius, halfSegment, extents);
    // A sphere's reach plus the axis's share in each direction: radius 0.5, half segment 0.5 and
    // up (0.6, 0.8, 0) give (0.8, 0.9, 0.5).
    for (int i = 0; i < 3; ++i)
        halfExtents[i] = radius + halfSegment * std::fabs(up[i]);
}

void BoxWorldExtents(Vector3f& halfExtents, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                     const Vector3f& axisZ)
{
    // Absolute values add up the reach of the farthest corner in each world direction: a box with
    // unit half sizes turned 45 degrees about y reaches about 1.41 in x and z and 1 in y. The axes
    // must have unit length, or they scale the result.
    for (int i = 0; i < 3; ++i)
        halfExtents[i] =
            std::fabs(axisX[i]) * extents.x + std::fabs(axisY[i]) * extents.y + std::fabs(axisZ[i]) * extents.z;
}
