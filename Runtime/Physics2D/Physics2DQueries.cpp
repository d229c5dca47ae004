/*
 * Answers ray and point queries against the Box2D world with hits per collider, not per fixture.
 * The entry points turn a ray into a flat segment and a depth range, a query object passes itself
 * through Box2D's callback, and ReportFixture filters and collects into the caller's vector. Point
 * overlap also serves the ray query, supplying the colliders that the ray starts in. The ray with
 * a z component takes the flat hits as candidates and tests each again where it crosses the
 * collider's plane.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"

namespace
{
// Segments shorter than this are not cast: only start-in-collider hits remain.
const float kMinimumSegmentLengthSquared = 1.4210855e-14f;
// Stands in for an infinite distance, since Box2D needs a finite end point.
const float kUnboundedLength = 100000.0f;

bool HitsTriggers()
{
    // Without settings both of these options count as switched on.
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetRaycastsHitTriggers();
}

bool StartsInColliders()
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetRaycastsStartInColliders();
}

bool DepthOf(const Collider2D& collider, float& z)
{
    Vantu::GameObject* gameObject = collider.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // On failure z is left as the caller set it.
    if (transform == nullptr)
        return false;
    z = transform->GetPosition().z;
    return true;
}

// The collider of a fixture when it passes the layer mask and the depth range.
Collider2D* PassingCollider(b2Fixture* fixture, int layerMask, const DepthRange2D& depth, float* zOut = nullptr)
{
    Collider2D* collider = Box2DAdapter::GetFixtureOwner(fixture);
    if (collider == nullptr)
        return nullptr;
    Vantu::GameObject* gameObject = collider->GetGameObject();
    float z = 0.0f;
    // Masking with 31 keeps the shift within 32 bits. Layer 5 tests bit 5, so a layer mask of 32
    // accepts it.
    if (gameObject == nullptr || ((1u << (gameObject->GetLayer() & 31)) & (uint32_t)layerMask) == 0)
        return nullptr;
    // The transform's world position is only needed for a bounded range.
    if ((!depth.IsUnbounded() || zOut != nullptr) && (!DepthOf(*collider, z) || !depth.Contains(z)))
        return nullptr;
    if (zOut != nullptr)
        *zOut = z;
    return collider;
}

float ColliderZ(const Collider2D* collider)
{
    // A collider without a transform counts as lying at depth 0, which keeps the sorts below well
    // defined.
    float z = 0.0f;
    DepthOf(*collider, z);
    return z;
}

bool IsFinite(Vector2f v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
}  // namespace

DepthRange2D::DepthRange2D(float low, float high)
{
    // Infinite bounds become the largest finite values, and bounds given in reverse are swapped,
    // so (5, -2) becomes the range -2 to 5.
    if (low == -INFINITY)
        low = -FLT_MAX;
    if (high == INFINITY)
        high = FLT_MAX;
    if (!(low < high))
        std::swap(low, high);
    minimum = low;
    maximum = high;
}

Raycast2DQuery::Raycast2DQuery(Vector2f start, Vector2f end, int layerMask, DepthRange2D depth, RaycastHits2D& results)
    : m_Start(start),
      m_End(end),
      m_LayerMask(layerMask),
      m_Depth(depth),
      m_Results(results),
      m_HitTriggers(HitsTriggers())
{
}

int Raycast2DQuery::RunNearest()
{
    m_Nearest = true;
    m_Results.clear();
    if (!IsFinite(m_Start) || !IsFinite(m_End))
        return 0;
    const Vector2f delta = m_End - m_Start;
    const float lengthSquared = delta.x * delta.x + delta.y * delta.y;
    // Start-in-collider hits and segments too short to cast are left to Run, which honours
    // m_Nearest. Written with a negation so that a NaN length also goes there.
    if (StartsInColliders() || !(lengthSquared > kMinimumSegmentLengthSquared))
        return Run();
    // No sort is needed after this cast, because ReportFixture keeps a single hit in nearest mode.
    Box2DAdapter::RayCast(
        GetBox2DWorld(), m_Start, m_End,
        [](void* self, b2Fixture* fixture, Vector2f point, Vector2f normal, float fraction)
        { return static_cast<Raycast2DQuery*>(self)->ReportFixture(fixture, point, normal, fraction); },
        this);
    return (int)m_Results.size();
}

int Raycast2DQuery::Run()
{
    m_Results.clear();
    if (!IsFinite(m_Start) || !IsFinite(m_End))
        return 0;
    const Vector2f delta = m_End - m_Start;
    const float lengthSquared = delta.x * delta.x + delta.y * delta.y;
    if (StartsInColliders())
    {
        Colliders2D inside;
        OverlapPointQuery2D(m_Start, m_LayerMask, m_Depth, inside).Run();
        // Nothing comes before a start inside: the nearest needs no cast.
        if (m_Nearest && !inside.empty())
            inside.resize(1);
        // A hit at the start has no surface, so its normal points back along the ray: a segment of
        // (3, 4) gives (-0.6, -0.8). Without a usable direction it stays zero.
        Vector2f back(0.0f, 0.0f);
        if (lengthSquared > kMinimumSegmentLengthSquared)
        {
            const float length = std::sqrt(lengthSquared);
            back = Vector2f(-delta.x / length, -delta.y / length);
        }
        for (Collider2D* collider : inside)
            m_Results.push_back(RaycastHit2D{m_Start, m_Start, back, 0.0f, 0.0f, collider});
    }
    // In nearest mode a start inside a collider already settles the answer, so the cast is
    // skipped.
    if (lengthSquared > kMinimumSegmentLengthSquared && !(m_Nearest && !m_Results.empty()))
    {
        Box2DAdapter::RayCast(
            GetBox2DWorld(), m_Start, m_End,
            [](void* self, b2Fixture* fixture, Vector2f point, Vector2f normal, float fraction)
            { return static_cast<Raycast2DQuery*>(self)->ReportFixture(fixture, point, normal, fraction); },
            this);
    }
    // Being stable, the sort leaves the hits at fraction 0 in the depth order the overlap query
    // gave them.
    std::stable_sort(m_Results.begin(), m_Results.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.m_Fraction < b.m_Fraction; });
    return (int)m_Results.size();
}

float Raycast2DQuery::ReportFixture(b2Fixture* fixture, Vector2f point, Vector2f normal, float fraction)
{
    // Box2D reads the returned value: -1 ignores this fixture, a fraction shortens the ray to it,
    // and 1 carries on at full length.
    if (!m_HitTriggers && Box2DAdapter::IsSensor(fixture))
        return -1.0f;
    Collider2D* collider = PassingCollider(fixture, m_LayerMask, m_Depth);
    if (collider == nullptr)
        return -1.0f;
    if (m_Nearest)
    {
        // The cast is shortened to each nearer hit, so the last one kept is the nearest.
        const Vector2f offset = point - m_Start;
        const float distance = fraction > 0.0f ? std::sqrt(offset.x * offset.x + offset.y * offset.y) : 0.0f;
        m_Results.assign(1, RaycastHit2D{point, point, normal, distance, fraction, collider});
        return fraction;
    }
    const Vector2f offset = point - m_Start;
    const float distance = fraction > 0.0f ? std::sqrt(offset.x * offset.x + offset.y * offset.y) : 0.0f;
    // A collider may own several fixtures, so an earlier hit on it is replaced if this one is
    // nearer and otherwise kept, giving one entry per collider.
    for (RaycastHit2D& hit : m_Results)
    {
        if (hit.m_Collider != collider)
            continue;
        // A start-in-collider hit stays: nothing comes before fraction 0.
        if (fraction < hit.m_Fraction)
            hit = RaycastHit2D{point, point, normal, distance, fraction, collider};
        return 1.0f;
    }
    m_Results.push_back(RaycastHit2D{point, point, normal, distance, fraction, collider});
    return 1.0f;
}

OverlapPointQuery2D::OverlapPointQuery2D(Vector2f point, int layerMask, DepthRange2D depth, Colliders2D& results)
    : m_Point(point), m_LayerMask(layerMask), m_Depth(depth), m_Results(results), m_HitTriggers(HitsTriggers())
{
}

int OverlapPointQuery2D::Run()
{
    m_Results.clear();
    // The box has no size, so it selects fixtures whose bounds contain the point; ReportFixture
    // then tests the exact shape.
    Box2DAdapter::QueryBox(
        GetBox2DWorld(), m_Point, m_Point,
        [](void* self, b2Fixture* fixture) { return static_cast<OverlapPointQuery2D*>(self)->ReportFixture(fixture); },
        this);
    // Lowest z first, which also decides the collider a nearest ray keeps when it starts inside
    // several.
    std::stable_sort(m_Results.begin(), m_Results.end(),
                     [](const Collider2D* a, const Collider2D* b) { return ColliderZ(a) < ColliderZ(b); });
    return (int)m_Results.size();
}

bool OverlapPointQuery2D::ReportFixture(b2Fixture* fixture)
{
    if (!m_HitTriggers && Box2DAdapter::IsSensor(fixture))
        return true;
    Collider2D* collider = PassingCollider(fixture, m_LayerMask, m_Depth);
    // Returning true continues the query. A collider already found through another fixture is not
    // added twice.
    if (collider == nullptr || std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    if (Box2DAdapter::TestPoint(fixture, m_Point))
        m_Results.push_back(collider);
    return true;
}

int Physics2DScriptRaycast(Vector2f origin, Vector2f direction, float distance, int layerMask, float minimumDepth,
                           float maximumDepth, RaycastHits2D& results, bool nearestOnly)
{
    results.clear();
    if (!IsFinite(origin) || !IsFinite(direction))
        return 0;
    const float directionLength = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero direction stays zero and puts the end on the origin, which leaves only
    // start-in-collider hits.
    if (directionLength > 0.0f)
        direction = Vector2f(direction.x / directionLength, direction.y / directionLength);
    const bool unbounded = !std::isfinite(distance);
    const float length = unbounded ? kUnboundedLength : distance;
    Vector2f end(origin.x + direction.x * length, origin.y + direction.y * length);
    // A finite but huge distance can overflow the end point; the unbounded length is used in its
    // place.
    if (!IsFinite(end - origin))
        end = Vector2f(origin.x + direction.x * kUnboundedLength, origin.y + direction.y * kUnboundedLength);
    Raycast2DQuery query(origin, end, layerMask, DepthRange2D(minimumDepth, maximumDepth), results);
    if (nearestOnly)
        query.RunNearest();
    else
        query.Run();
    // For an unbounded ray the fraction is turned back into a length: 0.0002 of 100000 becomes 20.
    if (unbounded)
        for (RaycastHit2D& hit : results)
            hit.m_Fraction *= kUnboundedLength;
    return (int)results.size();
}

int Physics2DRaycastRay(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHits2D& results,
                        float maximumDistance)
{
    results.clear();
    const float directionLength =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A zero, NaN or overflowing direction cannot be normalized, so it finds nothing.
    if (!(directionLength > 0.0f) || !std::isfinite(directionLength) || !std::isfinite(origin.x) ||
        !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return 0;
    const Vector3f u(direction.x / directionLength, direction.y / directionLength, direction.z / directionLength);
    const bool unbounded = !std::isfinite(maximumDistance);
    const float length = unbounded ? kUnboundedLength : maximumDistance;
    const float scale = unbounded ? 1.0f : 1.0f / maximumDistance;
    const float zEnd = origin.z + length * u.z;
    // Colliders lie in planes of constant z, and a ray that gains no depth crosses none of them.
    if (std::fabs(origin.z - zEnd) <= 0.000001f)
        return 0;
    RaycastHits2D hits;
    // The ray's z span serves as the depth filter, so only colliders between its two ends become
    // candidates. A ray straight along z has no length in the plane and relies on the
    // start-in-collider test alone.
    Raycast2DQuery(Vector2f(origin.x, origin.y), Vector2f(origin.x + length * u.x, origin.y + length * u.y), layerMask,
                   DepthRange2D(origin.z, zEnd), hits)
        .Run();
    const bool towardsPositiveZ = zEnd > origin.z;
    std::stable_sort(hits.begin(), hits.end(),
                     [towardsPositiveZ](const RaycastHit2D& a, const RaycastHit2D& b)
                     {
                         const float za = ColliderZ(a.m_Collider);
                         const float zb = ColliderZ(b.m_Collider);
                         // Sorted in the order the ray reaches the planes: rising z when it
                         // travels up, falling z when it travels down.
                         return towardsPositiveZ ? za < zb : za > zb;
                     });
    for (RaycastHit2D& hit : hits)
    {
        // Where the ray crosses the collider's plane, ahead of the origin.
        if (std::fabs(u.z) <= 0.000001f)
            continue;
        // Length along the ray to the collider's plane: from z -10 with u.z at 0.5, a collider at
        // z 0 gives 20. Planes at or behind the origin are dropped.
        const float t = (ColliderZ(hit.m_Collider) - origin.z) / u.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f crossing(origin.x + t * u.x, origin.y + t * u.y);
        // The flat cast only showed that the ray's shadow touches the collider; this checks the
        // actual crossing point.
        if (!hit.m_Collider->OverlapPoint(crossing))
            continue;
        hit.m_Point = crossing;
        hit.m_Distance = t * scale;
        hit.m_Fraction = t * scale;
        results.push_back(hit);
    }
    return (int)results.size();
}
