#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;

// Draws the mesh its mesh filter or text mesh hands it, one sub-mesh per
// material slot. It keeps the mesh it resolved last and sits in that mesh's
// user list, which tells it of edits and of the mesh going away.
class MeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, MeshRenderer)

public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // No mesh: an empty box. A statically batched renderer bounds the
    // sub-meshes its slots name, the whole mesh otherwise.
    void UpdateLocalAABB() override;
    // The transform for rendering and the cached mesh's box, unless
    // statically batched: a batch's box depends on its slots' sub-meshes.
    RendererPlacement GetPlacement() const override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // Never while a tree keeps wind values in the renderer's own block.
    bool SupportsBatchedDraw() const override { return !m_TreeWind; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    // The cached mesh's instance id while statically batched, else 0.
    int GetStaticBatchKey() const override;
    // Slots past the mesh's sub-meshes draw its last sub-mesh again: the
    // first of them is drawn, the rest are skipped.
    int GetDrawnMaterialCount() const override;
    // The cached mesh's sequence id, 0 without one.
    int GetMeshQuery() const override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreams() const;
    void SetAdditionalVertexStreams(PPtr<Mesh> mesh) { m_AdditionalVertexStreams = mesh; }
    // Resolves the shared mesh again; another mesh than the cached one ends
    // a static batch.
    void UpdateCachedMesh();
    // The mesh told its users it is going away.
    void ForgetMesh();
    // How many times the shared mesh was set; lets callers see redundant sets.
    uint32_t GetSharedMeshSetCount() const { return m_SetCount; }

    // Set by a terrain tree while it keeps wind values in the renderer's own
    // property block.
    bool GetTreeWind() const { return m_TreeWind; }
    void SetTreeWind(bool wind) { m_TreeWind = wind; }

    // Publishes the mesh filters' hand-over and the device's mesh queries.
    static void InitializeClass();
    static void CleanupClass();

private:
    ObjectUserNode m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_TreeWind = false;
    uint32_t m_SetCount = 0;
};
