#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/UI/CanvasBatch.h"

class Camera;
class Transform;

namespace UI
{
// Stored canvases may carry any number here: the fixed width keeps every
// value representable (such a canvas draws nowhere).
enum RenderMode : int32_t
{
    kScreenSpaceOverlay = 0,
    kScreenSpaceCamera = 1,
    kWorldSpace = 2,
};

// The root of a tree of user-interface graphics: it gathers the canvas
// renderers below it, batches them into meshes and is drawn over the screen,
// in front of a camera or in the world. Nested canvases take their placement
// and scale from the root of their chain; one that overrides sorting is also
// drawn as a root of its own.
class Canvas : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Canvas, Behaviour, Canvas)

public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void OnAfterLoad(int mode) override;
    // A non-finite plane distance takes the default.
    void CheckConsistency() override;
    void KeepPlaneDistanceFinite();
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    // Follows the parent links until a canvas has none.
    Canvas& GetRootCanvas();
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }

    // The root's mode; a camera mode whose camera does not resolve counts as
    // overlay.
    RenderMode GetRenderMode();
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    void SetRenderMode(RenderMode mode) { m_RenderMode = mode; }
    // The root's camera, or null.
    Camera* GetCamera();
    void SetCamera(Camera* camera);

    float GetScaleFactor() { return GetRootCanvas().m_ScaleFactor; }
    // Both go to the root, raised to 0.0001 when smaller; an unchanged value
    // (or NaN) does nothing, a new one announces new dimensions.
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit() { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float value);

    // The flag of the nearest canvas, this one first, that overrides its
    // parent's, else the root's.
    bool GetPixelPerfect();
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value) { m_OverrideSorting = value; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float value) { m_PlaneDistance = value; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }

    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int32_t value) { m_SortingLayerID = value; }
    int32_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int32_t value) { m_SortingOrder = int16_t(value); }
    int32_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    float GetNestedIndex() const { return m_NestedIndex; }

    // Sizes a root canvas's rect transform to the screen or to its camera,
    // divided by the scale factor, with a uniform scale and a centred pivot;
    // then each nested canvas.
    void UpdateCanvasRectTransform(bool alignWithCamera);
    // Moves a root camera canvas to its plane in front of the camera without
    // notification; returns the transform change bits it caused.
    int PlaceInFrontOfCamera();
    // Re-parents the canvas under its nearest enabled ancestor canvas.
    void SyncTransformParent();
    void TransformChanged(int mask);

    // The product of the enabled canvas groups' alphas from this canvas up
    // through its parent canvases, cut where a group ignores its parents.
    float GetCanvasAlpha();
    // Gathers, synchronises and rebuilds as needed before a draw; true when
    // any batch has a sub-mesh.
    bool UpdateCanvas();
    void GatherRenderers();
    // Numbers the renderers of this canvas's sorting root in drawing order.
    void AssignAbsoluteDepths();
    void SortChildCanvases();
    // The box of this canvas's batches and its nested canvases.
    AABB GetHierarchyBounds();

    CanvasElementList& GetElementList() { return m_ElementList; }
    const CanvasBatchMap& GetBatches() const { return m_Batches; }
    void SetHierarchyChanged() { m_ElementList.hierarchyChanged = 1; }
    void SetElementsChanged() { m_ElementList.elementsChanged = 1; }
    // Drawn straight through the device over the whole screen.
    void DrawOverlay();
    // Each sub-mesh becomes a one-frame render request: into the camera's
    // list, or the renderer scene's without a camera. The draw index counts
    // the queued sub-meshes so equal sort keys keep the canvas order.
    void QueueForCamera(Camera* camera, int16_t& drawIndex);
    // Orthographic over the screen's pixels, times the root's local-to-world.
    Matrix4x4f GetOverlayProjection();
    // The key of this canvas's sorting root: layer value x 65536 + order -
    // 0x7FFF8000, as the renderers' sort keys are unsigned.
    uint32_t GetSortingKey();
    // Every pass of the default lighting mode draws sub-mesh i of the batch.
    void DrawBatchSubMesh(const CanvasBatch& batch, int subMesh);
    void QueueSubMesh(const CanvasBatch& batch, const Matrix4x4f& matrix, int subMesh, int layer, Camera* camera,
                      int16_t drawIndex);

    // The root's world-to-local matrix: the space every element is in.
    Matrix4x4f GetRootWorldToLocalMatrix();
    Transform* GetOwnTransform() const;

private:
    void AnnounceDimensionsChange();
    void BroadcastHierarchyChanged();
    void MarkBoundsDirtyUpTheChain();
    bool IsLive() const { return IsAddedToManager(); }
    Canvas* FindEnabledParentCanvas();
    void RemoveFromChildList(Canvas* child);
    void AppendNestedCanvasElement(Canvas& child);

    int32_t m_RenderMode = kWorldSpace;
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayProjection;
    CanvasElementList m_ElementList;
    CanvasBatchMap m_Batches;
    Canvas* m_ParentCanvas = nullptr;
    float m_NestedIndex = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    static constexpr float kDefaultPlaneDistance = 100.0f;
    float m_PlaneDistance = kDefaultPlaneDistance;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    bool m_OverrideSorting = false;
    MinMaxAABB m_HierarchyBounds;
    bool m_BoundsDirty = true;
    int16_t m_SortingLayerValue = 0;
    dynamic_array<Canvas*> m_ChildCanvases{kMemDefault};
};

// Whether a goes before b in the manager's root list; not a strict weak
// order when render modes are mixed.
bool RootCanvasComesBefore(Canvas& a, Canvas& b);
// The overlay pass's viewport: the render manager's window in whole pixels.
void SetCanvasOverlayViewport();
// Sets the global every canvas shader reads its depth comparison from.
void SetCanvasZTestMode(int mode);
// Whether a goes before b in a parent's child list.
bool ChildCanvasComesBefore(Canvas& a, Canvas& b);
// Stable insertion sort: the only kind safe for the root order.
void InsertionSortCanvases(dynamic_array<Canvas*>& canvases, bool (*before)(Canvas&, Canvas&));
}  // namespace UI

namespace Vantu
{
class Material;
}
// The shared materials user-interface graphics and texts draw with by
// default, made on first use; null (with one error) when the built-in
// shader is missing, so graphics without a material draw nothing.
Vantu::Material* GetDefaultCanvasMaterial();
Vantu::Material* GetDefaultCanvasTextMaterial();

// The global shader property the canvas shaders read their depth
// comparison from: always while overlays draw, less-or-equal in cameras.
const char* const kCanvasZTestModeName = "vantu_CanvasZTestMode";
enum
{
    kCanvasZTestLessEqual = 4,
    kCanvasZTestAlways = 8,
};
