#pragma once

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/ColorRGBA.h"

class Font;
class Mesh;

// A text shown as geometry in the scene: the cached laid-out text copied into
// a hidden mesh of its own, scaled into local space, drawn by the game
// object's mesh renderer.
class TextMesh : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(TextMesh, Vantu::Component, TextMesh)

public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();

    Mesh* GetMesh();
    Font* GetFont() const;
    void SetupMeshRenderer();
    void ApplyToMesh();

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    void SetFont(Font* font);
    void SetOffsetZ(float value) { m_OffsetZ = value; }
    void SetCharacterSize(float value) { m_CharacterSize = value; }
    void SetLineSpacing(float value) { m_LineSpacing = value; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetTabSize(float value) { m_TabSize = value; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    void SetFontStyle(int32_t style) { m_FontStyle = style; }
    void SetRichText(bool richText) { m_RichText = richText; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }

private:
    std::string m_Text;
    float m_OffsetZ;
    float m_CharacterSize;
    float m_LineSpacing;
    int16_t m_Anchor;
    int16_t m_Alignment;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_RichText;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color;
    Mesh* m_Mesh;
};

// Every text mesh rebuilds its mesh (after a font texture was rebuilt).
void RefreshAllTextMeshes();

// A text as UTF-16 code units (an ill-formed one is empty).
void TextToUTF16(const std::string& text, std::basic_string<uint16_t>& out);
