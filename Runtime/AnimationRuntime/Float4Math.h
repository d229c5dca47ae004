#pragma once

// Four-lane arithmetic on float4 and xform for the evaluation code. The SSE
// path and the plain path beside it do the same operations in the same
// order; they differ only in the reciprocal square root's first estimate,
// which the two refinement steps bring to the same value within rounding.

#include <cmath>

#include "Runtime/AnimationRuntime/Blob.h"

#if defined(__SSE2__) && !defined(KINEMOT_PLAIN_MATH)
#include <emmintrin.h>
#include <xmmintrin.h>
#define KINEMOT_SSE 1
#else
#define KINEMOT_SSE 0
#endif

namespace Kinemot
{
namespace math
{
#if KINEMOT_SSE
inline __m128 Load(const float4& v)
{
    return _mm_load_ps(&v.x);
}
inline float4 Store(__m128 v)
{
    float4 r;
    _mm_store_ps(&r.x, v);
    return r;
}
#endif

inline float4 Add(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    return Store(_mm_add_ps(Load(a), Load(b)));
#else
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
#endif
}
inline float4 Sub(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    return Store(_mm_sub_ps(Load(a), Load(b)));
#else
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
#endif
}
inline float4 Mul(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    return Store(_mm_mul_ps(Load(a), Load(b)));
#else
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
#endif
}
inline float4 Div(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    return Store(_mm_div_ps(Load(a), Load(b)));
#else
    return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w};
#endif
}
inline float4 Scale(const float4& a, float s)
{
    return Mul(a, float4{s, s, s, s});
}
inline float Dot(const float4& a, const float4& b)
{
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}
inline float4 Cross(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    // Lane by lane the same products and differences as the plain path;
    // the w lane is cleared rather than computed.
    __m128 va = Load(a), vb = Load(b);
    __m128 aYzx = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 bYzx = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 c = _mm_sub_ps(_mm_mul_ps(va, bYzx), _mm_mul_ps(aYzx, vb));
    c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return Store(_mm_and_ps(c, xyz));
#else
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
#endif
}

// Estimate refined by two Newton-Raphson steps: r <- r * (3 - x r^2) / 2.
inline float RSqrt(float x)
{
#if KINEMOT_SSE
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    float r = 1.0f / std::sqrt(x);
#endif
    r = r * (3.0f - x * r * r) * 0.5f;
    r = r * (3.0f - x * r * r) * 0.5f;
    return r;
}
// x * rsqrt(x), exactly 0 for 0.
inline float Sqrt(float x)
{
    return x > 0 ? x * RSqrt(x) : 0.0f;
}
inline float Length(const float4& v)
{
    return Sqrt(Dot(v, v));
}

// A zero quaternion never comes from valid data; it normalizes to the
// identity so that nothing downstream sees a NaN.
inline float4 NormalizeQuat(const float4& q)
{
    float d = Dot(q, q);
    if (!(d > 0))
        return {0, 0, 0, 1};
    return Scale(q, RSqrt(d));
}
// A zero vector stays zero.
inline float4 NormalizeVector(const float4& v)
{
    float d = Dot(v, v);
    if (!(d > 0))
        return {0, 0, 0, 0};
    return Scale(v, RSqrt(d));
}

inline float4 QuatConj(const float4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Hamilton product a * b of (x, y, z, w) quaternions.
inline float4 QuatMul(const float4& a, const float4& b)
{
#if KINEMOT_SSE
    __m128 va = Load(a), vb = Load(b);
    __m128 aw = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 3, 3, 3));
    __m128 ax = _mm_shuffle_ps(va, va, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 ay = _mm_shuffle_ps(va, va, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 az = _mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 2, 2, 2));
    // b in the lane orders the product needs.
    __m128 b_wzyx = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(0, 1, 2, 3));
    __m128 b_zwxy = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(1, 0, 3, 2));
    __m128 b_yxwz = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 sx = _mm_set_ps(-1.0f, 1.0f, -1.0f, 1.0f);
    const __m128 sy = _mm_set_ps(-1.0f, -1.0f, 1.0f, 1.0f);
    const __m128 sz = _mm_set_ps(-1.0f, 1.0f, 1.0f, -1.0f);
    __m128 r = _mm_mul_ps(aw, vb);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(ax, b_wzyx), sx));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(ay, b_zwxy), sy));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(az, b_yxwz), sz));
    return Store(r);
#else
    return {((a.w * b.x + a.x * b.w) + a.y * b.z) + -(a.z * b.y), ((a.w * b.y + -(a.x * b.z)) + a.y * b.w) + a.z * b.x,
            ((a.w * b.z + a.x * b.y) + -(a.y * b.x)) + a.z * b.w,
            ((a.w * b.w + -(a.x * b.x)) + -(a.y * b.y)) + -(a.z * b.z)};
#endif
}

// v + w u + q.xyz x u with u = 2 (q.xyz x v); the w lane is v's.
inline float4 Rotate(const float4& q, const float4& v)
{
    float4 u = Cross(q, v);
    u = Add(u, u);
    float4 r = Add(Add(v, Scale(u, q.w)), Cross(q, u));
    r.w = v.w;
    return r;
}

// The image of the x axis under unit q.
inline float4 XAxis(const float4& q)
{
    return {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y), 0};
}

// The rotation taking direction u to direction v.
inline float4 FromTo(const float4& u, const float4& v)
{
    float4 c = Cross(u, v);
    c.w = Dot(u, v) + Sqrt(Dot(u, u) * Dot(v, v));
    return NormalizeQuat(c);
}

// a (x) b, b expressed in a's frame.
inline xform Compose(const xform& a, const xform& b)
{
    xform r;
    r.t = Add(a.t, Rotate(a.q, Mul(a.s, b.t)));
    r.q = NormalizeQuat(QuatMul(a.q, b.q));
    r.s = Mul(a.s, b.s);
    return r;
}

// g relative to p: the inverse of Compose.
inline xform Relative(const xform& p, const xform& g)
{
    xform r;
    float4 conj = QuatConj(p.q);
    r.t = Div(Rotate(conj, Sub(g.t, p.t)), p.s);
    r.t.w = 0;
    r.q = NormalizeQuat(QuatMul(conj, g.q));
    r.s = Div(g.s, p.s);
    return r;
}
}  // namespace math
}  // namespace Kinemot
