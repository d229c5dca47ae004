// The ray, capsule-sweep and sphere-overlap queries of the physics manager.

#include <cfloat>
#include <cmath>

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
// The one filter every query runs: layer mask, triggers and ignored pairs,
// and no hit for a shape the query starts inside.
class CastFilter final : public PhysicsKitQueryFilterCallback
{
public:
    // With "block" set, an accepted shape counts as a blocking hit, which serves the queries that
    // want one answer. Without it, accepted shapes are touches, which the callbacks below collect.
    CastFilter(uint32_t layerMask, bool block, bool hitTriggers)
        : m_LayerMask(layerMask), m_Block(block), m_HitTriggers(hitTriggers)
    {
    }

    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& queryData, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor&) override
    {
        if (!m_HitTriggers && (shape.getFlags() & eTRIGGER_SHAPE) != 0)
            return eNONE;
        const PhysicsKitFilterData data = shape.getQueryFilterData();
        // The layer is the low byte of word0. Layer 9 tests bit 9, mask 0x200; the remainder keeps
        // the shift below 32, so a stored 33 would test bit 1.
        if ((m_LayerMask & (1u << ((data.word0 & 0xFF) % 32))) == 0 ||
            PhysicsManager::IsColliderPairIgnored(queryData, data))
            return eNONE;
        return m_Block ? eBLOCK : eTOUCH;
    }

    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit& hit) override
    {
        // Written as a negated comparison so that a NaN distance is dropped along with 0 and
        // negative ones.
        if (!(hit.distance > 0.0f))
            return eNONE;
        return m_Block ? eBLOCK : eTOUCH;
    }

private:
    uint32_t m_LayerMask;
    bool m_Block;
    bool m_HitTriggers;
};

PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// The ray queries take an infinite length as the longest finite one; a NaN
// length or direction finds nothing.
bool RayIsValid(const Vector3f& origin, const Vector3f& direction, float& distance)
{
    if (std::isnan(distance) || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) ||
        !std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        return false;
    // Only positive infinity is replaced. Negative infinity, like any negative length, fails the
    // test below, while a length of 0 passes.
    if (distance == INFINITY)
        distance = FLT_MAX;
    return distance >= 0.0f;
}

// Fills everything except the texture coordinates, which are set to zero; the ray queries write
// them afterwards. The collider comes from the shape's user data.
void ConvertRaycastHit(const PhysicsKitQueryHit& hit, RaycastHit& out)
{
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.faceID = hit.faceIndex;
    out.distance = hit.distance;
    out.uv = Vector2f(0.0f, 0.0f);
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// Static and dynamic shapes are both searched and the pre-filter is always on; callers add the
// post-filter or any-hit flag.
PhysicsKitQueryFilterData QueryFilter(uint32_t extraFlags)
{
    PhysicsKitQueryFilterData filter;
    filter.flags = eSTATIC | eDYNAMIC | ePREFILTER | extraFlags;
    return filter;
}

const uint32_t kHitFlags = ePOSITION | eNORMAL | eDISTANCE | eUV;

// Turns batches of touches into RaycastHit entries. Each batch is appended, so more hits than the
// buffer holds still end up in one vector, in the order delivered and not sorted by distance.
class RaycastCallback final : public PhysicsKitHitCallback
{
public:
    RaycastCallback(PhysicsKitQueryHit* buffer, uint32_t size, PhysicsManager::RaycastHits& out)
        : PhysicsKitHitCallback(buffer, size), m_Out(out)
    {
    }
    bool processTouches(const PhysicsKitQueryHit* hits, uint32_t count) override
    {
        m_Out.reserve(m_Out.size() + count);
        for (uint32_t i = 0; i < count; ++i)
        {
            RaycastHit hit;
            ConvertRaycastHit(hits[i], hit);
            hit.uv = Vector2f(hits[i].u, hits[i].v);
            m_Out.push_back(hit);
        }
        return true;
    }

private:
    PhysicsManager::RaycastHits& m_Out;
};

// Adds one collider per reported shape and does not look for duplicates.
class OverlapCallback final : public PhysicsKitHitCallback
{
public:
    OverlapCallback(PhysicsKitQueryHit* buffer, uint32_t size, PhysicsManager::Colliders& out)
        : PhysicsKitHitCallback(buffer, size), m_Out(out)
    {
    }
    bool processTouches(const PhysicsKitQueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Out.push_back(static_cast<Collider*>(hits[i].shape->userData));
        return true;
    }

private:
    PhysicsManager::Colliders& m_Out;
};
}  // namespace

bool PhysicsManager::Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
                             float distance)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr || !RayIsValid(origin, direction, distance))
        return false;
    CastFilter filter(layerMask, true, m_RaycastsHitTriggers);
    // No touch buffer is needed, because the filter reports blocks and the single block has its
    // own place in the callback.
    PhysicsKitHitCallback single(nullptr, 0);
    scene->raycast(ToKit(origin), ToKit(direction), distance, single, kHitFlags, QueryFilter(ePOSTFILTER), &filter);
    if (!single.hasBlock)
        return false;
    // The caller's hit is written only on success; a miss leaves it untouched.
    ConvertRaycastHit(single.block, hit);
    hit.uv = Vector2f(single.block.u, single.block.v);
    return true;
}

bool PhysicsManager::RaycastTest(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, float distance)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr || !RayIsValid(origin, direction, distance))
        return false;
    CastFilter filter(layerMask, true, m_RaycastsHitTriggers);
    PhysicsKitHitCallback single(nullptr, 0);
    // With eANY_HIT the query may stop at the first accepted hit, which need not be the nearest.
    // That is enough here, since only yes or no is returned.
    scene->raycast(ToKit(origin), ToKit(direction), distance, single, 0, QueryFilter(ePOSTFILTER | eANY_HIT), &filter);
    return single.hasBlock;
}

const PhysicsManager::RaycastHits& PhysicsManager::RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                              uint32_t layerMask, float distance)
{
    // Cleared before the checks, so a refused query returns an empty list and not the previous
    // hits.
    m_RaycastHits.clear();
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr || !RayIsValid(origin, direction, distance))
        return m_RaycastHits;
    CastFilter filter(layerMask, false, m_RaycastsHitTriggers);
    RaycastCallback hits(m_RaycastTouches.data(), (uint32_t)m_RaycastTouches.size(), m_RaycastHits);
    scene->raycast(ToKit(origin), ToKit(direction), distance, hits, kHitFlags, QueryFilter(ePOSTFILTER), &filter);
    return m_RaycastHits;
}

bool PhysicsManager::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius,
                                 const Vector3f& direction, RaycastHit& hit, uint32_t layerMask, float distance)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    // RayIsValid covers the first point, the direction and the length; the second point is checked
    // here. The negated comparison refuses a NaN radius as well as 0 and negative ones.
    if (scene == nullptr || !RayIsValid(point1, direction, distance) || !std::isfinite(point2.x) ||
        !std::isfinite(point2.y) || !std::isfinite(point2.z) || !(radius > 0.0f))
        return false;
    // The capsule of the segment: the shortest turn of the x axis onto it,
    // or a half turn about z when the segment points along -x or is a point.
    const Vector3f d = point2 - point1;
    const float length = Magnitude(d);
    Quaternionf rotation(0.0f, 0.0f, 1.0f, 0.0f);
    // The quaternion is the cross product of the x axis and d, with length + d.x as its w. For
    // points (0, 0, 0) and (0, 2, 0) it is (0, 0, 2, 2), normalized to a quarter turn about z. For
    // d = (-2, 0, 0) all four parts are 0 and cannot be normalized, hence the threshold and the
    // preset half turn.
    if (length + d.x >= 1e-4f)
        rotation = Normalize(Quaternionf(0.0f, -d.z, d.y, length + d.x));
    const Vector3f centre = (point1 + point2) * 0.5f;
    const PhysicsKitTransform pose{{rotation.x, rotation.y, rotation.z, rotation.w}, ToKit(centre)};
    CastFilter filter(layerMask, true, m_RaycastsHitTriggers);
    PhysicsKitHitCallback single(nullptr, 0);
    // The capsule takes half the segment's length, measured without the round ends, and is placed
    // at the midpoint. In the example above that is 1, centred on (0, 1, 0).
    scene->sweep(PhysicsKitGeometry::Capsule(radius, length * 0.5f), pose, ToKit(direction), distance, single,
                 kHitFlags, QueryFilter(ePOSTFILTER), &filter, 0.0f);
    if (!single.hasBlock)
        return false;
    // The texture coordinates stay at zero for a sweep.
    ConvertRaycastHit(single.block, hit);
    return true;
}

const PhysicsManager::Colliders& PhysicsManager::OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask)
{
    m_OverlapColliders.clear();
    PhysicsKitScene* scene = GetPhysicsScene();
    // Unlike the capsule sweep, a radius of 0 is allowed here and tests a single point. NaN and
    // negative values give an empty list.
    if (scene == nullptr || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z) ||
        !(radius >= 0.0f))
        return m_OverlapColliders;
    CastFilter filter(layerMask, false, m_RaycastsHitTriggers);
    OverlapCallback hits(m_OverlapTouches.data(), (uint32_t)m_OverlapTouches.size(), m_OverlapColliders);
    // The post-filter is not requested: it drops hits at distance 0, and an overlap has no travel
    // distance to judge. The layer, trigger and ignored-pair tests of the pre-filter still apply.
    scene->overlap(PhysicsKitGeometry::Sphere(radius), {{0, 0, 0, 1}, ToKit(centre)}, hits, QueryFilter(0), &filter);
    return m_OverlapColliders;
}
