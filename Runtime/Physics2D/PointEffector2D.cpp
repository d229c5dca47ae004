/*
 * Each fixed step goes through the contacts gathered by the base class and applies a force along
 * the line from a source point to a target point, then damps the touched body. The settings arrive
 * through Transfer or Reset, and CheckConsistency brings them into range. That pass lets NaN
 * through in the magnitude and the distance scale, so FixedStep tests the finished force before it
 * reaches the physics library.
 */
#include "Runtime/Physics2D/PointEffector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

// These defaults repeat those in Reset, so a change to one needs the same change in the other.
PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ForceMagnitude(-10.0f),
      m_ForceVariation(0.0f),
      m_DistanceScale(1.0f),
      m_Drag(0.0f),
      m_AngularDrag(0.0f),
      m_ForceSource(0),
      m_ForceTarget(0),
      m_ForceMode(kConstant)
{
}

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN survives here and for the distance scale, while the other three floats use the variant
    // that takes a default.
    m_ForceMagnitude = ClampKeepingNaN(m_ForceMagnitude, -1000000.0f, 1000000.0f);
    m_ForceVariation = ClampOrDefault(m_ForceVariation, -1000000.0f, 1000000.0f, 0.0f);
    m_DistanceScale = ClampKeepingNaN(m_DistanceScale, 0.0001f, 1000000.0f);
    m_Drag = ClampOrDefault(m_Drag, 0.0f, 1000000.0f, 0.0f);
    m_AngularDrag = ClampOrDefault(m_AngularDrag, 0.0f, 1000000.0f, 0.0f);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    // A mode out of range becomes the last one, so 7 turns into 2, whereas a bad source or target
    // falls back to 0.
    if (m_ForceMode > kInverseSquared)
        m_ForceMode = kInverseSquared;
}

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = kConstant;
}

void PointEffector2D::FixedStep(float timeStep)
{
    if (!IsActiveAndEnabled())
        return;
    // Drawn once per step, outside the loop, so the contacts of one step share the same random
    // variation.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextFloat();
    for (const EffectorContact2D& contact : m_Contacts)
    {
        Vector2f source;
        if (m_ForceSource == 1)
            source = Box2DAdapter::GetFixtureCentre(contact.ownFixture, contact.ownChildIndex);
        else if (!Box2DAdapter::IsStatic(contact.ownBody))
            source = Box2DAdapter::GetPosition(contact.ownBody);
        else
        {
            // A static body's own position is not used as the source; the collider's transform
            // gives the point, or the origin when there is none.
            Vantu::GameObject* own = contact.ownCollider->GetGameObject();
            Transform* transform = own != nullptr ? own->GetTransform() : nullptr;
            const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            source = Vector2f(position.x, position.y);
        }
        b2Body* body = contact.otherBody;
        const Vector2f target = m_ForceTarget == 1
                                    ? Box2DAdapter::GetFixtureCentre(contact.otherFixture, contact.otherChildIndex)
                                    : Box2DAdapter::GetWorldCenter(body);
        Vector2f direction = target - source;
        float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // Coinciding points have no direction: skipping the division leaves a vector of almost no
        // length, and so almost no force.
        if (length < 1.1920929e-7f)
            length = 0.0f;
        else
            direction = direction * (1.0f / length);
        // Closer than one unit counts as one: the force never grows past its
        // magnitude.
        const float distance = std::max(length * m_DistanceScale, 1.0f);
        // With magnitude -10, scale 1 and bodies 2 units apart, the size is -10 when constant, -5
        // when linear and -2.5 when squared; the minus sign pulls the target towards the source.
        float size = magnitude;
        if (m_ForceMode == kInverseLinear)
            size = magnitude / distance;
        else if (m_ForceMode == kInverseSquared)
            size = magnitude / (distance * distance);
        const Vector2f force = direction * size;
        // A magnitude, distance or scale that is not finite pushes nothing.
        if (std::isfinite(force.x) && std::isfinite(force.y) && Box2DAdapter::IsDynamic(body))
            Box2DAdapter::ApplyForce(body, force, target);
        // Damping does not depend on the force: it is also applied when the force was dropped as
        // not finite.
        ApplyDrag(body, m_Drag, m_AngularDrag, timeStep);
    }
}

template <class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(PointEffector2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PointEffector2D)

VANTU_IMPLEMENT_OBJECT_CLASS(PointEffector2D, "PointEffector2D")
