#include "Runtime/UI/RectTransformUtility.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/UI/Canvas.h"

namespace
{
void GetWorldCorners(UI::RectTransform& rect, Vector3f corners[4])
{
    const Rectf r = rect.GetRect();
    corners[0] = rect.TransformPoint(Vector3f(r.x, r.y, 0.0f));
    corners[1] = rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f));
    corners[2] = rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    corners[3] = rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f));
}

float Cross(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Inside or on the edge of the triangle, whichever way it winds.
bool InTriangle(const Vector2f& p, const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    const float d0 = Cross(a, b, p), d1 = Cross(b, c, p), d2 = Cross(c, a, p);
    const bool anyNegative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
    const bool anyPositive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
    return !(anyNegative && anyPositive);
}

Vector2f XY(const Vector3f& v)
{
    return Vector2f(v.x, v.y);
}

Transform* CanvasTransform(UI::Canvas& canvas)
{
    return canvas.GetGameObject() != nullptr ? canvas.GetGameObject()->GetTransform() : nullptr;
}
}  // namespace

namespace RectTransformUtility
{
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, UI::RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return true;
    Vector3f corners[4];
    GetWorldCorners(*rect, corners);
    if (camera == nullptr)
        return InTriangle(screenPoint, XY(corners[0]), XY(corners[1]), XY(corners[2])) ||
               InTriangle(screenPoint, XY(corners[2]), XY(corners[3]), XY(corners[0]));
    const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
           IntersectRayTriangle(ray, corners[2], corners[3], corners[0]);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas)
{
    if (element == nullptr || canvas == nullptr || canvas->GetRenderMode() == UI::kWorldSpace)
        return point;
    const float scale = canvas->GetScaleFactor();
    Transform* canvasTransform = CanvasTransform(canvas->GetRootCanvas());
    if (scale == 0.0f || canvasTransform == nullptr)
        return point;
    Vector3f inCanvas =
        canvasTransform->InverseTransformPoint(element->TransformPoint(Vector3f(point.x, point.y, 0.0f)));
    inCanvas.x = std::floor(inCanvas.x * scale + 0.5f) / scale;
    inCanvas.y = std::floor(inCanvas.y * scale + 0.5f) / scale;
    const Vector3f back = element->InverseTransformPoint(canvasTransform->TransformPoint(inCanvas));
    return Vector2f(back.x, back.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rect, UI::Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    const Rectf r = rect->GetRect();
    const Vector2f low = PixelAdjustPoint(Vector2f(r.x, r.y), rect, canvas);
    const Vector2f high = PixelAdjustPoint(Vector2f(r.x + r.width, r.y + r.height), rect, canvas);
    return Rectf{low.x, low.y, high.x - low.x, high.y - low.y};
}
}  // namespace RectTransformUtility
