/*
 * Applies a constant push and turn to the Rigidbody2D on the same game object at each fixed
 * update. The three serialized values are the only state; CheckConsistency keeps them finite and
 * FixedUpdate passes them to the body.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/VirtualTransfers.h"

ConstantForce2D::ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f), m_Torque(0.0f)
{
}

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component drops the whole vector: (NaN, 5) becomes (0, 0), not (0, 5).
    for (Vector2f* force : {&m_Force, &m_RelativeForce})
        if (!std::isfinite(force->x) || !std::isfinite(force->y))
            *force = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    // The body is looked up anew on each call, so no pointer can outlive a removed body.
    Vantu::GameObject* gameObject = GetGameObject();
    Rigidbody2D* body = gameObject != nullptr
                            ? static_cast<Rigidbody2D*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody2D)))
                            : nullptr;
    if (body == nullptr)
        return;
    body->AddForce(m_Force, false);
    body->AddRelativeForce(m_RelativeForce, false);
    // The torque is kept in degree-based units and converted only here: 180 is passed as about
    // 3.14.
    body->AddTorque(m_Torque * kDegreesToRadians2D, false);
}

template <class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector2fField force{m_Force};
    // The quoted names are keys in the serialized data; renaming one would orphan saved values.
    transfer.Transfer(force, "m_Force");
    Vector2fField relativeForce{m_RelativeForce};
    transfer.Transfer(relativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}

VANTU_INSTANTIATE_TRANSFER(ConstantForce2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ConstantForce2D)

VANTU_IMPLEMENT_OBJECT_CLASS(ConstantForce2D, "ConstantForce2D")
