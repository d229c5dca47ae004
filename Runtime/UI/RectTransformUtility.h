#pragma once

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Vector2.h"

class Camera;
namespace UI
{
class Canvas;
}
class Transform;

// Conversions between screen points and rectangles of user-interface
// objects, and snapping to a canvas's pixel grid.
namespace RectTransformUtility
{
// True for no rectangle. Without a camera the rectangle's world corners are
// taken as screen coordinates; with one, the camera's ray through the point
// is tested against the rectangle.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, UI::RectTransform* rect, Camera* camera);
// The point, in the element's space, snapped to the canvas's pixels;
// unchanged without element or canvas, in world space, or at scale 0.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas);
// The rectangle with its corners snapped the same way.
Rectf PixelAdjustRect(UI::RectTransform* rect, UI::Canvas* canvas);
}  // namespace RectTransformUtility
