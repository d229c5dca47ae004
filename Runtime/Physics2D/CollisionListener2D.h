#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Startup/PhysicsCollision.h"

class b2World;
class b2Fixture;
class b2Contact;
class Collider2D;
class Rigidbody2D;

// Turns the simulation's per-fixture contact events into one record per pair
// of colliders, and after each fixed step into the 2D collision and trigger
// messages. Pairs with a trigger never become simulation contacts: they are
// found after each step at the solved positions (RunSensorPass) and fed
// through the same begin and end as the simulation's contacts.
class CollisionListener2D
{
public:
    // A box as the library keeps it: lower x, y, then upper x, y.
    struct Box
    {
        float lower[2];
        float upper[2];
    };
    // A fixture with its own box, as the pass tests it against a trigger's.
    struct CandidateBox
    {
        b2Fixture* fixture;
        Box own;
    };
    typedef std::vector<CandidateBox, stl_allocator<CandidateBox, kMemPhysics2D>> CandidateBoxes;
    enum State
    {
        kDead = 0,
        kEntered = 1,
        kExited = 2,
        kStaying = 3,
        kRecreated = 4,
    };

    // A pair's record; the instance ids (rigid body A, collider A, rigid
    // body B, collider B; 0 for none) are checked before every send. The
    // answer is kept (one bit per object) with the count of destroyed objects
    // it was found at: while no object is destroyed it cannot change.
    struct Record
    {
        PhysicsCollision2D message;
        int32_t ids[4];
        uint32_t liveAt;
        uint8_t liveMask;
        uint8_t liveKnown;
    };

    // Puts the listener and the filter on a new world; forgets every record
    // of the old one.
    void Install(b2World* world);
    void Clear();

    void BeginContact(b2Fixture* fixtureA, b2Fixture* fixtureB, bool enabled);
    // contact is null for pairs of the trigger pass.
    void EndContact(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact);
    void PreSolve(b2Contact* contact);

    // After a step, with the world unlocked: the trigger pairs' begin and end.
    void RunSensorPass(b2World* world);
    // Before a fixture goes: its trigger pairs end.
    void FixtureDestroyed(b2Fixture* fixture);
    // A trigger fixture made on the listener's world joins the trigger pass.
    void SensorCreated(b2Fixture* fixture);

    void ReportCollisions();

    void SetColliderContactsState(const Collider2D& collider, int state);
    void RemoveColliderContacts(const Collider2D& collider);
    void RemoveRigidbodyContacts(const Rigidbody2D& body);

    // Keeps the simulation contact disabled until it ends.
    void HoldContactDisabled(b2Contact* contact);
    // Keeps every current simulation contact between the two colliders
    // disabled until it ends.
    void HoldContactsDisabled(const Collider2D& a, const Collider2D& b);

    const Record* FindRecord(const Collider2D& a, const Collider2D& b) const;
    int GetRecordCount() const { return (int)m_Records.size(); }

private:
    static uint64_t Key(const Collider2D& a, const Collider2D& b);
    static void RefreshLiveness(Record& record);
    static void PrefetchReceivers(const Record& queued);
    static void PrefetchReceiverObjects(const Record& queued);
    void Deliver(Record& message);
    template <class Match>
    void CancelQueued(Match match);

    std::unordered_map<uint64_t, Record, std::hash<uint64_t>, std::equal_to<uint64_t>,
                       stl_allocator<std::pair<const uint64_t, Record>, kMemPhysics2D>>
        m_Records;
    std::vector<Record, stl_allocator<Record, kMemPhysics2D>> m_Queue;
    std::vector<b2Contact*, stl_allocator<b2Contact*, kMemPhysics2D>> m_HeldDisabled;
    // The touching trigger pairs, sorted, the lower fixture address first.
    typedef std::pair<b2Fixture*, b2Fixture*> FixturePair;
    std::vector<FixturePair, stl_allocator<FixturePair, kMemPhysics2D>> m_SensorPairs;
    std::vector<FixturePair, stl_allocator<FixturePair, kMemPhysics2D>> m_NextSensorPairs;
    // Each trigger fixture with the fixtures whose boxes meet its own, in
    // the order the tree gives them.
    std::vector<FixturePair, stl_allocator<FixturePair, kMemPhysics2D>> m_Candidates;
    // The world's trigger fixtures: the pass queries from these alone rather
    // than walking every fixture of every body.
    b2World* m_World = nullptr;
    std::vector<b2Fixture*, stl_allocator<b2Fixture*, kMemPhysics2D>> m_Sensors;

    // Per trigger fixture (beside m_Sensors): the static fixtures whose boxes
    // meet an enlarged box around its own. Static boxes stay where they are,
    // so while the trigger's box stays inside and no static fixture changed,
    // these hold every static candidate and the tree need not be walked.
    struct StaticCandidates
    {
        Box around;
        uint32_t staticChanges = 0;
        bool known = false;
        CandidateBoxes boxes;
    };
    std::vector<StaticCandidates, stl_allocator<StaticCandidates, kMemPhysics2D>> m_SensorStatics;
    // The fixtures of the moving bodies, sorted along one axis, swept for
    // each trigger in place of the tree.
    CandidateBoxes m_Moving;
    int m_MovingAxis = 0;
    float m_MovingWidest = 0.0f;
    bool GatherMoving(b2World* world);
    void GatherStatic(b2World* world, const Box& box, StaticCandidates& statics);
    void GatherFromMoving(b2Fixture* sensor, const Box& box);
};

// Which fixtures may touch: at least one dynamic body or a trigger, both
// colliders enabled, the layer matrix (or an effector's mask), and the
// ignored pairs.
namespace ContactFilter2D
{
bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
}
