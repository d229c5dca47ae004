#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Position, rotation, velocity and angular velocity of a rigid body, in that
// order: what IPhysics reads and sets for the modules that must not include
// the physics module (network views stream it).
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};
