#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

// One segment of a batch of world-collision casts: from start to end, with a
// word of the caller's own that the cast does not read (the particle
// collision keeps its particle index there).
struct CollisionSegment
{
    Vector3f start;
    Vector3f end;
    uint32_t userWord;
};

// The nearest hit of one segment of a batch.
struct SegmentHit
{
    int32_t segmentIndex;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    // The collider's attached rigid body, or the collider itself without one.
    int32_t rigidbodyInstanceID;
};
