#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Physics2DList.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;

// One touching pair as an effector sees it: its own side (a collider that
// uses the effector) and the other. The contact is the library's, or null
// for a pair the trigger pass found.
struct EffectorContact2D
{
    b2Body* ownBody = nullptr;
    Collider2D* ownCollider = nullptr;
    b2Fixture* ownFixture = nullptr;
    int32_t ownChildIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    bool ownIsFixtureA = false;
};

// The effectors' random numbers: one generator per component, the same
// sequence for every component from its construction on.
class XorShiftRandom
{
public:
    XorShiftRandom();
    uint32_t Next();
    // From 0 to 1, both included.
    float NextFloat();

private:
    uint32_t m_X, m_Y, m_Z, m_W;
};

// The base of the effectors: components that change how the colliders on
// their game object treat the bodies that touch them. It decides which
// bodies may touch those colliders, lists the current contacts, hands the
// contact events to the concrete effector and, for effectors that act every
// fixed step, joins the 2D manager's effector list.
class Effector2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Effector2D, Behaviour, Effector2D)

public:
    typedef std::vector<EffectorContact2D, stl_allocator<EffectorContact2D, kMemPhysics2D>> Contacts;

    Effector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Effector2D() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void OnContactBegin(EffectorContact2D& contact) = 0;
    virtual void OnContactPreSolve(EffectorContact2D& contact) = 0;
    virtual void FixedStep(float timeStep) = 0;
    virtual bool TracksContacts() const = 0;
    // The colliders of the game object ask the contact filter again.
    void RefreshColliders();

    // From the contact listener; contact is null for trigger-pass pairs.
    static void DispatchContactBegin(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact);
    static void DispatchPreSolve(b2Contact* contact);
    // No collider can name an effector while none exists: the listener then
    // leaves the dispatches out.
    static bool AnyExists() { return s_LiveCount.load(std::memory_order_relaxed) != 0; }
    static void RemoveContact(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact);
    // The world goes: no listed contact survives it.
    static void ClearAllContacts();
    static bool ShouldCollide(const Collider2D& a, const Collider2D& b);
    // Whether the filter asks the effectors about this collider.
    static bool UsesColliderMask(const Collider2D& collider);

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use) { m_UseColliderMask = use; }
    uint32_t GetColliderMask() const { return m_ColliderMask; }
    void SetColliderMask(uint32_t mask) { m_ColliderMask = mask; }
    const Contacts& GetContacts() const { return m_Contacts; }
    Physics2DListNode<Effector2D>& GetEffectorNode() { return m_EffectorNode; }

protected:
    bool IsActiveAndEnabled() const;
    // The touching body's drag, the same for the area and point effectors.
    static void ApplyDrag(b2Body* body, float drag, float angularDrag, float timeStep);
    // The contact's normal, pointing from the effector's collider to the
    // touching body.
    static Vector2f ContactNormal(const EffectorContact2D& contact);

    bool m_UseColliderMask;
    uint32_t m_ColliderMask;
    Contacts m_Contacts;

private:
    static bool Accepts(const Collider2D& self, const Collider2D& other);
    static bool BuildRecord(b2Fixture* own, b2Fixture* other, b2Contact* contact, bool ownIsA,
                            EffectorContact2D& record);

    Physics2DListNode<Effector2D> m_EffectorNode;
    // Every effector that has listed a contact, enabled or not, so that no
    // list keeps an ended contact.
    Physics2DListNode<Effector2D> m_AllNode;
    // Made on loading threads too.
    static std::atomic<int> s_LiveCount;
};
