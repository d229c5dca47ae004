#include "Runtime/Physics/HingeJoint.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
struct JointLimitsField
{
    JointLimits& value;
    static const char* GetTypeString() { return "JointLimits"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.min, "min", 0x800);
        transfer.Transfer(value.max, "max", 0x800);
        transfer.Transfer(value.minBounce, "minBounce", 0x800);
        transfer.Transfer(value.maxBounce, "maxBounce", 0x800);
        transfer.Transfer(value.contactDistance, "contactDistance", 0x800);
    }
};

struct HingeSpringField
{
    JointSpring& value;
    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.spring, "spring", 0x800);
        transfer.Transfer(value.damper, "damper", 0x800);
        transfer.Transfer(value.targetPosition, "targetPosition", 0x800);
    }
};

struct JointMotorField
{
    JointMotor& value;
    static const char* GetTypeString() { return "JointMotor"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.targetVelocity, "targetVelocity", 0x800);
        transfer.Transfer(value.force, "force");
        transfer.Transfer(value.freeSpin, "freeSpin", 0x100);
    }
};
}  // namespace

HingeJoint::HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Limits{0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      m_Spring{0.0f, 0.0f, 0.0f},
      m_Motor{0.0f, 0.0f, 0},
      m_UseLimits(false),
      m_UseMotor(false),
      m_UseSpring(false)
{
}

template <class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferHead(transfer, true);
    HingeSpringField spring{m_Spring};
    JointMotorField motor{m_Motor};
    JointLimitsField limits{m_Limits};
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(limits, "m_Limits");
    TransferTail(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(HingeJoint)

void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring.targetPosition = std::clamp(m_Spring.targetPosition, -180.0f, 180.0f);
}

PhysicsKitRevoluteJoint* HingeJoint::Revolute() const
{
    return m_Joint != nullptr && m_Joint->getConcreteType() == PhysicsKitJointType::eREVOLUTE
               ? static_cast<PhysicsKitRevoluteJoint*>(m_Joint)
               : nullptr;
}

void HingeJoint::Create()
{
    // Motor and spring together have no kit joint at all.
    if (m_UseMotor && m_UseSpring)
    {
        DestroyJoint();
        return;
    }
    // The spring's twist drive needs a D6 kit joint, the rest a revolute one.
    if (m_Joint != nullptr && (D6() != nullptr) != m_UseSpring)
        DestroyJoint();
    PhysicsKitRigidActor *own = nullptr, *other = nullptr;
    if (m_Joint == nullptr)
        if (PhysicsKitPhysics* physics = PrepareActors(own, other))
        {
            if (m_UseSpring)
            {
                PhysicsKitD6Joint* d6 = PhysicsKitD6JointCreate(*physics, own, PhysicsKitIdentityTransform(), other,
                                                                PhysicsKitIdentityTransform());
                m_Joint = d6;
                if (d6 != nullptr)
                {
                    d6->setMotion(PhysicsKitD6Axis::eX, PhysicsKitD6Motion::eLOCKED);
                    d6->setMotion(PhysicsKitD6Axis::eY, PhysicsKitD6Motion::eLOCKED);
                    d6->setMotion(PhysicsKitD6Axis::eZ, PhysicsKitD6Motion::eLOCKED);
                    d6->setMotion(PhysicsKitD6Axis::eTWIST,
                                  m_UseLimits ? PhysicsKitD6Motion::eLIMITED : PhysicsKitD6Motion::eFREE);
                    d6->setMotion(PhysicsKitD6Axis::eSWING1, PhysicsKitD6Motion::eLOCKED);
                    d6->setMotion(PhysicsKitD6Axis::eSWING2, PhysicsKitD6Motion::eLOCKED);
                }
            }
            else
                m_Joint = PhysicsKitRevoluteJointCreate(*physics, own, PhysicsKitIdentityTransform(), other,
                                                        PhysicsKitIdentityTransform());
        }
    SetUseLimits(m_UseLimits);
    SetLimits(m_Limits);
    SetUseMotor(m_UseMotor);
    SetMotor(m_Motor);
    SetUseSpring(m_UseSpring);
    SetSpring(m_Spring);
    FinalizeCreateJoint(0);
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (PhysicsKitD6Joint* d6 = D6())
        d6->setMotion(PhysicsKitD6Axis::eTWIST, value ? PhysicsKitD6Motion::eLIMITED : PhysicsKitD6Motion::eFREE);
    else if (PhysicsKitRevoluteJoint* revolute = Revolute())
        revolute->setRevoluteJointFlag(eLIMIT_ENABLED, value);
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = limits;
    PhysicsKitRevoluteJoint* revolute = Revolute();
    PhysicsKitD6Joint* d6 = D6();
    if ((revolute == nullptr && d6 == nullptr) || !m_UseLimits)
        return;
    const float lo = JointRadians(std::clamp(limits.min, -177.0f, 177.0f));
    const float hi = JointRadians(std::clamp(limits.max, -177.0f, 177.0f));
    const float range = hi - lo;
    float contact = std::clamp(JointRadians(limits.contactDistance), 0.0f, std::max(range, 0.0f));
    if (!(limits.contactDistance > 0.0f))
        contact = std::min(0.49f * range, 0.1f);
    contact = std::max(contact, 0.2f);
    // The kit measures the angle the other way round; limits stored out of
    // order reach it ordered.
    const float lower = std::min(-hi, -lo), upper = std::max(-hi, -lo);
    if (d6 != nullptr)
    {
        PhysicsKitJointAngularLimitPair pair;
        pair.restitution = 0.0f;
        pair.bounceThreshold = 0.5f;
        pair.contactDistance = contact;
        pair.upper = upper;
        pair.lower = lower;
        d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLIMITED);
        d6->setTwistLimit(pair);
        if (limits.min == limits.max)
            d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLOCKED);
        return;
    }
    revolute->setLimit(lower, upper);
    revolute->setLimitContactDistance(contact);
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (value && m_UseSpring)
    {
        DestroyJoint();
        return;
    }
    if (PhysicsKitRevoluteJoint* revolute = Revolute())
        revolute->setRevoluteJointFlag(eDRIVE_ENABLED, value);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = motor;
    if (m_UseMotor && m_UseSpring)
    {
        DestroyJoint();
        return;
    }
    PhysicsKitRevoluteJoint* revolute = Revolute();
    if (revolute == nullptr || !m_UseMotor)
        return;
    revolute->setDriveVelocity(JointRadians(motor.targetVelocity));
    revolute->setDriveForceLimit(motor.force);
    revolute->setRevoluteJointFlag(eDRIVE_FREESPIN, motor.freeSpin != 0);
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    if (m_UseMotor && value)
    {
        DestroyJoint();
        return;
    }
    if (m_Joint != nullptr && (D6() != nullptr) != value)
        Create();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = spring;
    if (m_UseMotor && m_UseSpring)
    {
        DestroyJoint();
        return;
    }
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr || !m_UseSpring)
        return;
    PhysicsKitD6JointDrive drive;
    drive.stiffness = spring.spring;
    drive.damping = spring.damper;
    drive.forceLimit = 3.4028235e38f;
    drive.flags = 0;
    d6->setDrive(PhysicsKitD6Drive::eTWIST, drive);
    // The target is not mirrored, unlike the limits.
    const float half = JointRadians(spring.targetPosition) * 0.5f;
    d6->setDrivePosition({{std::sin(half), 0.0f, 0.0f, std::cos(half)}, {0.0f, 0.0f, 0.0f}});
}

VANTU_IMPLEMENT_OBJECT_CLASS(HingeJoint, "HingeJoint")
