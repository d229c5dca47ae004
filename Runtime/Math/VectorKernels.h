#pragma once

#include <cstdint>

class Matrix4x4f;

// Hand-vectorised loops for per-vertex and per-bone work. Every member
// computes exactly what its plain loop (the *Plain tables and functions below)
// computes, bit for bit; the vector form is only a means of speed.
//
// A vertex range is a begin pointer and an end pointer one stride past the
// last vertex. Members read nothing beyond the last input element and write
// exactly the output bytes of the vertices in the range. Input and output must
// not overlap. Positions, normals and 3-float channels are 12 bytes, tangents
// 16 (w copied unchanged); nothing needs more than 4-byte alignment.

// Transforms interleaved vertices by one matrix, copying extra bytes that do
// not transform. Position at in, normal (when present) at in + 12, the extra
// data and the tangent at their own pointers, all advancing by inStride. The
// output is packed: position, normal, extra bytes, tangent.
typedef void (*VertexTransformKernelFunction)(const void* inBegin, const void* inEnd, const void* extraBegin,
                                              const Matrix4x4f& matrix, void* out, int inStride,
                                              const void* tangentBegin);

enum
{
    kVertexTransformChannelGroups = 3,  // position; position, normal; position, normal, tangent
    kVertexTransformExtraSizes = 6,     // 0, 4, 8, 12, 16 or 20 extra bytes
    kVertexTransformKernelCount = kVertexTransformChannelGroups * kVertexTransformExtraSizes,
};

inline int VertexTransformKernelIndex(int channelGroup, int extraBytes)
{
    return channelGroup * kVertexTransformExtraSizes + extraBytes / 4;
}

extern const VertexTransformKernelFunction VertexTransformKernel[kVertexTransformKernelCount];

// Expands sprite vertices (position, then UV: 20 bytes) for batching. Output
// per member: position, colour, UV (24 bytes); position, normal, colour, UV
// (36); and the latter followed by a tangent (52). The normal is minus the
// matrix's Z column and the tangent its X column with w = -1.
typedef void (*SpriteVertexKernelFunction)(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
                                           uint32_t color);

enum
{
    kSpriteVertexPosition = 0,
    kSpriteVertexPositionNormal = 1,
    kSpriteVertexPositionNormalTangent = 2,
    kSpriteVertexKernelCount = 3,
};

extern const SpriteVertexKernelFunction SpriteVertexKernel[kSpriteVertexKernelCount];

// Influence records of the skinning members, one per vertex.
struct BoneInfluence1
{
    int32_t boneIndex;
};

struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};

// Skins packed vertices (position, then normal, then tangent, as present) with
// the blend of the vertices' bone matrices. Bone indices come from data files,
// so every index is checked against boneCount: an index outside [0, boneCount)
// reads no bone and blends the identity in its place. Weights are used as
// given.
typedef void (*SkinVertexKernelFunction)(const Matrix4x4f* bones, int boneCount, const void* inBegin, const void* inEnd,
                                         const void* influences, void* out);

enum
{
    kSkinChannelsPosition = 0,
    kSkinChannelsPositionNormal = 1,
    kSkinChannelsPositionNormalTangent = 2,
    kSkinVertexKernelCount = 9,
};

// bonesPerVertex is 1, 2 or 4; channels one of the kSkinChannels values.
inline int SkinVertexKernelIndex(int bonesPerVertex, int channels)
{
    return (bonesPerVertex == 4 ? 2 : bonesPerVertex - 1) * 3 + channels;
}

extern const SkinVertexKernelFunction SkinVertexKernel[kSkinVertexKernelCount];

// out[i] = a[i] * b[i].
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = (base * a[i]) * b[i].
void MultiplyBaseMatrixArrays4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                 int count);

// The plain loops. They define the results of the members above, serve
// targets without the vector unit, and let tests compare both paths.
extern const VertexTransformKernelFunction VertexTransformKernelPlain[kVertexTransformKernelCount];
extern const SpriteVertexKernelFunction SpriteVertexKernelPlain[kSpriteVertexKernelCount];
extern const SkinVertexKernelFunction SkinVertexKernelPlain[kSkinVertexKernelCount];
void MultiplyMatrixArray4x4Plain(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
void MultiplyBaseMatrixArrays4x4Plain(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                      int count);
void MultiplyMatrices4x4Plain(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
void TransposeMatrix4x4Plain(const Matrix4x4f& in, Matrix4x4f& out);
bool InvertMatrix4x4FullPlain(const Matrix4x4f& in, Matrix4x4f& out);
void TransformPointsByMatrixPlain(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride,
                                  int count);
void TransformDirectionsByMatrixPlain(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride,
                                      int count);
