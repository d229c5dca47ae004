/*
 * Simulates cloth as particles kept in the cloth's own local frame, each with a current and a
 * previous position whose difference acts as its velocity. A mesh is first cooked into a fabric of
 * edge, bending and tether constraints, which a cloth reads on each solver pass but does not
 * change. One simulate call splits the step into passes; each pass moves the frame, integrates the
 * free particles, then corrects positions through the constraints and colliders. A scene steps its
 * cloths directly or hands them to a dispatcher, and after a dispatched step fetchResults(true)
 * must run before the results are read.
 */
#include "Platform/PhysicsKit/PhysicsKitCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

namespace
{
// The largest finite float. It stands for "no limit" in constraint radii and is the starting value
// for searches that look for a minimum.
constexpr float kUnconstrained = 3.4028235e38f;
// Seconds of rest before a cloth sleeps.
constexpr float kSleepDelay = 0.4f;
// A step never runs more solver passes than this, whatever its length.
constexpr uint32_t kMaxPassesPerStep = 1024;

inline PhysicsKitVec3 Add(PhysicsKitVec3 a, PhysicsKitVec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline PhysicsKitVec3 Sub(PhysicsKitVec3 a, PhysicsKitVec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline PhysicsKitVec3 Scale(PhysicsKitVec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(PhysicsKitVec3 a, PhysicsKitVec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(PhysicsKitVec3 a)
{
    return std::sqrt(Dot(a, a));
}
inline bool Finite(PhysicsKitVec3 a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
inline PhysicsKitQuat Conjugate(PhysicsKitQuat q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
// With a unit quaternion the conjugate is the inverse rotation. The offset has to be rotated back
// before it is negated, because it is applied after the rotation in Apply.
inline PhysicsKitTransform Inverse(const PhysicsKitTransform& t)
{
    const PhysicsKitQuat q = Conjugate(t.q);
    return {q, Scale(PhysicsKitRotate(q, t.p), -1.0f)};
}
inline PhysicsKitVec3 Apply(const PhysicsKitTransform& t, PhysicsKitVec3 v)
{
    return Add(PhysicsKitRotate(t.q, v), t.p);
}

// The pose a fraction t of the way from a to b (normalised linear blend of
// the rotations, along the shorter arc).
PhysicsKitTransform Blend(const PhysicsKitTransform& a, const PhysicsKitTransform& b, float t)
{
    // q and -q are the same rotation, so a negative dot product means b is written on the far
    // side; flipping its sign makes the blend take the shorter way.
    float sign = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w < 0.0f ? -1.0f : 1.0f;
    PhysicsKitQuat q{a.q.x + (sign * b.q.x - a.q.x) * t, a.q.y + (sign * b.q.y - a.q.y) * t,
                     a.q.z + (sign * b.q.z - a.q.z) * t, a.q.w + (sign * b.q.w - a.q.w) * t};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A blend of nearly opposite quaternions can shrink to almost zero length, where dividing
    // would give garbage, so the end rotation is used instead.
    q = n > 1e-12f ? PhysicsKitQuat{q.x / n, q.y / n, q.z / n, q.w / n} : b.q;
    return {q, Add(a.p, Scale(Sub(b.p, a.p), t))};
}

// Compares bits, not values: the smallest difference counts as a move, and 0.0 differs from -0.0.
// The result decides whether a step runs the frame movement and whether the cloth may fall asleep.
bool SamePose(const PhysicsKitTransform& a, const PhysicsKitTransform& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Accepts only finite poses with a near-unit quaternion. The test is on the squared length: a
// length of 1.0004 gives about 1.0008 and passes, while 1.001 gives about 1.002 and is refused.
// Conjugate serves as the inverse rotation only under this condition.
bool ValidPose(const PhysicsKitTransform& t)
{
    return Finite(t.p) && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w) &&
           std::fabs(t.q.x * t.q.x + t.q.y * t.q.y + t.q.z * t.q.z + t.q.w * t.q.w - 1.0f) < 1e-3f;
}

// NaN and both infinities become 0, so positive infinity does not turn into 1.
float Clamp01(float v)
{
    return std::isfinite(v) ? std::min(1.0f, std::max(0.0f, v)) : 0.0f;
}

// Moves one particle out of a sphere; friction takes away that share of its
// sliding along the surface since the previous position.
inline void PushOut(PhysicsKitVec3& x, const PhysicsKitVec3& previous, PhysicsKitVec3 centre, float radius,
                    float friction)
{
    // The early exit compares squares and saves the root for particles that are already outside.
    const PhysicsKitVec3 d = Sub(x, centre);
    const float distanceSquared = Dot(d, d);
    if (distanceSquared >= radius * radius)
        return;
    const float distance = std::sqrt(distanceSquared);
    // A particle at the very centre has no direction to leave by, so it is sent out along +y.
    const PhysicsKitVec3 n = distance > 1e-9f ? Scale(d, 1.0f / distance) : PhysicsKitVec3{0.0f, 1.0f, 0.0f};
    x = Add(centre, Scale(n, radius));
    if (friction > 0.0f)
    {
        // Friction works on the displacement after the push, with the part along the normal
        // removed. What is left lies in the tangent plane at the surface point, so taking some of
        // it away cannot put the particle back inside the sphere. Callers that pass the same
        // vector as x and previous must use zero friction, since previous has then already
        // changed.
        const PhysicsKitVec3 move = Sub(x, previous);
        const PhysicsKitVec3 tangential = Sub(move, Scale(n, Dot(move, n)));
        x = Sub(x, Scale(tangential, friction));
    }
}

// The closest point of a tapered capsule (two spheres) to p: its centre and radius there.
inline void CapsuleClosest(const PhysicsKitClothCollisionSphere& a, const PhysicsKitClothCollisionSphere& b,
                           PhysicsKitVec3 p, PhysicsKitVec3& centre, float& radius)
{
    const PhysicsKitVec3 axis = Sub(b.pos, a.pos);
    const float lengthSquared = Dot(axis, axis);
    // Projects p on the axis and clamps to the ends. When the two centres coincide, t stays 0 and
    // the first sphere is used. With radii 1 and 3 and t = 0.25, the radius is 1 + 2 * 0.25 = 1.5.
    float t = lengthSquared > 1e-12f ? Dot(Sub(p, a.pos), axis) / lengthSquared : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    centre = Add(a.pos, Scale(axis, t));
    radius = a.radius + (b.radius - a.radius) * t;
}
}  // namespace

// This implementation runs all tasks on the calling thread before it returns, which is why its
// wait has nothing to do.
void PhysicsKitClothTaskDispatcher::submit(void (*run)(void* context, uint32_t index), void* context, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        run(context, i);
}

void PhysicsKitClothTaskDispatcher::wait() {}

// ~0u marks a particle without a tether. Fixed particles carry that mark too, so the count covers
// tethered free particles.
uint32_t PhysicsKitClothFabric::getNbTethers() const
{
    return uint32_t(std::count_if(m_TetherAnchors.begin(), m_TetherAnchors.end(), [](uint32_t a) { return a != ~0u; }));
}

void PhysicsKitClothFabric::release()
{
    delete this;
}

// Checks and copies the whole input before the fabric is allocated, so a failed call reports its
// reason, returns null and leaves nothing to free. The caller ends the fabric's life with
// release().
PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics& physics, const PhysicsKitClothMeshDesc& desc,
                                                   const PhysicsKitVec3& gravityDirection, bool useGeodesicTether)
{
    auto fail = [&](const char* why) -> PhysicsKitClothFabric*
    {
        physics.getFoundation().report(eINVALID_PARAMETER, why, __FILE__, __LINE__);
        return nullptr;
    };
    const bool sixteenBit = (desc.flags & e16_BIT_INDICES) != 0;
    const uint32_t indexSize = sixteenBit ? 2u : 4u;
    if (desc.points.count == 0 || desc.points.data == nullptr || desc.points.stride < 12)
        return fail("cloth fabric: no points");
    if (desc.triangles.count == 0 || desc.triangles.data == nullptr || desc.triangles.stride < 3 * indexSize)
        return fail("cloth fabric: no triangles");
    if (desc.quads.count != 0)
        return fail("cloth fabric: quads are not cooked");
    if (sixteenBit && desc.points.count > 65535)
        return fail("cloth fabric: more points than 16-bit indices reach");
    // Inverse masses are optional. Without them each particle keeps the default of 1, none is
    // fixed, and the fabric gets no tethers.
    if (desc.invMasses.data != nullptr && (desc.invMasses.count < desc.points.count || desc.invMasses.stride < 4))
        return fail("cloth fabric: fewer inverse masses than points");

    const uint32_t n = desc.points.count;
    std::vector<PhysicsKitVec3> points(n);
    std::vector<float> invMass(n, 1.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Records are copied bytewise with the caller's stride, so they may be interleaved with
        // other data and need no particular alignment.
        std::memcpy(&points[i], static_cast<const uint8_t*>(desc.points.data) + size_t(i) * desc.points.stride, 12);
        if (desc.invMasses.data != nullptr)
            std::memcpy(&invMass[i],
                        static_cast<const uint8_t*>(desc.invMasses.data) + size_t(i) * desc.invMasses.stride, 4);
        if (!Finite(points[i]) || !std::isfinite(invMass[i]))
            return fail("cloth fabric: a point is not finite");
    }
    std::vector<uint32_t> triangles(size_t(desc.triangles.count) * 3);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        const uint8_t* record = static_cast<const uint8_t*>(desc.triangles.data) + size_t(t) * desc.triangles.stride;
        for (uint32_t c = 0; c < 3; ++c)
        {
            uint32_t index = 0;
            if (sixteenBit)
            {
                uint16_t v;
                std::memcpy(&v, record + c * 2, 2);
                index = v;
            }
            else
                std::memcpy(&index, record + c * 4, 4);
            // From here on indices address the point arrays without further checks, so one bad
            // index rejects the mesh.
            if (index >= n)
                return fail("cloth fabric: a triangle index is out of range");
            triangles[size_t(t) * 3 + c] = index;
        }
    }

    // Edges with the triangles' far corners beside them: one entry per
    // (edge, triangle), sorted so that the triangles sharing an edge meet.
    struct EdgeUse
    {
        uint32_t a, b, opposite;
    };
    std::vector<EdgeUse> uses;
    uses.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size(); t += 3)
        for (uint32_t c = 0; c < 3; ++c)
        {
            uint32_t a = triangles[t + c], b = triangles[t + (c + 1) % 3];
            // A triangle that repeats a corner has an edge of no length, which is left out.
            if (a == b)
                continue;
            // Storing the smaller index first makes both triangles name a shared edge alike,
            // whichever way they wind. Triangles (0,1,2) and (2,1,3) both yield edge (1,2), with
            // opposite corners 0 and 3.
            if (a > b)
                std::swap(a, b);
            uses.push_back({a, b, triangles[t + (c + 2) % 3]});
        }
    std::sort(uses.begin(), uses.end(),
              [](const EdgeUse& l, const EdgeUse& r)
              { return l.a != r.a ? l.a < r.a : (l.b != r.b ? l.b < r.b : l.opposite < r.opposite); });

    PhysicsKitClothFabric* fabric = new PhysicsKitClothFabric();
    fabric->m_ParticleCount = n;
    const float gravityLength = Length(gravityDirection);
    // Without a usable gravity direction this is the zero vector; the test for vertical edges then
    // fails throughout and all edges land in the horizontal phase.
    const PhysicsKitVec3 down = gravityLength > 1e-12f && std::isfinite(gravityLength)
                                    ? Scale(gravityDirection, 1.0f / gravityLength)
                                    : PhysicsKitVec3{0.0f, 0.0f, 0.0f};
    auto& vertical = fabric->m_Phases[uint32_t(PhysicsKitClothFabricPhaseType::eVERTICAL)];
    auto& horizontal = fabric->m_Phases[uint32_t(PhysicsKitClothFabricPhaseType::eHORIZONTAL)];
    auto& bending = fabric->m_Phases[uint32_t(PhysicsKitClothFabricPhaseType::eBENDING)];
    std::vector<std::vector<std::pair<uint32_t, float>>> neighbours(useGeodesicTether ? n : 0);
    std::vector<std::pair<uint32_t, uint32_t>> bendPairs;
    // Walks the sorted uses in runs that share one edge, so an edge gives a single stretch
    // constraint however many triangles touch it.
    for (size_t i = 0; i < uses.size();)
    {
        size_t end = i + 1;
        while (end < uses.size() && uses[end].a == uses[i].a && uses[end].b == uses[i].b)
            ++end;
        const PhysicsKitVec3 edge = Sub(points[uses[i].b], points[uses[i].a]);
        const float length = Length(edge);
        // Vertical means within 45 degrees of the gravity axis, up or down, as 0.7071 is the
        // cosine of 45 degrees. For gravity along -y, the edge (0,-1,0.5) has length 1.118 and dot
        // product 1, which exceeds 0.79, so it is vertical. A zero-length edge counts as
        // horizontal.
        const bool isVertical = length > 0.0f && std::fabs(Dot(edge, down)) > 0.70710678f * length;
        (isVertical ? vertical : horizontal).push_back({uses[i].a, uses[i].b, length});
        if (useGeodesicTether)
        {
            neighbours[uses[i].a].push_back({uses[i].b, length});
            neighbours[uses[i].b].push_back({uses[i].a, length});
        }
        // Each pair of triangles on the edge gives a bending constraint between their far corners;
        // an edge shared by three triangles can give three. A border edge gives none.
        for (size_t j = i; j < end; ++j)
            for (size_t k = j + 1; k < end; ++k)
            {
                // Equal far corners mean the same triangle was listed twice, and a particle cannot
                // be constrained against itself.
                uint32_t p = uses[j].opposite, q = uses[k].opposite;
                if (p == q)
                    continue;
                bendPairs.push_back({std::min(p, q), std::max(p, q)});
            }
        i = end;
    }
    // Two corners may face each other across more than one edge. Sorting and removing repeats
    // keeps such a pair from being corrected twice per pass.
    std::sort(bendPairs.begin(), bendPairs.end());
    bendPairs.erase(std::unique(bendPairs.begin(), bendPairs.end()), bendPairs.end());
    for (const auto& pair : bendPairs)
        bending.push_back({pair.first, pair.second, Length(Sub(points[pair.second], points[pair.first]))});

    // Tethers: the nearest fixed particle of each free one.
    fabric->m_TetherAnchors.assign(n, ~0u);
    fabric->m_TetherLengths.assign(n, 0.0f);
    std::vector<uint32_t> fixed;
    // A zero or negative inverse mass makes a particle fixed.
    for (uint32_t i = 0; i < n; ++i)
        if (invMass[i] <= 0.0f)
            fixed.push_back(i);
    if (!fixed.empty())
    {
        if (useGeodesicTether)
        {
            // A shortest-path search along the mesh edges, started from all fixed particles at
            // once. Each particle thus ends up with the nearest one by path length. Pieces of mesh
            // with no fixed particle are never reached and stay untethered.
            std::vector<float> distance(n, kUnconstrained);
            using Entry = std::pair<float, uint32_t>;
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            for (uint32_t f : fixed)
            {
                distance[f] = 0.0f;
                // Fixed particles anchor themselves during the search so that the anchor can be
                // handed on from neighbour to neighbour.
                fabric->m_TetherAnchors[f] = f;
                open.push({0.0f, f});
            }
            while (!open.empty())
            {
                const Entry top = open.top();
                open.pop();
                // Entries are not updated in the queue when a shorter path turns up; the outdated
                // ones are recognised here by their larger distance and dropped.
                if (top.first > distance[top.second])
                    continue;
                for (const auto& next : neighbours[top.second])
                {
                    const float candidate = top.first + next.second;
                    if (candidate < distance[next.first])
                    {
                        distance[next.first] = candidate;
                        fabric->m_TetherAnchors[next.first] = fabric->m_TetherAnchors[top.second];
                        open.push({candidate, next.first});
                    }
                }
            }
            for (uint32_t i = 0; i < n; ++i)
                fabric->m_TetherLengths[i] = fabric->m_TetherAnchors[i] != ~0u ? distance[i] : 0.0f;
        }
        else
            for (uint32_t i = 0; i < n; ++i)
            {
                float best = kUnconstrained;
                for (uint32_t f : fixed)
                {
                    // Here the tether length is the straight distance between the rest points,
                    // which can be shorter than the way along the mesh. On equal distances the
                    // earlier fixed particle wins.
                    const float d = Length(Sub(points[i], points[f]));
                    if (d < best)
                    {
                        best = d;
                        fabric->m_TetherAnchors[i] = f;
                    }
                }
                fabric->m_TetherLengths[i] = best;
            }
        // The self-anchors have served their purpose. Clearing them keeps fixed particles out of
        // the tether count and out of the tether solve.
        for (uint32_t f : fixed)
            fabric->m_TetherAnchors[f] = ~0u;
    }
    return fabric;
}

// The particle array must hold one entry for each particle of the fabric. A bad pose or a single
// non-finite particle gives null. The cloth keeps a pointer to the fabric, so the fabric must not
// be released while the cloth is still simulated.
PhysicsKitCloth* PhysicsKitPhysics::createCloth(const PhysicsKitTransform& pose, PhysicsKitClothFabric& fabric,
                                                const PhysicsKitClothParticle* particles, uint32_t flags)
{
    (void)flags;
    if (particles == nullptr || !ValidPose(pose))
        return nullptr;
    for (uint32_t i = 0; i < fabric.getNbParticles(); ++i)
        if (!Finite(particles[i].pos) || !std::isfinite(particles[i].invWeight))
            return nullptr;
    return new PhysicsKitCloth(fabric, pose, particles);
}

PhysicsKitClothScene* PhysicsKitPhysics::createClothScene(const PhysicsKitVec3& gravity)
{
    return new PhysicsKitClothScene(gravity);
}

// Previous positions equal the current ones and the target equals the pose, so the first step
// begins at rest with no frame movement.
PhysicsKitCloth::PhysicsKitCloth(PhysicsKitClothFabric& fabric, const PhysicsKitTransform& pose,
                                 const PhysicsKitClothParticle* particles)
    : m_Fabric(&fabric),
      m_Pose(pose),
      m_TargetPose(pose),
      m_Current(particles, particles + fabric.getNbParticles()),
      m_Previous(m_Current)
{
    m_Motion.reserve(m_Current.size());
    m_Separation.reserve(m_Current.size());
}

void PhysicsKitCloth::setActorFlag(PhysicsKitActorFlag flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~uint32_t(flag));
}

void PhysicsKitCloth::setClothFlag(PhysicsKitClothFlag flag, bool value)
{
    m_ClothFlags = value ? (m_ClothFlags | uint32_t(flag)) : (m_ClothFlags & ~uint32_t(flag));
}

// Hands out the live arrays, not copies. Changing one of the two positions of a particle changes
// its velocity, since the next pass reads their difference. Repeated calls return the same
// structure.
PhysicsKitClothParticleData* PhysicsKitCloth::lockParticleData()
{
    m_Lock.particles = m_Current.data();
    m_Lock.previousParticles = m_Previous.data();
    return &m_Lock;
}

// Both arrays need one entry per particle. A non-finite current entry leaves that particle as it
// was; a missing or non-finite previous entry makes it start with no velocity.
void PhysicsKitCloth::setParticles(const PhysicsKitClothParticle* current, const PhysicsKitClothParticle* previous)
{
    if (current == nullptr)
        return;
    const size_t n = m_Current.size();
    for (size_t i = 0; i < n; ++i)
        if (Finite(current[i].pos) && std::isfinite(current[i].invWeight))
        {
            m_Current[i] = current[i];
            m_Previous[i] = previous != nullptr && Finite(previous[i].pos) ? previous[i] : current[i];
        }
}

// Sets where the next step starts from, not where it goes: simulate still travels to the target
// pose. An invalid pose is ignored.
void PhysicsKitCloth::setGlobalPose(const PhysicsKitTransform& pose)
{
    if (ValidPose(pose))
        m_Pose = pose;
}

void PhysicsKitCloth::setTargetPose(const PhysicsKitTransform& pose)
{
    if (!ValidPose(pose))
        return;
    // The comparison is with the pose the cloth has now, so repeating the same target lets a
    // resting cloth sleep on.
    if (!SamePose(pose, m_Pose))
        wakeUp();
    m_TargetPose = pose;
}

// Jumps to the target without moving particles in the local frame. The next step sees no pose
// change, so the cloth is carried along rigidly and gains no swing from the jump.
void PhysicsKitCloth::clearInterpolation()
{
    m_Pose = m_TargetPose;
}

void PhysicsKitCloth::setMotionConstraints(const PhysicsKitClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
    {
        m_Motion.clear();
        return;
    }
    // A sleeping cloth has to notice that its animated places moved. This must run before the
    // assignment below overwrites the positions it compares with.
    if (m_Sleeping && m_Motion.size() == m_Current.size())
        for (size_t i = 0; i < m_Motion.size(); ++i)
            if (std::memcmp(&m_Motion[i].pos, &constraints[i].pos, sizeof(PhysicsKitVec3)) != 0)
            {
                wakeUp();
                break;
            }
    m_Motion.assign(constraints, constraints + m_Current.size());
}

bool PhysicsKitCloth::getMotionConstraints(PhysicsKitClothParticleMotionConstraint* out) const
{
    if (m_Motion.empty() || out == nullptr)
        return false;
    std::copy(m_Motion.begin(), m_Motion.end(), out);
    return true;
}

void PhysicsKitCloth::setMotionConstraintScaleBias(float scale, float bias)
{
    if (std::isfinite(scale) && std::isfinite(bias))
    {
        m_MotionScale = scale;
        m_MotionBias = bias;
    }
}

void PhysicsKitCloth::setSeparationConstraints(const PhysicsKitClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Current.size());
}

bool PhysicsKitCloth::getSeparationConstraints(PhysicsKitClothParticleSeparationConstraint* out) const
{
    if (m_Separation.empty() || out == nullptr)
        return false;
    std::copy(m_Separation.begin(), m_Separation.end(), out);
    return true;
}

// Capsules refer to spheres by index, so an invalid sphere is replaced by one of radius 0 and not
// skipped, which would shift the later indices. A zero radius never pushes a particle.
void PhysicsKitCloth::setCollisionSpheres(const PhysicsKitClothCollisionSphere* spheres, uint32_t count)
{
    m_Spheres.clear();
    for (uint32_t i = 0; spheres != nullptr && i < count; ++i)
        m_Spheres.push_back(Finite(spheres[i].pos) && std::isfinite(spheres[i].radius)
                                ? spheres[i]
                                : PhysicsKitClothCollisionSphere{{0.0f, 0.0f, 0.0f}, 0.0f});
    size_t kept = 0;
    // Capsules that name a sphere beyond the new count are dropped, and the rest are packed in
    // place. With pairs (0,1) and (2,3) and three spheres, only (0,1) remains.
    for (size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
        if (m_Capsules[i] < count && m_Capsules[i + 1] < count)
        {
            m_Capsules[kept++] = m_Capsules[i];
            m_Capsules[kept++] = m_Capsules[i + 1];
        }
    m_Capsules.resize(kept);
}

// The spheres must be set first, as both indices are checked against the present list.
bool PhysicsKitCloth::addCollisionCapsule(uint32_t first, uint32_t second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size() || first == second)
        return false;
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
    return true;
}

// Each entry has four indices: three particles and then a row in the weight table. Everything is
// checked before anything is stored, so a refused call leaves the earlier set in force.
bool PhysicsKitCloth::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                                          const PhysicsKitVec3* weights)
{
    const uint32_t n = getNbParticles();
    for (uint32_t i = 0; i < count; ++i)
        if (indices == nullptr || indices[i * 4] >= n || indices[i * 4 + 1] >= n || indices[i * 4 + 2] >= n ||
            indices[i * 4 + 3] >= weightCount)
            return false;
    for (uint32_t i = 0; i < weightCount; ++i)
        if (weights == nullptr || !Finite(weights[i]))
            return false;
    m_VirtualIndices.assign(indices, indices + size_t(count) * 4);
    m_VirtualWeights.assign(weights, weights + weightCount);
    return true;
}

void PhysicsKitCloth::setSolverFrequency(float frequency)
{
    m_SolverFrequency = std::isfinite(frequency) ? std::max(1.0f, frequency) : m_SolverFrequency;
}

void PhysicsKitCloth::setStretchConfig(PhysicsKitClothFabricPhaseType type, const PhysicsKitClothStretchConfig& config)
{
    if (type >= PhysicsKitClothFabricPhaseType::eCOUNT)
        return;
    PhysicsKitClothStretchConfig& stored = m_Stretch[uint32_t(type)];
    stored.stiffness = Clamp01(config.stiffness);
    stored.stiffnessMultiplier = Clamp01(config.stiffnessMultiplier);
    // The compression limit is held to at most 1 and the stretch limit to at least 1, so the rest
    // length always lies between them and the two corrections cannot work against each other.
    stored.compressionLimit = Clamp01(config.compressionLimit);
    stored.stretchLimit = std::isfinite(config.stretchLimit) ? std::max(1.0f, config.stretchLimit) : 1.0f;
}

PhysicsKitClothStretchConfig PhysicsKitCloth::getStretchConfig(PhysicsKitClothFabricPhaseType type) const
{
    return type < PhysicsKitClothFabricPhaseType::eCOUNT ? m_Stretch[uint32_t(type)] : PhysicsKitClothStretchConfig{};
}

void PhysicsKitCloth::setTetherConfig(const PhysicsKitClothTetherConfig& config)
{
    m_Tether.stiffness = Clamp01(config.stiffness);
    m_Tether.stretchLimit = std::isfinite(config.stretchLimit) ? std::max(1.0f, config.stretchLimit) : 1.0f;
}

void PhysicsKitCloth::setDampingCoefficient(const PhysicsKitVec3& damping)
{
    m_Damping = {Clamp01(damping.x), Clamp01(damping.y), Clamp01(damping.z)};
}

void PhysicsKitCloth::setFrictionCoefficient(float friction)
{
    m_Friction = Clamp01(friction);
}

void PhysicsKitCloth::setCollisionMassScale(float scale)
{
    m_CollisionMassScale = std::isfinite(scale) ? std::max(0.0f, scale) : 0.0f;
}

// At 0 the particles ride along with the frame; at 1 they keep their world place while it moves.
// The value is not clamped, and a non-finite one is ignored.
void PhysicsKitCloth::setInertiaScale(float scale)
{
    m_InertiaScale = std::isfinite(scale) ? scale : m_InertiaScale;
}

void PhysicsKitCloth::setExternalAcceleration(const PhysicsKitVec3& acceleration)
{
    if (Finite(acceleration))
        m_ExternalAcceleration = acceleration;
}

void PhysicsKitCloth::setSleepLinearVelocity(float velocity)
{
    m_SleepVelocity = std::isfinite(velocity) ? std::max(0.0f, velocity) : m_SleepVelocity;
}

void PhysicsKitCloth::putToSleep()
{
    m_Sleeping = true;
    // Making both positions equal removes the remaining velocity, so the cloth does not resume an
    // old movement when it wakes.
    m_Previous = m_Current;
}

void PhysicsKitCloth::wakeUp()
{
    m_Sleeping = false;
    // Without this reset a woken cloth would keep its old rest time and could fall asleep again
    // after one slow step.
    m_RestTime = 0.0f;
}

// Transforms each particle to world space and grows the box about its centre. An inflation of 1
// gives the tight box; 1.2 turns a half extent of 1 into 1.2.
PhysicsKitBounds3 PhysicsKitCloth::getWorldBounds(float inflation) const
{
    PhysicsKitVec3 lo{kUnconstrained, kUnconstrained, kUnconstrained};
    PhysicsKitVec3 hi{-kUnconstrained, -kUnconstrained, -kUnconstrained};
    for (const PhysicsKitClothParticle& particle : m_Current)
    {
        const PhysicsKitVec3 w = Apply(m_Pose, particle.pos);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    if (m_Current.empty())
        return {m_Pose.p, m_Pose.p};
    const PhysicsKitVec3 centre = Scale(Add(lo, hi), 0.5f);
    const PhysicsKitVec3 half = Scale(Sub(hi, lo), 0.5f * inflation);
    return {Sub(centre, half), Add(centre, half)};
}

void PhysicsKitCloth::ApplyFrameMove(const PhysicsKitTransform& from, const PhysicsKitTransform& to)
{
    // Particles that keep their world place move the other way in the new
    // frame; the inertia scale sets how much of that they keep.
    const PhysicsKitTransform change = PhysicsKitMultiply(Inverse(to), from);
    const float k = m_InertiaScale;
    for (size_t i = 0; i < m_Current.size(); ++i)
    {
        // Fixed particles keep their local place and so move with the frame.
        if (m_Current[i].invWeight <= 0.0f)
            continue;
        PhysicsKitVec3& x = m_Current[i].pos;
        PhysicsKitVec3& p = m_Previous[i].pos;
        x = Add(x, Scale(Sub(Apply(change, x), x), k));
        // The previous position gets the same change; otherwise the frame's movement would show up
        // as particle velocity.
        p = Add(p, Scale(Sub(Apply(change, p), p), k));
    }
}

// Handles colliders one after another on the updated position, so a later one may push a particle
// back into an earlier one; following passes correct it again.
void PhysicsKitCloth::Collide(float friction)
{
    if (m_Spheres.empty())
        return;
    const size_t n = m_Current.size();
    const size_t capsules = m_Capsules.size() / 2;
    for (size_t i = 0; i < n; ++i)
    {
        if (m_Current[i].invWeight <= 0.0f)
            continue;
        PhysicsKitVec3& x = m_Current[i].pos;
        const PhysicsKitVec3& p = m_Previous[i].pos;
        for (const PhysicsKitClothCollisionSphere& sphere : m_Spheres)
            PushOut(x, p, sphere.pos, sphere.radius, friction);
        for (size_t c = 0; c < capsules; ++c)
        {
            PhysicsKitVec3 centre;
            float radius;
            CapsuleClosest(m_Spheres[m_Capsules[c * 2]], m_Spheres[m_Capsules[c * 2 + 1]], x, centre, radius);
            PushOut(x, p, centre, radius, friction);
        }
    }
    // A virtual particle at a weighted point of a triangle keeps the
    // triangle's inside off the colliders too; its push is shared among the
    // corners by weight and mobility.
    const size_t virtualCount = m_VirtualIndices.size() / 4;
    for (size_t v = 0; v < virtualCount; ++v)
    {
        const uint32_t* entry = &m_VirtualIndices[v * 4];
        const PhysicsKitVec3 w = m_VirtualWeights[entry[3]];
        const float weights[3] = {w.x, w.y, w.z};
        PhysicsKitVec3 point{0.0f, 0.0f, 0.0f};
        float denominator = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            point = Add(point, Scale(m_Current[entry[c]].pos, weights[c]));
            // The sum of squared weight times inverse weight makes the shared push move the point
            // by exactly delta. With weights of 1/3, one fixed corner and two of inverse weight 1,
            // it is 2/9; each free corner moves 1.5 delta, and the point moves 2 * 1/3 * 1.5 = 1
            // delta.
            denominator += weights[c] * weights[c] * m_Current[entry[c]].invWeight;
        }
        // No corner with a say in the point can move, so there is nothing to share the push among.
        if (denominator <= 1e-12f)
            continue;
        PhysicsKitVec3 pushed = point;
        for (const PhysicsKitClothCollisionSphere& sphere : m_Spheres)
            PushOut(pushed, pushed, sphere.pos, sphere.radius, 0.0f);
        for (size_t c = 0; c < capsules; ++c)
        {
            PhysicsKitVec3 centre;
            float radius;
            CapsuleClosest(m_Spheres[m_Capsules[c * 2]], m_Spheres[m_Capsules[c * 2 + 1]], pushed, centre, radius);
            PushOut(pushed, pushed, centre, radius, 0.0f);
        }
        const PhysicsKitVec3 delta = Sub(pushed, point);
        if (Dot(delta, delta) == 0.0f)
            continue;
        for (int c = 0; c < 3; ++c)
        {
            PhysicsKitClothParticle& corner = m_Current[entry[c]];
            corner.pos = Add(corner.pos, Scale(delta, weights[c] * corner.invWeight / denominator));
        }
    }
}

// Corrects positions in place, so each constraint sees the results of those before it. Order sets
// priority: motion limits override stretch and tethers, and collisions come last to have the final
// word.
void PhysicsKitCloth::SolvePass(float step)
{
    PhysicsKitClothParticle* x = m_Current.data();
    const size_t n = m_Current.size();

    // Distance constraints of the stretch and bending phases.
    for (uint32_t phase = 0; phase < uint32_t(PhysicsKitClothFabricPhaseType::eCOUNT); ++phase)
    {
        const PhysicsKitClothStretchConfig& config = m_Stretch[phase];
        // Stiffness is a share of the error removed per pass, so a higher solver frequency also
        // makes the cloth act stiffer.
        const float stiffness = config.stiffness * config.stiffnessMultiplier;
        if (stiffness <= 0.0f)
            continue;
        for (const PhysicsKitClothConstraint& c : m_Fabric->getPhase(PhysicsKitClothFabricPhaseType(phase)))
        {
            PhysicsKitClothParticle& a = x[c.first];
            PhysicsKitClothParticle& b = x[c.second];
            const float weightSum = a.invWeight + b.invWeight;
            if (weightSum <= 0.0f)
                continue;
            const PhysicsKitVec3 d = Sub(b.pos, a.pos);
            const float length = Length(d);
            if (length <= 1e-9f)
                continue;
            // Between the two limits the constraint does nothing. With rest length 1 and stretch
            // limit 1.1, a length of 1.5 is drawn back to 1.1.
            float target = length;
            if (length > c.restLength * config.stretchLimit)
                target = c.restLength * config.stretchLimit;
            else if (length < c.restLength * config.compressionLimit)
                target = c.restLength * config.compressionLimit;
            else
                continue;
            // The error is split by inverse weight. For an excess of 0.4 at full stiffness, two
            // equal particles move 0.2 each, while next to a fixed particle the free one moves the
            // whole 0.4.
            const PhysicsKitVec3 correction = Scale(d, stiffness * (length - target) / (length * weightSum));
            a.pos = Add(a.pos, Scale(correction, a.invWeight));
            b.pos = Sub(b.pos, Scale(correction, b.invWeight));
        }
    }

    // Tethers keep a free particle within its length (along the mesh) of its fixed one.
    if (m_Tether.stiffness > 0.0f)
    {
        const std::vector<uint32_t>& anchors = m_Fabric->getTetherAnchors();
        const std::vector<float>& lengths = m_Fabric->getTetherLengths();
        for (size_t i = 0; i < n; ++i)
        {
            if (anchors[i] == ~0u || x[i].invWeight <= 0.0f)
                continue;
            // One-sided: a tether pulls when too long and never pushes, and only the free particle
            // moves. This stops long hanging cloth from stretching without waiting for corrections
            // to travel edge by edge.
            const PhysicsKitVec3 d = Sub(x[i].pos, x[anchors[i]].pos);
            const float length = Length(d);
            const float limit = lengths[i] * m_Tether.stretchLimit;
            if (length > limit && length > 1e-9f)
                x[i].pos = Sub(x[i].pos, Scale(d, m_Tether.stiffness * (length - limit) / length));
        }
    }

    // Motion constraints hold each particle near its animated place; fixed
    // particles follow that place exactly.
    if (!m_Motion.empty())
        for (size_t i = 0; i < n; ++i)
        {
            const PhysicsKitClothParticleMotionConstraint& c = m_Motion[i];
            if (!Finite(c.pos))
                continue;
            // The "no limit" value is tested before scale and bias, which could otherwise turn it
            // into a real limit. A radius of 0.5 with scale 2 and bias 0.1 becomes 1.1.
            const float radius = c.radius >= kUnconstrained ? kUnconstrained : c.radius * m_MotionScale + m_MotionBias;
            // Written as a negated comparison so that a NaN radius pins the particle, just as a
            // zero or negative one does.
            if (x[i].invWeight <= 0.0f || !(radius > 0.0f))
            {
                x[i].pos = c.pos;
                continue;
            }
            const PhysicsKitVec3 d = Sub(x[i].pos, c.pos);
            const float length = Length(d);
            if (length > radius)
                x[i].pos = Add(c.pos, Scale(d, radius / length));
        }

    if (!m_Separation.empty())
        for (size_t i = 0; i < n; ++i)
            if (x[i].invWeight > 0.0f && Finite(m_Separation[i].pos) && m_Separation[i].radius < kUnconstrained)
                PushOut(x[i].pos, x[i].pos, m_Separation[i].pos, m_Separation[i].radius, 0.0f);

    Collide(m_Friction);
    (void)step;
}

// A zero, negative, NaN or infinite time changes nothing. Gravity comes in world axes, whereas the
// external acceleration is taken as already being in the cloth's local axes.
void PhysicsKitCloth::simulate(float elapsedTime, const PhysicsKitVec3& worldGravity)
{
    if (!(elapsedTime > 0.0f) || !std::isfinite(elapsedTime))
        return;
    if (m_Sleeping)
    {
        m_Pose = m_TargetPose;
        return;
    }
    // The small subtraction keeps rounding from adding a pass: 1/60 s at 300 per second is 5
    // passes even if the product lands just above 5. At the upper bound each pass becomes longer,
    // so the full time is still covered.
    const uint32_t passes =
        std::min(kMaxPassesPerStep, std::max(1u, uint32_t(std::ceil(elapsedTime * m_SolverFrequency - 1e-4f))));
    const float h = elapsedTime / float(passes);
    // Damping is given per 1/60 s: the same loss per second whatever the pass length.
    const float exponent = h * 60.0f;
    // With damping 0.2 and passes of 1/300 s the exponent is 0.2, so each pass keeps 0.8^0.2,
    // about 0.956, and five passes together keep 0.8.
    const PhysicsKitVec3 keep{std::pow(1.0f - m_Damping.x, exponent), std::pow(1.0f - m_Damping.y, exponent),
                              std::pow(1.0f - m_Damping.z, exponent)};
    const PhysicsKitTransform start = m_Pose;
    const bool moving = !SamePose(m_Pose, m_TargetPose);
    const size_t n = m_Current.size();
    PhysicsKitTransform previousPose = start;
    float fastestSquared = 0.0f;
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        // Uses pass + 1 so that the last pass is solved at the target pose, not one fraction short
        // of it.
        const PhysicsKitTransform pose =
            moving ? Blend(start, m_TargetPose, float(pass + 1) / float(passes)) : m_TargetPose;
        if (moving)
            ApplyFrameMove(previousPose, pose);
        previousPose = pose;
        PhysicsKitVec3 acceleration = m_ExternalAcceleration;
        // Particles live in the local frame, so world gravity is turned back by the inverse of
        // this pass's rotation.
        if ((m_ActorFlags & eDISABLE_GRAVITY) == 0)
            acceleration = Add(acceleration, PhysicsKitRotate(Conjugate(pose.q), worldGravity));
        const PhysicsKitVec3 push = Scale(acceleration, h * h);
        for (size_t i = 0; i < n; ++i)
        {
            PhysicsKitVec3& x = m_Current[i].pos;
            PhysicsKitVec3& p = m_Previous[i].pos;
            if (m_Current[i].invWeight <= 0.0f)
            {
                // Keeps the velocity of a fixed particle at zero; its position changes only where
                // a motion constraint places it.
                p = x;
                continue;
            }
            // The velocity must be taken before p is overwritten, and p must receive the old x
            // before x advances. Displacements are per pass, which is why the acceleration is
            // multiplied by h squared.
            const PhysicsKitVec3 v{(x.x - p.x) * keep.x, (x.y - p.y) * keep.y, (x.z - p.z) * keep.z};
            p = x;
            x = Add(Add(x, v), push);
        }
        SolvePass(h);
        if (pass + 1 == passes)
            for (size_t i = 0; i < n; ++i)
            {
                PhysicsKitVec3& x = m_Current[i].pos;
                // A particle the solver could not place stays where it was.
                if (!Finite(x))
                    x = m_Previous[i].pos;
                if (m_Current[i].invWeight > 0.0f)
                {
                    // Measures the movement of the last pass after all corrections, so a particle
                    // that gravity pulls down and a constraint puts back counts as still.
                    const PhysicsKitVec3 d = Sub(x, m_Previous[i].pos);
                    fastestSquared = std::max(fastestSquared, Dot(d, d));
                }
            }
    }
    m_Pose = m_TargetPose;
    const float speed = std::sqrt(fastestSquared) / h;
    // The rest time must build up without a break, about 24 steps of 1/60 s; one faster step or a
    // pose change starts it again. A sleep velocity of 0 never passes this test, so such a cloth
    // stays awake.
    if (speed < m_SleepVelocity && !moving)
    {
        m_RestTime += elapsedTime;
        if (m_RestTime >= kSleepDelay)
            putToSleep();
    }
    else
        m_RestTime = 0.0f;
}

void PhysicsKitCloth::release()
{
    // The scene holds a plain pointer to the cloth, which has to be taken out before the memory
    // goes.
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    delete this;
}

// A cloth belongs to at most one scene, so it leaves the old one first; adding it again to the
// same scene does nothing. Dispatched tasks index this list, so it must not change until
// fetchResults(true) has finished a pending step.
void PhysicsKitClothScene::addActor(PhysicsKitCloth& cloth)
{
    if (cloth.m_Scene == this)
        return;
    if (cloth.m_Scene != nullptr)
        cloth.m_Scene->removeActor(cloth);
    cloth.m_Scene = this;
    m_Cloths.push_back(&cloth);
}

void PhysicsKitClothScene::removeActor(PhysicsKitCloth& cloth)
{
    auto it = std::find(m_Cloths.begin(), m_Cloths.end(), &cloth);
    if (it == m_Cloths.end())
        return;
    m_Cloths.erase(it);
    cloth.m_Scene = nullptr;
}

// Reads the list in portions: out needs room for capacity entries, and a start past the end
// returns 0.
uint32_t PhysicsKitClothScene::getActors(PhysicsKitCloth** out, uint32_t capacity, uint32_t start) const
{
    uint32_t written = 0;
    for (size_t i = start; i < m_Cloths.size() && written < capacity; ++i)
        out[written++] = m_Cloths[i];
    return written;
}

// Has the plain function form that submit expects, with the scene as context. Each index steps its
// own cloth and merely reads the shared step time and gravity, so tasks do not depend on their
// order.
void PhysicsKitClothScene::StepOne(void* context, uint32_t index)
{
    PhysicsKitClothScene* scene = static_cast<PhysicsKitClothScene*>(context);
    scene->m_Cloths[index]->simulate(scene->m_StepTime, scene->m_Gravity);
}

void PhysicsKitClothScene::simulate(float elapsedTime)
{
    // A pending step still reads m_StepTime and the cloths, so it has to finish before the values
    // for a new one are set.
    fetchResults(true);
    if (!(elapsedTime > 0.0f) || !std::isfinite(elapsedTime) || m_Cloths.empty())
        return;
    m_StepTime = elapsedTime;
    if (m_Dispatcher == nullptr)
    {
        for (uint32_t i = 0; i < m_Cloths.size(); ++i)
            StepOne(this, i);
        return;
    }
    // The step counts as pending until it is fetched, even if the dispatcher has already run
    // everything inside submit.
    m_Pending = true;
    m_Dispatcher->submit(&StepOne, this, uint32_t(m_Cloths.size()));
}

// Without blocking this does not ask the dispatcher about progress: it returns false for a pending
// step until a blocking call has waited for it.
bool PhysicsKitClothScene::fetchResults(bool block)
{
    if (!m_Pending)
        return true;
    if (!block)
        return false;
    m_Dispatcher->wait();
    m_Pending = false;
    return true;
}

void PhysicsKitClothScene::release()
{
    // Tasks hold a pointer to this scene, so they must end before it is deleted.
    fetchResults(true);
    // The cloths are not deleted with the scene. Clearing their back pointers lets each be
    // released later or added to another scene.
    for (PhysicsKitCloth* cloth : m_Cloths)
        cloth->m_Scene = nullptr;
    m_Cloths.clear();
    delete this;
}
