#pragma once

#include "Runtime/Math/Vector3.h"

// A plane a x + b y + c z + d = 0. The inside is where the signed distance is
// zero or more, so a point on the plane is inside.
struct Plane
{
    Vector3f normal;
    float d;

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
    // Divides the four values by the normal's length (a zero normal stays as it is).
    void NormalizeRobust();
};

// Frustum planes always come in this order, normals pointing inwards.
enum FrustumPlaneIndex
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumCount
};
