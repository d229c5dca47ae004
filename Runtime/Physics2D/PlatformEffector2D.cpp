/*
 * Lets bodies pass a platform one way and takes friction and bounce from its sides. OnContactBegin
 * finds the platform's up direction, disables the contact if the other body moves along it, and
 * otherwise compares the contact normal with it to tell a side from the top or bottom.
 */
#include "Runtime/Physics2D/PlatformEffector2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The velocity of the body's material at the point.
Vector2f PointVelocity(const b2Body* body, Vector2f point)
{
    const Vector2f r = point - Box2DAdapter::GetWorldCenter(body);
    const float omega = Box2DAdapter::GetAngularVelocity(body);
    // The spin adds omega times r turned by 90 degrees: omega 2 at r = (3, 0) adds (0, 6).
    return Box2DAdapter::GetLinearVelocity(body) + Vector2f(-omega * r.y, omega * r.x);
}
}  // namespace

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_UseOneWay(true), m_UseSideFriction(false), m_UseSideBounce(false), m_SideAngleVariance(0.0f)
{
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Staying below 90 degrees, a stored 95 becomes 89.9999.
    m_SideAngleVariance = ClampOrDefault(m_SideAngleVariance, 0.0f, 89.9999f, 0.0f);
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideAngleVariance = 0.0f;
}

void PlatformEffector2D::OnContactBegin(EffectorContact2D& record)
{
    // Pairs of the trigger pass have nothing to pass or to carry.
    if (record.contact == nullptr)
        return;
    // With no one-way test and both side effects kept, the contact needs no change.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    const Box2DAdapter::ContactManifold manifold = Box2DAdapter::GetWorldManifold(record.contact);
    float sigma;
    // A static body's angle is not used; the collider's own transform gives the rotation, and
    // without one the platform counts as unrotated.
    if (!Box2DAdapter::IsStatic(record.ownBody))
        sigma = Box2DAdapter::GetAngle(record.ownBody);
    else
    {
        Vantu::GameObject* own = record.ownCollider->GetGameObject();
        Transform* transform = own != nullptr ? own->GetTransform() : nullptr;
        sigma = transform != nullptr ? RotationAngle2D(transform->GetRotation()) : 0.0f;
    }
    // The vector (0, 1) turned by sigma: 0 gives (0, 1), and 90 degrees gives (-1, 0).
    const Vector2f up(-std::sin(sigma), std::cos(sigma));
    if (m_UseOneWay)
    {
        if (manifold.pointCount == 0)
        {
            GetCollisionListener2D().HoldContactDisabled(record.contact);
            return;
        }
        // Every point must move along up for the body to pass. A body rising at 3 from a platform
        // rising at 1 has 2 along up and passes; one landing or resting gives zero or less at some
        // point and stays solid.
        bool movingAway = true;
        for (int i = 0; i < manifold.pointCount && movingAway; ++i)
        {
            const Vector2f p = manifold.points[i];
            const Vector2f w = PointVelocity(record.otherBody, p) - PointVelocity(record.ownBody, p);
            movingAway = w.x * up.x + w.y * up.y > 0.0f;
        }
        if (movingAway)
        {
            GetCollisionListener2D().HoldContactDisabled(record.contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    const Vector2f n = ContactNormal(record);
    const float s = n.x * up.x + n.y * up.y;
    // s is near 0 when the normal is perpendicular to up, as on a side. A variance of 10 degrees
    // gives a limit of about 0.175, so s = 0.1 is a side and s = 1, the top, is not. The small
    // addition lets s = 0 pass the strict comparison when the variance is 0.
    const float limit = m_SideAngleVariance * kDegreesToRadians2D + 1.1920929e-7f;
    if (-limit < s && s < limit)
    {
        if (!m_UseSideFriction)
            Box2DAdapter::SetContactFriction(record.contact, 0.0f);
        if (!m_UseSideBounce)
            Box2DAdapter::SetContactRestitution(record.contact, 0.0f);
    }
    else
    {
        // Brings back the values mixed from the two fixtures, in case an earlier call set them to
        // zero.
        Box2DAdapter::ResetContactFriction(record.contact);
        Box2DAdapter::ResetContactRestitution(record.contact);
    }
}

template <class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideAngleVariance, "m_SideAngleVariance");
}

void PlatformEffector2D::InitializeClass()
{
    // Values stored under the shorter names are read into the m_Use fields.
    RegisterFieldRename("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterFieldRename("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterFieldRename("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
}

VANTU_INSTANTIATE_TRANSFER(PlatformEffector2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PlatformEffector2D)

VANTU_IMPLEMENT_OBJECT_CLASS(PlatformEffector2D, "PlatformEffector2D")
