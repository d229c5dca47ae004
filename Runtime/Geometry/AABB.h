#pragma once

#include <cmath>

#include "Runtime/Math/Vector3.h"

// An axis-aligned box as centre and extent (half the size on each axis, never
// negative). Empty bounds have a zero extent.
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    // Corner i has the maximum on axis k when bit k of i is set (x fastest).
    void GetCorners(Vector3f corners[8]) const;
    // Inclusive on every face.
    bool IsInside(const Vector3f& point) const;
    // Grows the box to hold the point.
    void Encapsulate(const Vector3f& point);

    // All zero; set before anything runs.
    static const AABB zero;
};

// An axis-aligned box as its minimum and maximum corners. A default box is
// empty: minimum +inf and maximum -inf, so that growing it by a point gives
// that point.
struct MinMaxAABB
{
    Vector3f m_Min{INFINITY, INFINITY, INFINITY};
    Vector3f m_Max{-INFINITY, -INFINITY, -INFINITY};

    // Empty when the minimum is +inf on all three axes or the maximum -inf on all three.
    bool IsEmpty() const;
    void Encapsulate(const Vector3f& point);
    // The near ring (minimum z) counter-clockwise from the minimum, then the far ring.
    void GetCorners(Vector3f corners[8]) const;
    // The box holding both; an empty box adds nothing.
    static MinMaxAABB Combine(const MinMaxAABB& a, const MinMaxAABB& b);
};

// Boxes touching on a face overlap.
inline bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(a.m_Center[axis] - b.m_Center[axis]) > a.m_Extent[axis] + b.m_Extent[axis])
            return false;
    }
    return true;
}

// Boxes touching on a face do not overlap.
inline bool IntersectAABBAABBStrict(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(a.m_Center[axis] - b.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}
