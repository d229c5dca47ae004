#include "Runtime/Physics2D/Effector2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Made on first use: nothing runs before main.
Physics2DList<Effector2D>& AllEffectors()
{
    static Physics2DList<Effector2D> effectors;
    return effectors;
}

bool Matches(const EffectorContact2D& record, b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact)
{
    if (contact != nullptr)
        return record.contact == contact;
    return record.contact == nullptr && ((record.ownFixture == fixtureA && record.otherFixture == fixtureB) ||
                                         (record.ownFixture == fixtureB && record.otherFixture == fixtureA));
}
}  // namespace

XorShiftRandom::XorShiftRandom()
{
    const uint32_t seed = 0;
    m_X = seed;
    m_Y = m_X * 1812433253u + 1u;
    m_Z = m_Y * 1812433253u + 1u;
    m_W = m_Z * 1812433253u + 1u;
}

uint32_t XorShiftRandom::Next()
{
    const uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    return m_W;
}

float XorShiftRandom::NextFloat()
{
    return (float)(Next() & 0x7FFFFFu) * 1.1920930e-7f;
}

std::atomic<int> Effector2D::s_LiveCount{0};

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_UseColliderMask(true), m_ColliderMask(0xFFFFFFFFu)
{
    m_EffectorNode.owner = this;
    m_AllNode.owner = this;
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
}

Effector2D::~Effector2D()
{
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
    m_EffectorNode.Unlink();
    m_AllNode.Unlink();
}

void Effector2D::CleanupBeforeDestroy()
{
    m_EffectorNode.Unlink();
    m_AllNode.Unlink();
    m_Contacts.clear();
    Super::CleanupBeforeDestroy();
}

void Effector2D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (mode == kAfterLoadDefault || (mode & 4) != 0 || (mode & 16) != 0)
        RefreshColliders();
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = 0xFFFFFFFFu;
}

void Effector2D::AddToManager()
{
    if (!TracksContacts())
        return;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    if (TracksContacts())
        m_EffectorNode.Unlink();
}

bool Effector2D::IsActiveAndEnabled() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Effector2D::RefreshColliders()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (!GetEnabled() || gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        // A loaded entry may name a component its file lacked: it holds none.
        Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFromClassID(ClassID(Collider2D)))
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled() && collider->GetUsedByEffector() && collider->GetFixtureCount() != 0)
            collider->LayersChanged();
    }
}

bool Effector2D::BuildRecord(b2Fixture* own, b2Fixture* other, b2Contact* contact, bool ownIsA,
                             EffectorContact2D& record)
{
    Collider2D* ownCollider = Box2DAdapter::GetFixtureOwner(own);
    Collider2D* otherCollider = Box2DAdapter::GetFixtureOwner(other);
    if (ownCollider == nullptr || otherCollider == nullptr)
        return false;
    record.ownBody = Box2DAdapter::GetFixtureBody(own);
    record.ownCollider = ownCollider;
    record.ownFixture = own;
    record.ownChildIndex = Box2DAdapter::GetContactChildIndex(contact, ownIsA);
    record.otherBody = Box2DAdapter::GetFixtureBody(other);
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChildIndex = Box2DAdapter::GetContactChildIndex(contact, !ownIsA);
    record.contact = contact;
    record.ownIsFixtureA = ownIsA;
    return true;
}

void Effector2D::DispatchContactBegin(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        b2Fixture* own = side == 0 ? fixtureA : fixtureB;
        b2Fixture* other = side == 0 ? fixtureB : fixtureA;
        Collider2D* collider = Box2DAdapter::GetFixtureOwner(own);
        if (collider == nullptr || !collider->GetUsedByEffector() || collider->GetEffector() == nullptr)
            continue;
        Effector2D& effector = *collider->GetEffector();
        EffectorContact2D record;
        if (!BuildRecord(own, other, contact, side == 0, record))
            continue;
        if (effector.TracksContacts())
        {
            // Joins the registry on the main thread, with its first contact;
            // objects may be made on loading threads.
            if (!effector.m_AllNode.IsInList())
                AllEffectors().PushBack(effector.m_AllNode);
            effector.m_Contacts.push_back(record);
        }
        if (effector.GetEnabled())
            effector.OnContactBegin(record);
    }
}

void Effector2D::DispatchPreSolve(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        b2Fixture* own = Box2DAdapter::GetContactFixture(contact, side == 0);
        b2Fixture* other = Box2DAdapter::GetContactFixture(contact, side != 0);
        Collider2D* collider = Box2DAdapter::GetFixtureOwner(own);
        if (collider == nullptr || !collider->GetUsedByEffector() || collider->GetEffector() == nullptr ||
            !collider->GetEffector()->GetEnabled())
            continue;
        EffectorContact2D record;
        if (BuildRecord(own, other, contact, side == 0, record))
            collider->GetEffector()->OnContactPreSolve(record);
    }
}

void Effector2D::RemoveContact(b2Fixture* fixtureA, b2Fixture* fixtureB, b2Contact* contact)
{
    // Every effector is asked, not only the colliders' present ones: a
    // collider may have changed its effector since the contact began.
    Physics2DList<Effector2D>& all = AllEffectors();
    for (Physics2DListNode<Effector2D>* node = all.First(); node != nullptr; node = all.Next(*node))
    {
        Contacts& contacts = node->owner->m_Contacts;
        for (size_t i = 0; i < contacts.size();)
        {
            if (Matches(contacts[i], fixtureA, fixtureB, contact))
                contacts.erase(contacts.begin() + (long)i);
            else
                ++i;
        }
    }
}

void Effector2D::ClearAllContacts()
{
    Physics2DList<Effector2D>& all = AllEffectors();
    for (Physics2DListNode<Effector2D>* node = all.First(); node != nullptr; node = all.Next(*node))
        node->owner->m_Contacts.clear();
}

bool Effector2D::UsesColliderMask(const Collider2D& collider)
{
    return collider.GetUsedByEffector() && collider.GetEffector() != nullptr &&
           collider.GetEffector()->m_UseColliderMask;
}

bool Effector2D::Accepts(const Collider2D& self, const Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    const Effector2D* effector = self.GetEffector();
    if (effector == nullptr)
        return false;
    const Vantu::GameObject* otherObject = other.GetGameObject();
    const int layer = otherObject != nullptr ? (int)otherObject->GetLayer() : 0;
    if (layer < 0 || layer > 31 || (effector->m_ColliderMask & (1u << layer)) == 0)
        return false;
    return !Box2DAdapter::IsStatic(other.GetBody());
}

bool Effector2D::ShouldCollide(const Collider2D& a, const Collider2D& b)
{
    return a.GetEnabled() && b.GetEnabled() && Accepts(a, b) && Accepts(b, a);
}

void Effector2D::ApplyDrag(b2Body* body, float drag, float angularDrag, float timeStep)
{
    if (body == nullptr || Box2DAdapter::IsStatic(body))
        return;
    if (drag > 0.0f)
        Box2DAdapter::SetLinearVelocity(body,
                                        Box2DAdapter::GetLinearVelocity(body) * (1.0f / (drag * timeStep + 1.0f)));
    if (angularDrag > 0.0f)
        Box2DAdapter::SetAngularVelocity(
            body, Box2DAdapter::GetAngularVelocity(body) * (1.0f / (angularDrag * timeStep + 1.0f)));
}

Vector2f Effector2D::ContactNormal(const EffectorContact2D& contact)
{
    const Vector2f normal = Box2DAdapter::GetWorldManifold(contact.contact).normal;
    return contact.ownIsFixtureA ? normal : -normal;
}

template <class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    StoredBitField mask{m_ColliderMask};
    transfer.Transfer(mask, "m_ColliderMask");
}

VANTU_INSTANTIATE_TRANSFER(Effector2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Effector2D)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Effector2D, "Effector2D")
