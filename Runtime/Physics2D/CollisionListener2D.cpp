#include "Runtime/Physics2D/CollisionListener2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
Collider2D* ColliderOf(const b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

bool IsLive(const Collider2D* collider)
{
    if (collider == nullptr || !collider->GetEnabled())
        return false;
    Vantu::GameObject* gameObject = collider->GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

int32_t IdOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

b2Body* BodyOf(Collider2D* collider)
{
    Rigidbody2D* rigidbody = collider != nullptr ? collider->GetAttachedRigidbody() : nullptr;
    b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
    return body != nullptr ? body : GetStaticGroundBody();
}

b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& point)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), point - body->GetWorldCenter());
}

// The simulation's side of the listener and of the filter. Pairs with a
// trigger are refused here: the trigger pass finds them after the step.
class Box2DContactListener final : public b2ContactListener
{
public:
    CollisionListener2D* owner = nullptr;

    void BeginContact(b2Contact* contact) override
    {
        // The effectors see the contact first: a one-way platform may
        // disable it before it is recorded.
        if (Effector2D::AnyExists())
            Effector2D::DispatchContactBegin(contact->GetFixtureA(), contact->GetFixtureB(), contact);
        owner->BeginContact(contact->GetFixtureA(), contact->GetFixtureB(), contact->IsEnabled());
    }
    void EndContact(b2Contact* contact) override
    {
        owner->EndContact(contact->GetFixtureA(), contact->GetFixtureB(), contact);
    }
    void PreSolve(b2Contact* contact, const b2Manifold*) override { owner->PreSolve(contact); }
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}
};

class Box2DContactFilter final : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        if (fixtureA->IsSensor() || fixtureB->IsSensor())
            return false;
        return ContactFilter2D::ShouldCollide(fixtureA, fixtureB);
    }
};

Box2DContactListener g_ContactListener;
Box2DContactFilter g_ContactFilter;

bool SensorShapesOverlap(b2Fixture* a, b2Fixture* b)
{
    const b2Shape* shapeA = a->GetShape();
    const b2Shape* shapeB = b->GetShape();
    for (int i = 0; i < shapeA->GetChildCount(); ++i)
        for (int j = 0; j < shapeB->GetChildCount(); ++j)
            if (Box2DAdapter::TestShapeOverlap(shapeA, i, shapeB, j, a->GetBody()->GetTransform(),
                                               b->GetBody()->GetTransform()))
                return true;
    return false;
}

// Gathers the fixtures whose own boxes meet one trigger fixture's box. The
// broadphase is asked directly: its proxy holds the box the library just
// tested, so the walk reads no fixture, shape or collider of the thousands
// it passes; the exact tests follow over the gathered list, where those
// lines can be asked for ahead.
class SensorCandidates final
{
public:
    const b2BroadPhase* broadPhase = nullptr;
    b2Fixture* sensor = nullptr;
    b2AABB box;
    std::vector<std::pair<b2Fixture*, b2Fixture*>, stl_allocator<std::pair<b2Fixture*, b2Fixture*>, kMemPhysics2D>>*
        found = nullptr;

    bool QueryCallback(int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        // The tree holds enlarged boxes: the fixture's own (its first
        // child's) rejects most candidates.
        const b2AABB& own = proxy->childIndex == 0 ? proxy->aabb : proxy->fixture->GetAABB(0);
        if (b2TestOverlap(box, own))
            found->push_back(std::make_pair(sensor, proxy->fixture));
        return true;
    }
};

CollisionListener2D::Box BoxOf(const b2AABB& box)
{
    return CollisionListener2D::Box{{box.lowerBound.x, box.lowerBound.y}, {box.upperBound.x, box.upperBound.y}};
}

// As the library's own test, so that a NaN box meets everything alike.
inline bool Overlap(const CollisionListener2D::Box& a, const CollisionListener2D::Box& b)
{
    return !(b.lower[0] - a.upper[0] > 0.0f || b.lower[1] - a.upper[1] > 0.0f || a.lower[0] - b.upper[0] > 0.0f ||
             a.lower[1] - b.upper[1] > 0.0f);
}

bool Contains(const CollisionListener2D::Box& outer, const CollisionListener2D::Box& inner)
{
    return outer.lower[0] <= inner.lower[0] && outer.lower[1] <= inner.lower[1] && inner.upper[0] <= outer.upper[0] &&
           inner.upper[1] <= outer.upper[1];
}

// Gathers the static fixtures whose own boxes meet a box. The tree holds
// enlarged boxes that contain the own ones, so none is missed.
class StaticGather final
{
public:
    const b2BroadPhase* broadPhase = nullptr;
    CollisionListener2D::Box box;
    CollisionListener2D::CandidateBoxes* found = nullptr;

    bool QueryCallback(int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        if (fixture->GetBody()->GetType() != b2_staticBody)
            return true;
        const CollisionListener2D::Box own = BoxOf(proxy->childIndex == 0 ? proxy->aabb : fixture->GetAABB(0));
        if (Overlap(box, own))
            found->push_back(CollisionListener2D::CandidateBox{fixture, own});
        return true;
    }
};

// Whether a gathered candidate touches its trigger fixture.
bool SensorPairTouches(b2Fixture* sensor, b2Fixture* other)
{
    b2Body* body = sensor->GetBody();
    b2Body* otherBody = other->GetBody();
    if (other == sensor || otherBody == body || !otherBody->IsEnabled())
        return false;
    // Two triggers meet once, from the lower fixture's side.
    if (other->IsSensor() && other < sensor)
        return false;
    // Sleeping pairs keep what they had, as the simulation's contacts do.
    if (!body->IsAwake() && !otherBody->IsAwake())
        return false;
    if (body->GetType() == b2_staticBody && otherBody->GetType() == b2_staticBody)
        return false;
    // The filter has no side effects: the shapes go first, as they reject
    // more and the filter reads both colliders and their game objects.
    return SensorShapesOverlap(sensor, other) && ContactFilter2D::ShouldCollide(sensor, other);
}

// A candidate's fixture, then its body, shape and collider, then the
// collider's game object, each a few candidates ahead of its test.
inline void PrefetchCandidate(const b2Fixture* fixture)
{
    __builtin_prefetch(fixture);
    __builtin_prefetch(reinterpret_cast<const char*>(fixture) + 64);
}

inline void PrefetchCandidateParts(const b2Fixture* fixture)
{
    __builtin_prefetch(fixture->GetBody());
    const char* shape = reinterpret_cast<const char*>(fixture->GetShape());
    __builtin_prefetch(shape);
    __builtin_prefetch(shape + 64);
    __builtin_prefetch(shape + 128);
    const char* collider = reinterpret_cast<const char*>(ColliderOf(fixture));
    __builtin_prefetch(collider);
    __builtin_prefetch(collider + 64);
}

inline void PrefetchCandidateObject(const b2Fixture* fixture)
{
    if (const Collider2D* collider = ColliderOf(fixture))
        __builtin_prefetch(collider->GetGameObject());
}
}  // namespace

namespace ContactFilter2D
{
bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    if (fixtureA->GetBody()->GetType() != b2_dynamicBody && fixtureB->GetBody()->GetType() != b2_dynamicBody &&
        !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    // A collider marked for an effector it does not have touches nothing;
    // an effector's own collider mask replaces the layer matrix.
    if ((a->GetUsedByEffector() && a->GetEffector() == nullptr) ||
        (b->GetUsedByEffector() && b->GetEffector() == nullptr))
        return false;
    if (Effector2D::UsesColliderMask(*a) || Effector2D::UsesColliderMask(*b))
    {
        if (!Effector2D::ShouldCollide(*a, *b))
            return false;
    }
    else
    {
        Vantu::GameObject* objectA = a->GetGameObject();
        Vantu::GameObject* objectB = b->GetGameObject();
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        if (settings != nullptr && objectA != nullptr && objectB != nullptr &&
            settings->GetIgnoreLayerCollision(objectA->GetLayer(), objectB->GetLayer()))
            return false;
    }
    Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->IsCollisionIgnored(a, b);
}
}  // namespace ContactFilter2D

uint64_t CollisionListener2D::Key(const Collider2D& a, const Collider2D& b)
{
    uint32_t first = (uint32_t)a.GetInstanceID();
    uint32_t second = (uint32_t)b.GetInstanceID();
    if (a.GetInstanceID() > b.GetInstanceID())
        std::swap(first, second);
    return ((uint64_t)first << 32) | second;
}

void CollisionListener2D::Install(b2World* world)
{
    Clear();
    m_World = world;
    if (world == nullptr)
        return;
    g_ContactListener.owner = this;
    world->SetContactListener(&g_ContactListener);
    world->SetContactFilter(&g_ContactFilter);
}

void CollisionListener2D::Clear()
{
    m_Records.clear();
    m_Queue.clear();
    m_HeldDisabled.clear();
    m_SensorPairs.clear();
    Effector2D::ClearAllContacts();
    m_Sensors.clear();
    m_SensorStatics.clear();
    m_Moving.clear();
}

void CollisionListener2D::BeginContact(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled)
{
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    Record& record = m_Records[Key(*a, *b)];
    PhysicsCollision2D& message = record.message;
    if (message.state == kEntered || message.state == kStaying)
    {
        message.enabled = enabled;
        ++message.touchCount;
        return;
    }
    const bool resume = message.state == kRecreated;
    const bool delivered = message.delivered != 0;
    Rigidbody2D* bodyA = a->GetAttachedRigidbody();
    Rigidbody2D* bodyB = b->GetAttachedRigidbody();
    std::memset(&record, 0, sizeof(record));
    message.rigidbodyA = bodyA;
    message.rigidbodyB = bodyB;
    message.colliderA = a;
    message.colliderB = b;
    message.touchCount = 1;
    message.isTrigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    message.enabled = enabled;
    message.state = resume ? kStaying : kEntered;
    message.delivered = resume && delivered;
    record.ids[0] = IdOf(bodyA);
    record.ids[1] = IdOf(a);
    record.ids[2] = IdOf(bodyB);
    record.ids[3] = IdOf(b);
}

void CollisionListener2D::PreSolve(b2Contact* contact)
{
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (a == nullptr || b == nullptr)
        return;
    if (std::find(m_HeldDisabled.begin(), m_HeldDisabled.end(), contact) != m_HeldDisabled.end())
        contact->SetEnabled(false);
    else if (Effector2D::AnyExists())
        Effector2D::DispatchPreSolve(contact);
    auto found = m_Records.find(Key(*a, *b));
    if (found == m_Records.end())
        return;
    PhysicsCollision2D& message = found->second.message;
    message.enabled = contact->IsEnabled();
    if (message.state != kEntered && message.state != kStaying && message.state != kRecreated)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold world;
    world.Initialize(manifold, contact->GetFixtureA()->GetBody()->GetTransform(),
                     contact->GetFixtureA()->GetShape()->m_radius, contact->GetFixtureB()->GetBody()->GetTransform(),
                     contact->GetFixtureB()->GetShape()->m_radius);
    // The record keeps the order of the contact that made it; another
    // fixture pair of the same colliders may come the other way round.
    const float sign = message.colliderA == a ? 1.0f : -1.0f;
    message.pointCount = manifold->pointCount;
    message.normal[0] = world.normal.x * sign;
    message.normal[1] = world.normal.y * sign;
    for (int i = 0; i < 2; ++i)
    {
        message.points[i][0] = world.points[i].x;
        message.points[i][1] = world.points[i].y;
        message.separations[i] = world.separations[i];
    }
    const b2Vec2 velocity = PointVelocity(BodyOf(static_cast<Collider2D*>(message.colliderB)), world.points[0]) -
                            PointVelocity(BodyOf(static_cast<Collider2D*>(message.colliderA)), world.points[0]);
    message.relativeVelocity[0] = velocity.x;
    message.relativeVelocity[1] = velocity.y;
}

void CollisionListener2D::EndContact(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact)
{
    // Before the contact is freed, no effector may list it any longer.
    Effector2D::RemoveContact(fixtureA, fixtureB, contact);
    if (contact != nullptr)
    {
        auto held = std::find(m_HeldDisabled.begin(), m_HeldDisabled.end(), contact);
        if (held != m_HeldDisabled.end())
        {
            m_HeldDisabled.erase(held);
            contact->SetEnabled(true);
        }
    }
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    auto found = m_Records.find(Key(*a, *b));
    if (found == m_Records.end())
        return;
    PhysicsCollision2D& message = found->second.message;
    if (--message.touchCount > 0)
        return;
    message.touchCount = 0;
    if (!IsLive(a) || !IsLive(b))
    {
        message.state = kDead;
        return;
    }
    if (message.state == kDead || message.state == kRecreated)
        return;
    if (message.delivered)
        message.state = kExited;
    else
        m_Records.erase(found);
}

// The fixtures of every enabled moving body, sorted along the axis their
// boxes spread most on. False when one has a shape of several children,
// whose proxies the tree walk still has to find.
bool CollisionListener2D::GatherMoving(b2World* world)
{
    m_Moving.clear();
    float low[2] = {INFINITY, INFINITY};
    float high[2] = {-INFINITY, -INFINITY};
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() == b2_staticBody || !body->IsEnabled())
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            if (fixture->GetShape()->GetChildCount() != 1)
                return false;
            const Box own = BoxOf(fixture->GetAABB(0));
            // A box that is not a number would escape the sweep: the walk
            // decides for it.
            if (!(own.lower[0] <= own.upper[0]) || !(own.lower[1] <= own.upper[1]))
                return false;
            for (int axis = 0; axis < 2; ++axis)
            {
                low[axis] = std::min(low[axis], own.lower[axis]);
                high[axis] = std::max(high[axis], own.lower[axis]);
            }
            m_Moving.push_back(CandidateBox{fixture, own});
        }
    }
    const int axis = high[1] - low[1] > high[0] - low[0] ? 1 : 0;
    m_MovingAxis = axis;
    float widest = 0.0f;
    for (const CandidateBox& candidate : m_Moving)
        widest = std::max(widest, candidate.own.upper[axis] - candidate.own.lower[axis]);
    m_MovingWidest = widest;
    std::sort(m_Moving.begin(), m_Moving.end(),
              [axis](const CandidateBox& a, const CandidateBox& b) { return a.own.lower[axis] < b.own.lower[axis]; });
    return true;
}

void CollisionListener2D::GatherStatic(b2World* world, const Box& box, StaticCandidates& statics)
{
    // Room for a few steps of travel: the list is made again only when the
    // trigger's box leaves it.
    const float margin =
        std::clamp(0.25f * std::max(box.upper[0] - box.lower[0], box.upper[1] - box.lower[1]), 0.05f, 2.0f);
    statics.around =
        Box{{box.lower[0] - margin, box.lower[1] - margin}, {box.upper[0] + margin, box.upper[1] + margin}};
    statics.staticChanges = Box2DAdapter::GetStaticChangeCount();
    statics.known = true;
    statics.boxes.clear();
    StaticGather gather;
    gather.broadPhase = &world->GetContactManager().m_broadPhase;
    gather.box = statics.around;
    gather.found = &statics.boxes;
    b2AABB around;
    around.lowerBound.Set(statics.around.lower[0], statics.around.lower[1]);
    around.upperBound.Set(statics.around.upper[0], statics.around.upper[1]);
    gather.broadPhase->Query(&gather, around);
}

void CollisionListener2D::GatherFromMoving(b2Fixture* sensor, const Box& box)
{
    const int axis = m_MovingAxis;
    // Every box meeting this one starts no further back than the widest;
    // the slack only lets in more for the exact test below.
    const float from = box.lower[axis] - m_MovingWidest - (std::fabs(box.lower[axis]) + m_MovingWidest) * 1e-5f;
    auto it = std::lower_bound(m_Moving.begin(), m_Moving.end(), from,
                               [axis](const CandidateBox& a, float value) { return a.own.lower[axis] < value; });
    for (; it != m_Moving.end() && it->own.lower[axis] <= box.upper[axis]; ++it)
        if (Overlap(box, it->own))
            m_Candidates.push_back(std::make_pair(sensor, it->fixture));
}

void CollisionListener2D::RunSensorPass(b2World* world)
{
    if (world == nullptr || world->IsLocked())
        return;
    m_NextSensorPairs.clear();
    // Sleeping pairs stay as they were; the query leaves them out.
    const size_t pairCount = m_SensorPairs.size();
    for (size_t i = 0; i < pairCount; ++i)
    {
        // The fixtures lie apart in memory: ask for those a few pairs ahead.
        if (i + 4 < pairCount)
        {
            __builtin_prefetch(m_SensorPairs[i + 4].first);
            __builtin_prefetch(m_SensorPairs[i + 4].second);
        }
        const FixturePair& pair = m_SensorPairs[i];
        if (!pair.first->GetBody()->IsAwake() && !pair.second->GetBody()->IsAwake())
            m_NextSensorPairs.push_back(pair);
    }
    m_Candidates.clear();
    SensorCandidates gather;
    gather.broadPhase = &world->GetContactManager().m_broadPhase;
    gather.found = &m_Candidates;
    // The candidates are those of the tree walk, found another way: the
    // static ones from each trigger's kept list, the moving ones by a sweep.
    const bool swept = world == m_World && !m_Sensors.empty() && GatherMoving(world);
    for (size_t i = 0; i < m_Sensors.size(); ++i)
    {
        b2Fixture* fixture = m_Sensors[i];
        if (world != m_World || !fixture->GetBody()->IsEnabled())
            continue;
        const int childCount = fixture->GetShape()->GetChildCount();
        if (swept && childCount == 1)
        {
            const Box box = BoxOf(fixture->GetAABB(0));
            // Two static bodies never make a pair.
            if (fixture->GetBody()->GetType() != b2_staticBody)
            {
                StaticCandidates& statics = m_SensorStatics[i];
                if (!statics.known || statics.staticChanges != Box2DAdapter::GetStaticChangeCount() ||
                    !Contains(statics.around, box))
                    GatherStatic(world, box, statics);
                for (const CandidateBox& candidate : statics.boxes)
                    if (Overlap(box, candidate.own))
                        m_Candidates.push_back(std::make_pair(fixture, candidate.fixture));
            }
            GatherFromMoving(fixture, box);
            continue;
        }
        gather.sensor = fixture;
        for (int child = 0; child < childCount; ++child)
        {
            gather.box = fixture->GetAABB(child);
            gather.broadPhase->Query(&gather, gather.box);
        }
    }
    const size_t candidateCount = m_Candidates.size();
    for (size_t i = 0; i < candidateCount; ++i)
    {
        if (i + 6 < candidateCount)
            PrefetchCandidate(m_Candidates[i + 6].second);
        if (i + 3 < candidateCount)
            PrefetchCandidateParts(m_Candidates[i + 3].second);
        if (i + 1 < candidateCount)
            PrefetchCandidateObject(m_Candidates[i + 1].second);
        b2Fixture* sensor = m_Candidates[i].first;
        b2Fixture* other = m_Candidates[i].second;
        if (SensorPairTouches(sensor, other))
            m_NextSensorPairs.push_back(sensor < other ? std::make_pair(sensor, other) : std::make_pair(other, sensor));
    }
    std::sort(m_NextSensorPairs.begin(), m_NextSensorPairs.end());
    m_NextSensorPairs.erase(std::unique(m_NextSensorPairs.begin(), m_NextSensorPairs.end()), m_NextSensorPairs.end());
    // Ends before begins, as the simulation reports a pair that left and
    // came back within its step.
    size_t next = 0;
    for (const FixturePair& pair : m_SensorPairs)
    {
        while (next < m_NextSensorPairs.size() && m_NextSensorPairs[next] < pair)
            ++next;
        if (next == m_NextSensorPairs.size() || m_NextSensorPairs[next] != pair)
            EndContact(pair.first, pair.second, nullptr);
    }
    size_t old = 0;
    for (const FixturePair& pair : m_NextSensorPairs)
    {
        while (old < m_SensorPairs.size() && m_SensorPairs[old] < pair)
            ++old;
        if (old == m_SensorPairs.size() || m_SensorPairs[old] != pair)
        {
            Effector2D::DispatchContactBegin(pair.first, pair.second, nullptr);
            BeginContact(pair.first, pair.second, true);
        }
    }
    m_SensorPairs.swap(m_NextSensorPairs);
}

void CollisionListener2D::SensorCreated(b2Fixture* fixture)
{
    if (fixture->GetBody()->GetWorld() == m_World)
    {
        m_Sensors.push_back(fixture);
        m_SensorStatics.emplace_back();
    }
}

void CollisionListener2D::FixtureDestroyed(b2Fixture* fixture)
{
    if (fixture->IsSensor())
    {
        auto found = std::find(m_Sensors.begin(), m_Sensors.end(), fixture);
        if (found != m_Sensors.end())
        {
            const size_t index = (size_t)(found - m_Sensors.begin());
            *found = m_Sensors.back();
            m_Sensors.pop_back();
            m_SensorStatics[index] = std::move(m_SensorStatics.back());
            m_SensorStatics.pop_back();
        }
    }
    for (size_t i = 0; i < m_SensorPairs.size();)
    {
        const FixturePair pair = m_SensorPairs[i];
        if (pair.first != fixture && pair.second != fixture)
        {
            ++i;
            continue;
        }
        m_SensorPairs.erase(m_SensorPairs.begin() + (long)i);
        EndContact(pair.first, pair.second, nullptr);
    }
}

template <class Match>
void CollisionListener2D::CancelQueued(Match match)
{
    for (Record& queued : m_Queue)
        if (match(queued.message))
            queued.message.state = kDead;
}

void CollisionListener2D::SetColliderContactsState(const Collider2D& collider, int state)
{
    const Vantu::Component* named = &collider;
    for (auto& entry : m_Records)
    {
        PhysicsCollision2D& message = entry.second.message;
        if ((message.colliderA == named || message.colliderB == named) && message.state != kDead)
            message.state = state;
    }
    CancelQueued([named](const PhysicsCollision2D& m) { return m.colliderA == named || m.colliderB == named; });
}

void CollisionListener2D::RemoveColliderContacts(const Collider2D& collider)
{
    const Vantu::Component* named = &collider;
    auto names = [named](const PhysicsCollision2D& m) { return m.colliderA == named || m.colliderB == named; };
    for (auto it = m_Records.begin(); it != m_Records.end();)
        it = names(it->second.message) ? m_Records.erase(it) : std::next(it);
    CancelQueued(names);
}

void CollisionListener2D::RemoveRigidbodyContacts(const Rigidbody2D& body)
{
    const Vantu::Component* named = &body;
    auto names = [named](const PhysicsCollision2D& m) { return m.rigidbodyA == named || m.rigidbodyB == named; };
    for (auto it = m_Records.begin(); it != m_Records.end();)
        it = names(it->second.message) ? m_Records.erase(it) : std::next(it);
    CancelQueued(names);
}

void CollisionListener2D::HoldContactDisabled(b2Contact* contact)
{
    if (contact == nullptr)
        return;
    contact->SetEnabled(false);
    if (std::find(m_HeldDisabled.begin(), m_HeldDisabled.end(), contact) == m_HeldDisabled.end())
        m_HeldDisabled.push_back(contact);
}

void CollisionListener2D::HoldContactsDisabled(const Collider2D& a, const Collider2D& b)
{
    for (int i = 0; i < a.GetFixtureCount(); ++i)
    {
        for (b2ContactEdge* edge = a.GetFixture(i)->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
        {
            b2Contact* contact = edge->contact;
            const bool matches =
                (contact->GetFixtureA() == a.GetFixture(i) && ColliderOf(contact->GetFixtureB()) == &b) ||
                (contact->GetFixtureB() == a.GetFixture(i) && ColliderOf(contact->GetFixtureA()) == &b);
            if (!matches || !contact->IsTouching())
                continue;
            contact->SetEnabled(false);
            if (std::find(m_HeldDisabled.begin(), m_HeldDisabled.end(), contact) == m_HeldDisabled.end())
                m_HeldDisabled.push_back(contact);
        }
    }
}

const CollisionListener2D::Record* CollisionListener2D::FindRecord(const Collider2D& a, const Collider2D& b) const
{
    auto found = m_Records.find(Key(a, b));
    return found != m_Records.end() ? &found->second : nullptr;
}

void CollisionListener2D::ReportCollisions()
{
    m_Queue.clear();
    for (auto it = m_Records.begin(); it != m_Records.end();)
    {
        PhysicsCollision2D& message = it->second.message;
        switch (message.state)
        {
            case kDead:
                it = m_Records.erase(it);
                continue;
            case kRecreated:
                message.state = kExited;
                [[fallthrough]];
            case kExited:
                m_Queue.push_back(it->second);
                it = m_Records.erase(it);
                continue;
            case kEntered:
                message.delivered = 1;
                RefreshLiveness(it->second);
                m_Queue.push_back(it->second);
                message.state = kStaying;
                break;
            default:
            {
                message.delivered = 1;
                Rigidbody2D* bodyA = static_cast<Rigidbody2D*>(message.rigidbodyA);
                Rigidbody2D* bodyB = static_cast<Rigidbody2D*>(message.rigidbodyB);
                if (!(bodyA != nullptr && bodyB != nullptr && bodyA->IsSleeping() && bodyB->IsSleeping()))
                {
                    RefreshLiveness(it->second);
                    m_Queue.push_back(it->second);
                }
                break;
            }
        }
        ++it;
    }
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        if (i + 2 < m_Queue.size())
            PrefetchReceivers(m_Queue[i + 2]);
        if (i + 1 < m_Queue.size())
            PrefetchReceiverObjects(m_Queue[i + 1]);
        Deliver(m_Queue[i]);
    }
    m_Queue.clear();
}

// The receivers of a message lie apart in memory: two messages ahead their
// components are asked for, one ahead the game objects of those known to be
// alive (a destroyed one is not read).
void CollisionListener2D::PrefetchReceivers(const Record& queued)
{
    const PhysicsCollision2D& message = queued.message;
    for (const Vantu::Component* component :
         {message.rigidbodyA, message.colliderA, message.rigidbodyB, message.colliderB})
    {
        if (component == nullptr)
            continue;
        __builtin_prefetch(component);
        __builtin_prefetch(reinterpret_cast<const char*>(component) + 64);
    }
}

void CollisionListener2D::PrefetchReceiverObjects(const Record& queued)
{
    if (!queued.liveKnown || queued.liveAt != GetObjectDestroyCount())
        return;
    const PhysicsCollision2D& message = queued.message;
    const Vantu::Component* const named[4] = {message.rigidbodyA, message.colliderA, message.rigidbodyB,
                                              message.colliderB};
    for (int i = 0; i < 4; ++i)
    {
        if ((queued.liveMask & (1u << i)) == 0)
            continue;
        if (const Vantu::GameObject* gameObject = named[i]->GetGameObject())
        {
            __builtin_prefetch(gameObject);
            __builtin_prefetch(reinterpret_cast<const char*>(gameObject) + 64);
        }
    }
}

void CollisionListener2D::RefreshLiveness(Record& record)
{
    const uint32_t destroyed = GetObjectDestroyCount();
    if (record.liveKnown && record.liveAt == destroyed)
        return;
    const PhysicsCollision2D& message = record.message;
    const Vantu::Component* const named[4] = {message.rigidbodyA, message.colliderA, message.rigidbodyB,
                                              message.colliderB};
    // An id not found now could still be entered later without any object
    // being destroyed: such a record is asked again every time.
    bool known = true;
    uint8_t mask = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (record.ids[i] == 0)
            continue;
        if (Object::IDToPointer(record.ids[i]) == named[i])
            mask |= (uint8_t)(1u << i);
        else
            known = false;
    }
    record.liveMask = mask;
    record.liveAt = destroyed;
    record.liveKnown = known ? 1 : 0;
}

void CollisionListener2D::Deliver(Record& queued)
{
    PhysicsCollision2D& message = queued.message;
    const int startState = message.state;
    const MessageIdentifier* name;
    if (message.isTrigger)
        name = startState == kEntered  ? &kOnTriggerEnter2D
               : startState == kExited ? &kOnTriggerExit2D
                                       : &kOnTriggerStay2D;
    else
        name = startState == kEntered  ? &kOnCollisionEnter2D
               : startState == kExited ? &kOnCollisionExit2D
                                       : &kOnCollisionStay2D;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();

    // The four objects by their ids: one destroyed since the record was made
    // is left out. Receivers cannot destroy anything while messages are
    // delivered (immediate destruction is forbidden), so one look-up per
    // message holds for all of its sends.
    Vantu::Component* const named[4] = {message.rigidbodyA, message.colliderA, message.rigidbodyB, message.colliderB};
    RefreshLiveness(queued);
    Vantu::Component* live[4];
    for (int i = 0; i < 4; ++i)
        live[i] = (queued.liveMask & (1u << i)) != 0 ? named[i] : nullptr;

    // Receivers (a) to (d): rigid body A, collider A, rigid body B, collider
    // B, each standing for its game object; a collider whose rigid body sits
    // on its own game object is reached through the body.
    for (int receiver = 0; receiver < 4; ++receiver)
    {
        if (receiver > 0 && changeStops && message.state == kDead)
            return;
        const bool sideA = receiver < 2;
        Vantu::Component* component = live[receiver];
        Vantu::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        if ((receiver == 1 || receiver == 3) && live[receiver - 1] != nullptr &&
            live[receiver - 1]->GetGameObject() == gameObject)
            continue;
        MessageData data;
        if (message.isTrigger)
        {
            Vantu::Component* other = live[sideA ? 3 : 1];
            if (other == nullptr)
                continue;
            data.SetData(static_cast<Object*>(other), ClassID(Collider2D));
        }
        else
        {
            message.swap = sideA ? 1 : 0;
            data.SetData(&message, MessageIdentifier::kCollision2DParameter);
        }
        gameObject->SendMessageAny(*name, data);
    }
}
