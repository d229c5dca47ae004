#pragma once

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"

class Object;
class SafeReadTransfer;
class TypeTreeTransfer;

// Space around a rectangle, in pixels.
struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    // Two stored sides can pass the int range together: summed in 64 bits.
    int64_t GetHorizontal() const { return (int64_t)m_Left + (int64_t)m_Right; }
    int64_t GetVertical() const { return (int64_t)m_Top + (int64_t)m_Bottom; }

    static const char* GetTypeString() { return "RectOffset"; }
    static void TransferTypeTree(RectOffset& value, TypeTreeTransfer& transfer);
    // The four members by name from stored data; absent ones keep their values.
    static void TransferSafeRead(RectOffset& value, SafeReadTransfer& transfer);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};

// How a style draws in one of its eight states.
struct GUIStyleState
{
    int32_t m_Background = 0;  // instance id of the background texture
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// The look of a GUI element. The record's member order is the drawing code's;
// the stored order is that of Transfer.
class GUIStyle
{
public:
    GUIStyle() = default;

    std::string m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    int32_t m_Font = 0;  // instance id of the font; 0 uses the default font
    int32_t m_Alignment = 0;
    uint8_t m_WordWrap = 0;
    uint8_t m_RichText = 1;
    int32_t m_Clipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    // Drawing state that is not stored.
    Vector2f m_ClipOffset{0.0f, 0.0f};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    uint8_t m_StretchWidth = 1;
    uint8_t m_StretchHeight = 0;
    // The font last resolved, kept while the style's own font id, the default
    // font and the count of destroyed objects are what they were then.
    mutable Object* m_ResolvedFont = nullptr;
    mutable int32_t m_ResolvedFor = 0;
    mutable uint32_t m_ResolvedDefaultFonts = 0;
    mutable uint32_t m_ResolvedDestroyCount = 0;

    static const char* GetTypeString() { return "GUIStyle"; }
    // The stored members of a byte stream, with their two alignment points.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The same members as children of the current node; the caller begins
    // and ends the "GUIStyle" node.
    void TransferTypeTree(TypeTreeTransfer& transfer);
    // The stored members by name, into the current node's children; members
    // absent from the stored data keep their values.
    void TransferSafeRead(SafeReadTransfer& transfer);

    // The font every style without one of its own draws with.
    // With none, the built-in "Arial.ttf" (0 when it is missing).
    static void SetDefaultFont(Object* font);
    static int GetDefaultFontInstanceID();
    // Whether SetDefaultFont(font) would change nothing now, the built-in
    // font's look-up and its check included.
    static bool IsDefaultFontAlready(Object* font);
    // The font the style draws with: its own, else the default one, else the
    // built-in one; 0 when none of them is there.
    int GetFontInstanceID() const;
    // The same font object; null when there is none.
    Object* GetFont() const;
    // The built-in font is looked up again at its next use.
    static void ForgetBuiltinFontForTests();
};

// Reads a "RectOffset" field named name, whatever its stored type name.
void TransferSafeReadRectOffset(SafeReadTransfer& transfer, RectOffset& value, const char* name, uint32_t metaFlags);

namespace GUIStyleTransferDetail
{
template <class TransferFunction>
void TransferReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    PPtr<Object> reference;
    reference.SetInstanceID(instanceID);
    transfer.Transfer(reference, name);
    instanceID = reference.GetInstanceID();
}

template <class TransferFunction>
void TransferState(TransferFunction& transfer, GUIStyleState& state)
{
    TransferReference(transfer, state.m_Background, "m_Background");
    transfer.Transfer(state.m_TextColor.r, "r");
    transfer.Transfer(state.m_TextColor.g, "g");
    transfer.Transfer(state.m_TextColor.b, "b");
    transfer.Transfer(state.m_TextColor.a, "a");
}
}  // namespace GUIStyleTransferDetail

template <class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    using namespace GUIStyleTransferDetail;
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    GUIStyleState* states[] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                               &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    for (GUIStyleState* state : states)
        TransferState(transfer, *state);
    m_Border.Transfer(transfer);
    m_Margin.Transfer(transfer);
    m_Padding.Transfer(transfer);
    m_Overflow.Transfer(transfer);
    TransferReference(transfer, m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Clipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset.x, "x");
    transfer.Transfer(m_ContentOffset.y, "y");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}
