#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/VirtualTransfers.h"

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Force(0.0f, 0.0f, 0.0f),
      m_RelativeForce(0.0f, 0.0f, 0.0f),
      m_Torque(0.0f, 0.0f, 0.0f),
      m_RelativeTorque(0.0f, 0.0f, 0.0f)
{
    m_FixedUpdateNode.SetOwner(this);
}

ConstantForce::~ConstantForce()
{
    m_FixedUpdateNode.Unlink();
}

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

template <class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    Vector3fField force{m_Force};
    Vector3fField relativeForce{m_RelativeForce};
    Vector3fField torque{m_Torque};
    Vector3fField relativeTorque{m_RelativeTorque};
    transfer.Transfer(force, "m_Force");
    transfer.Transfer(relativeForce, "m_RelativeForce");
    transfer.Transfer(torque, "m_Torque");
    transfer.Transfer(relativeTorque, "m_RelativeTorque");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ConstantForce)

void ConstantForce::FixedUpdate()
{
    // Only a body on this very game object: one on a parent is not pushed.
    Vantu::GameObject* gameObject = GetGameObject();
    Rigidbody* body = gameObject != nullptr
                          ? static_cast<Rigidbody*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody)))
                          : nullptr;
    if (body == nullptr)
    {
        ErrorStringObject("ConstantForce requires a Rigidbody component, but none is present.", GetInstanceID());
        return;
    }
    body->AddForce(m_Force, kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, kForceModeForce);
    body->AddTorque(m_Torque, kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, kForceModeForce);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

VANTU_IMPLEMENT_OBJECT_CLASS(ConstantForce, "ConstantForce")
