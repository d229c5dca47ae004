/*
 * Fetches polygon and detail-triangle corners as pointers into a tile's arrays, with no index
 * checks, so the tile must stay in place while they are used, and does plain three-float
 * arithmetic.
 */
#pragma once

#include "Runtime/Navigation/NavTileStore.h"

// Small vector helpers the query sources share; points are three floats.

inline const float* NavQueryPolyVertex(const NavTile& tile, const NavPoly& poly, int k)
{
    return &tile.verts[poly.verts[k] * 3];
}

// The three vertices of detail triangle i of a polygon.
inline void NavQueryDetailTri(const NavTile& tile, const NavPoly& poly, const NavPolyDetail& detail, int i,
                              const float** v)
{
    const NavDetailTri& tri = tile.detailTris[detail.triBase + uint32_t(i)];
    for (int k = 0; k < 3; ++k)
    {
        // Indices below vertCount name outline corners and the rest name extra detail vertices:
        // with 5 corners, index 4 is the last corner and index 7 is detailVerts entry vertBase +
        // 2.
        const int index = tri.index[k];
        v[k] = index < poly.vertCount ? NavQueryPolyVertex(tile, poly, index)
                                      : &tile.detailVerts[(detail.vertBase + uint32_t(index - poly.vertCount)) * 3];
    }
}

inline void NavSub3(float* out, const float* a, const float* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline float NavDot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void NavLerp3(float* out, const float* a, const float* b, float t)
{
    // All three results are computed before any is stored, so out may be a or b.
    const float x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t, z = a[2] + (b[2] - a[2]) * t;
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline float NavDistanceSqr3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Points closer than 1/16384 are one point.
inline bool NavPointsEqual(const float* a, const float* b)
{
    return NavDistanceSqr3(a, b) < 1.0f / (16384.0f * 16384.0f);
}

inline float NavTriArea2D(const float* a, const float* b, const float* c)
{
    // Twice the signed xz area: for a (0,0), b (0,1) and c (1,0) it is 1, and swapping b and c
    // gives -1.
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}
