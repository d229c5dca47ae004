#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class BillboardAsset;
class BillboardRenderer;
class Mesh;

// A renderer's link in the list of renderers of one billboard asset.
struct BillboardRendererNode
{
    BillboardRendererNode* previous = nullptr;
    BillboardRendererNode* next = nullptr;
    BillboardRenderer* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

// Draws one billboard asset at its game object's position: an upright
// cut-out turned by the object's yaw and scaled by its world scale, with the
// shared mesh and group material of the billboard batch manager. Only
// renderers in the renderer scene hold a reference at the manager; the
// camera hook pushes the group material and mesh to every renderer of an
// asset when the manager rebuilt or regrouped it.
class BillboardRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer, BillboardRenderer)

public:
    // A run of batched billboards is cut so that no 16-bit index wraps and
    // no chunk holds more indices than this.
    static constexpr uint32_t kMaxRunVertices = 65536;
    static constexpr uint32_t kMaxRunIndices = 32001;

    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    void OnAfterLoad(int mode) override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The yaw and the x and y of the world scale, with a world matrix that
    // keeps the billboard upright.
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int index) const override;
    void UpdateSceneRegistration() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return m_GroupMaterial != nullptr; }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;

    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    void SetBillboard(PPtr<BillboardAsset> billboard);
    bool IsRegistered() const { return m_Registered; }
    Vantu::Material* GetGroupMaterial() const { return m_GroupMaterial; }
    Mesh* GetBillboardMesh() const { return m_Mesh; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetAngle() const { return m_Angle; }
    // The global sway clock of the tree this billboard stands for, written
    // by the tree before each draw.
    float GetWindTime() const { return m_WindTime; }
    void SetWindTime(float time) { m_WindTime = time; }

    // Pushes the manager's materials and meshes to the renderers of each
    // asset; runs after the manager's hook for the same camera.
    static void OnCameraWillRender();
    static void CreateAssetRecords();
    static void DestroyAssetRecords();
    static size_t GetAssetRecordCount();

private:
    void Register();
    void Unregister();
    void DrawSingle(const ChannelAssigns& channels);
    static void DrawRun(const BatchEntry* entries, int count, const ChannelAssigns& channels);

    PPtr<BillboardAsset> m_Billboard;
    bool m_Registered = false;
    Vantu::Material* m_GroupMaterial = nullptr;
    Mesh* m_Mesh = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Angle = 0.0f;
    float m_WindTime = 0.0f;
    BillboardRendererNode m_AssetNode;

    friend struct BillboardRendererRecords;
};
