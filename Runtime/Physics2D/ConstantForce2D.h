#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

// Pushes the rigid body of its game object in every fixed step with a world
// force, a force in the body's axes and a torque (stored in degrees).
class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    VANTU_DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D, ConstantForce2D)

public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void FixedUpdate() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector2f GetForce() const { return m_Force; }
    void SetForce(Vector2f force) { m_Force = force; }
    Vector2f GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(Vector2f force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};
