#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// The weights of P for the corners triangle[0..2], taken in the plane of the
// two axes that the triangle's normal leaves largest; they sum to 1, and a
// point outside the triangle gets a negative weight. A degenerate triangle is
// not guarded: its weights are infinite or NaN, and callers test for it.
Vector3f TriangleBarycentricWeights(const Vector3f* triangle, const Vector3f& point);

// The point of the segment [start, end] nearest to point.
Vector2f ClosestPointOnSegment2D(const Vector2f& point, const Vector2f& start, const Vector2f& end);
