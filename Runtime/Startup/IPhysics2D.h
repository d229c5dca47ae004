#pragma once

// The 2D physics module's interface, as the player loop reaches it: one fixed
// step per fixed time step and one pose update per frame for the bodies that
// interpolate. The module publishes it when it starts; without a 2D physics
// module there is none.

namespace Vantu
{
class GameObject;
}
struct PhysicsCollision2D;
struct RaycastHit2D;
struct ScriptingObject;
struct Vector3f;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
    // The managed "Collision2D" for a collision message being delivered; null
    // without a script runtime.
    virtual ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D& collision) = 0;
    // The nearest collider a 3D ray (origin, direction) meets in its plane,
    // within the distance (infinite: 100000); false without one.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHit2D& hit,
                         float maximumDistance) = 0;
    // The object to tell of a hit: the collider's rigid body's game object,
    // else the collider's; null for a hit without a collider.
    virtual Vantu::GameObject* GetHitTarget(const RaycastHit2D& hit) = 0;
};
