#pragma once

#include "Runtime/Physics/Joint.h"

class PhysicsKitRevoluteJoint;

// Lets its body turn about the joint axis, with an optional angle limit and
// either a motor or a spring towards a target angle. The spring is a twist
// drive of a D6 kit joint whose only freedom is the twist; without it the
// kit joint is a revolute one. With both on there is no kit joint.
class HingeJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(HingeJoint, Joint, HingeJoint)

public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    void Create() override;
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }

    void SetUseLimits(bool value);
    void SetLimits(const JointLimits& limits);
    void SetUseMotor(bool value);
    void SetMotor(const JointMotor& motor);
    void SetUseSpring(bool value);
    void SetSpring(const JointSpring& spring);

    const JointLimits& GetLimits() const { return m_Limits; }
    const JointMotor& GetMotor() const { return m_Motor; }
    const JointSpring& GetSpring() const { return m_Spring; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }

private:
    PhysicsKitRevoluteJoint* Revolute() const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
};
