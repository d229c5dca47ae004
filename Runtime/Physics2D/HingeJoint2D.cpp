#include "Runtime/Physics2D/HingeJoint2D.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_UseMotor(false),
      m_UseLimits(false),
      m_SavedReferenceAngle(0.0f),
      m_HasSavedReferenceAngle(false)
{
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrDefault(m_Motor.m_MotorSpeed, -1000000.0f, 1000000.0f, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrDefault(m_Motor.m_MaximumMotorForce, 0.0f, 1000000.0f, 10000.0f);
    m_AngleLimits.m_LowerAngle = ClampOrDefault(m_AngleLimits.m_LowerAngle, -1000000.0f, 1000000.0f, 0.0f);
    m_AngleLimits.m_UpperAngle = ClampOrDefault(m_AngleLimits.m_UpperAngle, -1000000.0f, 1000000.0f, 359.0f);
}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::Create()
{
    if (!CanCreate(false))
        return;
    Box2DAdapter::JointDefinition definition;
    definition.kind = Box2DAdapter::JointDefinition::kRevolute;
    FillLocalAnchors(definition);
    definition.referenceAngle = GetReferenceAngle(m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    definition.enableLimit = m_UseLimits;
    definition.lower = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    definition.upper = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    definition.enableMotor = m_UseMotor;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    FinalizeCreateJoint(definition);
}

void HingeJoint2D::DestroyJoint(bool forgetState)
{
    SaveReferenceAngle(forgetState, m_HasSavedReferenceAngle, m_SavedReferenceAngle);
    Super::DestroyJoint(forgetState);
}

template <class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

VANTU_INSTANTIATE_TRANSFER(HingeJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(HingeJoint2D)

VANTU_IMPLEMENT_OBJECT_CLASS(HingeJoint2D, "HingeJoint2D")
