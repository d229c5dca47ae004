#pragma once

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Vector2.h"

class GUIStyle;
class GUIState;
struct GUIContent;

// Drawing and measuring content with a style. The style record is stored by
// the script runtime; how it draws and measures is the GUI's.
namespace IMGUI
{
// Draws the style's background and content in the look the four flags pick.
void DrawStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus);
// The look for a control: hover, active and focus from the GUI state; sets
// the mouse and keyboard tooltips from the content's.
void DrawStyleForControl(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
                         int controlID, bool on);

// The style's font (its own, else the default) scaled to its font size.
float GetStyleLineHeight(const GUIStyle& style);
Vector2f CalcStyleSize(const GUIStyle& style, const GUIContent& content);
// The fixed height when set; else image and text combined by the image
// position, plus the vertical padding.
float CalcStyleHeight(const GUIStyle& style, const GUIContent& content, float width);
void CalcStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth);
// Where the text cursor sits before the character of the index, in the rectangle.
Vector2f GetStyleCursorPixelPosition(const GUIStyle& style, const Rectf& position, const GUIContent& content,
                                     int index);
}  // namespace IMGUI
