#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Canvas;

namespace UI
{
// A vertex as scripts lay it out (their UI::CanvasVertex), copied as a block.
struct CanvasVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(CanvasVertex) == 60, "the script vertex is 60 bytes");
}  // namespace UI

// What one user-interface graphic hands its canvas for batching: a colour, a
// material and texture, and its vertices. Every change queues it for the
// canvas's next batch rebuild.
class CanvasRenderer : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasRenderer, Vantu::Component, CanvasRenderer)

public:
    // More are refused: the batches index vertices with 16 bits.
    static const int32_t kMaxVertices = 65535;

    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    bool GetIsMask() const { return m_IsMask; }
    void SetIsMask(bool value);
    // Instance ids, 0 for none.
    void SetMaterial(int32_t materialID, int32_t textureID);
    int32_t GetMaterialID() const { return m_MaterialID; }
    int32_t GetTextureID() const { return m_TextureID; }
    // Copies count vertices; a count outside 0 to kMaxVertices sets none.
    void SetVertices(const UI::CanvasVertex* vertices, int32_t count);
    const dynamic_array<UI::CanvasVertex>& GetVertices() const { return m_Vertices; }
    void Clear();

    // The depth in the canvas's last batch, -1 when in none.
    int32_t GetAbsoluteDepth() const { return m_AbsoluteDepth; }
    // The nearest canvas on this game object or above it.
    Canvas* GetCanvas() const;

private:
    void MarkChanged();

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    dynamic_array<UI::CanvasVertex> m_Vertices{kMemDefault};
    int32_t m_MaterialID = 0;
    int32_t m_TextureID = 0;
    bool m_IsMask = false;
    bool m_MaskSetUp = false;
    int32_t m_AbsoluteDepth = -1;
};
