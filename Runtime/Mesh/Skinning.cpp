/*
 * Deforms a skinned mesh's vertices on the CPU. A record and the matrices and weights it points
 * into share one block, which Create lays out and Release frees. ApplyCpuSkinning waits for the
 * matrix job, applies blend shapes into a temporary copy, then runs the bone step from that copy,
 * or from the input when no shapes apply, into the output. The bone step tries the packed vector
 * kernels first and falls back to strided loops for other layouts. As a job, the same work ends by
 * releasing the record.
 */
#include "Runtime/Mesh/Skinning.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

namespace
{
// Rounds the record size up to a multiple of 64: 150 bytes would give 150 + 63 = 213, masked to
// 192. Create and GetMatrixStorage both find the matrices through this offset, so they must keep
// using the same function.
size_t RecordBytes()
{
    // Matrices start on a 64-byte boundary so that they load as whole registers.
    return (sizeof(SkinningInfo) + 63) & ~size_t(63);
}

// Copies count vertices between buffers of different strides; equal strides
// copy in one go.
void CopyVertices(const void* in, int inStride, void* out, int outStride, int count)
{
    if (inStride == outStride)
    {
        std::memcpy(out, in, size_t(count) * size_t(inStride));
        return;
    }
    // The smaller stride bounds each copy, so neither side's vertex is overrun. From stride 40 to
    // 24 the last 16 bytes are dropped; from 24 to 40 the last 16 output bytes stay as they were.
    size_t bytes = size_t(std::min(inStride, outStride));
    for (int v = 0; v < count; ++v)
        std::memcpy(static_cast<uint8_t*>(out) + size_t(v) * outStride,
                    static_cast<const uint8_t*>(in) + size_t(v) * inStride, bytes);
}

struct Blend
{
    float m[12];  // the upper three rows, column-major like Matrix4x4f
};

// Adds one weighted bone to the sum, so the caller must start from a zeroed Blend. Weights are
// used as given: if they sum to 0.5, the result is half a matrix.
inline void AddBone(Blend& blend, const Matrix4x4f* bones, int boneCount, int32_t index, float weight)
{
    // A bone index outside the matrices blends the identity, as the vector
    // kernels do.
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float* source = kIdentity;
    float local[12];
    if (index >= 0 && index < boneCount)
    {
        const float* m = bones[index].m_Data;
        // Leaves out the fourth row of each column, so the translation moves from elements 12 to
        // 14 of the source to 9 to 11 here.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                local[c * 3 + r] = m[c * 4 + r];
        source = local;
    }
    for (int i = 0; i < 12; ++i)
        blend.m[i] += weight * source[i];
}

// Reads one vertex's influence record. One bone is a bare 32-bit index with an implied weight of
// 1; two and four bones store all the weights first, then all the indices.
template <int Bones>
inline Blend BlendBones(const Matrix4x4f* bones, int boneCount, const uint8_t* influence)
{
    Blend blend = {};
    if constexpr (Bones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, 4);
        AddBone(blend, bones, boneCount, index, 1.0f);
    }
    else
    {
        float weights[Bones];
        int32_t indices[Bones];
        std::memcpy(weights, influence, sizeof(weights));
        std::memcpy(indices, influence + sizeof(weights), sizeof(indices));
        for (int b = 0; b < Bones; ++b)
            AddBone(blend, bones, boneCount, indices[b], weights[b]);
    }
    return blend;
}

// Loads all three inputs before storing, so in and out may be the same address. Directions pass
// translate as false, and the result is not brought back to unit length.
inline void Transform(const Blend& b, const uint8_t* in, uint8_t* out, bool translate)
{
    float v[3];
    std::memcpy(v, in, sizeof(v));
    float r[3];
    for (int row = 0; row < 3; ++row)
    {
        r[row] = b.m[row] * v[0] + b.m[3 + row] * v[1] + b.m[6 + row] * v[2];
        if (translate)
            r[row] += b.m[9 + row];
    }
    std::memcpy(out, r, sizeof(r));
}

template <int Bones>
void SkinGenericLoop(const SkinningInfo& info, const uint8_t* in, bool normals, bool tangents)
{
    // Gives 4, 16 or 32 bytes, the sizes of a single index, a BoneInfluence2 and a BoneInfluence.
    // A wrong size would shift every vertex after the first onto another's influences.
    constexpr size_t kInfluenceSize = Bones == 1 ? 4 : Bones * 8;
    const uint8_t* influence = static_cast<const uint8_t*>(info.influences);
    uint8_t* out = static_cast<uint8_t*>(info.outVertices);
    for (int v = 0; v < info.vertexCount; ++v)
    {
        Blend blend = BlendBones<Bones>(info.boneMatrices, info.boneCount, influence);
        Transform(blend, in, out, true);
        if (normals)
            Transform(blend, in + info.normalOffset, out + info.normalOffset, false);
        if (tangents)
        {
            Transform(blend, in + info.tangentOffset, out + info.tangentOffset, false);
            // The tangent's fourth float is a sign, not a direction component, so it passes
            // through unchanged.
            std::memcpy(out + info.tangentOffset + 12, in + info.tangentOffset + 12, 4);
        }
        in += info.inStride;
        out += info.outStride;
        influence += kInfluenceSize;
    }
}

}  // namespace

// False means nothing was written and the caller must run SkinVerticesGeneric instead.
bool SkinVerticesVectorised(const SkinningInfo& info, const void* input)
{
    if (info.hasTangents && !info.hasNormals)
        return false;
    int channels = info.hasTangents  ? kSkinChannelsPositionNormalTangent
                   : info.hasNormals ? kSkinChannelsPositionNormal
                                     : kSkinChannelsPosition;
    // Position and normal take 12 bytes each and the tangent 16, hence 12, 24 and 40.
    int packed = channels == kSkinChannelsPositionNormalTangent ? 40
                 : channels == kSkinChannelsPositionNormal      ? 24
                                                                : 12;
    // The kernels read and write packed vertices and ignore strides and
    // offsets: any other layout would come out scrambled.
    if (info.inStride != packed || info.outStride != packed || (info.hasNormals && info.normalOffset != 12) ||
        (info.hasTangents && info.tangentOffset != 24))
        return false;
    // Other bone counts report success with the output untouched. The generic path also writes
    // nothing for them, so falling back would change nothing.
    if (info.bonesPerVertex != 1 && info.bonesPerVertex != 2 && info.bonesPerVertex != 4)
        return true;
    const uint8_t* begin = static_cast<const uint8_t*>(input);
    SkinVertexKernel[SkinVertexKernelIndex(info.bonesPerVertex, channels)](
        info.boneMatrices, info.boneCount, begin, begin + size_t(info.vertexCount) * size_t(packed), info.influences,
        info.outVertices);
    return true;
}
SkinningInfo* SkinningInfo::Create(int boneCount, int blendShapeCount)
{
    // A bone-less record keeps room for its one root matrix even with blend
    // shapes: a cloth's root scale must not land on the weights.
    const int matrices = boneCount > 0 ? boneCount : 1;
    // A negative count is taken as zero, which keeps the size sum from wrapping.
    size_t weights = blendShapeCount > 0 ? size_t(blendShapeCount) : 0;
    size_t bytes = RecordBytes() + size_t(matrices) * sizeof(Matrix4x4f) + weights * sizeof(float);
    void* memory = AllocateWithLabel(bytes, 64, kMemTempJobAlloc, kAllocateOptionNone, "", __LINE__);
    // Only the record is zeroed. The matrices and weights behind it hold whatever the allocation
    // held, so the caller must fill them before skinning.
    std::memset(memory, 0, sizeof(SkinningInfo));
    SkinningInfo* info = new (memory) SkinningInfo();
    uint8_t* extra = static_cast<uint8_t*>(memory) + RecordBytes();
    // ApplyCpuSkinning applies a bone-less record's matrix whenever this pointer is set. With
    // shapes and no bones it stays null, so the unfilled root matrix is not used; a caller that
    // fills it through GetMatrixStorage must set the pointer too.
    if (boneCount > 0 || blendShapeCount <= 0)
        info->boneMatrices = reinterpret_cast<const Matrix4x4f*>(extra);
    if (weights > 0)
        info->blendShapeWeights = reinterpret_cast<float*>(extra + size_t(matrices) * sizeof(Matrix4x4f));
    return info;
}

// Computes the address from the record itself, so it works while boneMatrices is null, but only
// for a record made by Create.
Matrix4x4f* SkinningInfo::GetMatrixStorage()
{
    return reinterpret_cast<Matrix4x4f*>(reinterpret_cast<uint8_t*>(this) + RecordBytes());
}

void SkinningInfo::Release(SkinningInfo* info)
{
    if (info == nullptr)
        return;
    // A job may still be writing the matrices this record points into.
    if (!info->jobFence.IsEmpty())
        SyncJobFence(info->jobFence);
    // This may drop the last reference, so the arrays behind the record must not be read from here
    // on.
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release(kMemVertexData);
    // The record was built by placement new in a labelled block, so it is destroyed by hand and
    // the block freed under the label Create used.
    info->~SkinningInfo();
    FreeWithLabel(info, kMemTempJobAlloc);
}

void SkinVerticesGeneric(const SkinningInfo& info, const void* input)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    bool normals = info.hasNormals;
    // Tangents without normals are skipped, and their bytes in the output are not written.
    bool tangents = info.hasNormals && info.hasTangents;
    switch (info.bonesPerVertex)
    {
        case 1:
            SkinGenericLoop<1>(info, in, normals, tangents);
            break;
        case 2:
            SkinGenericLoop<2>(info, in, normals, tangents);
            break;
        case 4:
            SkinGenericLoop<4>(info, in, normals, tangents);
            break;
        default:
            break;
    }
}

void ApplyCpuSkinning(SkinningInfo& info)
{
    // The wait comes before any read of boneMatrices, which the job may still be filling.
    if (!info.jobFence.IsEmpty())
        SyncJobFence(info.jobFence);
    if (info.outVertices == nullptr || info.vertexCount <= 0)
        return;
    if (info.boneCount <= 0 && info.blendShapeCount <= 0)
    {
        // The copy goes first, as it would otherwise overwrite what the transform writes to the
        // same output.
        CopyVertices(info.inVertices, info.inStride, info.outVertices, info.outStride, info.vertexCount);
        if (info.boneMatrices != nullptr)
            TransformDirectionsByMatrix(*info.boneMatrices, info.inVertices, info.inStride, info.outVertices,
                                        info.outStride, info.vertexCount);
        return;
    }
    const void* input = info.inVertices;
    void* blended = nullptr;
    if (info.blendShapeCount > 0 && info.blendShapes != nullptr)
    {
        // The copy keeps the input stride, so the normal and tangent offsets hold for it as well.
        blended = AllocateWithLabel(size_t(info.inStride) * size_t(info.vertexCount), 16, kMemTempAlloc,
                                    kAllocateOptionNone, "", __LINE__);
        ApplyBlendShapes(info.inVertices, uint32_t(info.vertexCount), uint32_t(info.inStride), 0,
                         uint32_t(info.normalOffset), uint32_t(info.tangentOffset), info.hasNormals, info.hasTangents,
                         info.blendShapeWeights, info.blendShapeCount, *info.blendShapes, blended);
        input = blended;
    }
    // A record with bones but no matrices also lands here and is copied without a bone step.
    if (info.boneCount <= 0 || info.boneMatrices == nullptr)
    {
        CopyVertices(input, info.inStride, info.outVertices, info.outStride, info.vertexCount);
        // A bone-less record's one matrix (a cloth's root scale) applies
        // after the blend shapes as it does without them.
        if (info.boneCount <= 0 && info.boneMatrices != nullptr)
            TransformDirectionsByMatrix(*info.boneMatrices, input, info.inStride, info.outVertices, info.outStride,
                                        info.vertexCount);
    }
    else if (!SkinVerticesVectorised(info, input))
        SkinVerticesGeneric(info, input);
    if (blended != nullptr)
        FreeWithLabel(blended, kMemTempAlloc);
}

void ApplyCpuSkinningAndRelease(void* userData)
{
    SkinningInfo* info = static_cast<SkinningInfo*>(userData);
    // Only this job function looks at the override; a direct call to ApplyCpuSkinning writes to
    // outVertices. The record is gone after the last line, so the scheduling code must not touch
    // it again.
    if (info->destinationOverride != nullptr)
        info->outVertices = info->destinationOverride;
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
}
