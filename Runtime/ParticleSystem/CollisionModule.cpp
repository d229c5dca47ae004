#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Geometry/WorldCollisionCache.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr float kNoCollision = FLT_MAX;

struct CollisionRecord
{
    Vector3f normal;
    float distance;
    bool direct;
    int32_t colliderInstanceID;
    int32_t rigidbodyInstanceID;
};

float ClampUnitRange(float value, float high)
{
    return value > 0.0f ? (value < high ? value : high) : 0.0f;
}

Vector3f Reflect(const Vector3f& a, const Vector3f& n)
{
    return a - n * (2.0f * Dot(n, a));
}

Vector4f PlaneInSpace(const Matrix4x4f& m, const Vector4f& plane)
{
    const Vector3f normal = RotateByMatrix(m, Vector3f(plane.x, plane.y, plane.z));
    const Vector3f point = TransformByMatrix(m, Vector3f(plane.x, plane.y, plane.z) * -plane.w);
    return Vector4f(normal.x, normal.y, normal.z, -Dot(normal, point));
}

void SetRecord(CollisionRecord& record, const Vector4f& plane, bool direct, int32_t collider, int32_t rigidbody)
{
    record.normal = Vector3f(plane.x, plane.y, plane.z);
    record.distance = plane.w;
    record.direct = direct;
    record.colliderInstanceID = collider;
    record.rigidbodyInstanceID = rigidbody;
}
}  // namespace

CollisionModule::CollisionModule()
    : ParticleSystemModule(false),
      type(kCollisionPlanes),
      dampen(0.0f),
      bounce(1.0f),
      energyLossOnCollision(0.0f),
      minKillSpeed(0.0f),
      particleRadius(0.01f),
      collidesWith(0xFFFFFFFFu),
      quality(0),
      voxelSize(0.5f),
      collisionMessages(false),
      m_PlaneCache(VANTU_NEW(WorldCollisionCache, kMemParticles))
{
}

CollisionModule::~CollisionModule()
{
    VANTU_DELETE(m_PlaneCache, kMemParticles);
}

void CollisionModule::CheckConsistency()
{
    dampen = ClampUnitRange(dampen, 1.0f);
    bounce = ClampUnitRange(bounce, 2.0f);
    energyLossOnCollision = ClampUnitRange(energyLossOnCollision, 1.0f);
    if (!(particleRadius >= 0.01f))
        particleRadius = 0.01f;
}

void CollisionModule::BuildPlanes(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state) const
{
    dynamic_array<Vector4f>& planes = state.collisionPlanes;
    planes.clear();
    const PPtr<Transform>* references[kMaxPlanes] = {&plane0, &plane1, &plane2, &plane3, &plane4, &plane5};
    for (const PPtr<Transform>* reference : references)
    {
        Transform* transform = *reference;
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        Vector3f n = RotateVector(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        if (settings.moveWithTransform)
        {
            n = RotateByMatrix(state.emitterInverseMatrix, n);
            position = TransformByMatrix(state.emitterInverseMatrix, position);
        }
        const float length = Magnitude(n);
        if (!(length > 0.0f))
            continue;
        planes.push_back(Vector4f(n.x / length, n.y / length, n.z / length, -Dot(n, position) / length));
    }
}

void CollisionModule::FreePlanes(ParticleSystemRunState& state)
{
    state.collisionPlanes.clear();
    state.collisionPlanes.shrink_to_fit();
}

void CollisionModule::Update(ParticleSystem& system, const ParticleSystemMainSettings& settings,
                             ParticleSystemRunState& state, ParticleArrays& particles, size_t first, float dt)
{
    const size_t count = particles.GetCount();
    if (first >= count)
        return;
    particles.SetCollisionEvents(collisionMessages);
    const bool local = settings.moveWithTransform;
    dynamic_array<CollisionRecord> records(kMemParticles);
    records.resize_uninitialized(count);
    for (size_t i = first; i < count; i++)
        SetRecord(records[i], Vector4f(0.0f, 0.0f, 0.0f, kNoCollision), false, -1, -1);

    bool respond = false;
    if (type == kCollisionPlanes)
    {
        const dynamic_array<Vector4f>& planes = state.collisionPlanes;
        for (size_t i = first; i < count; i++)
        {
            const Vector3f& p = particles.position[i];
            for (const Vector4f& plane : planes)
            {
                if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w <= particleRadius)
                {
                    SetRecord(records[i], plane, false, 0, 0);
                    respond = true;
                    break;
                }
            }
        }
    }
    else
    {
        IRaycast* raycast = GetModuleInterface<IRaycast>();
        if (raycast == nullptr)
            return;
        const size_t budget = state.rayBudget > 0 ? (size_t)state.rayBudget : 0;
        const size_t start = state.collisionCursor < count ? std::max(state.collisionCursor, first) : first;
        const size_t directFirst = quality == 0 ? first : start;
        const size_t directEnd = quality == 0 ? count : std::min(count, start + budget);
        const size_t direct = directEnd - directFirst;
        const bool cached = quality != 0;

        // Where each particle started this step and where it went, in world space.
        auto motionOf = [&](size_t i, Vector3f& from, Vector3f& motion)
        {
            motion = (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
            from = particles.position[i] - motion;
            if (local)
            {
                from = TransformByMatrix(state.emitterMatrix, from);
                motion = RotateByMatrix(state.emitterMatrix, motion);
            }
        };

        if (direct > 0)
        {
            dynamic_array<CollisionSegment> segments(kMemParticles);
            segments.resize_uninitialized(direct);
            for (size_t i = directFirst; i < directEnd; i++)
            {
                CollisionSegment& segment = segments[i - directFirst];
                Vector3f motion;
                motionOf(i, segment.start, motion);
                segment.end = segment.start + motion;
                if (cached)
                {
                    const float length = Magnitude(motion);
                    segment.end = length > 0.0f ? segment.start + motion * (4.0f * voxelSize / length) : segment.start;
                }
                segment.userWord = (uint32_t)i;
                records[i].direct = !cached;
            }
            dynamic_array<SegmentHit> hits(kMemParticles);
            hits.resize_uninitialized(direct);
            const size_t found = raycast->BatchIntersect(segments.data(), direct, hits.data(), collidesWith, cached);
            for (size_t h = 0; h < found && h < direct; h++)
            {
                const SegmentHit& hit = hits[h];
                if (hit.segmentIndex < 0 || (size_t)hit.segmentIndex >= direct)
                    continue;
                const CollisionSegment& segment = segments[(size_t)hit.segmentIndex];
                const Vector4f world(hit.normal.x, hit.normal.y, hit.normal.z, -Dot(hit.point, hit.normal));
                if (cached)
                    StoreWorldCollision(*m_PlaneCache, segment.start, voxelSize, segment.end - segment.start, world,
                                        hit.colliderInstanceID, hit.rigidbodyInstanceID);
                const Vector4f plane = local ? PlaneInSpace(state.emitterInverseMatrix, world) : world;
                CollisionRecord& record = records[segment.userWord];
                SetRecord(record, plane, record.direct, hit.colliderInstanceID, hit.rigidbodyInstanceID);
            }
        }
        bool lookedUp = false;
        if (cached)
        {
            // The particles outside this step's direct casts, by their keys, a
            // block at a time: the block's table buckets are requested first,
            // so their memory waits overlap instead of following each other.
            constexpr size_t kBlock = 16;
            size_t block[kBlock];
            uint64_t keys[kBlock];
            size_t i = first;
            while (i < count)
            {
                size_t filled = 0;
                for (; i < count && filled < kBlock; i++)
                {
                    if (i == directFirst)
                    {
                        i = directEnd;
                        if (i >= count)
                            break;
                    }
                    Vector3f from, motion;
                    motionOf(i, from, motion);
                    block[filled] = i;
                    keys[filled] = WorldCollisionKey(from, voxelSize, motion);
                    PrefetchWorldCollision(*m_PlaneCache, keys[filled]);
                    filled++;
                }
                for (size_t b = 0; b < filled; b++)
                {
                    lookedUp = true;
                    Vector4f world;
                    int32_t collider = -1;
                    int32_t rigidbody = -1;
                    if (!LookupWorldCollisionByKey(*m_PlaneCache, keys[b], world, collider, rigidbody))
                        continue;
                    SetRecord(records[block[b]], local ? PlaneInSpace(state.emitterInverseMatrix, world) : world,
                              false, collider, rigidbody);
                }
            }
        }
        state.collisionCursor = start + budget;
        state.rayBudget = budget > direct ? (int)(budget - direct) : 0;
        respond = direct > 0 || lookedUp;
    }
    if (!respond)
        return;

    const float keep = 1.0f - dampen;
    const float lose = 1.0f - bounce;
    const bool events = particles.UsesCollisionEvents();
    for (size_t i = first; i < particles.GetCount();)
    {
        const CollisionRecord record = records[i];
        if (!(record.distance < kNoCollision))
        {
            i++;
            continue;
        }
        const Vector3f& n = record.normal;
        const Vector3f p = particles.position[i];
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        Vector3f contact;
        if (type == kCollisionPlanes)
        {
            const float s = record.distance + Dot(n, p);
            const float h = Dot(n, v);
            if (s > particleRadius || h == 0.0f)
            {
                i++;
                continue;
            }
            contact = p + v * (-(s - particleRadius) / h);
        }
        else
        {
            const Vector3f e = v * dt;
            const float h = Dot(n, e);
            const float f = -(record.distance + Dot(n, p - e)) / h;
            // A direct hit needs no test, but a step that never approached
            // the plane gives no crossing point to move back to.
            if ((!record.direct && (h >= 0.0f || f < 0.0f || f > 1.0f)) || !std::isfinite(f))
            {
                i++;
                continue;
            }
            contact = p - e + e * f + n * 0.00001f;
        }
        const Vector3f r = Reflect(p - contact, n) * keep;
        particles.position[i] = contact + r - n * (lose * Dot(n, r));
        const Vector3f w = Reflect(v, n) * keep;
        particles.velocity[i] = w - n * (lose * Dot(n, w)) - particles.animatedVelocity[i];
        TriggerSubEmitters(system, particles, i, kSubEmitterCollision);
        particles.lifetime[i] -= energyLossOnCollision * particles.startLifetime[i];
        if (events && record.colliderInstanceID != 0)
        {
            Vector3f point = contact;
            Vector3f normal = n;
            Vector3f before = v;
            if (local)
            {
                point = TransformByMatrix(state.emitterMatrix, point);
                normal = RotateByMatrix(state.emitterMatrix, normal);
                before = RotateByMatrix(state.emitterMatrix, before);
            }
            ParticleCollisionEvent event;
            for (int a = 0; a < 3; a++)
            {
                event.point[a] = point[a];
                event.normal[a] = normal[a];
                event.velocity[a] = before[a];
            }
            event.colliderInstanceID = record.colliderInstanceID;
            event.otherInstanceID = record.rigidbodyInstanceID;
            particles.GetCurrentCollisionEvents().push_back(event);
        }
        const Vector3f after = particles.velocity[i] + particles.animatedVelocity[i];
        if (particles.lifetime[i] < 0.0f || Dot(after, after) < minKillSpeed * minKillSpeed)
        {
            records[i] = records[particles.GetCount() - 1];
            KillParticle(system, particles, i);
            continue;
        }
        i++;
    }
    if (events)
    {
        // One run per collider, so that the message walk sends each pair once.
        dynamic_array<ParticleCollisionEvent>& list = particles.GetCurrentCollisionEvents();
        std::stable_sort(list.begin(), list.end(),
                         [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
                         { return a.colliderInstanceID < b.colliderInstanceID; });
    }
}
