#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

// One segment of a batched scene query of the raycast interface.
struct RaycastSegment
{
    // Kept for the query that owns the segment.
    int32_t m_QueryData;
    Vector3f m_Start;
    Vector3f m_End;
};

static_assert(sizeof(RaycastSegment) == 28, "the raycast interface passes segments as 28-byte records");

// The box around both end points of every segment; with no segments the
// minimum is +infinity and the maximum -infinity.
MinMaxAABB CalculateSegmentsBounds(const dynamic_array<RaycastSegment>& segments);
// Whether the segment's box overlaps any of the boxes.
bool SegmentOverlapsAnyBounds(const RaycastSegment& segment, const AABB* bounds, size_t count);
