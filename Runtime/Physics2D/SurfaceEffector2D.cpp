/*
 * Pushes the dynamic bodies touching the effector with one impulse per contact and fixed step,
 * sized by how far their velocity is from the wanted speed. OnContactBegin sets up a contact's
 * friction and bounce once; FixedStep then walks the tracked contacts for as long as the component
 * is active and enabled.
 */
#include "Runtime/Physics2D/SurfaceEffector2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Speed(1.0f),
      m_SpeedVariation(0.0f),
      m_ForceScale(0.1f),
      m_UseContactForce(false),
      m_UseFriction(true),
      m_UseBounce(true)
{
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = ClampKeepingNaN(m_Speed, -1000000.0f, 1000000.0f);
    m_SpeedVariation = ClampOrDefault(m_SpeedVariation, -1000000.0f, 1000000.0f, 0.0f);
    m_ForceScale = ClampKeepingNaN(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::OnContactBegin(EffectorContact2D& record)
{
    // The flags are read when a contact begins, so a later change of them reaches only contacts
    // that begin after it.
    if (!m_UseFriction)
        Box2DAdapter::SetContactFriction(record.contact, 0.0f);
    if (!m_UseBounce)
        Box2DAdapter::SetContactRestitution(record.contact, 0.0f);
}

void SurfaceEffector2D::FixedStep(float)
{
    if (!IsActiveAndEnabled())
        return;
    // The impulse is per step: the time step plays no part.
    for (const EffectorContact2D& contact : m_Contacts)
    {
        const Box2DAdapter::ContactManifold manifold = Box2DAdapter::GetWorldManifold(contact.contact);
        // Drawn anew for each contact and step, also for contacts skipped below, so those advance
        // the random sequence too.
        const float speed = m_Speed + m_SpeedVariation * m_Random.NextFloat();
        b2Body* body = contact.otherBody;
        if (contact.contact == nullptr || !Box2DAdapter::IsDynamic(body))
            continue;
        const Vector2f n = ContactNormal(contact);
        Box2DAdapter::SetAwake(body, true);
        // An impulse at the contact point can also turn the body; one at the centre of mass
        // cannot.
        const Vector2f point = m_UseContactForce ? manifold.points[0] : Box2DAdapter::GetWorldCenter(body);
        const float k = m_ForceScale * Box2DAdapter::GetMass(body);
        const Vector2f v = Box2DAdapter::GetLinearVelocity(body);
        // On a flat surface with n = (0, 1), mass 2, scale 0.1, speed 1 and a body at rest, k is
        // 0.2 and the impulse (0.2, 0), which adds 0.1 to v.x. Mass cancels out, and a scale of 1
        // reaches the speed in one step.
        const Vector2f impulse(k * n.y * (speed - v.x), k * n.x * (v.y - speed));
        // A NaN in the public speed or scale ends here instead of spreading into the body's
        // velocity.
        if (std::isfinite(impulse.x) && std::isfinite(impulse.y))
            Box2DAdapter::ApplyLinearImpulse(body, impulse, point);
    }
}

template <class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(SurfaceEffector2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SurfaceEffector2D)

VANTU_IMPLEMENT_OBJECT_CLASS(SurfaceEffector2D, "SurfaceEffector2D")
