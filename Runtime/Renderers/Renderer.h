#pragma once

#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameObjects/Component.h"

// The base of the renderer components: a component that is also a render
// node. It keeps its bounds in its own local space; the renderer kinds set
// them from what they draw.
class Renderer : public Vantu::Component, public BaseRenderer
{
    VANTU_DECLARE_OBJECT_CLASS(Renderer, Vantu::Component, Renderer)

public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode, int rendererType = kRendererUnknown);
    ~Renderer() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return (int)m_Materials.size(); }
    // Null for an index outside the list.
    PPtr<Vantu::Material> GetMaterial(int index) const override;
    void SetMaterialCount(int count);
    void SetMaterial(int index, PPtr<Vantu::Material> material);
    // The material at the index made this renderer's own: a shared one is
    // replaced by its instance first. Null for an index outside the list.
    Vantu::Material* GetMaterialInstance(int index);

    bool IsVisible() const { return IsVisibleInScene(); }
    // A disabled renderer leaves the renderer scene; enabled again it
    // rejoins while its game object is active.
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id) { m_SortingLayerID = id; }
    int GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    // World matrix and transform kind from the transform, world bounds from
    // the local ones.
    void UpdateTransformInfo() override;
    // Visibility changes reach the renderer's event list as event 0
    // (visible) and 1 (invisible), then the game object's scripts as
    // "OnBecameVisible" and "OnBecameInvisible".
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    // The box in the renderer's local space its world bounds derive from.
    void SetLocalAABB(const AABB& bounds);

    // Joins the renderer scene when not in it.
    void AddToScene();
    // Became-invisible first when it was visible; a destroyed renderer's
    // node stops naming it at once, also while culling runs.
    void RemoveFromScene(bool destroyed = false);
    // The transform or the bounds changed: refresh before the next cull.
    void QueueBoundsUpdate();

    void Deactivate(int mode) override;
    void OnAfterLoad(int mode) override;

    // Publishes the renderers' services to the cameras.
    static void InitializeClass();
    static void CleanupClass();

private:
    std::vector<PPtr<Vantu::Material>> m_Materials;
    bool m_Enabled = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
};

class AfterLoadQueue;
// An additively loaded scene's lightmap settings join the current ones: its
// renderers' lightmap indices move past the current lightmaps, whose list
// its lightmaps extend.
void MergeAdditiveLightmaps(Object* loadedSettings, AfterLoadQueue& awakeQueue);
