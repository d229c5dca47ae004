#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"

class Camera;

namespace UI
{
enum RenderMode
{
    kScreenSpaceOverlay = 0,
    kScreenSpaceCamera = 1,
    kWorldSpace = 2,
};
}  // namespace UI

// The root of a tree of user-interface graphics: how it is placed (over the
// screen, in front of a camera or in the world) and scaled. Nested canvases
// take their placement and scale from the root of their chain.
class Canvas : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Canvas, Behaviour, Canvas)

public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    void SetParentCanvas(Canvas* parent);

    // Follows the parent links until a canvas has none.
    Canvas& GetRootCanvas();

    // The root's mode; a camera mode whose camera is gone counts as overlay.
    UI::RenderMode GetRenderMode();
    void SetRenderMode(UI::RenderMode mode) { m_RenderMode = mode; }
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

    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int32_t value) { m_SortingLayerID = value; }
    int32_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int32_t value) { m_SortingOrder = value; }

    // Sizes a root canvas's rect transform to the screen or to its camera,
    // divided by the scale factor, with a uniform scale and a centred pivot;
    // then each nested canvas.
    void UpdateCanvasRectTransform(bool alignWithCamera);

private:
    void AnnounceDimensionsChange();

    PPtr<Canvas> m_ParentCanvas;
    UI::RenderMode m_RenderMode = UI::kScreenSpaceOverlay;
    PPtr<Camera> m_Camera;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    int32_t m_SortingLayerID = 0;
    int32_t m_SortingOrder = 0;
};

namespace Vantu
{
class Material;
}
// The shared materials user-interface graphics and texts draw with by
// default, made on first use.
Vantu::Material* GetDefaultUIMaterial();
Vantu::Material* GetDefaultUITextMaterial();
