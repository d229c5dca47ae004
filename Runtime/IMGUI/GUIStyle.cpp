#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Set at start-up and by the skin, read while drawing: main thread only.
int s_DefaultFontInstanceID = 0;
}  // namespace

void GUIStyle::SetDefaultFont(Object* font)
{
    s_DefaultFontInstanceID = font != nullptr ? font->GetInstanceID() : 0;
}

int GUIStyle::GetDefaultFontInstanceID()
{
    return s_DefaultFontInstanceID;
}

namespace
{
void TransferTypeTreeValue(TypeTreeTransfer& transfer, const char* name, const char* typeName, const void* address,
                           int32_t size)
{
    transfer.BeginTransfer(name, typeName, address, 0);
    transfer.SetByteSize(size);
    transfer.EndTransfer();
}

void TransferTypeTreeReference(TypeTreeTransfer& transfer, const char* name, const char* typeName,
                               const int32_t* instanceID)
{
    transfer.BeginTransfer(name, typeName, instanceID, 0);
    int32_t fileID = 0;
    int64_t pathID = 0;
    transfer.BeginTransfer("m_FileID", "int", &fileID, 1);
    transfer.SetByteSize(4);
    transfer.EndTransfer();
    transfer.BeginTransfer("m_PathID", "SInt64", &pathID, 1);
    transfer.SetByteSize(8);
    transfer.EndTransfer();
    transfer.EndTransfer();
}

void TransferTypeTreeColor(TypeTreeTransfer& transfer, ColorRGBAf& color)
{
    transfer.BeginTransfer("m_TextColor", "ColorRGBA", &color, 0);
    transfer.AddMetaFlag(0x200000);
    TransferTypeTreeValue(transfer, "r", "float", &color.r, 4);
    TransferTypeTreeValue(transfer, "g", "float", &color.g, 4);
    TransferTypeTreeValue(transfer, "b", "float", &color.b, 4);
    TransferTypeTreeValue(transfer, "a", "float", &color.a, 4);
    transfer.EndTransfer();
}
}  // namespace

void RectOffset::TransferTypeTree(RectOffset& value, TypeTreeTransfer& transfer)
{
    TransferTypeTreeValue(transfer, "m_Left", "int", &value.m_Left, 4);
    TransferTypeTreeValue(transfer, "m_Right", "int", &value.m_Right, 4);
    TransferTypeTreeValue(transfer, "m_Top", "int", &value.m_Top, 4);
    TransferTypeTreeValue(transfer, "m_Bottom", "int", &value.m_Bottom, 4);
}

void GUIStyle::TransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    struct NamedState
    {
        const char* name;
        GUIStyleState* state;
    };
    const NamedState states[] = {{"m_Normal", &m_Normal},     {"m_Hover", &m_Hover},        {"m_Active", &m_Active},
                                 {"m_Focused", &m_Focused},   {"m_OnNormal", &m_OnNormal},  {"m_OnHover", &m_OnHover},
                                 {"m_OnActive", &m_OnActive}, {"m_OnFocused", &m_OnFocused}};
    for (const NamedState& named : states)
    {
        transfer.BeginTransfer(named.name, "GUIStyleState", named.state, 0);
        TransferTypeTreeReference(transfer, "m_Background", "PPtr<Texture2D>", &named.state->m_Background);
        TransferTypeTreeColor(transfer, named.state->m_TextColor);
        transfer.EndTransfer();
    }
    const std::pair<const char*, RectOffset*> offsets[] = {
        {"m_Border", &m_Border}, {"m_Margin", &m_Margin}, {"m_Padding", &m_Padding}, {"m_Overflow", &m_Overflow}};
    for (const auto& offset : offsets)
    {
        transfer.BeginTransfer(offset.first, "RectOffset", offset.second, 0);
        RectOffset::TransferTypeTree(*offset.second, transfer);
        transfer.EndTransfer();
    }
    TransferTypeTreeReference(transfer, "m_Font", "PPtr<Font>", &m_Font);
    TransferTypeTreeValue(transfer, "m_FontSize", "int", &m_FontSize, 4);
    TransferTypeTreeValue(transfer, "m_FontStyle", "int", &m_FontStyle, 4);
    TransferTypeTreeValue(transfer, "m_Alignment", "int", &m_Alignment, 4);
    TransferTypeTreeValue(transfer, "m_WordWrap", "bool", &m_WordWrap, 1);
    TransferTypeTreeValue(transfer, "m_RichText", "bool", &m_RichText, 1);
    transfer.Align();
    TransferTypeTreeValue(transfer, "m_TextClipping", "int", &m_Clipping, 4);
    TransferTypeTreeValue(transfer, "m_ImagePosition", "int", &m_ImagePosition, 4);
    transfer.BeginTransfer("m_ContentOffset", "Vector2f", &m_ContentOffset, 0);
    transfer.AddMetaFlag(0x200000);
    TransferTypeTreeValue(transfer, "x", "float", &m_ContentOffset.x, 4);
    TransferTypeTreeValue(transfer, "y", "float", &m_ContentOffset.y, 4);
    transfer.EndTransfer();
    TransferTypeTreeValue(transfer, "m_FixedWidth", "float", &m_FixedWidth, 4);
    TransferTypeTreeValue(transfer, "m_FixedHeight", "float", &m_FixedHeight, 4);
    TransferTypeTreeValue(transfer, "m_StretchWidth", "bool", &m_StretchWidth, 1);
    TransferTypeTreeValue(transfer, "m_StretchHeight", "bool", &m_StretchHeight, 1);
    transfer.Align();
}
