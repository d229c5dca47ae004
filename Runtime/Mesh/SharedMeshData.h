#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/VertexData.h"

// The weights and bone indices of one skinned vertex.
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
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

private:
    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBytes;
    dynamic_array<Matrix4x4f> m_BindPoses;
    dynamic_array<BoneInfluence> m_Skin;
};
