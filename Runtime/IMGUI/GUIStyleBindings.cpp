// The internal calls behind the managed GUIStyle, GUIStyleState, RectOffset
// and Gizmos. The style and rect-offset wrappers' Init and Cleanup are the
// script runtime's (their records are stored with script fields); a style
// state or rect offset taken from a style points into the style's record,
// which only the style frees.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"

namespace
{
const int kStyleStateCount = 8;
const int kRectOffsetCount = 4;

// The record of a handle, or null after raising "GetRef".
template <class T>
T* HandleRef(ScriptingObject* self)
{
    T* record = static_cast<T*>(GetScriptWrapperValue(self));
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return record;
}

template <class T>
T* RecordRef(void* record)
{
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return static_cast<T*>(record);
}

GUIContent ContentOf(ScriptingObject* content)
{
    GUIContent native;
    GUIContentFromScript(content, native);
    return native;
}

void FreeStyleState(void* state)
{
    VANTU_DELETE(static_cast<GUIStyleState*>(state), kMemDefault);
}

// GUIStyleState.
void GUIStyleState_Init(ScriptingObject* self)
{
    StoreScriptWrapperValue(self, VANTU_NEW(GUIStyleState, kMemDefault), FreeStyleState);
}
void GUIStyleState_Cleanup(ScriptingObject* self)
{
    if (self != nullptr)
        ReleaseScriptWrapperValue(self);
}
ScriptingObject* GUIStyleState_GetBackgroundInternal(ScriptingObject* self)
{
    GUIStyleState* state = HandleRef<GUIStyleState>(self);
    return state != nullptr ? ScriptingObjectForInstanceID(state->m_Background, true) : nullptr;
}
void GUIStyleState_INTERNAL_set_textColor(ScriptingObject* self, const ColorRGBAf* value)
{
    if (GUIStyleState* state = HandleRef<GUIStyleState>(self))
        state->m_TextColor = *value;
}

// RectOffset.
#define VANTU_RECT_OFFSET_SIDE(side, member)                         \
    int32_t RectOffset_get_##side(ScriptingObject* self)             \
    {                                                                \
        RectOffset* offset = HandleRef<RectOffset>(self);            \
        return offset != nullptr ? offset->member : 0;               \
    }                                                                \
    void RectOffset_set_##side(ScriptingObject* self, int32_t value) \
    {                                                                \
        if (RectOffset* offset = HandleRef<RectOffset>(self))        \
            offset->member = value;                                  \
    }
VANTU_RECT_OFFSET_SIDE(left, m_Left)
VANTU_RECT_OFFSET_SIDE(right, m_Right)
VANTU_RECT_OFFSET_SIDE(top, m_Top)
VANTU_RECT_OFFSET_SIDE(bottom, m_Bottom)
#undef VANTU_RECT_OFFSET_SIDE

int32_t RectOffset_get_horizontal(ScriptingObject* self)
{
    RectOffset* offset = HandleRef<RectOffset>(self);
    return offset != nullptr ? offset->m_Left + offset->m_Right : 0;
}
int32_t RectOffset_get_vertical(ScriptingObject* self)
{
    RectOffset* offset = HandleRef<RectOffset>(self);
    return offset != nullptr ? offset->m_Top + offset->m_Bottom : 0;
}
Rectf RectOffset_INTERNAL_CALL_Remove(ScriptingObject* self, const Rectf* rect)
{
    RectOffset* offset = HandleRef<RectOffset>(self);
    if (offset == nullptr)
        return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    return Rectf{rect->x + (float)offset->m_Left, rect->y + (float)offset->m_Top,
                 rect->width - (float)(offset->m_Left + offset->m_Right),
                 rect->height - (float)(offset->m_Top + offset->m_Bottom)};
}

// GUIStyle.
ScriptingString* GUIStyle_get_name(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr ? ScriptingStringNew(style->m_Name.c_str()) : nullptr;
}
void GUIStyle_set_name(ScriptingObject* self, ScriptingString* value)
{
    if (GUIStyle* style = HandleRef<GUIStyle>(self))
        style->m_Name = ScriptingStringToUTF8(value);
}
// An index outside the style's states or offsets would hand out a pointer
// beyond the record, which every later call through it would write into.
void* GUIStyle_GetStyleStatePtr(ScriptingObject* self, int32_t index)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    if (style == nullptr)
        return nullptr;
    if (index < 0 || index >= kStyleStateCount)
    {
        RaiseArgumentExceptionFormat("Style state index %d is outside 0 to 7", index);
        return nullptr;
    }
    GUIStyleState* states[kStyleStateCount] = {&style->m_Normal,   &style->m_Hover,    &style->m_Active,
                                               &style->m_Focused,  &style->m_OnNormal, &style->m_OnHover,
                                               &style->m_OnActive, &style->m_OnFocused};
    return states[index];
}
void* GUIStyle_GetRectOffsetPtr(ScriptingObject* self, int32_t index)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    if (style == nullptr)
        return nullptr;
    if (index < 0 || index >= kRectOffsetCount)
    {
        RaiseArgumentExceptionFormat("Rect offset index %d is outside 0 to 3", index);
        return nullptr;
    }
    RectOffset* offsets[kRectOffsetCount] = {&style->m_Border, &style->m_Margin, &style->m_Padding, &style->m_Overflow};
    return offsets[index];
}
int32_t GUIStyle_get_imagePosition(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr ? style->m_ImagePosition : 0;
}
void GUIStyle_set_alignment(ScriptingObject* self, int32_t value)
{
    if (GUIStyle* style = HandleRef<GUIStyle>(self))
        style->m_Alignment = value;
}
bool GUIStyle_get_wordWrap(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr && style->m_WordWrap != 0;
}
float GUIStyle_get_fixedWidth(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr ? style->m_FixedWidth : 0.0f;
}
float GUIStyle_get_fixedHeight(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr ? style->m_FixedHeight : 0.0f;
}
bool GUIStyle_get_stretchWidth(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr && style->m_StretchWidth != 0;
}
void GUIStyle_set_stretchWidth(ScriptingObject* self, bool value)
{
    if (GUIStyle* style = HandleRef<GUIStyle>(self))
        style->m_StretchWidth = value ? 1 : 0;
}
bool GUIStyle_get_stretchHeight(ScriptingObject* self)
{
    GUIStyle* style = HandleRef<GUIStyle>(self);
    return style != nullptr && style->m_StretchHeight != 0;
}
void GUIStyle_set_stretchHeight(ScriptingObject* self, bool value)
{
    if (GUIStyle* style = HandleRef<GUIStyle>(self))
        style->m_StretchHeight = value ? 1 : 0;
}
// The managed LayoutSettings, field by field.
struct GUIStyleLayoutSettings
{
    float fixedWidth, fixedHeight;
    int32_t stretchWidth, stretchHeight;
    int32_t marginLeft, marginRight, marginTop, marginBottom;
    int32_t paddingHorizontal, paddingVertical;
};
void GUIStyle_Internal_GetLayoutSettings(ScriptingObject* self, GUIStyleLayoutSettings* settings)
{
    *settings = GUIStyleLayoutSettings{};
    GUIStyle* style = HandleRef<GUIStyle>(self);
    if (style == nullptr)
        return;
    // Non-finite fixed sizes count as unset; padding sums stop at the int
    // range.
    settings->fixedWidth = std::isfinite(style->m_FixedWidth) ? style->m_FixedWidth : 0.0f;
    settings->fixedHeight = std::isfinite(style->m_FixedHeight) ? style->m_FixedHeight : 0.0f;
    settings->stretchWidth = style->m_StretchWidth != 0 ? 1 : 0;
    settings->stretchHeight = style->m_StretchHeight != 0 ? 1 : 0;
    settings->marginLeft = style->m_Margin.m_Left;
    settings->marginRight = style->m_Margin.m_Right;
    settings->marginTop = style->m_Margin.m_Top;
    settings->marginBottom = style->m_Margin.m_Bottom;
    const auto saturated = [](int64_t value) { return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX); };
    settings->paddingHorizontal = saturated(style->m_Padding.GetHorizontal());
    settings->paddingVertical = saturated(style->m_Padding.GetVertical());
}
void GUIStyle_set_fontSize(ScriptingObject* self, int32_t value)
{
    if (GUIStyle* style = HandleRef<GUIStyle>(self))
        style->m_FontSize = value;
}
float GUIStyle_Internal_GetLineHeight(void* target)
{
    GUIStyle* style = RecordRef<GUIStyle>(target);
    return style != nullptr ? IMGUI::GetStyleLineHeight(*style) : 0.0f;
}

// The managed Internal_DrawArguments, field for field.
struct DrawArguments
{
    void* target;
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

void GUIStyle_Internal_Draw(ScriptingObject* content, const DrawArguments* arguments)
{
    GUIStyle* style = RecordRef<GUIStyle>(arguments->target);
    if (style == nullptr)
        return;
    IMGUI::DrawStyle(*style, GetGUIState(), arguments->position, ContentOf(content), arguments->isHover != 0,
                     arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void* target, const Rectf* position, ScriptingObject* content,
                                           int32_t controlID, bool on)
{
    if (GUIStyle* style = RecordRef<GUIStyle>(target))
        IMGUI::DrawStyleForControl(*style, GetGUIState(), *position, ContentOf(content), controlID, on);
}
void GUIStyle_SetDefaultFont(ScriptingObject* font)
{
    GUIStyle::SetDefaultFont(GetCachedPtrFromScriptingWrapper(font));
}
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, const Rectf* position,
                                                            ScriptingObject* content, int32_t index, Vector2f* out)
{
    if (GUIStyle* style = RecordRef<GUIStyle>(target))
        *out = IMGUI::GetStyleCursorPixelPosition(*style, *position, ContentOf(content), index);
}
void GUIStyle_Internal_CalcSize(void* target, ScriptingObject* content, Vector2f* out)
{
    if (GUIStyle* style = RecordRef<GUIStyle>(target))
        *out = IMGUI::CalcStyleSize(*style, ContentOf(content));
}
float GUIStyle_Internal_CalcHeight(void* target, ScriptingObject* content, float width)
{
    GUIStyle* style = RecordRef<GUIStyle>(target);
    return style != nullptr ? IMGUI::CalcStyleHeight(*style, ContentOf(content), width) : 0.0f;
}
void GUIStyle_Internal_CalcMinMaxWidth(void* target, ScriptingObject* content, float* minWidth, float* maxWidth)
{
    if (GUIStyle* style = RecordRef<GUIStyle>(target))
        IMGUI::CalcStyleMinMaxWidth(*style, ContentOf(content), *minWidth, *maxWidth);
}

// Gizmos draw only in the editor.
void Gizmos_INTERNAL_CALL_DrawSphere(const Vector3f*, float) {}
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void Gizmos_INTERNAL_set_color(const ColorRGBAf*) {}
}  // namespace

VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyleState::Init", GUIStyleState_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyleState::Cleanup", GUIStyleState_Cleanup)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_GetBackgroundInternal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_INTERNAL_set_textColor)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_left", RectOffset_get_left)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::set_left", RectOffset_set_left)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_right", RectOffset_get_right)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::set_right", RectOffset_set_right)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_top", RectOffset_get_top)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::set_top", RectOffset_set_top)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_bottom", RectOffset_get_bottom)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::set_bottom", RectOffset_set_bottom)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_horizontal", RectOffset_get_horizontal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::get_vertical", RectOffset_get_vertical)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.RectOffset::INTERNAL_CALL_Remove", RectOffset_INTERNAL_CALL_Remove)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_name", GUIStyle_get_name)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::set_name", GUIStyle_set_name)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::GetStyleStatePtr", GUIStyle_GetStyleStatePtr)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::GetRectOffsetPtr", GUIStyle_GetRectOffsetPtr)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_imagePosition", GUIStyle_get_imagePosition)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::set_alignment", GUIStyle_set_alignment)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_wordWrap", GUIStyle_get_wordWrap)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_fixedWidth", GUIStyle_get_fixedWidth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_GetLayoutSettings", GUIStyle_Internal_GetLayoutSettings)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_fixedHeight", GUIStyle_get_fixedHeight)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_stretchWidth", GUIStyle_get_stretchWidth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::set_stretchWidth", GUIStyle_set_stretchWidth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::get_stretchHeight", GUIStyle_get_stretchHeight)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::set_stretchHeight", GUIStyle_set_stretchHeight)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::set_fontSize", GUIStyle_set_fontSize)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_Internal_GetLineHeight)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_Draw", GUIStyle_Internal_Draw)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
                             GUIStyle_INTERNAL_CALL_Internal_Draw2)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::SetDefaultFont", GUIStyle_SetDefaultFont)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
                             GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_CalcSize", GUIStyle_Internal_CalcSize)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_CalcHeight", GUIStyle_Internal_CalcHeight)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_Internal_CalcMinMaxWidth)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gizmos::INTERNAL_CALL_DrawSphere", Gizmos_INTERNAL_CALL_DrawSphere)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gizmos::INTERNAL_CALL_DrawWireCube", Gizmos_INTERNAL_CALL_DrawWireCube)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Gizmos::INTERNAL_set_color", Gizmos_INTERNAL_set_color)
