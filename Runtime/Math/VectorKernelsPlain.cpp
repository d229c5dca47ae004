// The plain loops behind the vector kernels. They fix the order of every
// multiply and add; the vector members repeat that order lane by lane, which
// is what makes the two paths give identical results.
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorKernels.h"

namespace
{
// Stands in for a bone whose index is out of range. It uses the same layout as m_Data, with column
// c starting at element 4 * c, so a blend can read it like any real bone matrix.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Applies the upper three rows of a column-major matrix to a point: elements 0 to 2, 4 to 6 and 8
// to 10 scale the axes and 12 to 14 add the translation. The bottom row is not read, so there is
// no perspective divide. Exactly three floats of r are written.
inline void TransformPoint(const float* m, const float* p, float* r)
{
    // The brackets are part of the result. Float addition is not associative, so adding the
    // translation first, or pairing the products differently, could change the last bits and break
    // the match with the vector path.
    for (int k = 0; k < 3; ++k)
        r[k] = ((m[k] * p[0] + m[4 + k] * p[1]) + m[8 + k] * p[2]) + m[12 + k];
}

// Same as TransformPoint without the translation, for normals and tangents. The result is not
// renormalised, so a matrix with scale changes the vector's length.
inline void TransformDirection(const float* m, const float* v, float* r)
{
    for (int k = 0; k < 3; ++k)
        r[k] = (m[k] * v[0] + m[4 + k] * v[1]) + m[8 + k] * v[2];
}

// One instantiation per layout: the if constexpr blocks drop absent channels, leaving no
// per-vertex branches. Output is packed, so out moves by the bytes written while the input
// pointers all move by inStride. Group 2 with 8 extra bytes writes 12 + 12 + 8 + 16 = 48 bytes per
// vertex. inStride must be positive, because the loop ends only once in reaches end; an empty
// range writes nothing.
template <int Group, int Extra>
void VertexTransformPlain(const void* inBegin, const void* inEnd, const void* extraBegin, const Matrix4x4f& matrix,
                          void* outBegin, int inStride, const void* tangentBegin)
{
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    const uint8_t* extra = static_cast<const uint8_t*>(extraBegin);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const float* m = matrix.m_Data;
    while (in < end)
    {
        // Data goes through local floats with memcpy because the byte pointers carry no alignment
        // promise that a float load could rely on.
        float v[4], r[4];
        std::memcpy(v, in, 12);
        TransformPoint(m, v, r);
        std::memcpy(out, r, 12);
        out += 12;
        if constexpr (Group >= 1)
        {
            std::memcpy(v, in + 12, 12);
            TransformDirection(m, v, r);
            std::memcpy(out, r, 12);
            out += 12;
        }
        // With no extra bytes, extraBegin is neither read nor advanced; the same holds for
        // tangentBegin when Group is below 2.
        if constexpr (Extra > 0)
        {
            std::memcpy(out, extra, Extra);
            out += Extra;
            extra += inStride;
        }
        if constexpr (Group == 2)
        {
            std::memcpy(v, tangent, 16);
            TransformDirection(m, v, r);
            // TransformDirection fills only r[0] to r[2], so w has to be put in place before all
            // 16 bytes are copied out; otherwise an unset float would reach the output.
            r[3] = v[3];
            std::memcpy(out, r, 16);
            out += 16;
            tangent += inStride;
        }
        in += inStride;
    }
}

// Position is transformed per vertex, while normal, tangent and colour are the same for the whole
// call. The fixed 20-byte input step matches position plus UV.
template <int Member>
void SpriteVertexPlain(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* outBegin, uint32_t color)
{
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    const float* m = matrix.m_Data;
    // Taken from the matrix once, before the loop, since a flat sprite has one facing. Neither
    // vector is normalised, so scale in the matrix carries through to both.
    const float normal[3] = {-m[8], -m[9], -m[10]};
    const float tangent[4] = {m[0], m[1], m[2], -1.0f};
    while (in < end)
    {
        float p[3], r[3];
        std::memcpy(p, in, 12);
        TransformPoint(m, p, r);
        std::memcpy(out, r, 12);
        out += 12;
        if constexpr (Member >= kSpriteVertexPositionNormal)
        {
            std::memcpy(out, normal, 12);
            out += 12;
        }
        // Colour goes between the earlier channels and the UV, which is read from just past the
        // 12-byte position. Both are copied as raw bytes, so neither is converted.
        std::memcpy(out, &color, 4);
        std::memcpy(out + 4, in + 12, 8);
        out += 12;
        if constexpr (Member == kSpriteVertexPositionNormalTangent)
        {
            std::memcpy(out, tangent, 16);
            out += 16;
        }
        in += 20;
    }
}

// Returns a pointer to the bone's 16 floats, or to the identity when the index is out of range. It
// copies nothing, so the result is valid only as long as the bones array.
inline const float* BoneMatrix(const Matrix4x4f* bones, int boneCount, int32_t index)
{
    // The unsigned compare covers both ends in one test: an index of -1 becomes 4294967295, which
    // is not below a boneCount of 50, so the identity is used.
    return (uint32_t)index < (uint32_t)boneCount ? bones[index].m_Data : kIdentity;
}

// Reads one influence record, points matrix at the transform to use and returns the address of the
// next record. The pointer refers either to a bone itself or to the caller's blended buffer, so
// that buffer must outlive the use of matrix.
template <int Bones>
inline const uint8_t* BlendBones(const Matrix4x4f* bones, int boneCount, const uint8_t* influence, float* blended,
                                 const float*& matrix)
{
    if constexpr (Bones == 1)
    {
        BoneInfluence1 record;
        std::memcpy(&record, influence, sizeof(record));
        // A single bone has no weight, so its matrix is used in place and blended stays unwritten.
        matrix = BoneMatrix(bones, boneCount, record.boneIndex);
        return influence + sizeof(record);
    }
    else if constexpr (Bones == 2)
    {
        BoneInfluence2 record;
        std::memcpy(&record, influence, sizeof(record));
        const float* b0 = BoneMatrix(bones, boneCount, record.boneIndex[0]);
        const float* b1 = BoneMatrix(bones, boneCount, record.boneIndex[1]);
        // Blends all 16 elements before any vertex data is touched, so position, normal and
        // tangent share one matrix. With weights 0.75 and 0.25, elements 2 and 6 give 1.5 + 1.5 =
        // 3. Weights that do not sum to 1 scale the result, translation included.
        for (int e = 0; e < 16; ++e)
            blended[e] = record.weight[0] * b0[e] + record.weight[1] * b1[e];
        matrix = blended;
        return influence + sizeof(record);
    }
    else
    {
        BoneInfluence4 record;
        std::memcpy(&record, influence, sizeof(record));
        const float* b0 = BoneMatrix(bones, boneCount, record.boneIndex[0]);
        const float* b1 = BoneMatrix(bones, boneCount, record.boneIndex[1]);
        const float* b2 = BoneMatrix(bones, boneCount, record.boneIndex[2]);
        const float* b3 = BoneMatrix(bones, boneCount, record.boneIndex[3]);
        // Products are added strictly left to right, bone 0 to bone 3. Pairing 0 + 1 with 2 + 3
        // could round differently. Zero weights are not skipped, so an infinite or NaN element in
        // an unweighted bone still spreads to the blend.
        for (int e = 0; e < 16; ++e)
            blended[e] = ((record.weight[0] * b0[e] + record.weight[1] * b1[e]) + record.weight[2] * b2[e]) +
                         record.weight[3] * b3[e];
        matrix = blended;
        return influence + sizeof(record);
    }
}

// Walks vertices and influence records in step, one record per vertex, so influences must hold as
// many records as the range has vertices. Only the vertex range is checked for the end.
template <int Bones, int Channels>
void SkinVertexPlain(const Matrix4x4f* bones, int boneCount, const void* inBegin, const void* inEnd,
                     const void* influences, void* outBegin)
{
    // Input and output share this packed size, so one constant advances both pointers and channel
    // offsets are fixed: normal at 12, tangent at 24.
    constexpr int kVertexSize = Channels == kSkinChannelsPosition         ? 12
                                : Channels == kSkinChannelsPositionNormal ? 24
                                                                          : 40;
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    const uint8_t* end = static_cast<const uint8_t*>(inEnd);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    while (in < end)
    {
        float blended[16];
        const float* m;
        influence = BlendBones<Bones>(bones, boneCount, influence, blended, m);

        float v[4], r[4];
        std::memcpy(v, in, 12);
        TransformPoint(m, v, r);
        std::memcpy(out, r, 12);
        if constexpr (Channels >= kSkinChannelsPositionNormal)
        {
            std::memcpy(v, in + 12, 12);
            TransformDirection(m, v, r);
            std::memcpy(out + 12, r, 12);
        }
        if constexpr (Channels == kSkinChannelsPositionNormalTangent)
        {
            std::memcpy(v, in + 24, 16);
            TransformDirection(m, v, r);
            r[3] = v[3];
            std::memcpy(out + 24, r, 16);
        }
        in += kVertexSize;
        out += kVertexSize;
    }
}
}  // namespace

// The order must match VertexTransformKernelIndex, with extra size varying fastest. Channel group
// 2 with 8 extra bytes gives 2 * 6 + 8 / 4 = 14, which is F<2, 8> here. F is a template name, so
// the same list can fill different tables.
#define VERTEX_TRANSFORM_MEMBERS(F)                                                                             \
    {                                                                                                           \
        F<0, 0>, F<0, 4>, F<0, 8>, F<0, 12>, F<0, 16>, F<0, 20>, F<1, 0>, F<1, 4>, F<1, 8>, F<1, 12>, F<1, 16>, \
            F<1, 20>, F<2, 0>, F<2, 4>, F<2, 8>, F<2, 12>, F<2, 16>, F<2, 20>,                                  \
    }
#define SPRITE_VERTEX_MEMBERS(F)                                                                        \
    {                                                                                                   \
        F<kSpriteVertexPosition>, F<kSpriteVertexPositionNormal>, F<kSpriteVertexPositionNormalTangent> \
    }
// The order must match SkinVertexKernelIndex, with channels varying fastest: four bones with
// position and normal give 2 * 3 + 1 = 7, the eighth entry.
#define SKIN_VERTEX_MEMBERS(F)                                                                                        \
    {                                                                                                                 \
        F<1, kSkinChannelsPosition>, F<1, kSkinChannelsPositionNormal>, F<1, kSkinChannelsPositionNormalTangent>,     \
            F<2, kSkinChannelsPosition>, F<2, kSkinChannelsPositionNormal>, F<2, kSkinChannelsPositionNormalTangent>, \
            F<4, kSkinChannelsPosition>, F<4, kSkinChannelsPositionNormal>, F<4, kSkinChannelsPositionNormalTangent>, \
    }

// A const array at namespace scope is normally private to its source file; the extern declaration
// in the included header is what lets other files link to it.
const VertexTransformKernelFunction VertexTransformKernelPlain[kVertexTransformKernelCount] =
    VERTEX_TRANSFORM_MEMBERS(VertexTransformPlain);
const SpriteVertexKernelFunction SpriteVertexKernelPlain[kSpriteVertexKernelCount] =
    SPRITE_VERTEX_MEMBERS(SpriteVertexPlain);
const SkinVertexKernelFunction SkinVertexKernelPlain[kSkinVertexKernelCount] = SKIN_VERTEX_MEMBERS(SkinVertexPlain);

// Each output element is a row of a times a column of b, added left to right. The product is built
// in a local array and copied at the end, so out may be the same object as a or b.
void MultiplyMatrices4x4Plain(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result[row + column * 4] = ((a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column)) +
                                        a.Get(row, 2) * b.Get(2, column)) +
                                       a.Get(row, 3) * b.Get(3, column);
    std::memcpy(out.m_Data, result, sizeof(result));
}

// Goes through a local array as well, so a matrix can be transposed onto itself without reading
// elements already overwritten.
void TransposeMatrix4x4Plain(const Matrix4x4f& in, Matrix4x4f& out)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result[column + row * 4] = in.Get(row, column);
    std::memcpy(out.m_Data, result, sizeof(result));
}

void MultiplyMatrixArray4x4Plain(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatrices4x4Plain(a[i], b[i], out[i]);
}

// Groups the product as (base * a[i]) * b[i]. Computing base * (a[i] * b[i]) is equal on paper but
// can round differently, so the grouping must stay.
void MultiplyBaseMatrixArrays4x4Plain(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                      int count)
{
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f baseA;
        MultiplyMatrices4x4Plain(base, a[i], baseA);
        MultiplyMatrices4x4Plain(baseA, b[i], out[i]);
    }
}

// Reduces the left half to upper triangular form, then back-substitutes from the last row up,
// changing only the right half, which ends as the inverse. Returns false and zeroes out when a
// pivot is exactly zero; a tiny nonzero pivot is still accepted. The input is copied first, so in
// and out may be the same matrix.
bool InvertMatrix4x4FullPlain(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan on [M | I], one row of 8 per matrix row.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];
    // Row swaps exchange these pointers rather than eight floats, and the right half of a row
    // moves along with its left half.
    float* order[4] = {r0, r1, r2, r3};

    for (int k = 0; k < 3; ++k)
    {
        // Partial pivoting by neighbour swaps from the bottom up.
        for (int i = 3; i > k; --i)
            if (std::fabs(order[i][k]) > std::fabs(order[i - 1][k]))
                std::swap(order[i], order[i - 1]);
        // Magnitudes 1, 3, 2, 5 in column 0 become 5, 1, 3, 2 after the swaps, so the pivot is the
        // largest left. For finite input a zero here means the whole remaining column is zero and
        // the matrix is singular.
        const float* pivot = order[k];
        if (pivot[k] == 0.0f)
        {
            std::memset(out.m_Data, 0, sizeof(out.m_Data));
            return false;
        }
        for (int i = k + 1; i < 4; ++i)
        {
            float* row = order[i];
            float factor = row[k] / pivot[k];
            // Starts at k + 1: the entry in column k would become zero, but nothing reads it
            // again, so its old value is left there.
            for (int c = k + 1; c < 4; ++c)
                row[c] -= factor * pivot[c];
            // Skipping exact zeros keeps an infinite factor from turning the
            // untouched identity entries into NaN.
            for (int c = 4; c < 8; ++c)
                if (pivot[c] != 0.0f)
                    row[c] -= factor * pivot[c];
        }
    }
    // From here on the names refer to rows in pivoted order, no longer to their original places in
    // rows.
    r0 = order[0];
    r1 = order[1];
    r2 = order[2];
    r3 = order[3];
    // The loop above stops at k = 2, so the last pivot needs its own check before it is divided
    // by.
    if (r3[3] == 0.0f)
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    }

    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    // Each row needs the finished rows below it, so the order 3, 2, 1, 0 cannot change. The
    // multipliers come from the left half, which is no longer modified.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m2);
    float m1 = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m1;
    float m0 = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m1);
    m0 = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m0;

    // For a matrix with scale 2, 4, 5 and x translation 6, row 0 has already become 1, 0, 0, -6;
    // multiplying by 1 / 2 gives 0.5, 0, 0, -3, the inverse scale and translation.
    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m0);

    // No row reordering has to be undone, because the swaps were applied to the identity half too.
    for (int c = 0; c < 4; ++c)
    {
        out.Get(0, c) = r0[4 + c];
        out.Get(1, c) = r1[4 + c];
        out.Get(2, c) = r2[4 + c];
        out.Get(3, c) = r3[4 + c];
    }
    return true;
}

// Reads and writes 12 bytes per element at independent strides; with an outStride above 12 the
// bytes between results keep their contents. A count of zero or less does nothing.
void TransformPointsByMatrixPlain(const Matrix4x4f& matrix, const void* inBegin, int inStride, void* outBegin,
                                  int outStride, int count)
{
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (int i = 0; i < count; ++i)
    {
        float p[3], r[3];
        std::memcpy(p, in, 12);
        TransformPoint(matrix.m_Data, p, r);
        std::memcpy(out, r, 12);
        in += inStride;
        out += outStride;
    }
}

// Same walk as for points, but translation is left out, so elements 12 to 14 of the matrix have no
// effect.
void TransformDirectionsByMatrixPlain(const Matrix4x4f& matrix, const void* inBegin, int inStride, void* outBegin,
                                      int outStride, int count)
{
    const uint8_t* in = static_cast<const uint8_t*>(inBegin);
    uint8_t* out = static_cast<uint8_t*>(outBegin);
    for (int i = 0; i < count; ++i)
    {
        float v[3], r[3];
        std::memcpy(v, in, 12);
        TransformDirection(matrix.m_Data, v, r);
        std::memcpy(out, r, 12);
        in += inStride;
        out += outStride;
    }
}

#if !defined(__SSE2__)
// Without a vector unit the plain loops are the kernels themselves.
const VertexTransformKernelFunction VertexTransformKernel[kVertexTransformKernelCount] =
    VERTEX_TRANSFORM_MEMBERS(VertexTransformPlain);
const SpriteVertexKernelFunction SpriteVertexKernel[kSpriteVertexKernelCount] =
    SPRITE_VERTEX_MEMBERS(SpriteVertexPlain);
const SkinVertexKernelFunction SkinVertexKernel[kSkinVertexKernelCount] = SKIN_VERTEX_MEMBERS(SkinVertexPlain);

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrices4x4Plain(a, b, out);
}

void TransposeMatrix4x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    TransposeMatrix4x4Plain(in, out);
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    MultiplyMatrixArray4x4Plain(a, b, out, count);
}

void MultiplyBaseMatrixArrays4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                 int count)
{
    MultiplyBaseMatrixArrays4x4Plain(base, a, b, out, count);
}

// Passes on the plain result in full, including the zeroed output that comes with false.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    return InvertMatrix4x4FullPlain(in, out);
}

void TransformPointsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformPointsByMatrixPlain(m, in, inStride, out, outStride, count);
}

void TransformDirectionsByMatrix(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformDirectionsByMatrixPlain(m, in, inStride, out, outStride, count);
}
#endif
