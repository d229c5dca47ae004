/*
 * Measures and grows axis-aligned boxes in two forms, and normalises planes. AABB derives its two
 * corners from centre and extent whenever it needs them, and growing it writes both fields back.
 * MinMaxAABB stores the corners themselves and uses inverted infinities for an empty box, so it
 * can be grown from nothing, while a zero AABB is a point at the origin that stays in the result.
 */
#include "Runtime/Geometry/AABB.h"

#include <algorithm>

#include "Runtime/Geometry/Plane.h"

const AABB AABB::zero = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

void AABB::GetCorners(Vector3f corners[8]) const
{
    const Vector3f lo = GetMin();
    const Vector3f hi = GetMax();
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

bool AABB::IsInside(const Vector3f& point) const
{
    const Vector3f lo = GetMin();
    const Vector3f hi = GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (point[axis] < lo[axis] || point[axis] > hi[axis])
            return false;
    }
    return true;
}

void AABB::Encapsulate(const Vector3f& point)
{
    Vector3f lo = GetMin();
    Vector3f hi = GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        lo[axis] = std::min(lo[axis], point[axis]);
        hi[axis] = std::max(hi[axis], point[axis]);
    }
    // Growing the range -1 to 1 on one axis to hold 3 gives lo -1 and hi 3, so centre 1 and extent
    // 2.
    m_Center = (hi + lo) * 0.5f;
    m_Extent = (hi - lo) * 0.5f;
}

bool MinMaxAABB::IsEmpty() const
{
    const bool minInfinite = m_Min.x == INFINITY && m_Min.y == INFINITY && m_Min.z == INFINITY;
    const bool maxInfinite = m_Max.x == -INFINITY && m_Max.y == -INFINITY && m_Max.z == -INFINITY;
    return minInfinite || maxInfinite;
}

void MinMaxAABB::Encapsulate(const Vector3f& point)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        m_Min[axis] = std::min(m_Min[axis], point[axis]);
        m_Max[axis] = std::max(m_Max[axis], point[axis]);
    }
}

void MinMaxAABB::GetCorners(Vector3f corners[8]) const
{
    // Ring order: bit 0 of the ring position and bit 1 pick x, as 0 1 1 0.
    static const int kRingX[4] = {0, 1, 1, 0};
    // Corner 2 is therefore (max x, max y, min z), whereas AABB::GetCorners gives minimum x there;
    // the two orders are not interchangeable.
    static const int kRingY[4] = {0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
    {
        const int ring = i & 3;
        corners[i] =
            Vector3f(kRingX[ring] ? m_Max.x : m_Min.x, kRingY[ring] ? m_Max.y : m_Min.y, i >= 4 ? m_Max.z : m_Min.z);
    }
}

MinMaxAABB MinMaxAABB::Combine(const MinMaxAABB& a, const MinMaxAABB& b)
{
    MinMaxAABB result;
    if (!a.IsEmpty())
        result = a;
    if (b.IsEmpty())
        return result;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Both corners of b enter each comparison, so a b with minimum and maximum swapped on an
        // axis still counts in full.
        result.m_Min[axis] = std::min({result.m_Min[axis], b.m_Min[axis], b.m_Max[axis]});
        result.m_Max[axis] = std::max({result.m_Max[axis], b.m_Max[axis], b.m_Min[axis]});
    }
    return result;
}

void Plane::NormalizeRobust()
{
    const float length = Magnitude(normal);
    // A zero normal is left alone rather than divided by zero. Dividing d as well keeps the same
    // plane: normal (0, 2, 0) with d 4 becomes (0, 1, 0) with d 2.
    if (length > 0.0f)
    {
        normal /= length;
        d /= length;
    }
}
