#pragma once

// The exact primitives the navigation code shares. A point is three floats
// x, y, z with y up; "2D" means the xz plane (y ignored). A segment p-q has
// the parameter t from p (0) to q (1). Nothing here allocates.

// The closest point of triangle abc to the point, in 3D (Voronoi regions:
// vertex a, vertex b, edge ab, vertex c, edge ac, edge bc, face).
void ClosestPointOnTriangle(float* closest, const float* point, const float* a, const float* b, const float* c);

// Clips segment p0-p1 against a convex polygon. tmin and tmax are the kept
// part; segMin and segMax the edges (index of the edge's first vertex) that
// cut it, -1 where the segment's end lies inside. False when nothing is left.
bool ClipSegmentToPoly2D(const float* p0, const float* p1, const float* verts, int count, float& tmin, float& tmax,
                         int& segMin, int& segMax);

// Squared distance from the point to segment p-q; t of the closest point,
// clamped to [0, 1] (0 for a zero-length segment).
float PointSegmentDistanceSqr2D(const float* point, const float* p, const float* q, float& t);
float PointSegmentDistanceSqr(const float* point, const float* p, const float* q, float& t);

// The height of triangle abc under the point when it lies inside in xz, with
// a tolerance of 1e-4 in barycentric terms; false otherwise (also for a
// degenerate triangle), with the height untouched.
bool TriangleHeightAt(const float* point, const float* a, const float* b, const float* c, float& height);

// True when the point lies inside or on the outline of the polygon (true for
// an empty polygon).
bool PointInConvexPoly(const float* point, const float* verts, int count);

// Fills dist[j] and t[j] for every edge j (vertex j to j + 1) and answers
// whether the point lies inside the polygon (crossing number).
bool PointPolyEdgeDistances(const float* point, const float* verts, int count, float* dist, float* t);

// Separating-axis test; polygons that only touch (within 1e-4) do not overlap.
bool PolysOverlap2D(const float* a, int countA, const float* b, int countB);

// The extent of the polygon's vertices along the xz axis.
void ProjectPolyOnAxis(const float* axis, const float* verts, int count, float& min, float& max);

// The eight corners (24 floats) of an oriented box: corner i takes +e along
// axis 1 when bit 0 of i is set, -e otherwise, and likewise bits 1 and 2.
void BoxCorners(float* corners, const float* centre, const float* halfExtents, const float* axis1, const float* axis2,
                const float* axis3);
