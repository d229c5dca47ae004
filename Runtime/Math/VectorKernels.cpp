// The four-lane members of the vector kernels and the single-matrix
// operations. Each lane repeats the plain loop's multiplies and adds in the
// same order, so both paths agree exactly (see VectorKernelsPlain.cpp).
#include "Runtime/Math/VectorKernels.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// pshufd rather than shufps: it does not overwrite its source, which saves a
// register copy per splat in these loops.
template <int Lane>
inline __m128 Splat(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

template <int Lane>
inline float GetLane(__m128 v)
{
    return _mm_cvtss_f32(Splat<Lane>(v));
}

inline __m128 LoadFloat4(const void* p)
{
    return _mm_loadu_ps(static_cast<const float*>(p));
}

// Exactly 12 bytes, for the last element of an array.
inline __m128 LoadFloat3(const void* p)
{
    __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), static_cast<const __m64*>(p));
    __m128 z = _mm_load_ss(static_cast<const float*>(p) + 2);
    return _mm_movelh_ps(xy, z);
}

inline void StoreFloat4(void* p, __m128 v)
{
    _mm_storeu_ps(static_cast<float*>(p), v);
}

inline void StoreFloat3(void* p, __m128 v)
{
    _mm_storel_pi(static_cast<__m64*>(p), v);
    _mm_store_ss(static_cast<float*>(p) + 2, _mm_movehl_ps(v, v));
}

// A three-float element not at the end of its array may be read as four
// floats: the fourth belongs to the same array and is ignored.
template <bool Last>
inline __m128 LoadVector3(const void* p)
{
    return Last ? LoadFloat3(p) : LoadFloat4(p);
}

// Likewise a packed output element followed by more output may be stored as
// four floats; the extra float is overwritten by the next store.
template <bool Last>
inline void StoreVector3(void* p, __m128 v)
{
    if constexpr (Last)
        StoreFloat3(p, v);
    else
        StoreFloat4(p, v);
}

struct Columns
{
    __m128 c0, c1, c2, c3;
};

inline Columns LoadColumns(const float* m)
{
    return Columns{LoadFloat4(m), LoadFloat4(m + 4), LoadFloat4(m + 8), LoadFloat4(m + 12)};
}

inline __m128 TransformPoint(const Columns& m, __m128 p)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(m.c0, Splat<0>(p)), _mm_mul_ps(m.c1, Splat<1>(p)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c2, Splat<2>(p)));
    return _mm_add_ps(r, m.c3);
}

inline __m128 TransformDirection(const Columns& m, __m128 v)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(m.c0, Splat<0>(v)), _mm_mul_ps(m.c1, Splat<1>(v)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Splat<2>(v)));
}

inline __m128 MaskXYZ()
{
    return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
}

// xyz of a, w of b.
inline __m128 SelectW(__m128 a, __m128 b, __m128 maskXYZ)
{
    return _mm_or_ps(_mm_and_ps(maskXYZ, a), _mm_andnot_ps(maskXYZ, b));
}

inline void MultiplyColumns(const float* a, const float* b, float* out)
{
    Columns ca = LoadColumns(a);
    __m128 b0 = LoadFloat4(b), b1 = LoadFloat4(b + 4), b2 = LoadFloat4(b + 8), b3 = LoadFloat4(b + 12);
    __m128 r[4];
    __m128 bc[4] = {b0, b1, b2, b3};
    for (int c = 0; c < 4; ++c)
    {
        __m128 v = bc[c];
        __m128 x = _mm_add_ps(_mm_mul_ps(ca.c0, Splat<0>(v)), _mm_mul_ps(ca.c1, Splat<1>(v)));
        x = _mm_add_ps(x, _mm_mul_ps(ca.c2, Splat<2>(v)));
        r[c] = _mm_add_ps(x, _mm_mul_ps(ca.c3, Splat<3>(v)));
    }
    // Every input is in registers before the first store, so out may be a or b.
    StoreFloat4(out, r[0]);
    StoreFloat4(out + 4, r[1]);
    StoreFloat4(out + 8, r[2]);
    StoreFloat4(out + 12, r[3]);
}

template <int Group, int Extra, bool Last>
inline void TransformVertex(const Columns& m, __m128 maskXYZ, const uint8_t* in, const uint8_t* extra,
                            const uint8_t* tangent, uint8_t* out)
{
    __m128 position = LoadVector3<Last>(in);
    __m128 normal, tangentIn;
    if constexpr (Group >= 1)
        normal = LoadVector3<Last>(in + 12);
    if constexpr (Group == 2)
        tangentIn = LoadFloat4(tangent);

    StoreVector3<Last>(out, TransformPoint(m, position));
    out += 12;
    if constexpr (Group >= 1)
    {
        StoreVector3<Last>(out, TransformDirection(m, normal));
        out += 12;
    }
    if constexpr (Extra > 0)
    {
        std::memcpy(out, extra, Extra);
        out += Extra;
    }
    if constexpr (Group == 2)
        StoreFloat4(out, SelectW(TransformDirection(m, tangentIn), tangentIn, maskXYZ));
}

// Four packed positions (48 bytes) per step, read and written as three
// registers each: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3. Every lane of an
// output register is one output component: the matrix's rows are spread the
// same way once, and the coordinates are spread to match, so each lane adds
// the same products in the same order as TransformPoint and the results agree
// with the one-point loop bit for bit. No store covers a byte past the four
// positions, so any whole group of four may be done this way.
struct SpreadColumns
{
    __m128 x[3], y[3], z[3], t[3];
};

template <int Lanes>
inline __m128 Shuffle(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), Lanes));
}

inline SpreadColumns SpreadMatrixRows(const Columns& m)
{
    // The rows each output register's lanes hold: 0 1 2 0, 1 2 0 1, 2 0 1 2.
    constexpr int kRows0 = _MM_SHUFFLE(0, 2, 1, 0), kRows1 = _MM_SHUFFLE(1, 0, 2, 1), kRows2 = _MM_SHUFFLE(2, 1, 0, 2);
    return SpreadColumns{{Shuffle<kRows0>(m.c0), Shuffle<kRows1>(m.c0), Shuffle<kRows2>(m.c0)},
                         {Shuffle<kRows0>(m.c1), Shuffle<kRows1>(m.c1), Shuffle<kRows2>(m.c1)},
                         {Shuffle<kRows0>(m.c2), Shuffle<kRows1>(m.c2), Shuffle<kRows2>(m.c2)},
                         {Shuffle<kRows0>(m.c3), Shuffle<kRows1>(m.c3), Shuffle<kRows2>(m.c3)}};
}

inline __m128 TransformSpread(const SpreadColumns& m, int k, __m128 x, __m128 y, __m128 z)
{
    __m128 r = _mm_add_ps(_mm_mul_ps(m.x[k], x), _mm_mul_ps(m.y[k], y));
    r = _mm_add_ps(r, _mm_mul_ps(m.z[k], z));
    return _mm_add_ps(r, m.t[k]);
}

// Out of line, so that the spread matrix has the registers to itself.
__attribute__((noinline)) void TransformPackedPositions4(const float* matrix, const uint8_t* __restrict in,
                                                         uint8_t* __restrict out, size_t groups)
{
    const SpreadColumns m = SpreadMatrixRows(LoadColumns(matrix));
    for (size_t g = 0; g < groups; ++g)
    {
        const __m128 a = LoadFloat4(in), b = LoadFloat4(in + 16), c = LoadFloat4(in + 32);
        // y0 z0 y1 z1 and x2 y2 x3 y3: one shuffle across two registers
        // serves two coordinates.
        const __m128 yz01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));
        const __m128 xy23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));
        // Output lanes: p0 p0 p0 p1.
        const __m128 r0 =
            TransformSpread(m, 0, Shuffle<_MM_SHUFFLE(3, 0, 0, 0)>(a), Shuffle<_MM_SHUFFLE(2, 0, 0, 0)>(yz01),
                            Shuffle<_MM_SHUFFLE(3, 1, 1, 1)>(yz01));
        // p1 p1 p2 p2.
        const __m128 r1 =
            TransformSpread(m, 1, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 2, 3, 3)), Shuffle<_MM_SHUFFLE(3, 3, 0, 0)>(b),
                            _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 0, 1, 1)));
        // p2 p3 p3 p3.
        const __m128 r2 = TransformSpread(m, 2, Shuffle<_MM_SHUFFLE(2, 2, 2, 0)>(xy23),
                                          Shuffle<_MM_SHUFFLE(3, 3, 3, 1)>(xy23), Shuffle<_MM_SHUFFLE(3, 3, 3, 0)>(c));
        StoreFloat4(out, r0);
        StoreFloat4(out + 16, r1);
        StoreFloat4(out + 32, r2);
        in += 48;
        out += 48;
    }
}

template <int Group, int Extra>
void VertexTransformSimd(const void* inBegin, const void* inEnd, const void* extraBegin, const Matrix4x4f& matrix,
                         void* outBegin, int inStride, const void* tangentBegin)
{
    constexpr int kOutSize = 12 + (Group >= 1 ? 12 : 0) + Extra + (Group == 2 ? 16 : 0);
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    if (in >= end)
        return;
    const uint8_t* extra = static_cast<const uint8_t*>(extraBegin);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const Columns m = LoadColumns(matrix.m_Data);
    const __m128 maskXYZ = MaskXYZ();

    size_t count = ((size_t)(end - in) + inStride - 1) / inStride;
    if constexpr (Group == 0 && Extra == 0)
    {
        if (inStride == 12)
        {
            size_t groups = count / 4;
            TransformPackedPositions4(matrix.m_Data, in, out, groups);
            in += 48 * groups;
            out += 48 * groups;
            count -= 4 * groups;
            if (count == 0)
                return;
        }
    }
    for (size_t i = 1; i < count; ++i)
    {
        TransformVertex<Group, Extra, false>(m, maskXYZ, in, extra, tangent, out);
        in += inStride;
        if constexpr (Extra > 0)
            extra += inStride;
        if constexpr (Group == 2)
            tangent += inStride;
        out += kOutSize;
    }
    TransformVertex<Group, Extra, true>(m, maskXYZ, in, extra, tangent, out);
}

template <int Member>
void SpriteVertexSimd(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* outBegin, uint32_t color)
{
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const float* md = matrix.m_Data;
    const Columns m = LoadColumns(md);
    const __m128 maskXYZ = MaskXYZ();

    // The constant parts of every vertex, with the colour's bits in lane 3.
    float colorBits;
    std::memcpy(&colorBits, &color, 4);
    float normalAndColor[4] = {-md[8], -md[9], -md[10], colorBits};
    const float tangentValues[4] = {md[0], md[1], md[2], -1.0f};
    const __m128 colorW = LoadFloat4(normalAndColor);
    const __m128 tangentVector = LoadFloat4(tangentValues);

    while (in < end)
    {
        // Position and the first UV float: the input vertex is 20 bytes.
        __m128 position = TransformPoint(m, LoadFloat4(in));
        __m128 uv = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(in + 12));
        if constexpr (Member == kSpriteVertexPosition)
        {
            StoreFloat4(out, SelectW(position, colorW, maskXYZ));
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 16), uv);
            out += 24;
        }
        else
        {
            StoreFloat4(out, position);
            StoreFloat4(out + 12, colorW);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 28), uv);
            if constexpr (Member == kSpriteVertexPositionNormalTangent)
            {
                StoreFloat4(out + 36, tangentVector);
                out += 52;
            }
            else
                out += 36;
        }
        in += 20;
    }
}

inline const float* BoneMatrix(const Matrix4x4f* bones, int boneCount, int32_t index)
{
    return (uint32_t)index < (uint32_t)boneCount ? bones[index].m_Data : kIdentity;
}

inline int32_t LoadIndex(const uint8_t* p)
{
    int32_t index;
    std::memcpy(&index, p, sizeof(index));
    return index;
}

// The bone matrices and weights of one vertex.
template <int Bones>
struct BoneBlend
{
    const float* bone[Bones];
    __m128 weight[Bones];
};

template <int Bones>
inline BoneBlend<Bones> GatherBones(const Matrix4x4f* bones, int boneCount, const uint8_t* influence)
{
    BoneBlend<Bones> blend;
    if constexpr (Bones == 1)
    {
        blend.bone[0] = BoneMatrix(bones, boneCount, LoadIndex(influence));
        return blend;
    }
    else
    {
        // Weights first, then the indices (BoneInfluence2 and BoneInfluence4).
        if constexpr (Bones == 4)
        {
            __m128 weights = LoadFloat4(influence);
            blend.weight[0] = Splat<0>(weights);
            blend.weight[1] = Splat<1>(weights);
            blend.weight[2] = Splat<2>(weights);
            blend.weight[3] = Splat<3>(weights);
        }
        else
        {
            blend.weight[0] = _mm_load1_ps(reinterpret_cast<const float*>(influence));
            blend.weight[1] = _mm_load1_ps(reinterpret_cast<const float*>(influence) + 1);
        }
        // One vector test covers all the vertex's indices; only a vertex with
        // a bad index pays for choosing the identity index by index.
        const uint8_t* indices = influence + 4 * Bones;
        __m128i index = Bones == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices))
                                   : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices));
        __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(index, _mm_set1_epi32(-1)),
                                        _mm_cmplt_epi32(index, _mm_set1_epi32(boneCount)));
        const int allInRange = (1 << Bones) - 1;
        if (__builtin_expect((_mm_movemask_ps(_mm_castsi128_ps(inRange)) & allInRange) == allInRange, 1))
        {
            for (int k = 0; k < Bones; ++k)
                blend.bone[k] = bones[LoadIndex(indices + 4 * k)].m_Data;
        }
        else
        {
            for (int k = 0; k < Bones; ++k)
                blend.bone[k] = BoneMatrix(bones, boneCount, LoadIndex(indices + 4 * k));
        }
        return blend;
    }
}

// Column i of the blended matrix, weights applied in the plain loop's order.
template <int Bones>
inline __m128 BlendColumn(const BoneBlend<Bones>& blend, int i)
{
    if constexpr (Bones == 1)
        return LoadFloat4(blend.bone[0] + 4 * i);
    else
    {
        __m128 x = _mm_mul_ps(blend.weight[0], LoadFloat4(blend.bone[0] + 4 * i));
        x = _mm_add_ps(x, _mm_mul_ps(blend.weight[1], LoadFloat4(blend.bone[1] + 4 * i)));
        if constexpr (Bones == 4)
        {
            x = _mm_add_ps(x, _mm_mul_ps(blend.weight[2], LoadFloat4(blend.bone[2] + 4 * i)));
            x = _mm_add_ps(x, _mm_mul_ps(blend.weight[3], LoadFloat4(blend.bone[3] + 4 * i)));
        }
        return x;
    }
}

// Each blended column is applied to every channel as it is formed; the sums
// run in TransformPoint's order, so the results match the plain loop.
template <int Bones, int Channels, bool Last>
inline void SkinVertex(const Matrix4x4f* bones, int boneCount, const uint8_t* in, const uint8_t* influence,
                       uint8_t* out, __m128 maskXYZ)
{
    constexpr bool kNormal = Channels >= kSkinChannelsPositionNormal;
    constexpr bool kTangent = Channels == kSkinChannelsPositionNormalTangent;
    // Only the vertex's final vector of the last vertex needs exact-size access.
    constexpr bool kExactPosition = Last && Channels == kSkinChannelsPosition;
    constexpr bool kExactNormal = Last && Channels == kSkinChannelsPositionNormal;
    const BoneBlend<Bones> blend = GatherBones<Bones>(bones, boneCount, influence);
    const __m128 position = LoadVector3<kExactPosition>(in);
    __m128 normal = _mm_setzero_ps(), tangent = _mm_setzero_ps();
    if constexpr (kNormal)
        normal = LoadVector3<kExactNormal>(in + 12);
    if constexpr (kTangent)
        tangent = LoadFloat4(in + 24);

    __m128 column = BlendColumn<Bones>(blend, 0);
    __m128 p = _mm_mul_ps(column, Splat<0>(position));
    __m128 n = _mm_mul_ps(column, Splat<0>(normal));
    __m128 t = _mm_mul_ps(column, Splat<0>(tangent));
    column = BlendColumn<Bones>(blend, 1);
    p = _mm_add_ps(p, _mm_mul_ps(column, Splat<1>(position)));
    if constexpr (kNormal)
        n = _mm_add_ps(n, _mm_mul_ps(column, Splat<1>(normal)));
    if constexpr (kTangent)
        t = _mm_add_ps(t, _mm_mul_ps(column, Splat<1>(tangent)));
    column = BlendColumn<Bones>(blend, 2);
    p = _mm_add_ps(p, _mm_mul_ps(column, Splat<2>(position)));
    if constexpr (kNormal)
        n = _mm_add_ps(n, _mm_mul_ps(column, Splat<2>(normal)));
    if constexpr (kTangent)
        t = _mm_add_ps(t, _mm_mul_ps(column, Splat<2>(tangent)));
    p = _mm_add_ps(p, BlendColumn<Bones>(blend, 3));

    StoreVector3<kExactPosition>(out, p);
    if constexpr (kNormal)
        StoreVector3<kExactNormal>(out + 12, n);
    if constexpr (kTangent)
        StoreFloat4(out + 24, SelectW(t, tangent, maskXYZ));
}

template <int Bones, int Channels>
void SkinVertexSimd(const Matrix4x4f* bones, int boneCount, const void* inBegin, const void* inEnd,
                    const void* influences, void* outBegin)
{
    constexpr int kVertexSize = Channels == kSkinChannelsPosition         ? 12
                                : Channels == kSkinChannelsPositionNormal ? 24
                                                                          : 40;
    constexpr int kInfluenceSize = Bones == 1 ? 4 : Bones == 2 ? 16 : 32;
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    if (in >= end)
        return;
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const __m128 maskXYZ = MaskXYZ();

    size_t count = ((size_t)(end - in) + kVertexSize - 1) / kVertexSize;
    for (size_t i = 1; i < count; ++i)
    {
        SkinVertex<Bones, Channels, false>(bones, boneCount, in, influence, out, maskXYZ);
        in += kVertexSize;
        influence += kInfluenceSize;
        out += kVertexSize;
    }
    SkinVertex<Bones, Channels, true>(bones, boneCount, in, influence, out, maskXYZ);
}

template <bool Points>
void TransformByMatrixSimd(const Matrix4x4f& matrix, const void* inBegin, int inStride, void* outBegin, int outStride,
                           int count)
{
    if (count <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const Columns m = LoadColumns(matrix.m_Data);
    // The output may be interleaved with other data or be the input itself,
    // so every store is exactly three floats.
    for (int i = 1; i < count; ++i)
    {
        __m128 v = LoadFloat4(in);
        StoreFloat3(out, Points ? TransformPoint(m, v) : TransformDirection(m, v));
        in += inStride;
        out += outStride;
    }
    __m128 v = LoadFloat3(in);
    StoreFloat3(out, Points ? TransformPoint(m, v) : TransformDirection(m, v));
}

template <int Lane>
inline void SwapRowsIfLarger(__m128& lowerLeft, __m128& lowerRight, __m128& upperLeft, __m128& upperRight)
{
    if (std::fabs(GetLane<Lane>(lowerLeft)) > std::fabs(GetLane<Lane>(upperLeft)))
    {
        __m128 t = lowerLeft;
        lowerLeft = upperLeft;
        upperLeft = t;
        t = lowerRight;
        lowerRight = upperRight;
        upperRight = t;
    }
}

template <int Lane>
inline void EliminateRow(__m128 pivotLeft, __m128 pivotRight, __m128 rightNonZero, __m128& left, __m128& right)
{
    __m128 factor = _mm_div_ps(Splat<Lane>(left), Splat<Lane>(pivotLeft));
    left = _mm_sub_ps(left, _mm_mul_ps(factor, pivotLeft));
    right = _mm_sub_ps(right, _mm_and_ps(rightNonZero, _mm_mul_ps(factor, pivotRight)));
}

inline __m128 NonZeroMask(__m128 v)
{
    return _mm_cmpneq_ps(v, _mm_setzero_ps());
}
}  // namespace

const VertexTransformKernelFunction VertexTransformKernel[kVertexTransformKernelCount] = {
    VertexTransformSimd<0, 0>,  VertexTransformSimd<0, 4>,  VertexTransformSimd<0, 8>,  VertexTransformSimd<0, 12>,
    VertexTransformSimd<0, 16>, VertexTransformSimd<0, 20>, VertexTransformSimd<1, 0>,  VertexTransformSimd<1, 4>,
    VertexTransformSimd<1, 8>,  VertexTransformSimd<1, 12>, VertexTransformSimd<1, 16>, VertexTransformSimd<1, 20>,
    VertexTransformSimd<2, 0>,  VertexTransformSimd<2, 4>,  VertexTransformSimd<2, 8>,  VertexTransformSimd<2, 12>,
    VertexTransformSimd<2, 16>, VertexTransformSimd<2, 20>,
};

const SpriteVertexKernelFunction SpriteVertexKernel[kSpriteVertexKernelCount] = {
    SpriteVertexSimd<kSpriteVertexPosition>,
    SpriteVertexSimd<kSpriteVertexPositionNormal>,
    SpriteVertexSimd<kSpriteVertexPositionNormalTangent>,
};

const SkinVertexKernelFunction SkinVertexKernel[kSkinVertexKernelCount] = {
    SkinVertexSimd<1, kSkinChannelsPosition>,
    SkinVertexSimd<1, kSkinChannelsPositionNormal>,
    SkinVertexSimd<1, kSkinChannelsPositionNormalTangent>,
    SkinVertexSimd<2, kSkinChannelsPosition>,
    SkinVertexSimd<2, kSkinChannelsPositionNormal>,
    SkinVertexSimd<2, kSkinChannelsPositionNormalTangent>,
    SkinVertexSimd<4, kSkinChannelsPosition>,
    SkinVertexSimd<4, kSkinChannelsPositionNormal>,
    SkinVertexSimd<4, kSkinChannelsPositionNormalTangent>,
};

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyColumns(a.m_Data, b.m_Data, out.m_Data);
}

void TransposeMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    __m128 c0 = LoadFloat4(in.m_Data), c1 = LoadFloat4(in.m_Data + 4);
    __m128 c2 = LoadFloat4(in.m_Data + 8), c3 = LoadFloat4(in.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    StoreFloat4(out.m_Data, c0);
    StoreFloat4(out.m_Data + 4, c1);
    StoreFloat4(out.m_Data + 8, c2);
    StoreFloat4(out.m_Data + 12, c3);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyColumns(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyBaseMatrixArrays4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                 int count)
{
    for (int i = 0; i < count; ++i)
    {
        float baseA[16];
        MultiplyColumns(base.m_Data, a[i].m_Data, baseA);
        MultiplyColumns(baseA, b[i].m_Data, out[i].m_Data);
    }
}

void TransformPointsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformByMatrixSimd<true>(m, in, inStride, out, outStride, count);
}

void TransformDirectionsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformByMatrixSimd<false>(m, in, inStride, out, outStride, count);
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan on [M | I] with each half-row in one register; the steps
    // and their order are those of InvertMatrix4x4FullPlain.
    __m128 l0 = LoadFloat4(in.m_Data), l1 = LoadFloat4(in.m_Data + 4);
    __m128 l2 = LoadFloat4(in.m_Data + 8), l3 = LoadFloat4(in.m_Data + 12);
    _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
    __m128 r0 = _mm_setr_ps(1, 0, 0, 0), r1 = _mm_setr_ps(0, 1, 0, 0);
    __m128 r2 = _mm_setr_ps(0, 0, 1, 0), r3 = _mm_setr_ps(0, 0, 0, 1);

    SwapRowsIfLarger<0>(l3, r3, l2, r2);
    SwapRowsIfLarger<0>(l2, r2, l1, r1);
    SwapRowsIfLarger<0>(l1, r1, l0, r0);
    if (GetLane<0>(l0) == 0.0f)
        goto singular;
    {
        __m128 nonZero = NonZeroMask(r0);
        EliminateRow<0>(l0, r0, nonZero, l1, r1);
        EliminateRow<0>(l0, r0, nonZero, l2, r2);
        EliminateRow<0>(l0, r0, nonZero, l3, r3);
    }

    SwapRowsIfLarger<1>(l3, r3, l2, r2);
    SwapRowsIfLarger<1>(l2, r2, l1, r1);
    if (GetLane<1>(l1) == 0.0f)
        goto singular;
    {
        __m128 nonZero = NonZeroMask(r1);
        EliminateRow<1>(l1, r1, nonZero, l2, r2);
        EliminateRow<1>(l1, r1, nonZero, l3, r3);
    }

    SwapRowsIfLarger<2>(l3, r3, l2, r2);
    if (GetLane<2>(l2) == 0.0f)
        goto singular;
    EliminateRow<2>(l2, r2, NonZeroMask(r2), l3, r3);

    if (GetLane<3>(l3) == 0.0f)
        goto singular;
    {
        const __m128 one = _mm_set1_ps(1.0f);
        r3 = _mm_mul_ps(r3, _mm_div_ps(one, Splat<3>(l3)));

        __m128 s = _mm_div_ps(one, Splat<2>(l2));
        r2 = _mm_mul_ps(s, _mm_sub_ps(r2, _mm_mul_ps(r3, Splat<3>(l2))));
        r1 = _mm_sub_ps(r1, _mm_mul_ps(r3, Splat<3>(l1)));
        r0 = _mm_sub_ps(r0, _mm_mul_ps(r3, Splat<3>(l0)));

        s = _mm_div_ps(one, Splat<1>(l1));
        r1 = _mm_mul_ps(s, _mm_sub_ps(r1, _mm_mul_ps(r2, Splat<2>(l1))));
        r0 = _mm_sub_ps(r0, _mm_mul_ps(r2, Splat<2>(l0)));

        s = _mm_div_ps(one, Splat<0>(l0));
        r0 = _mm_mul_ps(s, _mm_sub_ps(r0, _mm_mul_ps(r1, Splat<1>(l0))));

        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        StoreFloat4(out.m_Data, r0);
        StoreFloat4(out.m_Data + 4, r1);
        StoreFloat4(out.m_Data + 8, r2);
        StoreFloat4(out.m_Data + 12, r3);
        return true;
    }

singular:
    std::memset(out.m_Data, 0, sizeof(out.m_Data));
    return false;
}

#endif  // __SSE2__ (without it the plain loops are the kernels)

void CopyMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    std::memcpy(out.m_Data, in.m_Data, sizeof(out.m_Data));
}
