#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/UI/CanvasBatch.h"

namespace UI
{
class Canvas;

// What one user-interface graphic hands its canvas: a colour, a material and
// texture, its vertices and whether it masks what lies below it. It keeps
// copies and remembers what changed as dirty bits; the canvas copies the
// changes into the renderer's elements just before it rebuilds its batches.
class CanvasRenderer : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasRenderer, Vantu::Component, CanvasRenderer)

public:
    // More are refused: the batches index vertices with 16 bits.
    static const int32_t kMaxVertices = 65535;

    enum DirtyBits : uint16_t
    {
        kDirtyCanvasRect = 0x001,
        kDirtyMatrix = 0x002,
        kDirtyLocalBounds = 0x004,
        kDirtyMaterial = 0x008,
        kDirtyMaskState = 0x010,
        kDirtyVertices = 0x020,
        kDirtyColor = 0x040,
        kDirtyAlpha = 0x080,
        kDirtyPairIndex = 0x100,
        kDirtySyncWhileInactive = 0x200,
        kDirtyAllElementState = 0x1FF,
    };

    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;

    const ColorRGBAf& GetColor() const { return m_Color; }
    // Marks the renderer dirty even for the colour it already has.
    void SetColor(const ColorRGBAf& color);
    bool GetIsMask() const { return m_IsMask != 0; }
    void SetIsMask(bool value);
    // Instance ids, 0 for none.
    void SetMaterial(int32_t materialID, int32_t textureID);
    int32_t GetMaterialID() const { return m_MaterialID; }
    int32_t GetTextureID() const { return m_TextureID; }
    int32_t GetPushStencilMaterialID() const { return m_PushStencilMaterialID; }
    int32_t GetPopStencilMaterialID() const { return m_PopStencilMaterialID; }
    // Copies count vertices; a count outside 0 to kMaxVertices sets none.
    void SetVertices(const CanvasVertex* vertices, int32_t count);
    const CanvasVertex* GetVertices() const { return m_Vertices; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    void Clear();

    // The depth the canvas's last gathering gave the renderer, -1 when none
    // gathered it.
    int32_t GetAbsoluteDepth() const;
    uint16_t GetDirtyBits() const { return m_DirtyBits; }
    // The canvas found when the renderer last resolved it.
    Canvas* GetCanvas() const;
    const CanvasElementHandle& GetMainHandle() const { return m_MainHandle; }
    const CanvasElementHandle& GetPopHandle() const { return m_PopHandle; }

    // The nearest canvas on this game object or above it, enabled or not.
    Canvas* FindCanvas() const;
    // During a canvas's gathering: registers the main (or, closing a mask,
    // the pop) element when the renderer belongs to that canvas.
    Canvas* RegisterWithCanvas(Canvas& gathering, bool closingMask);
    void SyncToElements();
    void TransformChanged(int mask);
    void CanvasGroupChanged();

private:
    void MarkDirty();
    void SetBitsAndMarkDirty(uint16_t bits);
    void CreateStencilMaterials();
    void DestroyStencilMaterials();
    void FreeVertices();
    void PointElementsAtVertices();
    void FlagCanvasHierarchyUpward(Canvas* canvas);

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    CanvasVertex* m_Vertices = nullptr;
    int32_t m_VertexCount = 0;
    int32_t m_MaterialID = 0;
    int32_t m_PushStencilMaterialID = 0;
    int32_t m_PopStencilMaterialID = 0;
    int32_t m_TextureID = 0;
    uint16_t m_DirtyBits = 0;
    uint8_t m_IsMask = 0;
    PPtr<Canvas> m_Canvas;
    CanvasElementHandle m_MainHandle;
    CanvasElementHandle m_PopHandle;
};
}  // namespace UI
