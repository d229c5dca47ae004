/*
 * Tests whether a screen point hits a rectangle, and moves points and rectangles onto a canvas's
 * pixels. The hit test works on the four world corners, either flat in x and y or with the
 * camera's ray against two triangles. Both snapping functions build a PixelGrid for one element
 * and one canvas. If the grid is unusable they return the unsnapped value; otherwise each point
 * goes to canvas space, is rounded there and comes back.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/UI/Canvas.h"

namespace
{
// The corners run round the rectangle: (x, y), then up, across and down. The edge loops and the
// two triangles in the hit test rely on neighbours in this order.
void GetWorldCorners(UI::RectTransform& rect, Vector3f corners[4])
{
    const Rectf r = rect.GetRect();
    corners[0] = rect.TransformPoint(Vector3f(r.x, r.y, 0.0f));
    corners[1] = rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f));
    corners[2] = rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    corners[3] = rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f));
}

// Even-odd over the four edges, each from corner i - 1 to corner i.
bool InsideQuad(const Vector2f& p, const Vector3f corners[4])
{
    bool inside = false;
    for (int i = 0, previous = 3; i < 4; previous = i++)
    {
        const Vector3f& a = corners[previous];
        const Vector3f& b = corners[i];
        // The first comparison holds only when the edge's ends differ in y, so level edges are
        // skipped before the division. In a square from 0 to 10, the point (5, 5) flips once, at
        // the edge x = 10, and is inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float SegmentDistance(const Vector2f& p, const Vector3f& a3, const Vector3f& b3)
{
    const Vector2f a(a3.x, a3.y), b(b3.x, b3.y);
    const Vector2f edge = b - a;
    const float lengthSquared = edge.x * edge.x + edge.y * edge.y;
    // An edge of no length keeps t at 0, which measures the distance to its single point.
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * edge.x + (p.y - a.y) * edge.y) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = p.x - (a.x + edge.x * t), dy = p.y - (a.y + edge.y * t);
    return std::sqrt(dx * dx + dy * dy);
}

// The projective divide; a w this close to 0 gives the origin.
Vector3f MultiplyPointProjective(const Matrix4x4f& m, const Vector3f& v)
{
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * v.x + m.Get(row, 1) * v.y + m.Get(row, 2) * v.z + m.Get(row, 3);
    if (std::fabs(out[3]) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

// The offset the ancestors' own sub-pixel positions will add once snapped.
Vector3f GetAncestorPixelOffset(Transform& element, Transform* canvasTransform, float scale)
{
    Vector3f offset(0.0f, 0.0f, 0.0f);
    for (Transform* node = element.GetParent(); node != nullptr && node != canvasTransform; node = node->GetParent())
    {
        const Vector3f local = node->GetLocalPosition();
        // Adding 0.4999 sends an exact half down: at scale 1 a position of 10.5 becomes 10 and
        // adds -0.5, while 10.6 becomes 11 and adds 0.4.
        offset.x += std::floor(scale * local.x + 0.4999f) - scale * local.x;
        offset.y += std::floor(scale * local.y + 0.4999f) - scale * local.y;
    }
    // The sum was gathered in pixels; dividing by the scale returns it to canvas units.
    return Vector3f(offset.x / scale, offset.y / scale, 0.0f);
}

// What snapping needs of one element in one canvas; unusable when nothing
// may be snapped.
struct PixelGrid
{
    bool usable = false;
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Vector2f canvasOrigin;
    Vector3f offset;
    float scale = 1.0f;

    Vector3f Snap(const Vector3f& point) const
    {
        Vector3f q = MultiplyPointProjective(toCanvas, point + offset);
        // Whole pixels are counted from the canvas rectangle's corner, not from its pivot. At
        // scale 1 with the corner at -50.5, 10.3 becomes floor(61.3) - 50.5 = 10.5.
        q.x = (canvasOrigin.x + std::floor(scale * q.x - canvasOrigin.x + 0.5f)) / scale;
        q.y = (canvasOrigin.y + std::floor(scale * q.y - canvasOrigin.y + 0.5f)) / scale;
        return MultiplyPointProjective(fromCanvas, q);
    }
};

PixelGrid MakePixelGrid(Transform& element, UI::Canvas* canvas)
{
    PixelGrid grid;
    if (canvas == nullptr || canvas->GetRenderMode() == UI::kWorldSpace)
        return grid;
    grid.scale = canvas->GetScaleFactor();
    Vantu::GameObject* gameObject = canvas->GetGameObject();
    UI::RectTransform* canvasRect =
        gameObject != nullptr ? dynamic_cast<UI::RectTransform*>(gameObject->GetTransform()) : nullptr;
    // Zero has to leave here, since the ancestor offset and Snap both divide by the scale.
    if (grid.scale == 0.0f || canvasRect == nullptr)
        return grid;
    MultiplyMatrices4x4(canvasRect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), grid.toCanvas);
    // An element squashed flat has no way back from canvas space: leave it.
    if (!InvertMatrix4x4Full(grid.toCanvas, grid.fromCanvas))
        return grid;
    const Rectf canvasArea = canvasRect->GetRect();
    grid.canvasOrigin = Vector2f(canvasArea.x, canvasArea.y);
    grid.offset = GetAncestorPixelOffset(element, canvasRect, grid.scale);
    // Set last, so every early return above hands back an unusable grid.
    grid.usable = true;
    return grid;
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
    {
        if (InsideQuad(screenPoint, corners))
            return true;
        // The even-odd test leaves out points on some edges. With a square from 0 to 10, (10, 5)
        // fails it, but its distance to the edge x = 10 is exactly 0, so it still counts as a hit.
        float nearest = SegmentDistance(screenPoint, corners[3], corners[0]);
        for (int i = 1; i < 4; ++i)
            nearest = std::min(nearest, SegmentDistance(screenPoint, corners[i - 1], corners[i]));
        return nearest == 0.0f;
    }
    const Ray ray = camera->ScreenPointToRay(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
           IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, UI::Canvas* canvas)
{
    if (element == nullptr)
        return point;
    const PixelGrid grid = MakePixelGrid(*element, canvas);
    if (!grid.usable)
        return point;
    const Vector3f snapped = grid.Snap(Vector3f(point.x, point.y, 0.0f));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rect, UI::Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    const Rectf r = rect->GetRect();
    const PixelGrid grid = MakePixelGrid(*rect, canvas);
    if (!grid.usable)
        return r;
    // Each side is snapped at its midpoint and gives one coordinate, so the size can change. On an
    // unscaled grid starting at 0, a left of 0.4 and a width of 10.3 become 0 and 11.
    const Vector3f left = grid.Snap(Vector3f(r.x, r.y + r.height / 2, 0.0f));
    const Vector3f bottom = grid.Snap(Vector3f(r.x + r.width / 2, r.y, 0.0f));
    const Vector3f right = grid.Snap(Vector3f(r.x + r.width, r.y + r.height / 2, 0.0f));
    const Vector3f top = grid.Snap(Vector3f(r.x + r.width / 2, r.y + r.height, 0.0f));
    return Rectf{left.x, bottom.y, right.x - left.x, top.y - bottom.y};
}
}  // namespace RectTransformUtility
