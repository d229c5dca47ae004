#include "Runtime/Physics/PhysicsKitRaycast.h"

#include <cmath>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr float kBoxGrowth = 1e-5f;
constexpr float kShortestSegment = 1e-6f;

// Shapes of the layer mask, static ones only when asked; triggers are kept
// here and passed over when they are hit.
class BatchFilter final : public PhysicsKitQueryFilterCallback
{
public:
    explicit BatchFilter(uint32_t layerMask) : m_LayerMask(layerMask) {}
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData&, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor&) override
    {
        const uint32_t layer = shape.getQueryFilterData().word0 & 0xFF;
        return (m_LayerMask & (1u << (layer % 32))) != 0 ? eTOUCH : eNONE;
    }
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
    {
        return eTOUCH;
    }

private:
    uint32_t m_LayerMask;
};

// Gathers the overlap's shapes into the call's own buffer and stops once
// more than the batch holds have been seen.
class ShapeGather final : public PhysicsKitHitCallback
{
public:
    ShapeGather(PhysicsKitQueryHit* buffer, uint32_t size) : PhysicsKitHitCallback(buffer, size) {}
    bool processTouches(const PhysicsKitQueryHit* found, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (shapeCount == PhysicsKitRaycast::kBatchShapes)
            {
                overflow = true;
                return false;
            }
            shapes[shapeCount++] = found[i].shape;
        }
        return true;
    }
    const PhysicsKitShape* shapes[PhysicsKitRaycast::kBatchShapes];
    uint32_t shapeCount = 0;
    bool overflow = false;
};

// Passes over the trigger hits of a single cast and keeps the nearest other.
class NearestSolid final : public PhysicsKitHitCallback
{
public:
    NearestSolid(PhysicsKitQueryHit* buffer, uint32_t size) : PhysicsKitHitCallback(buffer, size) {}
    bool processTouches(const PhysicsKitQueryHit* found, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Collider* collider = static_cast<const Collider*>(found[i].shape->userData);
            if (collider != nullptr && collider->AcceptsTrigger() && collider->GetIsTrigger())
                continue;
            if (!has || found[i].distance < nearest.distance)
            {
                nearest = found[i];
                has = true;
            }
        }
        return true;
    }
    PhysicsKitQueryHit nearest;
    bool has = false;
};

struct Box
{
    PhysicsKitVec3 lo, hi;
    bool Meets(const Box& other) const
    {
        return lo.x <= other.hi.x && hi.x >= other.lo.x && lo.y <= other.hi.y && hi.y >= other.lo.y &&
               lo.z <= other.hi.z && hi.z >= other.lo.z;
    }
};

Box SegmentBox(const CollisionSegment& segment, float growth)
{
    const Vector3f& a = segment.start;
    const Vector3f& b = segment.end;
    return {{std::fmin(a.x, b.x) - growth, std::fmin(a.y, b.y) - growth, std::fmin(a.z, b.z) - growth},
            {std::fmax(a.x, b.x) + growth, std::fmax(a.y, b.y) + growth, std::fmax(a.z, b.z) + growth}};
}

void WriteHit(SegmentHit& out, size_t index, const PhysicsKitQueryHit& hit)
{
    const Collider* collider = static_cast<const Collider*>(hit.shape->userData);
    const Rigidbody* body = collider != nullptr ? collider->GetAttachedRigidbody() : nullptr;
    out.segmentIndex = (int32_t)index;
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
    out.rigidbodyInstanceID = body != nullptr ? body->GetInstanceID() : out.colliderInstanceID;
}

bool IsTriggerCollider(const PhysicsKitShape& shape)
{
    const Collider* collider = static_cast<const Collider*>(shape.userData);
    return collider != nullptr && collider->AcceptsTrigger() && collider->GetIsTrigger();
}

class ReadLock
{
public:
    explicit ReadLock(const PhysicsKitScene& scene) : m_Scene(scene) { m_Scene.lockRead(); }
    ~ReadLock() { m_Scene.unlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    const PhysicsKitScene& m_Scene;
};
}  // namespace

size_t PhysicsKitRaycast::BatchIntersect(const CollisionSegment* segments, size_t count, SegmentHit* hits,
                                         uint32_t layerMask, bool staticOnly)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr || segments == nullptr || hits == nullptr || count == 0)
        return 0;
    Box all = SegmentBox(segments[0], kBoxGrowth);
    for (size_t i = 1; i < count; ++i)
    {
        const Box box = SegmentBox(segments[i], kBoxGrowth);
        all.lo = {std::fmin(all.lo.x, box.lo.x), std::fmin(all.lo.y, box.lo.y), std::fmin(all.lo.z, box.lo.z)};
        all.hi = {std::fmax(all.hi.x, box.hi.x), std::fmax(all.hi.y, box.hi.y), std::fmax(all.hi.z, box.hi.z)};
    }
    const PhysicsKitVec3 centre{(all.lo.x + all.hi.x) * 0.5f, (all.lo.y + all.hi.y) * 0.5f,
                                (all.lo.z + all.hi.z) * 0.5f};
    const PhysicsKitVec3 half{(all.hi.x - all.lo.x) * 0.5f, (all.hi.y - all.lo.y) * 0.5f, (all.hi.z - all.lo.z) * 0.5f};
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) || !std::isfinite(half.x) ||
        !std::isfinite(half.y) || !std::isfinite(half.z))
        return 0;

    ReadLock lock(*scene);
    BatchFilter filter(layerMask);
    PhysicsKitQueryFilterData queryFilter;
    queryFilter.flags = (staticOnly ? eSTATIC : (eSTATIC | eDYNAMIC)) | ePREFILTER;
    PhysicsKitQueryHit touches[64];
    ShapeGather gather(touches, 64);
    scene->overlap(PhysicsKitGeometry::Box(half), {{0, 0, 0, 1}, centre}, gather, queryFilter, &filter);

    size_t written = 0;
    if (gather.overflow)
    {
        // Too many shapes for the batch: every segment is cast on its own.
        PhysicsKitQueryHit rayTouches[32];
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f delta = segments[i].end - segments[i].start;
            const float length = Magnitude(delta);
            if (!(length >= kShortestSegment) || !std::isfinite(length))
                continue;
            const Vector3f direction = delta / length;
            NearestSolid nearest(rayTouches, 32);
            scene->raycast({segments[i].start.x, segments[i].start.y, segments[i].start.z},
                           {direction.x, direction.y, direction.z}, length, nearest, ePOSITION | eNORMAL, queryFilter,
                           &filter);
            if (nearest.has)
                WriteHit(hits[written++], i, nearest.nearest);
        }
        return written;
    }

    Box shapeBoxes[kBatchShapes];
    for (uint32_t s = 0; s < gather.shapeCount; ++s)
    {
        const PhysicsKitShape& shape = *gather.shapes[s];
        PhysicsKitVec3 lo, hi;
        PhysicsKitGetWorldBounds(shape.getGeometry(), shape.getWorldPose(), 1.0f, lo, hi);
        shapeBoxes[s] = {{lo.x - kBoxGrowth, lo.y - kBoxGrowth, lo.z - kBoxGrowth},
                         {hi.x + kBoxGrowth, hi.y + kBoxGrowth, hi.z + kBoxGrowth}};
    }
    for (size_t i = 0; i < count; ++i)
    {
        const CollisionSegment& segment = segments[i];
        const Box box = SegmentBox(segment, kBoxGrowth);
        const Vector3f delta = segment.end - segment.start;
        const float length = Magnitude(delta);
        if (!(length >= kShortestSegment) || !std::isfinite(length))
            continue;
        const Vector3f direction = delta / length;
        const PhysicsKitVec3 origin{segment.start.x, segment.start.y, segment.start.z};
        const PhysicsKitVec3 unit{direction.x, direction.y, direction.z};
        PhysicsKitQueryHit best;
        float bestDistance = 0.0f;
        bool found = false;
        for (uint32_t s = 0; s < gather.shapeCount; ++s)
        {
            if (!shapeBoxes[s].Meets(box))
                continue;
            const PhysicsKitShape& shape = *gather.shapes[s];
            PhysicsKitQueryHit hit;
            if (!PhysicsKitRaycastGeometry(shape.getGeometry(), shape.getWorldPose(), origin, unit, length,
                                           ePOSITION | eNORMAL, hit))
                continue;
            if (IsTriggerCollider(shape))
                continue;
            const PhysicsKitVec3 d{hit.position.x - origin.x, hit.position.y - origin.y, hit.position.z - origin.z};
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!found || squared < bestDistance)
            {
                hit.shape = const_cast<PhysicsKitShape*>(&shape);
                hit.actor = shape.getActor();
                best = hit;
                bestDistance = squared;
                found = true;
            }
        }
        if (found)
            WriteHit(hits[written++], i, best);
    }
    return written;
}

bool PhysicsKitRaycast::Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHit& hit,
                                float distance)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->Raycast(origin, direction, hit, layerMask, distance);
}

void PhysicsKitRaycast::RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                   std::vector<RaycastHit>& hits, float distance)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    const PhysicsManager::RaycastHits& found = manager->RaycastAll(origin, direction, layerMask, distance);
    hits.insert(hits.end(), found.begin(), found.end());
}

Vantu::GameObject* PhysicsKitRaycast::GetHitTarget(Collider* collider)
{
    if (collider == nullptr)
        return nullptr;
    Rigidbody* body = collider->GetAttachedRigidbody();
    return body != nullptr ? body->GetGameObject() : collider->GetGameObject();
}
