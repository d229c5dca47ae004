#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/JointValues2D.h"

// A wheel on a sprung axle: the connected body turns freely (or by the
// motor) and rides a suspension along an angle in the own body's frame. It
// needs a connected rigid body.
class WheelJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D, WheelJoint2D)

public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Create() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    JointSuspension2D& GetSuspension() { return m_Suspension; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    JointMotor2D& GetMotor() { return m_Motor; }

private:
    JointSuspension2D m_Suspension;
    bool m_UseMotor;
    JointMotor2D m_Motor;
};
