#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantu
{
class GameObject;
}
class Collider;
struct CollisionSegment;
struct RaycastHit;
struct SegmentHit;
struct Vector3f;

// The 3D physics' scene casts as other modules reach them (particles, UI).
// The physics publishes it while its kit runs; without it there is none.
class IRaycast
{
public:
    virtual ~IRaycast() {}
    // The nearest hit of every segment that hits, written in segment order
    // into hits (room for count); returns how many were written. Safe to call
    // from several threads at once.
    virtual size_t BatchIntersect(const CollisionSegment* segments, size_t count, SegmentHit* hits, uint32_t layerMask,
                                  bool staticOnly) = 0;
    // The scene's nearest hit along a unit direction (not normalised here).
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHit& hit,
                         float distance) = 0;
    // Every hit along the ray, appended to hits.
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                            std::vector<RaycastHit>& hits, float distance) = 0;
    // The game object of the collider's attached rigid body, else its own;
    // null for no collider.
    virtual Vantu::GameObject* GetHitTarget(Collider* collider) = 0;
};
