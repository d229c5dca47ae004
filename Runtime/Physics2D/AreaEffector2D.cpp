/*
 * Pushes the bodies in its contact list with one shared force on each fixed step and then damps
 * them. FixedStep reads the serialized fields directly, so CheckConsistency is where loaded values
 * are brought into range. Transfer defines the stored layout and corrects data of the first
 * version after reading it. The random generator is not serialized, so the variation does not
 * resume from a saved point.
 */
#include "Runtime/Physics2D/AreaEffector2D.h"

#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_UseGlobalAngle(false),
      m_ForceAngle(0.0f),
      m_ForceMagnitude(10.0f),
      m_ForceVariation(0.0f),
      m_Drag(0.0f),
      m_AngularDrag(0.0f),
      m_ForceTarget(0)
{
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = ClampOrDefault(m_ForceAngle, -359.9999f, 359.9999f, 0.0f);
    m_ForceMagnitude = ClampKeepingNaN(m_ForceMagnitude, -1000000.0f, 1000000.0f);
    m_ForceVariation = ClampOrDefault(m_ForceVariation, -1000000.0f, 1000000.0f, 0.0f);
    m_Drag = ClampOrDefault(m_Drag, 0.0f, 1000000.0f, 0.0f);
    m_AngularDrag = ClampOrDefault(m_AngularDrag, 0.0f, 1000000.0f, 0.0f);
    // FixedStep knows two targets: 1 is the centre of the touched fixture, 0 the body's centre of
    // mass. The field is unsigned, so an upper test is enough.
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
}

void AreaEffector2D::FixedStep(float timeStep)
{
    if (!IsActiveAndEnabled())
        return;
    // One draw per step, shared by every contact.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextFloat();
    float angle = m_ForceAngle * kDegreesToRadians2D;
    // A local angle turns with the object: 90 degrees on an effector rotated by 30 pushes along
    // 120.
    if (!m_UseGlobalAngle)
        if (Transform* transform = GetGameObject()->GetTransform())
            angle += RotationAngle2D(transform->GetRotation());
    const Vector2f force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    // A magnitude or angle that is NaN or infinite ends up in the force, so this one test stops
    // the push for the whole step. Drag is still applied.
    const bool pushes = std::isfinite(force.x) && std::isfinite(force.y);
    // The work is done per contact, so a body listed in two contacts is pushed and damped twice.
    for (const EffectorContact2D& contact : m_Contacts)
    {
        b2Body* body = contact.otherBody;
        if (pushes && Box2DAdapter::IsDynamic(body))
        {
            const Vector2f point = m_ForceTarget == 1
                                       ? Box2DAdapter::GetFixtureCentre(contact.otherFixture, contact.otherChildIndex)
                                       : Box2DAdapter::GetWorldCenter(body);
            Box2DAdapter::ApplyForce(body, force, point);
        }
        ApplyDrag(body, m_Drag, m_AngularDrag, timeStep);
    }
}

template <class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    // The version tells the check at the end whether stored data predates the flag's present
    // meaning.
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    // The flag takes less room than the float after it, so the padding is part of the stored
    // layout, as is the order of the fields.
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // The first version always took the angle in world space.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsVersionAtMost(1))
            m_UseGlobalAngle = true;
}

void AreaEffector2D::InitializeClass()
{
    RegisterFieldRename("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

VANTU_INSTANTIATE_TRANSFER(AreaEffector2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AreaEffector2D)

VANTU_IMPLEMENT_OBJECT_CLASS(AreaEffector2D, "AreaEffector2D")
