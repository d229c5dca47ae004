#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Component.h"

class LODGroup;
class Renderer;
class Transform;

// A renderer's link in the list of renderers whose scene membership is
// looked at again by the next drain.
struct PendingRendererNode
{
    PendingRendererNode* previous = nullptr;
    PendingRendererNode* next = nullptr;
    Renderer* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// The base of the renderer components: a component that is also a render
// node. Leaving the renderer scene happens at once; joining it waits for the
// next drain of the pending list (ProcessPendingRenderers), so that a
// renderer that changes several times in a frame is looked at once. Main
// thread only.
class Renderer : public Vantu::Component, public BaseRenderer
{
    VANTU_DECLARE_OBJECT_CLASS(Renderer, Vantu::Component, Renderer)

public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode, int rendererType = kRendererUnknown);
    ~Renderer() override;

    // Object and component slots.
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void PostReset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The renderer's own slots, in order.
    virtual void BecameVisible();
    virtual void BecameInvisible();
    int GetLayer() const override;
    // World matrix and kind from the transform when it moved, local bounds
    // when they changed, then the world bounds.
    void UpdateTransformInfo() override;
    // Kinds that know their bounds write them into the transform info here;
    // the others set them with SetLocalAABB.
    virtual void UpdateLocalAABB() {}
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // Null for an index outside the list.
    PPtr<Vantu::Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int materialIndex) const override;
    // Fills an empty list with 0 .. material count - 1 first; an index
    // outside the list changes nothing more.
    virtual void SetSubsetIndex(int materialIndex, int subset);
    virtual void UpdateSceneRegistration();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisibleCapable() const { return m_VisibleCapable; }
    void SetVisibleCapable(bool capable);
    bool ShouldBeInScene() const;
    // The transform moved: the local box stays.
    void SetTransformDirty();
    // The local box may have changed.
    void SetDirty();
    // For a change the scene's kept placement would miss (see
    // BaseRenderer::GetPlacement); queues nothing.
    void ForgetScenePlacement();
    bool IsVisible() const { return IsVisibleInScene(); }
    // The realtime lightmap the renderer lies in; above 65533 it has none.
    uint16_t GetDynamicLightmapIndex() const { return m_DynamicLightmapIndex; }
    void SetDynamicLightmapIndex(uint16_t index) { m_DynamicLightmapIndex = index; }

    // Links at the front of the pending list; the first element stays.
    void QueueSceneUpdate();
    bool IsQueuedForSceneUpdate() const { return m_PendingNode.IsLinked(); }
    // Each linked renderer is unlinked and updated once. One queued again
    // while it updates waits for the next drain.
    static void ProcessPendingRenderers();
    static size_t GetPendingRendererCount();
    // The first renderer of the pending list, or null.
    static Renderer* GetFirstPendingRenderer();

    void RefreshSceneNode();
    void RefreshSceneNodeLOD();
    // The batch root for a statically batched renderer (the shared hidden
    // root when it names none), else the game object's transform.
    Transform* GetTransformForRendering() const;
    // The shared hidden identity transform statically batched renderers
    // without a root are placed by; null outside the class set-up.
    static Transform* GetStaticBatchRootFallback();

    // Kinds without a bounds query of their own set the box in the
    // renderer's local space.
    void SetLocalAABB(const AABB& bounds);

    void SetMaterialCount(int count);
    // No growth: callers size the list first. An index outside it is ignored.
    void SetMaterial(PPtr<Vantu::Material> material, int index);
    const std::vector<PPtr<Vantu::Material>>& GetMaterials() const { return m_Materials; }
    // The material of the slot made this renderer's own (the slot then names
    // the instance, growing the list when the index lies past it). Null for
    // an empty slot or an index past the list.
    Vantu::Material* GetInstantiatedMaterial(int index, int flags = 0);

    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const uint32_t* indices, size_t count);
    void ClearSubsetIndices();
    // Non-empty subset indices follow the material count: new entries name
    // their own slot.
    void FitSubsetIndices();
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    const PPtr<Transform>& GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(const PPtr<Transform>& root) { m_StaticBatchRoot = root; }

    // Set and cleared by the LOD group that lists this renderer.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    void LeaveLODGroup();

    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id);
    int GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int GetSortingLayerValue() const { return m_SortingLayer; }
    // ((layer value + 32768) mod 65536) << 16 | (order + 32768): compared
    // unsigned, layers first.
    static uint32_t ComputeSortKey(int layerValue, int order);

    // The renderer's own property block, made on first use.
    MaterialPropertyBlock& GetCustomProperties();
    // Copies the block's values into the renderer's own block.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void ClearCustomProperties();

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void OnLayersChanged();
    void UpdateSortKey();
    void RemoveFromSceneNow(bool destroyed);
    friend struct RendererMessages;

    std::vector<PPtr<Vantu::Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    PendingRendererNode m_PendingNode;
    bool m_Enabled = true;
    bool m_VisibleCapable = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

class AfterLoadQueue;
// An additively loaded scene's lightmap settings join the current ones: its
// renderers' lightmap indices move past the current lightmaps, whose list
// its lightmaps extend.
void MergeAdditiveLightmaps(Object* loadedSettings, AfterLoadQueue& awakeQueue);

// Inline: a frame may mark thousands of moved renderers.
inline void Renderer::SetTransformDirty()
{
    SetTransformInfoDirty();
    SetBoundsDirty();
    if (IsInScene())
        GetRendererScene().QueueTransformUpdate(GetSceneHandle());
}
