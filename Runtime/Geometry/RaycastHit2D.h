#pragma once

#include "Runtime/Math/Vector2.h"

class Collider2D;

// One collider a 2D query met; the managed value type has the same layout
// with the collider as its wrapper. Below the 2D physics so that the cameras'
// mouse-event casts can take a hit through IPhysics2D.
struct RaycastHit2D
{
    // The point as the cast reported it.
    Vector2f m_Centroid;
    Vector2f m_Point;
    Vector2f m_Normal;
    // From the start of the segment; 0 for a start inside the collider.
    float m_Distance;
    // 0 at the start of the segment, 1 at its end.
    float m_Fraction;
    Collider2D* m_Collider;
};
