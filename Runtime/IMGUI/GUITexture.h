#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Math/ColorRGBA.h"

class Texture;
struct GUITextureVertex;

// The screen-space element that draws a texture: its transform places it in
// the camera's viewport, the pixel inset moves its edges, the borders keep
// the texture's edges unscaled (nine slices).
class GUITexture : public GUIElement
{
    VANTU_DECLARE_OBJECT_CLASS(GUITexture, GUIElement, GUITexture)

public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Rectf GetScreenRect(const Rectf& cameraRect) const override;
    // Nothing while the texture does not resolve.
    void Draw(const Rectf& cameraPixelRect) override;
    // Remembers the texture's size and mip-limit state it draws with.
    void RebuildMaterial();

    // The 16 vertices and 54 indices Draw hands the device for the rectangle.
    void BuildMesh(const Rectf& screenRect, Texture& texture, GUITextureVertex vertices[16],
                   uint16_t indices[54]) const;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int left, int right, int top, int bottom);
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }

private:
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    int32_t m_LeftBorder;
    int32_t m_RightBorder;
    int32_t m_TopBorder;
    int32_t m_BottomBorder;

    // What the last rebuild saw of the texture.
    int32_t m_BuiltWidth;
    int32_t m_BuiltHeight;
    int32_t m_BuiltMipLimit;
};
