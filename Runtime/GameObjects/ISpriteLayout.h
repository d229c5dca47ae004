#pragma once

#include "Runtime/Math/Vector2.h"

namespace Vantu
{
class Component;
}

// What a rect transform reads of the sprite of a sprite renderer on its game
// object: the sprite's rectangle in pixels, its pixels per unit and the
// lower-left corner of its bounds.
struct SpriteLayoutInfo
{
    float rectWidth;
    float rectHeight;
    float pixelsPerUnit;
    Vector2f boundsMin;
};

// What a rect transform asks of the sprite renderers when it is reset on a
// game object that has one. Implemented by the sprite renderer's module
// (Runtime/Renderers), which registers it in the module interface registry
// when it starts. Without it no renderer has a sprite: the rect transform
// takes a size of one unit.
class ISpriteLayout
{
public:
    // Fills the info of the renderer's sprite; false when it has none.
    virtual bool GetSpriteLayout(Vantu::Component& spriteRenderer, SpriteLayoutInfo& info) = 0;

protected:
    ~ISpriteLayout() = default;
};
