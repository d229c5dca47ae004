#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Sprites/Sprite.h"

void Sprite::GenerateOutline(Sprite*, int, int, Polygon2D&, int, float)
{
    // A sprite carries no texture of its own yet, so there are no pixels to
    // trace: the paths stay as the caller left them, as for any sprite
    // without a texture.
}

// Defined beside the outline tracer it drives: the collider's path list sits
// below the sprites, which it must not include.
void Polygon2D::GenerateFromSprite(Sprite* sprite, const Vector2f& offset, int alphaThreshold, int holeFlag,
                                   float detail)
{
    ResizePaths(0);
    Sprite::GenerateOutline(sprite, alphaThreshold, holeFlag, *this, 0, detail);
    // A NaN offset counts as a shift, like any non-zero one.
    if (!(offset.x == 0.0f) || !(offset.y == 0.0f))
    {
        for (Path& path : m_Paths)
            for (Vector2f& point : path)
            {
                point.x += offset.x;
                point.y += offset.y;
            }
    }
}
