#pragma once

#include "Runtime/Startup/IRaycast.h"

// The physics' IRaycast, made when the kit starts and gone when it stops.
class PhysicsKitRaycast final : public IRaycast
{
public:
    // Casts every segment against the shapes that one scene overlap of the
    // batch's box finds (at most kBatchShapes); with more shapes than that,
    // each segment is cast through the scene instead. Takes the scene's read
    // lock, so worker threads may call it while no step runs.
    size_t BatchIntersect(const CollisionSegment* segments, size_t count, SegmentHit* hits, uint32_t layerMask,
                          bool staticOnly) override;
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHit& hit,
                 float distance) override;
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                    std::vector<RaycastHit>& hits, float distance) override;
    Vantu::GameObject* GetHitTarget(Collider* collider) override;

    enum
    {
        kBatchShapes = 256
    };
};
