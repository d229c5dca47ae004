/*
 * Turns the stored suspension and motor values into a Box2D wheel joint. Angles and motor speed
 * are kept in degrees and converted only in Create, which fills a definition and passes it to
 * FinalizeCreateJoint. The accessors change just the members, so an edit counts when Create next
 * reads them.
 */
#include "Runtime/Physics2D/WheelJoint2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Serialize/VirtualTransfers.h"

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_UseMotor(false) {}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrDefault(m_Motor.m_MotorSpeed, -1000000.0f, 1000000.0f, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrDefault(m_Motor.m_MaximumMotorForce, 0.0f, 1000000.0f, 10000.0f);
    // A ratio of 0 leaves the spring undamped and 1 is critical damping.
    m_Suspension.m_DampingRatio = ClampOrDefault(m_Suspension.m_DampingRatio, 0.0f, 1.0f, 0.7f);
    m_Suspension.m_Frequency = ClampOrDefault(m_Suspension.m_Frequency, 0.0f, 1000000.0f, 2.0f);
    m_Suspension.m_Angle = ClampOrDefault(m_Suspension.m_Angle, -1000000.0f, 1000000.0f, 90.0f);
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::Create()
{
    if (!CanCreate(true))
        return;
    Box2DAdapter::JointDefinition definition;
    definition.kind = Box2DAdapter::JointDefinition::kWheel;
    FillLocalAnchors(definition);
    // The default angle of 90 becomes 1.5708 radians and the axis (0, 1), so the wheel travels
    // along the own body's y axis.
    const float angle = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    definition.localAxisA = Vector2f(std::cos(angle), std::sin(angle));
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.frequency = m_Suspension.m_Frequency;
    definition.dampingRatio = m_Suspension.m_DampingRatio;
    FinalizeCreateJoint(definition);
}

template <class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // The bool takes a single byte, so the stream is padded before the motor's values. Readers and
    // writers share this order.
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

VANTU_INSTANTIATE_TRANSFER(WheelJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(WheelJoint2D)

VANTU_IMPLEMENT_OBJECT_CLASS(WheelJoint2D, "WheelJoint2D")
