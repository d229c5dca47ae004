#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

// Welds points closer than a tolerance through a hashed grid of cells ten
// tolerances wide: a lookup visits at most the two cells per axis that a box
// two tolerances wide can touch. The carved tile's mesh uses 2,048 buckets;
// the detail code's small point sets 64. Points exactly at the tolerance stay
// apart.
template <int kBuckets>
class NavWeldGrid
{
    static_assert((kBuckets & (kBuckets - 1)) == 0, "the bucket count is a power of two");

public:
    NavWeldGrid(float tolerance, dynamic_array<Vector3f>& vertices)
        : m_Tolerance(tolerance), m_Vertices(&vertices), m_Next(kMemAI)
    {
        Clear();
    }

    void Clear()
    {
        for (int i = 0; i < kBuckets; ++i)
            m_Buckets[i] = -1;
        m_Next.clear();
    }

    // Appends without searching; the index of the new point.
    int Add(const Vector3f& p)
    {
        const float cell = 10.0f * m_Tolerance;
        const uint32_t bucket = Bucket(CellOf(p.x, cell), CellOf(p.y, cell), CellOf(p.z, cell));
        const int index = int(m_Vertices->size());
        m_Vertices->push_back(p);
        m_Next.push_back(m_Buckets[bucket]);
        m_Buckets[bucket] = index;
        return index;
    }

    int Find(const Vector3f& p) const
    {
        const float cell = 10.0f * m_Tolerance;
        const float toleranceSqr = m_Tolerance * m_Tolerance;
        const int x0 = CellOf(p.x - m_Tolerance, cell), x1 = CellOf(p.x + m_Tolerance, cell);
        const int y0 = CellOf(p.y - m_Tolerance, cell), y1 = CellOf(p.y + m_Tolerance, cell);
        const int z0 = CellOf(p.z - m_Tolerance, cell), z1 = CellOf(p.z + m_Tolerance, cell);
        for (int z = z0; z <= z1; ++z)
        {
            for (int y = y0; y <= y1; ++y)
            {
                for (int x = x0; x <= x1; ++x)
                {
                    for (int i = m_Buckets[Bucket(x, y, z)]; i != -1; i = m_Next[size_t(i)])
                    {
                        if (SqrMagnitude((*m_Vertices)[size_t(i)] - p) < toleranceSqr)
                            return i;
                    }
                }
            }
        }
        return -1;
    }

    // The cell of a coordinate. Coordinates come from stored tiles: one far
    // outside int's range (or NaN) lands in the outermost cell (or cell 0)
    // instead of converting out of range.
    static int CellOf(float value, float cell)
    {
        const float scaled = value / cell;
        if (!(scaled > -1.0e9f))
            return scaled < 0.0f ? -1000000000 : 0;
        return scaled < 1.0e9f ? int(scaled) : 1000000000;
    }

    int FindOrAdd(const Vector3f& p)
    {
        const int found = Find(p);
        return found != -1 ? found : Add(p);
    }

private:
    static uint32_t Bucket(int x, int y, int z)
    {
        return (uint32_t(x) * 0x8da6b343u + uint32_t(y) * 0xd8163841u + uint32_t(z) * 0xcb1ab31fu) &
               uint32_t(kBuckets - 1);
    }

    float m_Tolerance;
    dynamic_array<Vector3f>* m_Vertices;
    dynamic_array<int> m_Next;
    int m_Buckets[kBuckets];
};

using PointWelder = NavWeldGrid<64>;
