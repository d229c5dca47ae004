#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/IntermediateUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"

class Camera;
class Matrix4x4f;
class Mesh;
class Object;
class Renderer;

// A draw request that lives for one frame, or until one camera rendered:
// a render node without a game object, placed by the matrix it was made
// with. It sits in exactly one IntermediateRenderers list, which owns it
// and releases it when cleared. Main thread only.
class IntermediateRenderer : public BaseRenderer, public IntermediateUser
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // Layers past 31 store 0. The world bounds are computed here once: the
    // transform info never changes afterwards. A request starts visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Vantu::Material> material, int layer,
                    int castShadows, bool receiveShadows);
    // The same with the matrix's scale class given: callers making many
    // requests with one matrix classify it once.
    void Initialize(const Matrix4x4f& matrix, uint32_t transformType, const AABB& localAABB,
                    PPtr<Vantu::Material> material, int layer, int castShadows, bool receiveShadows);
    // The scale class Initialize stores for the matrix.
    static uint32_t ClassifyTransform(const Matrix4x4f& matrix);

    // Kinds that draw something give this.
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << (uint32_t(m_Layer) & 31u); }

    virtual Mesh* GetMesh() const { return nullptr; }
    // The asset drawn went away: the request keeps its place and draws nothing.
    virtual void OnMeshDeleted() { m_Asset = nullptr; }
    virtual void OnMeshModified() {}
    // Gives the request back where it came from: the heap here, a block pool
    // for the mesh kinds.
    virtual void Release();

    // Links this request to the asset's list of intermediate users.
    void Attach(Object* asset, IntermediateUserList& users);
    Object* GetAsset() const { return m_Asset; }

    // The request's own values; drawing applies the block the custom
    // property pointer names, which callers point here.
    MaterialPropertyBlock& GetPropertyBlock() { return m_Properties; }
    void UsePropertyBlock() { m_CustomProperties = &m_Properties; }

    // The device's draw helpers know render nodes only as renderer handles;
    // the queries of the one-frame kinds turn the handle back.
    Renderer* AsRenderNodeHandle() { return reinterpret_cast<Renderer*>(static_cast<BaseRenderer*>(this)); }
    static IntermediateRenderer* FromRenderNodeHandle(Renderer* handle)
    {
        return handle != nullptr ? static_cast<IntermediateRenderer*>(reinterpret_cast<BaseRenderer*>(handle))
                                 : nullptr;
    }

protected:
    // Draws one kind's batch as render nodes with the entries' matrices and
    // the requests' property blocks; subMeshOf gives each entry's sub-mesh.
    static void DrawRequestsBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                    const ChannelAssigns& channels, int (*subMeshOf)(const BatchEntry& entry));

    void OnAssetBoundsChanged() override { OnMeshModified(); }
    void OnAssetDeleted() override { OnMeshDeleted(); }

private:
    IntermediateUserNode m_Node;
    Object* m_Asset = nullptr;
    PPtr<Vantu::Material> m_Material;
    MaterialPropertyBlock m_Properties;
    int32_t m_Layer = 0;
};

// A one-frame draw of one sub-mesh. Drawn alone or in a batch of its kind;
// a request whose mesh was destroyed draws nothing.
class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    // A sub-mesh index outside the mesh's draws sub-mesh 0; without a mesh
    // the index is kept as given.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Vantu::Material> material,
                    int layer, int castShadows, bool receiveShadows, int subMeshIndex);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return GetMesh() != nullptr; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const override;
    void Release() override;

private:
    int32_t m_SubMeshIndex = 0;
};

// The canvas's kind: a mesh request with its own distance sort order.
class MeshIntermediateRendererWithDistanceSortingOrder : public MeshIntermediateRenderer
{
public:
    int16_t GetDistanceSortOrder() const override { return m_DistanceSortOrder; }
    void SetDistanceSortOrder(int16_t order) { m_DistanceSortOrder = order; }
    void Release() override;

private:
    int16_t m_DistanceSortOrder = 0;
};

// Appends the request to the camera's list, or to the renderer scene's list
// without a camera.
void AddIntermediateRenderer(IntermediateRenderer* request, Camera* camera);
// A mesh request from the pool, its local bounds the mesh's (an empty box
// without a mesh).
MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh,
                                                      PPtr<Vantu::Material> material, int layer, int castShadows,
                                                      bool receiveShadows, int subMeshIndex, Camera* camera);
MeshIntermediateRendererWithDistanceSortingOrder* AddMeshIntermediateRendererWithDistanceSortingOrder(
    const Matrix4x4f& matrix, Mesh* mesh, int16_t distanceSortOrder, const AABB& localAABB,
    PPtr<Vantu::Material> material, int layer, int castShadows, bool receiveShadows, int subMeshIndex, Camera* camera);
// Blocks handed out by the two request pools and not yet given back.
size_t GetMeshIntermediateRendererPoolBlockCount();
