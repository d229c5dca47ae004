#pragma once

namespace Vantu
{
class GameObject;
}
class Sprite;

// What code below the renderers (the 2D polygon collider fitting itself to
// a sprite's outline) asks of the sprite renderer on a game object. The
// sprite renderer registers it in the module interface registry at its class
// set-up; without it no game object shows a sprite.
class ISpriteRendererQuery
{
public:
    // The sprite of the game object's sprite renderer; null without a sprite
    // renderer or when its sprite does not resolve.
    virtual Sprite* GetRenderedSprite(const Vantu::GameObject& gameObject) = 0;

protected:
    ~ISpriteRendererQuery() = default;
};
