#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include "Runtime/Math/Vector3.h"

static_assert(sizeof(Vector3f) == 12, "four vectors are three packed groups of four floats");

// The x, y and z of four vectors, one per lane.
struct Vector3Lanes
{
    __m128 x, y, z;
};

// Four consecutive vectors' 48 bytes in three loads, sorted into lanes by
// shuffles: only moves, so the same bits as loading each float.
inline Vector3Lanes LoadVector3Lanes(const Vector3f* v)
{
    const float* f = &v[0].x;
    // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 0, 2)), _MM_SHUFFLE(3, 0, 3, 0));
    const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                    _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                                    _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return {x, y, z};
}

// The reverse: all four vectors written in three stores.
inline void StoreVector3Lanes(Vector3f* v, const Vector3Lanes& s)
{
    float* f = &v[0].x;
    const __m128 xy01 = _mm_unpacklo_ps(s.x, s.y);  // x0 y0 x1 y1
    const __m128 xy23 = _mm_unpackhi_ps(s.x, s.y);  // x2 y2 x3 y3
    const __m128 a = _mm_shuffle_ps(xy01, _mm_shuffle_ps(s.z, xy01, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(xy01, s.z, _MM_SHUFFLE(1, 1, 3, 3)), xy23, _MM_SHUFFLE(1, 0, 2, 0));
    const __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(s.z, xy23, _MM_SHUFFLE(2, 2, 2, 2)),
                                    _mm_shuffle_ps(xy23, s.z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_ps(f, a);
    _mm_storeu_ps(f + 4, b);
    _mm_storeu_ps(f + 8, c);
}
#endif
