#pragma once

#include <cmath>
#include <limits>

#include "Runtime/Geometry/AABB.h"

// Point and ray queries on the centre/extent form of a box.

// Bounds inclusive on every axis.
inline bool ContainsPoint(const AABB& box, const Vector3f& p)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (p[axis] < box.m_Center[axis] - box.m_Extent[axis] || p[axis] > box.m_Center[axis] + box.m_Extent[axis])
            return false;
    }
    return true;
}

// The squared distance from the point to the box, 0 inside.
inline float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        float outside = std::fabs(p[axis] - box.m_Center[axis]) - box.m_Extent[axis];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}

// The point clamped into the box; its squared distance from the input comes
// back through sqrDistance.
inline Vector3f CalculateClosestPoint(const Vector3f& p, const AABB& box, float& sqrDistance)
{
    Vector3f closest = p;
    sqrDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        float low = box.m_Center[axis] - box.m_Extent[axis];
        float high = box.m_Center[axis] + box.m_Extent[axis];
        float value = p[axis];
        if (value < low)
            value = low;
        else if (value > high)
            value = high;
        float delta = p[axis] - value;
        sqrDistance += delta * delta;
        closest[axis] = value;
    }
    return closest;
}

// Slab test. The entry distance is negative when the origin is inside; a zero
// direction component gives infinite slab bounds, so an axis-parallel ray
// passes only when it lies inside that slab.
inline bool IntersectRayAABB(const Vector3f& origin, const Vector3f& direction, const AABB& box, float& distance)
{
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        float d = box.m_Center[axis] - origin[axis];
        float r = 1.0f / direction[axis];
        float t1 = r * (d + box.m_Extent[axis]);
        float t2 = r * (d - box.m_Extent[axis]);
        float low = t1 < t2 ? t1 : t2;
        float high = t1 < t2 ? t2 : t1;
        if (low > tNear)
            tNear = low;
        if (high < tFar)
            tFar = high;
        if (tFar < tNear || tFar < 0.0f)
            return false;
    }
    distance = tNear;
    return true;
}
