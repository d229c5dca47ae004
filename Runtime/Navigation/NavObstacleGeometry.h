#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// The two obstacle shapes, box and capsule, in the x-z plane: convex outlines
// of point sets with their simplification and outward growth (carving), a
// shape's outline between two heights and how deep an agent's disc stands in
// it (avoidance), and the shapes' world bounds. A 2D point is (x, z) kept in
// Vector2f's x and y. Outlines made here turn with cross > 0 at every corner,
// so (-(Q.z - P.z), Q.x - P.x) points out of the edge P-Q. Nothing keeps
// state; every routine is safe on any thread.

// The turn test (Q.z - P.z)(R.x - P.x) - (Q.x - P.x)(R.z - P.z).
float Cross2D(const Vector2f& p, const Vector2f& q, const Vector2f& r);
bool LexicographicLess2D(const Vector2f& a, const Vector2f& b);

// Monotone chain; the points are sorted in place. Collinear points never stay
// on the outline; one point gives an empty outline, two give both.
void ConvexHull2D(dynamic_array<Vector2f>& outline, dynamic_array<Vector2f>& points);
// Removes corners nearer than distance to the segment joining their neighbours,
// keeping at least two points.
void SimplifyPolygon2D(dynamic_array<Vector2f>& outline, float distance);
// One or two points per corner (corners turning more than 90 degrees are
// bevelled). An outline of fewer than three points has no outside: the output
// is empty.
void InflatePolygon2D(dynamic_array<Vector2f>& output, const dynamic_array<Vector2f>& input, float distance);

// The (x, z) points of a box's outline between heights lo and hi, not yet a
// hull: corners strictly between them and the edges' strict crossings of hi
// and lo. Anything but 8 corners gives no points.
void SliceBox(dynamic_array<Vector2f>& points, const Vector3f* corners, int cornerCount, float lo, float hi);
// The box slice's outline, and per outline edge a segment (start x, z, end x,
// z) pushed out by offset along the edge's outward normal. The number of
// outline points; 0 (and both outputs empty) when fewer than 3.
int BuildBoxAvoidanceSegments(dynamic_array<float>& segments, dynamic_array<Vector2f>& outline, const Vector3f* corners,
                              float lo, float hi, float offset);
// The same into fixed arrays of kMaxBoxOutlinePoints entries (segments four
// floats each), for callers that must not allocate.
constexpr int kMaxBoxOutlinePoints = 32;
int BuildBoxAvoidanceSegments(float* segments, Vector2f* outline, const Vector3f* corners, float lo, float hi,
                              float offset);
// 1 with the depth when a disc at the position touches the box slice, else 0.
int BoxFootprintPenetration(float& depth, const Vector3f* corners, const Vector3f& position, float radius, float lo,
                            float hi);
int HullPenetration(float& depth, const Vector2f* outline, int count, const Vector2f& point, float radius);
inline int HullPenetration(float& depth, const dynamic_array<Vector2f>& outline, const Vector2f& point, float radius)
{
    return HullPenetration(depth, outline.data(), int(outline.size()), point, radius);
}

// A capsule between lo and hi: 0 no intersection, 1 a circle (first point and
// radius), 2 a segment between the two points with the radius. extents: x and
// z the radius, y the half height including the caps.
int SliceCapsule(Vector2f* points, float& radius, const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
                 float lo, float hi);
int CapsuleFootprintPenetration(float& depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
                                const Vector3f& position, float radius, float lo, float hi);
void CapsuleRadiusAndHalfSegment(float& radius, float& halfSegment, const Vector3f& extents);
void CapsuleWorldExtents(Vector3f& halfExtents, const Vector3f& extents, const Vector3f& up);
void BoxWorldExtents(Vector3f& halfExtents, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
                     const Vector3f& axisZ);
