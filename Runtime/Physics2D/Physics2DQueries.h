#pragma once

#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Geometry/RaycastHit2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class b2Fixture;

typedef std::vector<RaycastHit2D, stl_allocator<RaycastHit2D, kMemPhysics2D>> RaycastHits2D;
typedef std::vector<Collider2D*, stl_allocator<Collider2D*, kMemPhysics2D>> Colliders2D;

// The depth range of the queries: infinities become the largest floats and
// bounds given the wrong way round are swapped. A collider passes when its
// transform's world z lies inside, ends included.
struct DepthRange2D
{
    DepthRange2D(float minimum, float maximum);
    bool Contains(float z) const { return minimum <= z && z <= maximum; }
    // Every finite z passes.
    bool IsUnbounded() const { return minimum == -3.4028235e38f && maximum == 3.4028235e38f; }

    float minimum;
    float maximum;
};

// Every collider a segment crosses, each once at its nearest fixture, with
// the colliders the start lies in first (when the settings report those),
// sorted by fraction. Results are the caller's and are replaced.
class Raycast2DQuery
{
public:
    Raycast2DQuery(Vector2f start, Vector2f end, int layerMask, DepthRange2D depth, RaycastHits2D& results);
    int Run();
    // Only the first of Run's results: the cast may stop early, and a start
    // inside a collider needs no cast.
    int RunNearest();
    float ReportFixture(b2Fixture* fixture, Vector2f point, Vector2f normal, float fraction);

private:
    Vector2f m_Start;
    Vector2f m_End;
    int m_LayerMask;
    DepthRange2D m_Depth;
    RaycastHits2D& m_Results;
    bool m_HitTriggers;
    bool m_Nearest = false;
};

// The colliders that contain a point, each once, sorted by their z.
class OverlapPointQuery2D
{
public:
    OverlapPointQuery2D(Vector2f point, int layerMask, DepthRange2D depth, Colliders2D& results);
    int Run();
    bool ReportFixture(b2Fixture* fixture);

private:
    Vector2f m_Point;
    int m_LayerMask;
    DepthRange2D m_Depth;
    Colliders2D& m_Results;
    bool m_HitTriggers;
};

// The scripting casts: a normalised direction, an infinite or non-finite
// distance cast 100000 long (fractions then read as distances along the ray),
// and no hit for an origin or direction that is not finite.
int Physics2DScriptRaycast(Vector2f origin, Vector2f direction, float distance, int layerMask, float minimumDepth,
                           float maximumDepth, RaycastHits2D& results, bool nearestOnly = false);

// A 3D ray (as from a camera) against the flat world: the colliders whose
// plane the ray crosses inside them, nearest along the ray first.
int Physics2DRaycastRay(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHits2D& results,
                        float maximumDistance);
