#pragma once

#include <cmath>

#include "Runtime/Math/Vector3.h"

// An axis-aligned box as centre and extent (half the size on each axis).
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;
};

// An axis-aligned box as its minimum and maximum corners.
struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;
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
