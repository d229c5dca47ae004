#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Strings/ConstString.h"

// The weights and bone indices of one skinned vertex.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence) == 32, "the stored skin is copied as whole records");

// BoneInfluence2 (the first two influences of a vertex, their weights scaled
// to sum 1) is the skinning kernels' record.
static_assert(sizeof(BoneInfluence2) == 16, "the device reads the two-bone skin as 16-byte records");

// One blend-shape offset of one mesh vertex.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;
};

// One frame of a channel: a range of blend-shape vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
};

// A named blend shape: frameCount shapes from frameIndex, each applying fully
// at its own full weight.
struct MeshBlendShapeChannel
{
    ConstString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

// Every blend shape of a mesh. fullWeights holds one weight per shape.
struct BlendShapeData
{
    BlendShapeData() : vertices(kMemVertexData), shapes(kMemVertexData), fullWeights(kMemVertexData) {}
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel, stl_allocator<MeshBlendShapeChannel, kMemVertexData>> channels;
    dynamic_array<float> fullWeights;

    void clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }
};

// A mesh's heavy data, shared by reference with the render thread, skinning
// jobs and batching while the main thread edits a private copy. Made and
// released under the VertexData label; the count starts at 1.
class MeshSharedData : public SharedMeshData
{
public:
    MeshSharedData();
    // A full copy: the vertex data with the source's channels, the other
    // arrays element by element.
    explicit MeshSharedData(const MeshSharedData& source);
    ~MeshSharedData() override = default;
    MeshSharedData& operator=(const MeshSharedData&) = delete;

    VertexData& GetVertexData() { return m_VertexData; }
    const VertexData& GetVertexData() const { return m_VertexData; }
    dynamic_array<uint8_t>& GetIndexBytes() { return m_IndexBytes; }
    const dynamic_array<uint8_t>& GetIndexBytes() const { return m_IndexBytes; }
    dynamic_array<Matrix4x4f>& GetBindPoses() { return m_BindPoses; }
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_BindPoses; }
    dynamic_array<BoneInfluence>& GetSkin() { return m_Skin; }
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_Skin; }
    // The blend shapes live here rather than on the mesh so that a skinning
    // job holding this object keeps them alive when the mesh goes away.
    BlendShapeData& GetBlendShapeData() { return m_BlendShapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_BlendShapes; }
    // Caches derived from the skin, built on first request by the mesh and
    // dropped with it (never changed while another thread holds this object).
    dynamic_array<BoneInfluence2>& GetSkin2Cache() { return m_Skin2; }
    const dynamic_array<BoneInfluence2>& GetSkin2Cache() const { return m_Skin2; }
    dynamic_array<int32_t>& GetSkin1Cache() { return m_Skin1; }
    const dynamic_array<int32_t>& GetSkin1Cache() const { return m_Skin1; }

private:
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBytes;
    dynamic_array<Matrix4x4f> m_BindPoses;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
    BlendShapeData m_BlendShapes;
};
