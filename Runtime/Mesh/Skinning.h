#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobScheduler.h"

class Matrix4x4f;
class ThreadSharedObject;
struct BlendShapeData;

// Everything one CPU deformation of a skinned mesh needs. The record, its bone
// matrices and its blend-shape weights are one allocation (SkinningInfo::Create).
struct SkinningInfo
{
    // The locked device memory; when set it replaces outVertices.
    void* destinationOverride;
    int32_t bonesPerVertex;
    // The skin in the form for bonesPerVertex (Mesh::GetSkinData).
    const void* influences;
    int32_t boneCount;
    const void* inVertices;
    void* outVertices;
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    const Matrix4x4f* boneMatrices;
    float* blendShapeWeights;
    int32_t blendShapeCount;
    const BlendShapeData* blendShapes;
    // The job computing the bone matrices; empty when none.
    JobFence jobFence;
    bool deviceSkinning;
    void* deviceSkinData;
    // Keeps the vertex, skin and blend-shape arrays alive while a job runs;
    // released by Release.
    ThreadSharedObject* sharedMeshData;

    // Room for boneCount matrices (one root matrix without bones) and
    // blendShapeCount weights after the zeroed record. boneMatrices points
    // at the matrices unless the record has blend shapes and no bones.
    static SkinningInfo* Create(int boneCount, int blendShapeCount);
    // Waits for the job fence, drops the shared data reference and frees the
    // record. Null does nothing.
    static void Release(SkinningInfo* info);
    // The record's matrix room: boneCount matrices, or the one root matrix.
    Matrix4x4f* GetMatrixStorage();
};

// Deforms info's input vertices into its output: blend shapes first, then
// bones. Does not free info.
void ApplyCpuSkinning(SkinningInfo& info);
// The job function: ApplyCpuSkinning into the destination override (when
// set), then SkinningInfo::Release. userData is the SkinningInfo.
void ApplyCpuSkinningAndRelease(void* userData);

// The bone step over input (info's input, or its blend-shape copy), written
// to info's output. The vector path takes packed vertices only (12, 24 or 40
// bytes: position, normal, tangent) and returns false for any other layout;
// the strided loops take any layout and deform positions only when there are
// no normals.
bool SkinVerticesVectorised(const SkinningInfo& info, const void* input);
void SkinVerticesGeneric(const SkinningInfo& info, const void* input);
