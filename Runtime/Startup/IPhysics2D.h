#pragma once

// The 2D physics module's interface, as the player loop reaches it: one fixed
// step per fixed time step and one pose update per frame for the bodies that
// interpolate. The module publishes it when it starts; without a 2D physics
// module there is none.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
};
