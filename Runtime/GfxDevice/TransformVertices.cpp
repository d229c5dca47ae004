/*
 * Writes batch vertices into the caller's memory already transformed by a column-major 4x4 matrix,
 * packed with no gaps, and returns the end of what it wrote so the next batch can follow on.
 * TransformVerticesStrided picks a routine from a table of compile-time layouts, indexed by which
 * channels are present and how many words of other data follow, and falls back to a generic loop
 * for the remaining cases. TransformSpriteVertices handles the fixed 20-byte sprite vertex on its
 * own path. No state survives a call.
 */
#include "Runtime/GfxDevice/TransformVertices.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Column-major, with the translation in m[12] to m[14]. The fourth row is ignored, so there is no
// perspective divide. out must not overlap p, because p is read again after out[0] is written.
inline void TransformPoint(const float* m, const float* p, float* out)
{
    out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
}

// No translation and no normalisation: a matrix that scales by 2 gives vectors of twice the
// length.
inline void Transform3(const float* n3, const float* v, float* out)
{
    // n3: column-major 3x3.
    out[0] = n3[0] * v[0] + n3[3] * v[1] + n3[6] * v[2];
    out[1] = n3[1] * v[0] + n3[4] * v[1] + n3[7] * v[2];
    out[2] = n3[2] * v[0] + n3[5] * v[1] + n3[8] * v[2];
}

// Drops the fourth row and the translation column: column 1, row 2 moves from m[6] to out[5].
void UpperLeft3x3(const float* m, float* out)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[column * 3 + row] = m[column * 4 + row];
}

// For a diagonal of 2, 4, 5 the determinant is 40 and c00 is 20, so out[0] becomes 0.5, the
// reciprocal of the scale.
void InverseTranspose3x3(const float* a, float* out)
{
    // Cofactors of a column-major 3x3: the inverse transpose is the cofactor
    // matrix over the determinant.
    float m00 = a[0], m10 = a[1], m20 = a[2], m01 = a[3], m11 = a[4], m21 = a[5], m02 = a[6], m12 = a[7], m22 = a[8];
    float c00 = m11 * m22 - m12 * m21, c01 = m12 * m20 - m10 * m22, c02 = m10 * m21 - m11 * m20;
    float c10 = m02 * m21 - m01 * m22, c11 = m00 * m22 - m02 * m20, c12 = m01 * m20 - m00 * m21;
    float c20 = m01 * m12 - m02 * m11, c21 = m02 * m10 - m00 * m12, c22 = m00 * m11 - m01 * m10;
    float determinant = m00 * c00 + m01 * c01 + m02 * c02;
    // A singular matrix, such as one that flattens an axis to zero, yields zero normals instead of
    // infinities.
    float inv = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    // out(row r, column c) = cofactor(r, c) / det.
    out[0] = c00 * inv;
    out[1] = c10 * inv;
    out[2] = c20 * inv;
    out[3] = c01 * inv;
    out[4] = c11 * inv;
    out[5] = c21 * inv;
    out[6] = c02 * inv;
    out[7] = c12 * inv;
    out[8] = c22 * inv;
}
// The common layouts: one stream, positions alone, with normals, or with
// normals and tangents, and up to 20 bytes of colour and texture coordinates
// between them. Sizes fixed at compile time leave straight-line code per
// vertex; the output is the generic path's, bit for bit.
template <bool kNormals, bool kTangents, uint32_t kOtherWords>
uint8_t* TransformFixedLayout(uint8_t* destination, const float* matrix, const float* rotation, uint32_t vertexCount,
                              const uint8_t* source, [[maybe_unused]] int normalOffset,
                              [[maybe_unused]] int tangentOffset, uint32_t stride, const uint8_t* others)
{
    float* out = reinterpret_cast<float*>(destination);
    // The other channels are addressed at a fixed distance from source, so advancing one pointer
    // moves both. This holds only while both have the same stride.
    [[maybe_unused]] const std::ptrdiff_t otherOffset = others != nullptr ? others - source : 0;
    for (uint32_t i = 0; i < vertexCount; ++i, source += stride)
    {
        float position[3];
        // Copied into a local because source need not be aligned for float access.
        std::memcpy(position, source, 12);
        TransformPoint(matrix, position, out);
        out += 3;
        if constexpr (kNormals)
        {
            float normal[3];
            std::memcpy(normal, source + normalOffset, 12);
            Transform3(rotation, normal, out);
            out += 3;
        }
        // The order position, normal, others, tangent is the packed output layout and must match
        // the generic loop below.
        if constexpr (kOtherWords != 0)
        {
            std::memcpy(out, source + otherOffset, kOtherWords * 4);
            out += kOtherWords;
        }
        if constexpr (kTangents)
        {
            float tangent[4];
            std::memcpy(tangent, source + tangentOffset, 16);
            Transform3(rotation, tangent, out);
            out[3] = tangent[3];
            out += 4;
        }
    }
    return reinterpret_cast<uint8_t*>(out);
}

// One signature for each instantiation lets a table hold them; offsets a layout lacks are passed
// but not read.
typedef uint8_t* (*FixedLayoutTransform)(uint8_t*, const float*, const float*, uint32_t, const uint8_t*, int, int,
                                         uint32_t, const uint8_t*);

template <bool kNormals, bool kTangents>
struct FixedLayoutRow
{
    // Indexed by the number of 4-byte words in the other channels, 0 to 5. The caller's test
    // otherBytes < 24 guards this bound, so the two change together.
    static constexpr FixedLayoutTransform kRoutines[6] = {
        TransformFixedLayout<kNormals, kTangents, 0>, TransformFixedLayout<kNormals, kTangents, 1>,
        TransformFixedLayout<kNormals, kTangents, 2>, TransformFixedLayout<kNormals, kTangents, 3>,
        TransformFixedLayout<kNormals, kTangents, 4>, TransformFixedLayout<kNormals, kTangents, 5>};
};

// Rows: positions only; with normals; with normals and tangents. Columns:
// 0 to 20 bytes of the other channels.
const FixedLayoutTransform* const kFixedLayoutRoutines[3] = {FixedLayoutRow<false, false>::kRoutines,
                                                             FixedLayoutRow<true, false>::kRoutines,
                                                             FixedLayoutRow<true, true>::kRoutines};
}  // namespace

// Needs matrix and source readable for vertexCount vertices, and room in destination for the
// packed result: 12 bytes, plus 12 with a normal, plus the other words, plus 16 with a tangent.
uint8_t* TransformVerticesStrided(uint8_t* destination, const float matrix[16], uint32_t vertexCount,
                                  const uint8_t* source, int normalOffset, int tangentOffset, uint32_t sourceStride,
                                  const uint8_t* others, uint32_t otherBytes, uint32_t otherStride, uint32_t flags)
{
    float rotation[9];
    UpperLeft3x3(matrix, rotation);
    const bool oneStream = others == nullptr || otherStride == sourceStride;
    // The table has no row for tangents without normals; that combination takes the generic loop.
    const bool tangentWithNormal = tangentOffset < 0 || normalOffset >= 0;
    // The fixed routines turn normals and tangents with the same 3x3, so a request for
    // inverse-transpose normals cannot use them.
    if (oneStream && tangentWithNormal && otherBytes < 24 && otherBytes % 4 == 0 &&
        (flags & kTransformNormalsInverseTranspose) == 0)
    {
        // A normal, a tangent and 8 other bytes give row 2, column 2.
        const int kind = normalOffset < 0 ? 0 : (tangentOffset < 0 ? 1 : 2);
        return kFixedLayoutRoutines[kind][otherBytes / 4](destination, matrix, rotation, vertexCount, source,
                                                          normalOffset, tangentOffset, sourceStride,
                                                          otherBytes != 0 ? others : nullptr);
    }
    float normalMatrix[9];
    if (flags & kTransformNormalsInverseTranspose)
        InverseTranspose3x3(rotation, normalMatrix);
    else
        std::memcpy(normalMatrix, rotation, sizeof(normalMatrix));

    float* out = reinterpret_cast<float*>(destination);
    // Rounds down to whole words: 10 bytes copy as 2 words.
    const uint32_t otherWords = otherBytes / 4;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        float position[3];
        std::memcpy(position, source, 12);
        TransformPoint(matrix, position, out);
        out += 3;
        if (normalOffset >= 0)
        {
            float normal[3];
            std::memcpy(normal, source + normalOffset, 12);
            Transform3(normalMatrix, normal, out);
            out += 3;
        }
        // With no other words the others pointer is neither read nor advanced, so it may be null.
        if (otherWords != 0)
        {
            // The common sizes copy with fixed lengths: no call per vertex.
            switch (otherWords)
            {
                case 1:
                    std::memcpy(out, others, 4);
                    break;
                case 2:
                    std::memcpy(out, others, 8);
                    break;
                case 3:
                    std::memcpy(out, others, 12);
                    break;
                case 4:
                    std::memcpy(out, others, 16);
                    break;
                case 5:
                    std::memcpy(out, others, 20);
                    break;
                default:
                    std::memcpy(out, others, otherWords * 4);
                    break;
            }
            out += otherWords;
            others += otherStride;
        }
        if (tangentOffset >= 0)
        {
            float tangent[4];
            std::memcpy(tangent, source + tangentOffset, 16);
            // Tangents follow the surface, so they use the plain 3x3 even when normals use the
            // inverse transpose.
            Transform3(rotation, tangent, out);
            out[3] = tangent[3];
            out += 4;
        }
        source += sourceStride;
    }
    return reinterpret_cast<uint8_t*>(out);
}

// Output per vertex is 24 bytes, 36 with normals, or 52 with normals and tangents.
uint8_t* TransformSpriteVertices(uint8_t* destination, const float matrix[16], const uint8_t* source,
                                 uint32_t sourceBytes, uint32_t color, bool normals, bool tangents)
{
    uint8_t* out = destination;
    // The tangents flag has no effect on this branch, since tangents are written only together
    // with normals.
    if (!normals)
    {
        // The common sprite layout (position, colour, uv) in one pass whose
        // matrix stays in registers: most batched sprites take it.
        const float m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m4 = matrix[4], m5 = matrix[5], m6 = matrix[6],
                    m8 = matrix[8], m9 = matrix[9], m10 = matrix[10], m12 = matrix[12], m13 = matrix[13],
                    m14 = matrix[14];
        // A trailing partial vertex is dropped: 50 bytes give 2 vertices.
        const uint32_t count = sourceBytes / 20;
        for (uint32_t v = 0; v < count; ++v, source += 20, out += 24)
        {
            float p[3];
            std::memcpy(p, source, 12);
            const float position[3] = {m0 * p[0] + m4 * p[1] + m8 * p[2] + m12, m1 * p[0] + m5 * p[1] + m9 * p[2] + m13,
                                       m2 * p[0] + m6 * p[1] + m10 * p[2] + m14};
            std::memcpy(out, position, 12);
            std::memcpy(out + 12, &color, 4);
            std::memcpy(out + 16, source + 12, 8);
        }
        return out;
    }
    // Both vectors depend on the matrix alone, so they are computed once and copied to each
    // vertex. They are not normalised and carry the matrix's scale.
    const float normal[3] = {-matrix[8], -matrix[9], -matrix[10]};
    const float tangent[4] = {matrix[0], matrix[1], matrix[2], -1.0f};
    for (uint32_t offset = 0; offset + 20 <= sourceBytes; offset += 20)
    {
        float position[3];
        std::memcpy(position, source + offset, 12);
        float transformed[3];
        TransformPoint(matrix, position, transformed);
        std::memcpy(out, transformed, 12);
        out += 12;
        if (normals)
        {
            std::memcpy(out, normal, 12);
            out += 12;
        }
        std::memcpy(out, &color, 4);
        out += 4;
        std::memcpy(out, source + offset + 12, 8);
        out += 8;
        if (normals && tangents)
        {
            std::memcpy(out, tangent, 16);
            out += 16;
        }
    }
    return out;
}
