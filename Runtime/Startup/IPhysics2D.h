#pragma once

// The 2D physics module's interface, as the player loop reaches it: one fixed
// step per fixed time step and one pose update per frame for the bodies that
// interpolate. The module publishes it when it starts; without a 2D physics
// module there is none.
struct PhysicsCollision2D;
struct ScriptingObject;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
    // The managed "Collision2D" for a collision message being delivered; null
    // without a script runtime.
    virtual ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D& collision) = 0;
};
