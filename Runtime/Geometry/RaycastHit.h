#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider;

// One hit of a 3D ray or sweep, laid out like the scripts' hit record. Below
// the physics so that the cameras' mouse-event casts can take a hit through
// IRaycast.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    Collider* collider;
};
