/*
 * Keeps a sliding joint's settings in range and turns them into a Box2D prismatic joint.
 * CheckConsistency repairs the stored values, Create copies them into a definition that the base
 * class finalizes, and DestroyJoint saves the reference angle for a later Create. Angle and motor
 * speed are stored in degrees and converted only on the way into the definition.
 */
#include "Runtime/Physics2D/SliderJoint2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Angle(0.0f),
      m_UseMotor(false),
      m_UseLimits(false),
      m_SavedReferenceAngle(0.0f),
      m_HasSavedReferenceAngle(false)
{
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrDefault(m_Motor.m_MotorSpeed, -1000000.0f, 1000000.0f, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrDefault(m_Motor.m_MaximumMotorForce, 0.0f, 1000000.0f, 10000.0f);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.m_LowerTranslation = ClampOrDefault(limits.m_LowerTranslation, -1000000.0f, 1000000.0f, 0.0f);
    limits.m_UpperTranslation = ClampOrDefault(limits.m_UpperTranslation, -1000000.0f, 1000000.0f, 0.0f);
    // Both limits are clamped by now, and the lower one wins: 5 and 2 become 5 and 5, which leaves
    // no travel.
    if (limits.m_UpperTranslation < limits.m_LowerTranslation)
        limits.m_UpperTranslation = limits.m_LowerTranslation;
    m_Angle = ClampOrDefault(m_Angle, -1000000.0f, 1000000.0f, 0.0f);
    ResetInvalidAnchors();
}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::Create()
{
    if (!CanCreate(false))
        return;
    Box2DAdapter::JointDefinition definition;
    definition.kind = Box2DAdapter::JointDefinition::kPrismatic;
    FillLocalAnchors(definition);
    const float angle = m_Angle * kDegreesToRadians2D;
    // A unit vector in the first body's frame: an angle of 0 gives (1, 0), 90 gives (0, 1).
    definition.localAxisA = Vector2f(std::cos(angle), std::sin(angle));
    definition.referenceAngle = GetReferenceAngle(m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    definition.enableLimit = m_UseLimits;
    // GetLimits hands out a reference, so the limits can be out of order without passing
    // CheckConsistency. Box2D needs lower <= upper; here 5 and 2 give the range 2 to 5.
    definition.lower = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.upper = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // Stored like the hinge's, in degrees per second, though it is a speed
    // along the line.
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    FinalizeCreateJoint(definition);
}

void SliderJoint2D::DestroyJoint(bool forgetState)
{
    // Must come before the base class call, which takes the joint away.
    SaveReferenceAngle(forgetState, m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    Super::DestroyJoint(forgetState);
}

template <class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    // The version lets a safe read tell older data apart: an angle of 30 stored by version 1 is
    // loaded as 120. The saved reference angle is not transferred.
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // The first version measured the angle from the other axis.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsVersionAtMost(1))
            m_Angle += 90.0f;
}

VANTU_INSTANTIATE_TRANSFER(SliderJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SliderJoint2D)

VANTU_IMPLEMENT_OBJECT_CLASS(SliderJoint2D, "SliderJoint2D")
