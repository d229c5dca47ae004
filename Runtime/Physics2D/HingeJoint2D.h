#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/JointValues2D.h"

// Lets the two bodies turn about the anchors, with an optional motor and
// angle limits. The rest angle taken when the joint is first made is kept
// across every re-creation that keeps state.
class HingeJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D, HingeJoint2D)

public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Create() override;
    void DestroyJoint(bool forgetState) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    JointMotor2D& GetMotor() { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use) { m_UseLimits = use; }
    JointAngleLimits2D& GetLimits() { return m_AngleLimits; }
    bool HasSavedReferenceAngle() const { return m_HasSavedReferenceAngle; }

private:
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointAngleLimits2D m_AngleLimits;
    float m_SavedReferenceAngle;
    bool m_HasSavedReferenceAngle;
};
