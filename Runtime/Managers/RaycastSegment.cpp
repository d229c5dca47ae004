/*
 * Wraps segments in axis-aligned boxes, one min/max box for a batch or one centre/extent box for a
 * single segment, and tests the latter against a list until the first hit.
 */
#include "Runtime/Managers/RaycastSegment.h"

#include <algorithm>
#include <cmath>
#include <limits>

MinMaxAABB CalculateSegmentsBounds(const dynamic_array<RaycastSegment>& segments)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Inverted start values let the first segment replace both corners.
    MinMaxAABB bounds = {Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity)};
    for (const RaycastSegment& segment : segments)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            bounds.m_Min[axis] = std::min(bounds.m_Min[axis], std::min(segment.m_Start[axis], segment.m_End[axis]));
            bounds.m_Max[axis] = std::max(bounds.m_Max[axis], std::max(segment.m_Start[axis], segment.m_End[axis]));
        }
    }
    return bounds;
}

bool SegmentOverlapsAnyBounds(const RaycastSegment& segment, const AABB* bounds, size_t count)
{
    AABB box;
    for (int axis = 0; axis < 3; ++axis)
    {
        float half = (segment.m_End[axis] - segment.m_Start[axis]) * 0.5f;
        box.m_Center[axis] = segment.m_Start[axis] + half;
        // An extent has no direction: y from 0 to -1 gives half -0.5, centre -0.5, extent 0.5.
        box.m_Extent[axis] = std::fabs(half);
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (IntersectAABBAABB(box, bounds[i]))
            return true;
    }
    return false;
}
