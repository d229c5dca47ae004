#pragma once

#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// Stored floats are outside input: a non-finite one is read as 0.
inline void KeepFiniteStoredValue(float& value)
{
    if (!std::isfinite(value))
        value = 0.0f;
}
inline void KeepFiniteStoredValue(Vector3f& value)
{
    KeepFiniteStoredValue(value.x);
    KeepFiniteStoredValue(value.y);
    KeepFiniteStoredValue(value.z);
}

// The widest box a renderer hands the scene: its square still fits a float.
constexpr float kLargestRendererExtent = 1e15f;

// Finite values can still span more than a float holds (points at -3e38 and
// 3e38): the scene never gets a NaN or infinite box.
inline void KeepBoundsFinite(AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(box.m_Center[axis]))
            box.m_Center[axis] = 0.0f;
        const float extent = box.m_Extent[axis];
        box.m_Extent[axis] = extent >= 0.0f ? (extent < kLargestRendererExtent ? extent : kLargestRendererExtent)
                                            : (extent < 0.0f ? 0.0f : kLargestRendererExtent);
    }
}
