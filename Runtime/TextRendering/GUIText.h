#pragma once

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"

class Font;
class TextMeshGenerator;
namespace Vantu
{
class Material;
}

// The legacy screen-space text: its transform's position is a point in
// normalised screen coordinates; the laid-out text comes from the text mesh
// cache every time it is drawn or hit-tested.
class GUIText : public GUIElement
{
    VANTU_DECLARE_OBJECT_CLASS(GUIText, GUIElement, GUIText)

public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The font and material to draw with; false (logged) when even the
    // built-in font is missing.
    bool GetFontAndMaterial(Font*& font, Vantu::Material*& material);
    // The text's rectangle in screen pixels with y up (for hit tests).
    Rectf GetScreenRect();
    // The rectangle comes from the cached text mesh, which a query may build.
    Rectf GetScreenRect(const Rectf&) const override { return const_cast<GUIText*>(this)->GetScreenRect(); }
    // Draws the text from the cache's mesh, in the camera's pixels from its
    // bottom-left corner (pixel correct) or in its unit square.
    void Draw(const Rectf& cameraPixelRect) override;

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    void SetFont(Font* font);
    void SetMaterial(Vantu::Material* material);
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }

private:
    // The cached entry, the block offset o and the aligned x offset.
    TextMeshGenerator* GetEntry(Font* font, Vector2f& offset, float& alignedX);

    std::string m_Text;
    int16_t m_Anchor;
    int16_t m_Alignment;
    Vector2f m_PixelOffset;
    float m_LineSpacing;
    float m_TabSize;
    PPtr<Font> m_Font;
    PPtr<Vantu::Material> m_Material;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_PixelCorrect;
    bool m_RichText;
};
