#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/JointValues2D.h"

// Lets the bodies slide along a line at an angle in the own body's frame,
// with an optional motor and translation limits; keeps its rest angle as the
// hinge does.
class SliderJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D, SliderJoint2D)

public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Create() override;
    void DestroyJoint(bool forgetState) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    JointMotor2D& GetMotor() { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use) { m_UseLimits = use; }
    JointTranslationLimits2D& GetLimits() { return m_TranslationLimits; }
    bool HasSavedReferenceAngle() const { return m_HasSavedReferenceAngle; }

private:
    float m_Angle;
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointTranslationLimits2D m_TranslationLimits;
    float m_SavedReferenceAngle;
    bool m_HasSavedReferenceAngle;
};
