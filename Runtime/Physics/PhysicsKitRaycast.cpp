#include "Runtime/Physics/PhysicsKitRaycast.h"

#include <algorithm>
#include <cmath>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
};

inline float Lesser(float a, float b)
{
    return a < b ? a : b;
}

inline float Greater(float a, float b)
{
    return a > b ? a : b;
}

Box SegmentBox(const CollisionSegment& segment, float growth)
{
    const Vector3f& a = segment.start;
    const Vector3f& b = segment.end;
    return {{Lesser(a.x, b.x) - growth, Lesser(a.y, b.y) - growth, Lesser(a.z, b.z) - growth},
            {Greater(a.x, b.x) + growth, Greater(a.y, b.y) + growth, Greater(a.z, b.z) + growth}};
}

// The shapes' boxes side by side per bound, so that one segment meets four
// of them per step.
struct ShapeBounds
{
    alignas(16) float loX[PhysicsKitRaycast::kBatchShapes];
    alignas(16) float loY[PhysicsKitRaycast::kBatchShapes];
    alignas(16) float loZ[PhysicsKitRaycast::kBatchShapes];
    alignas(16) float hiX[PhysicsKitRaycast::kBatchShapes];
    alignas(16) float hiY[PhysicsKitRaycast::kBatchShapes];
    alignas(16) float hiZ[PhysicsKitRaycast::kBatchShapes];
    PhysicsKitTransform pose[PhysicsKitRaycast::kBatchShapes];
    // Copied once per batch: the shape hands its geometry out by value.
    PhysicsKitGeometry geometry[PhysicsKitRaycast::kBatchShapes];
    // Looked up once per batch, not once per hit. A shape that is a trigger
    // or whose geometry is not valid is never cast against.
    bool skip[PhysicsKitRaycast::kBatchShapes];
    int32_t colliderID[PhysicsKitRaycast::kBatchShapes];
    int32_t rigidbodyID[PhysicsKitRaycast::kBatchShapes];
};

constexpr uint32_t kMeetWords = (PhysicsKitRaycast::kBatchShapes + 63) / 64;

// Bit s of meets = whether shape s's box meets the box, for a count of shapes
// that is a multiple of four; returns whether any does. As bits, a segment
// visits only the shapes it meets instead of stepping over every other.
int MarkMeetingShapes(const ShapeBounds& b, uint32_t count, const Box& box, uint64_t meets[kMeetWords])
{
    for (uint32_t w = 0; w < kMeetWords; ++w)
        meets[w] = 0;
    int any = 0;
#if defined(__SSE2__)
    const __m128 lox = _mm_set1_ps(box.lo.x), loy = _mm_set1_ps(box.lo.y), loz = _mm_set1_ps(box.lo.z);
    const __m128 hix = _mm_set1_ps(box.hi.x), hiy = _mm_set1_ps(box.hi.y), hiz = _mm_set1_ps(box.hi.z);
    for (uint32_t s = 0; s < count; s += 4)
    {
        __m128 m = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.loX + s), hix), _mm_cmpge_ps(_mm_load_ps(b.hiX + s), lox));
        m = _mm_and_ps(
            m, _mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.loY + s), hiy), _mm_cmpge_ps(_mm_load_ps(b.hiY + s), loy)));
        m = _mm_and_ps(
            m, _mm_and_ps(_mm_cmple_ps(_mm_load_ps(b.loZ + s), hiz), _mm_cmpge_ps(_mm_load_ps(b.hiZ + s), loz)));
        const int bits = _mm_movemask_ps(m);
        meets[s >> 6] |= (uint64_t)bits << (s & 63);
        any |= bits;
    }
#else
    for (uint32_t s = 0; s < count; ++s)
    {
        const uint64_t meet = (uint64_t)((b.loX[s] <= box.hi.x) & (b.hiX[s] >= box.lo.x) & (b.loY[s] <= box.hi.y) &
                                         (b.hiY[s] >= box.lo.y) & (b.loZ[s] <= box.hi.z) & (b.hiZ[s] >= box.lo.z));
        meets[s >> 6] |= meet << (s & 63);
        any |= (int)meet;
    }
#endif
    return any;
}

// Whether shape s's box meets the box, by the same comparisons as above.
inline bool ShapeMeets(const ShapeBounds& b, uint32_t s, const Box& box)
{
    return (b.loX[s] <= box.hi.x) & (b.hiX[s] >= box.lo.x) & (b.loY[s] <= box.hi.y) & (b.hiY[s] >= box.lo.y) &
           (b.loZ[s] <= box.hi.z) & (b.hiZ[s] >= box.lo.z);
}

// A coarse grid over the batch's box on its two widest axes, each cell
// holding the bits of the shapes whose boxes reach into it. A short segment
// then tests only the shapes of the cell or few cells it lies in, not every
// shape of the batch. The cell of a coordinate only grows with it, so a shape
// whose box meets a segment's box shares at least one cell with it; the
// exact test above still decides.
class ShapeGrid
{
public:
    static constexpr int kCells = 16;
    // A segment box over more cells than this tests every shape instead.
    static constexpr int kMostCells = 4;

    ShapeGrid(const Box& all, const ShapeBounds& bounds, uint32_t shapeCount)
        : m_Words((shapeCount + 63) / 64)
    {
        const float extent[3] = {all.hi.x - all.lo.x, all.hi.y - all.lo.y, all.hi.z - all.lo.z};
        // The two widest axes; the third is left to the exact test.
        int narrow = 0;
        for (int a = 1; a < 3; ++a)
            if (extent[a] < extent[narrow])
                narrow = a;
        m_Axis[0] = narrow == 0 ? 1 : 0;
        m_Axis[1] = narrow == 2 ? 1 : 2;
        const float lo[3] = {all.lo.x, all.lo.y, all.lo.z};
        for (int k = 0; k < 2; ++k)
        {
            m_Origin[k] = lo[m_Axis[k]];
            const float e = extent[m_Axis[k]];
            m_Scale[k] = e > 0.0f && std::isfinite(e) ? (float)kCells / e : 0.0f;
        }
        for (int c = 0; c < kCells * kCells; ++c)
            for (uint32_t w = 0; w < m_Words; ++w)
                m_Bits[c][w] = 0;
        const float* los[3] = {bounds.loX, bounds.loY, bounds.loZ};
        const float* his[3] = {bounds.hiX, bounds.hiY, bounds.hiZ};
        for (uint32_t s = 0; s < shapeCount; ++s)
        {
            const int u0 = Cell(0, los[m_Axis[0]][s]), u1 = Cell(0, his[m_Axis[0]][s]);
            const int v0 = Cell(1, los[m_Axis[1]][s]), v1 = Cell(1, his[m_Axis[1]][s]);
            for (int v = v0; v <= v1; ++v)
                for (int u = u0; u <= u1; ++u)
                    m_Bits[v * kCells + u][s >> 6] |= uint64_t(1) << (s & 63);
        }
    }

    // The meeting bits of the shapes in the box's cells, each through the
    // exact test; false when the box covers too many cells to be worth it.
    bool MarkMeetingShapes(const ShapeBounds& bounds, const Box& box, uint64_t meets[kMeetWords], int& any) const
    {
        const float lo[3] = {box.lo.x, box.lo.y, box.lo.z};
        const float hi[3] = {box.hi.x, box.hi.y, box.hi.z};
        const int u0 = Cell(0, lo[m_Axis[0]]), u1 = Cell(0, hi[m_Axis[0]]);
        const int v0 = Cell(1, lo[m_Axis[1]]), v1 = Cell(1, hi[m_Axis[1]]);
        if ((u1 - u0 + 1) * (v1 - v0 + 1) > kMostCells)
            return false;
        any = 0;
        for (uint32_t w = 0; w < kMeetWords; ++w)
            meets[w] = 0;
        for (uint32_t w = 0; w < m_Words; ++w)
        {
            uint64_t candidates = 0;
            for (int v = v0; v <= v1; ++v)
                for (int u = u0; u <= u1; ++u)
                    candidates |= m_Bits[v * kCells + u][w];
            uint64_t found = 0;
            for (; candidates != 0; candidates &= candidates - 1)
            {
                const int bit = __builtin_ctzll(candidates);
                if (ShapeMeets(bounds, w * 64 + (uint32_t)bit, box))
                    found |= uint64_t(1) << bit;
            }
            meets[w] = found;
            any |= found != 0;
        }
        return true;
    }

private:
    // Rounded down (by truncation, the value being clamped to at least 0
    // first) and clamped to the grid; a NaN gives 0 (such a box meets
    // nothing in the exact test anyway).
    int Cell(int k, float value) const
    {
        const float c = (value - m_Origin[k]) * m_Scale[k];
        if (!(c >= 0.0f))
            return 0;
        return c < (float)(kCells - 1) ? (int)c : kCells - 1;
    }

    uint32_t m_Words;
    int m_Axis[2];
    float m_Origin[2];
    float m_Scale[2];
    uint64_t m_Bits[kCells * kCells][kMeetWords];
};

// The ids a hit on the shape reports: its collider's, and its attached
// body's or else the collider's again.
void ShapeIDs(const PhysicsKitShape& shape, int32_t& colliderID, int32_t& rigidbodyID)
{
    const Collider* collider = static_cast<const Collider*>(shape.userData);
    const Rigidbody* body = collider != nullptr ? collider->GetAttachedRigidbody() : nullptr;
    colliderID = collider != nullptr ? collider->GetInstanceID() : 0;
    rigidbodyID = body != nullptr ? body->GetInstanceID() : colliderID;
}

void WriteHit(SegmentHit& out, size_t index, const PhysicsKitQueryHit& hit, int32_t colliderID, int32_t rigidbodyID)
{
    out.segmentIndex = (int32_t)index;
    out.point = Vector3f(hit.position.x, hit.position.y, hit.position.z);
    out.normal = Vector3f(hit.normal.x, hit.normal.y, hit.normal.z);
    out.colliderInstanceID = colliderID;
    out.rigidbodyInstanceID = rigidbodyID;
}

void WriteHit(SegmentHit& out, size_t index, const PhysicsKitQueryHit& hit)
{
    int32_t colliderID, rigidbodyID;
    ShapeIDs(*hit.shape, colliderID, rigidbodyID);
    WriteHit(out, index, hit, colliderID, rigidbodyID);
}

bool IsTriggerCollider(const PhysicsKitShape& shape)
{
    const Collider* collider = static_cast<const Collider*>(shape.userData);
    return collider != nullptr && collider->AcceptsTrigger() && collider->GetIsTrigger();
}

// A block of segments' boxes, lengths and directions, side by side.
struct SegmentBlock
{
    static constexpr size_t kSize = 64;
    alignas(16) float loX[kSize], loY[kSize], loZ[kSize], hiX[kSize], hiY[kSize], hiZ[kSize];
    alignas(16) float length[kSize];
    alignas(16) float dirX[kSize], dirY[kSize], dirZ[kSize];

    // Worked out four segments at a time where the build has the lanes: the
    // same operations in the same order as SegmentBox, Magnitude and the
    // division by the length (min and max pick as Lesser and Greater do, and
    // square roots and quotients are exactly rounded either way), so the
    // same bits, without each segment's square root and three divisions
    // holding up its own turn.
    void Fill(const CollisionSegment* segments, size_t count)
    {
        size_t k = 0;
#if defined(__SSE2__)
        const __m128 growth = _mm_set1_ps(kBoxGrowth);
        for (; k + 4 <= count; k += 4)
        {
            const CollisionSegment* s = segments + k;
            const __m128 ax = _mm_setr_ps(s[0].start.x, s[1].start.x, s[2].start.x, s[3].start.x);
            const __m128 ay = _mm_setr_ps(s[0].start.y, s[1].start.y, s[2].start.y, s[3].start.y);
            const __m128 az = _mm_setr_ps(s[0].start.z, s[1].start.z, s[2].start.z, s[3].start.z);
            const __m128 bx = _mm_setr_ps(s[0].end.x, s[1].end.x, s[2].end.x, s[3].end.x);
            const __m128 by = _mm_setr_ps(s[0].end.y, s[1].end.y, s[2].end.y, s[3].end.y);
            const __m128 bz = _mm_setr_ps(s[0].end.z, s[1].end.z, s[2].end.z, s[3].end.z);
            _mm_store_ps(loX + k, _mm_sub_ps(_mm_min_ps(ax, bx), growth));
            _mm_store_ps(loY + k, _mm_sub_ps(_mm_min_ps(ay, by), growth));
            _mm_store_ps(loZ + k, _mm_sub_ps(_mm_min_ps(az, bz), growth));
            _mm_store_ps(hiX + k, _mm_add_ps(_mm_max_ps(ax, bx), growth));
            _mm_store_ps(hiY + k, _mm_add_ps(_mm_max_ps(ay, by), growth));
            _mm_store_ps(hiZ + k, _mm_add_ps(_mm_max_ps(az, bz), growth));
            const __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay), dz = _mm_sub_ps(bz, az);
            const __m128 l = _mm_sqrt_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
            _mm_store_ps(length + k, l);
            _mm_store_ps(dirX + k, _mm_div_ps(dx, l));
            _mm_store_ps(dirY + k, _mm_div_ps(dy, l));
            _mm_store_ps(dirZ + k, _mm_div_ps(dz, l));
        }
#endif
        for (; k < count; ++k)
        {
            const Box box = SegmentBox(segments[k], kBoxGrowth);
            loX[k] = box.lo.x;
            loY[k] = box.lo.y;
            loZ[k] = box.lo.z;
            hiX[k] = box.hi.x;
            hiY[k] = box.hi.y;
            hiZ[k] = box.hi.z;
            const Vector3f delta = segments[k].end - segments[k].start;
            length[k] = Magnitude(delta);
            const Vector3f direction = delta / length[k];
            dirX[k] = direction.x;
            dirY[k] = direction.y;
            dirZ[k] = direction.z;
        }
    }
};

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
    // A segment that is not finite is never cast (its length is not finite
    // either); left in the batch's box it would make the box useless and cost
    // every other segment of the batch its hit.
    Box all = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (size_t i = 0; i < count; ++i)
    {
        const Box box = SegmentBox(segments[i], kBoxGrowth);
        if (!(std::isfinite(box.lo.x) && std::isfinite(box.lo.y) && std::isfinite(box.lo.z) &&
              std::isfinite(box.hi.x) && std::isfinite(box.hi.y) && std::isfinite(box.hi.z)))
            continue;
        all.lo = {Lesser(all.lo.x, box.lo.x), Lesser(all.lo.y, box.lo.y), Lesser(all.lo.z, box.lo.z)};
        all.hi = {Greater(all.hi.x, box.hi.x), Greater(all.hi.y, box.hi.y), Greater(all.hi.z, box.hi.z)};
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

    ShapeBounds bounds;
    const uint32_t shapeCount = gather.shapeCount;
    for (uint32_t s = 0; s < shapeCount; ++s)
    {
        const PhysicsKitShape& shape = *gather.shapes[s];
        bounds.pose[s] = shape.getWorldPose();
        bounds.geometry[s] = shape.getGeometry();
        bounds.skip[s] = IsTriggerCollider(shape) || !PhysicsKitGeometryIsValid(bounds.geometry[s]);
        ShapeIDs(shape, bounds.colliderID[s], bounds.rigidbodyID[s]);
        PhysicsKitVec3 lo, hi;
        PhysicsKitGetWorldBounds(bounds.geometry[s], bounds.pose[s], 1.0f, lo, hi);
        bounds.loX[s] = lo.x - kBoxGrowth;
        bounds.loY[s] = lo.y - kBoxGrowth;
        bounds.loZ[s] = lo.z - kBoxGrowth;
        bounds.hiX[s] = hi.x + kBoxGrowth;
        bounds.hiY[s] = hi.y + kBoxGrowth;
        bounds.hiZ[s] = hi.z + kBoxGrowth;
    }
    // Padding boxes meet nothing.
    const uint32_t paddedCount = (shapeCount + 3u) & ~3u;
    for (uint32_t s = shapeCount; s < paddedCount; ++s)
    {
        bounds.loX[s] = bounds.loY[s] = bounds.loZ[s] = INFINITY;
        bounds.hiX[s] = bounds.hiY[s] = bounds.hiZ[s] = -INFINITY;
    }
    // The grid pays for itself once a batch has a few shapes and segments.
    std::optional<ShapeGrid> grid;
    if (shapeCount >= 8 && count >= 64)
        grid.emplace(all, bounds, shapeCount);
    uint64_t meets[kMeetWords];
    SegmentBlock block;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t k = i % SegmentBlock::kSize;
        if (k == 0)
            block.Fill(segments + i, std::min(SegmentBlock::kSize, count - i));
        const CollisionSegment& segment = segments[i];
        const Box box = {{block.loX[k], block.loY[k], block.loZ[k]}, {block.hiX[k], block.hiY[k], block.hiZ[k]}};
        const float length = block.length[k];
        if (!(length >= kShortestSegment) || !std::isfinite(length))
            continue;
        int any = 0;
        if (!grid || !grid->MarkMeetingShapes(bounds, box, meets, any))
            any = MarkMeetingShapes(bounds, paddedCount, box, meets);
        if (any == 0)
            continue;
        const PhysicsKitVec3 origin{segment.start.x, segment.start.y, segment.start.z};
        const PhysicsKitVec3 unit{block.dirX[k], block.dirY[k], block.dirZ[k]};
        if (!PhysicsKitRayIsValid(origin, unit, length))
            continue;
        PhysicsKitQueryHit best;
        uint32_t bestShape = 0;
        float bestDistance = 0.0f;
        bool found = false;
        for (uint32_t word = 0; word < kMeetWords; ++word)
        {
            for (uint64_t bits = meets[word]; bits != 0; bits &= bits - 1)
            {
                const uint32_t s = word * 64 + (uint32_t)__builtin_ctzll(bits);
                if (s >= shapeCount)
                    break;
                // Triggers are passed over, so they are not cast against.
                if (bounds.skip[s])
                    continue;
                const PhysicsKitShape& shape = *gather.shapes[s];
                PhysicsKitQueryHit hit;
                if (!PhysicsKitRaycastValidGeometry(bounds.geometry[s], bounds.pose[s], origin, unit, length,
                                                    ePOSITION | eNORMAL, hit))
                    continue;
                const PhysicsKitVec3 d{hit.position.x - origin.x, hit.position.y - origin.y, hit.position.z - origin.z};
                const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
                if (!found || squared < bestDistance)
                {
                    hit.shape = const_cast<PhysicsKitShape*>(&shape);
                    hit.actor = shape.getActor();
                    best = hit;
                    bestShape = s;
                    bestDistance = squared;
                    found = true;
                }
            }
        }
        if (found)
            WriteHit(hits[written++], i, best, bounds.colliderID[bestShape], bounds.rigidbodyID[bestShape]);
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
