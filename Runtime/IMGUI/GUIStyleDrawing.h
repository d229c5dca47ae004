#pragma once

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

class GUIStyle;
class GUIState;
struct GUIContent;
struct GUIStyleState;

// Drawing and measuring content with a style. The style record is stored by
// the script runtime; how it draws and measures is the GUI's.
namespace IMGUI
{
// Where content sits inside a content rectangle: the image's and the text's
// rectangles (width 0 when there is none) and the size of both together.
struct ContentRects
{
    Rectf image{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf text{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f size{0.0f, 0.0f};
};
ContentRects CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, Vector2f contentOffset,
                              int imagePosition, int alignment);

// The index (0 normal to 7 on focused) of the state a style draws in.
int ChooseStyleState(const GUIStyle& style, bool enabled, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
const GUIStyleState& GetStyleState(const GUIStyle& style, int index);

// The matrix that maps the rectangle onto the inner 14 x 14 texels of the
// 16 x 16 clip texture, whose transparent border masks everything outside.
Matrix4x4f MakeGUIClipMatrix(const Rectf& rect);
// Loads it into the device's GUI clip matrix.
void SetGUIClipRect(const Rectf& rect);

// The point of the rectangle a text anchor (0 to 8) names; (0, 0) for others.
Vector2f TextAnchorPoint(int anchor, bool pixelCorrect, const Rectf& rect);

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
