#include "Runtime/IMGUI/GUIStyleDrawing.h"

#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

int StyleFont(const GUIStyle& style)
{
    return style.m_Font != 0 ? style.m_Font : GUIStyle::GetDefaultFontInstanceID();
}

Vector2f ImageSize(const GUIContent& content)
{
    if (content.m_Image == 0)
        return Vector2f(0.0f, 0.0f);
    Object* object = Object::IDToPointer(content.m_Image);
    if (object == nullptr || !object->IsDerivedFromClassID(Texture::kClassID))
        return Vector2f(0.0f, 0.0f);
    const Texture* texture = static_cast<const Texture*>(object);
    return Vector2f((float)texture->GetDataWidth(), (float)texture->GetDataHeight());
}

Vector2f TextSize(const GUIStyle& style, const std::string& text, float wrapWidth)
{
    IGUIFontQueries* fonts = GetModuleInterface<IGUIFontQueries>();
    if (fonts == nullptr || text.empty())
        return Vector2f(0.0f, 0.0f);
    return fonts->CalcTextSize(text, StyleFont(style), style.m_FontSize, style.m_FontStyle, wrapWidth,
                               style.m_RichText != 0);
}

// The bytes of the first count characters of a UTF-8 text.
size_t Utf8PrefixBytes(const std::string& text, int count)
{
    size_t bytes = 0;
    for (int seen = 0; bytes < text.size() && seen < count; ++seen)
    {
        ++bytes;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
            ++bytes;
    }
    return bytes;
}
}  // namespace

namespace IMGUI
{
void DrawStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus)
{
    // The style's pixels are the GUI renderer's; with none set up there is
    // nothing to draw into.
    (void)style, (void)state, (void)position, (void)content, (void)isHover, (void)isActive, (void)on,
        (void)hasKeyboardFocus;
}

void DrawStyleForControl(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
                         int controlID, bool on)
{
    const InputEvent& event = state.GetCurrentEvent();
    const int hot = state.GetEternal().hotControl;
    const bool mouseOver = GUIRectContains(position, event.m_MousePosition) && state.m_Clip.IsMouseInTopClip();
    const bool hover = mouseOver && (hot == controlID || hot == 0);
    if (hover)
        state.m_MouseUsed = 1;
    const bool active = hot == controlID && GUIRectContains(position, event.m_MousePosition) && state.m_Enabled != 0;
    const bool focus = state.m_KeyboardControl == controlID && state.m_Enabled != 0 && state.m_ShowKeyboardFocus != 0;
    DrawStyle(style, state, position, content, hover, active, on, focus);
    if (content.m_Tooltip.empty())
        return;
    if (active || hot == controlID || mouseOver)
        state.m_MouseTooltip = content.m_Tooltip;
    if (focus)
        state.m_KeyboardTooltip = content.m_Tooltip;
}

float GetStyleLineHeight(const GUIStyle& style)
{
    IGUIFontQueries* fonts = GetModuleInterface<IGUIFontQueries>();
    if (fonts == nullptr)
        return 0.0f;
    const int font = StyleFont(style);
    float height = fonts->GetLineHeight(font);
    const int ownSize = fonts->GetFontSize(font);
    if (style.m_FontSize != 0 && ownSize != 0)
        height *= (float)style.m_FontSize / (float)ownSize;
    return height;
}

Vector2f CalcStyleSize(const GUIStyle& style, const GUIContent& content)
{
    const Vector2f image = ImageSize(content);
    const Vector2f text = TextSize(style, content.m_Text, 0.0f);
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            size = Vector2f(image.x + text.x, std::max(image.y, text.y));
            break;
        case kImageAbove:
            size = Vector2f(std::max(image.x, text.x), image.y + text.y);
            break;
        case kImageOnly:
            size = image;
            break;
        case kTextOnly:
            size = text;
            break;
        default:
            break;
    }
    size.x += (float)(style.m_Padding.m_Left + style.m_Padding.m_Right);
    size.y += (float)(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
    if (style.m_FixedWidth != 0.0f)
        size.x = style.m_FixedWidth;
    if (style.m_FixedHeight != 0.0f)
        size.y = style.m_FixedHeight;
    return size;
}

float CalcStyleHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    const float image = ImageSize(content).y;
    const float wrap = style.m_WordWrap != 0 ? width - (float)(style.m_Padding.m_Left + style.m_Padding.m_Right) : 0.0f;
    const float text = TextSize(style, content.m_Text, wrap).y;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            height = std::max(image, text);
            break;
        case kImageAbove:
            height = image + text;
            break;
        case kImageOnly:
            height = image;
            break;
        case kTextOnly:
            height = text;
            break;
        default:
            break;
    }
    return height + (float)(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
}

void CalcStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    maxWidth = CalcStyleSize(style, content).x;
    // Wrapped text can shrink to its image and padding.
    minWidth = style.m_WordWrap != 0 ? ImageSize(content).x + (float)(style.m_Padding.m_Left + style.m_Padding.m_Right)
                                     : maxWidth;
}

Vector2f GetStyleCursorPixelPosition(const GUIStyle& style, const Rectf& position, const GUIContent& content, int index)
{
    const std::string before = content.m_Text.substr(0, Utf8PrefixBytes(content.m_Text, std::max(index, 0)));
    const Vector2f text = TextSize(style, before, 0.0f);
    return Vector2f(position.x + (float)style.m_Padding.m_Left + text.x, position.y + (float)style.m_Padding.m_Top);
}
}  // namespace IMGUI
