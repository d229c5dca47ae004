#pragma once

#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

// Pushes the rigid body of its own game object in every fixed step with a
// world-space and a body-space force and torque.
class ConstantForce : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, ConstantForce)

public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce() override;

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetForce(const Vector3f& force) { m_Force = force; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
