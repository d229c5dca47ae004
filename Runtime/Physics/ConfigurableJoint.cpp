#include "Runtime/Physics/ConfigurableJoint.h"

#include <algorithm>
#include <type_traits>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Physics/JointTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kConfigurableJointVersion = 2;
constexpr float kTwistBound = 3.0892329f;
constexpr float kMaxFloat = 3.4028235e38f;

struct JointDriveField
{
    JointDrive& value;
    static const char* GetTypeString() { return "JointDrive"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.mode, "mode", 0x800);
        transfer.Transfer(value.positionSpring, "positionSpring", 0x800);
        transfer.Transfer(value.positionDamper, "positionDamper", 0x800);
        transfer.Transfer(value.maximumForce, "maximumForce", 0x800);
    }
};

PhysicsKitD6JointDrive KitDrive(const JointDrive& drive)
{
    PhysicsKitD6JointDrive kit;
    kit.stiffness = (drive.mode & 1) != 0 ? drive.positionSpring : 0.0f;
    kit.damping = (drive.mode & 2) != 0 ? drive.positionDamper : 0.0f;
    kit.forceLimit = drive.maximumForce;
    kit.flags = 0;
    return kit;
}

PhysicsKitD6Motion KitMotion(int motion)
{
    return (PhysicsKitD6Motion)motion;
}
}  // namespace

ConfigurableJoint::ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_XMotion(kMotionFree),
      m_YMotion(kMotionFree),
      m_ZMotion(kMotionFree),
      m_AngularXMotion(kMotionFree),
      m_AngularYMotion(kMotionFree),
      m_AngularZMotion(kMotionFree),
      m_LinearLimitSpring{0.0f, 0.0f},
      m_LinearLimit{0.0f, 0.0f, 0.0f},
      m_AngularXLimitSpring{0.0f, 0.0f},
      m_LowAngularXLimit{0.0f, 0.0f, 0.0f},
      m_HighAngularXLimit{0.0f, 0.0f, 0.0f},
      m_AngularYZLimitSpring{0.0f, 0.0f},
      m_AngularYLimit{0.0f, 0.0f, 0.0f},
      m_AngularZLimit{0.0f, 0.0f, 0.0f},
      m_XDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_YDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_ZDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_AngularYZDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_AngularXDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_SlerpDrive{0, 0.0f, 0.0f, kMaxFloat},
      m_ProjectionMode(0),
      m_ProjectionDistance(0.1f),
      m_ProjectionAngle(180.0f),
      m_RotationDriveMode(0),
      m_ConfiguredInWorldSpace(false),
      m_SwapBodies(false),
      m_TargetPosition(0.0f, 0.0f, 0.0f),
      m_TargetRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_TargetVelocity(0.0f, 0.0f, 0.0f),
      m_TargetAngularVelocity(0.0f, 0.0f, 0.0f),
      m_SecondaryAxis(0.0f, 0.0f, 0.0f)
{
}

template <class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kConfigurableJointVersion);
    TransferHead(transfer, true);
    StoredVectorField<Vector3f> secondaryAxis{m_SecondaryAxis};
    transfer.Transfer(secondaryAxis, "m_SecondaryAxis", 0x200000);
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    bool legacy = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        legacy = transfer.IsVersion(1);
    if (legacy)
    {
        LegacySoftJointLimitField linear, lowX, highX, y, z;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(lowX, "m_LowAngularXLimit");
        transfer.Transfer(highX, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        m_LinearLimitSpring = {linear.spring, linear.damper};
        m_AngularXLimitSpring = {std::max(lowX.spring, highX.spring), std::max(lowX.damper, highX.damper)};
        m_AngularYZLimitSpring = {std::max(y.spring, z.spring), std::max(y.damper, z.damper)};
        m_LinearLimit = {linear.limit, linear.bounciness, 0.0f};
        m_LowAngularXLimit = {lowX.limit, lowX.bounciness, 0.0f};
        m_HighAngularXLimit = {highX.limit, highX.bounciness, 0.0f};
        m_AngularYLimit = {y.limit, y.bounciness, 0.0f};
        m_AngularZLimit = {z.limit, z.bounciness, 0.0f};
    }
    else
    {
        SoftJointLimitSpringField linearSpring{m_LinearLimitSpring}, xSpring{m_AngularXLimitSpring},
            yzSpring{m_AngularYZLimitSpring};
        SoftJointLimitField linear{m_LinearLimit}, lowX{m_LowAngularXLimit}, highX{m_HighAngularXLimit},
            y{m_AngularYLimit}, z{m_AngularZLimit};
        transfer.Transfer(linearSpring, "m_LinearLimitSpring");
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(xSpring, "m_AngularXLimitSpring");
        transfer.Transfer(lowX, "m_LowAngularXLimit");
        transfer.Transfer(highX, "m_HighAngularXLimit");
        transfer.Transfer(yzSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
    }
    StoredVectorField<Vector3f> targetPosition{m_TargetPosition}, targetVelocity{m_TargetVelocity},
        targetAngularVelocity{m_TargetAngularVelocity};
    StoredVectorField<Quaternionf> targetRotation{m_TargetRotation};
    JointDriveField x{m_XDrive}, y{m_YDrive}, z{m_ZDrive}, angularX{m_AngularXDrive}, angularYZ{m_AngularYZDrive},
        slerp{m_SlerpDrive};
    transfer.Transfer(targetPosition, "m_TargetPosition", 0x200000);
    transfer.Transfer(targetVelocity, "m_TargetVelocity", 0x200000);
    transfer.Transfer(x, "m_XDrive");
    transfer.Transfer(y, "m_YDrive");
    transfer.Transfer(z, "m_ZDrive");
    transfer.Transfer(targetRotation, "m_TargetRotation", 0x200000);
    transfer.Transfer(targetAngularVelocity, "m_TargetAngularVelocity", 0x200000);
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(angularX, "m_AngularXDrive");
    transfer.Transfer(angularYZ, "m_AngularYZDrive");
    transfer.Transfer(slerp, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    transfer.Align();
    TransferTail(transfer);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ConfigurableJoint)

void ConfigurableJoint::Reset()
{
    Super::Reset();
    m_XMotion = m_YMotion = m_ZMotion = kMotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kMotionFree;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = {0.0f, 0.0f};
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = {0.0f, 0.0f, 0.0f};
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = {0, 0.0f, 0.0f, kMaxFloat};
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimit.limit = std::max(m_LinearLimit.limit, 0.0f);
    OrderJointTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit);
    m_AngularYLimit.limit = std::clamp(m_AngularYLimit.limit, 0.0f, 180.0f);
    m_AngularZLimit.limit = std::clamp(m_AngularZLimit.limit, 0.0f, 180.0f);
}

void ConfigurableJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    GetGlobalFrameWithNormal(m_SecondaryAxis, anchor, axis, normal, m_ConfiguredInWorldSpace);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    UpdateFrames(kFrameRotations);
}

void ConfigurableJoint::Create()
{
    EnsureD6Joint();
    ApplySettings();
    FinalizeCreateJoint(m_SwapBodies ? 1 : 0);
    // The frames are computed for the own body in slot 0; with the bodies
    // swapped each goes to the slot of its body.
    if (m_SwapBodies && m_Joint != nullptr)
    {
        const PhysicsKitTransform first = m_Joint->getLocalPose(0), second = m_Joint->getLocalPose(1);
        m_Joint->setLocalPose(0, second);
        m_Joint->setLocalPose(1, first);
    }
}

void ConfigurableJoint::ApplySettings()
{
    PhysicsKitD6Joint* d6 = D6();
    if (d6 == nullptr)
        return;
    d6->setMotion(PhysicsKitD6Axis::eX, KitMotion(m_XMotion));
    d6->setMotion(PhysicsKitD6Axis::eY, KitMotion(m_YMotion));
    d6->setMotion(PhysicsKitD6Axis::eZ, KitMotion(m_ZMotion));
    d6->setMotion(PhysicsKitD6Axis::eSWING1, KitMotion(m_AngularYMotion));
    d6->setMotion(PhysicsKitD6Axis::eSWING2, KitMotion(m_AngularZMotion));
    d6->setMotion(PhysicsKitD6Axis::eTWIST, KitMotion(m_AngularXMotion));

    m_LinearLimit.limit = std::max(m_LinearLimit.limit, 0.0f);
    if (m_LinearLimit.limit == 0.0f)
    {
        const int motions[3] = {m_XMotion, m_YMotion, m_ZMotion};
        const PhysicsKitD6Axis axes[3] = {PhysicsKitD6Axis::eX, PhysicsKitD6Axis::eY, PhysicsKitD6Axis::eZ};
        for (int i = 0; i < 3; ++i)
            if (motions[i] == kMotionLimited)
                d6->setMotion(axes[i], PhysicsKitD6Motion::eLOCKED);
    }
    else
    {
        PhysicsKitJointLinearLimit linear;
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0.0f;
        linear.stiffness = m_LinearLimitSpring.spring;
        linear.damping = m_LinearLimitSpring.damper;
        linear.contactDistance =
            std::max(m_LinearLimit.contactDistance > 0.0f ? m_LinearLimit.contactDistance : 0.01f, 0.2f);
        linear.value = m_LinearLimit.limit;
        d6->setLinearLimit(linear);
    }

    m_AngularYLimit.limit = std::clamp(m_AngularYLimit.limit, 0.0f, 180.0f);
    m_AngularZLimit.limit = std::clamp(m_AngularZLimit.limit, 0.0f, 180.0f);
    PhysicsKitJointLimitCone cone;
    cone.yAngle = JointRadians(std::clamp(m_AngularYLimit.limit, 3.0f, 177.0f));
    cone.zAngle = JointRadians(std::clamp(m_AngularZLimit.limit, 3.0f, 177.0f));
    const float coneContact = m_AngularYLimit.contactDistance > 0.0f
                                  ? JointRadians(m_AngularYLimit.contactDistance)
                                  : std::min(0.49f * std::min(cone.yAngle, cone.zAngle), 0.1f);
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance = std::max(coneContact, 0.2f);
    d6->setSwingLimit(cone);
    if (m_AngularYLimit.limit == 0.0f && m_AngularYMotion == kMotionLimited)
        d6->setMotion(PhysicsKitD6Axis::eSWING1, PhysicsKitD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_AngularZMotion == kMotionLimited)
        d6->setMotion(PhysicsKitD6Axis::eSWING2, PhysicsKitD6Motion::eLOCKED);

    OrderJointTwistLimits(m_LowAngularXLimit, m_HighAngularXLimit);
    PhysicsKitJointAngularLimitPair twist;
    twist.lower = m_LowAngularXLimit.limit <= -177.0f ? -kTwistBound : JointRadians(m_LowAngularXLimit.limit);
    twist.upper = m_HighAngularXLimit.limit >= 177.0f ? kTwistBound : JointRadians(m_HighAngularXLimit.limit);
    const float range = twist.upper - twist.lower;
    const float twistContact = m_LowAngularXLimit.contactDistance > 0.0f
                                   ? std::min(JointRadians(m_LowAngularXLimit.contactDistance), range)
                                   : std::min(0.49f * range, 0.1f);
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    twist.contactDistance = std::max(twistContact, 0.2f);
    d6->setTwistLimit(twist);
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_AngularXMotion == kMotionLimited)
        d6->setMotion(PhysicsKitD6Axis::eTWIST, PhysicsKitD6Motion::eLOCKED);

    d6->setDrive(PhysicsKitD6Drive::eX, KitDrive(m_XDrive));
    d6->setDrive(PhysicsKitD6Drive::eY, KitDrive(m_YDrive));
    d6->setDrive(PhysicsKitD6Drive::eZ, KitDrive(m_ZDrive));
    if (m_RotationDriveMode != 0)
        d6->setDrive(PhysicsKitD6Drive::eSLERP, KitDrive(m_SlerpDrive));
    else
    {
        d6->setDrive(PhysicsKitD6Drive::eTWIST, KitDrive(m_AngularXDrive));
        d6->setDrive(PhysicsKitD6Drive::eSWING, KitDrive(m_AngularYZDrive));
    }
    d6->setDrivePosition({{m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w},
                          {m_TargetPosition.x, m_TargetPosition.y, m_TargetPosition.z}});
    d6->setDriveVelocity({m_TargetVelocity.x, m_TargetVelocity.y, m_TargetVelocity.z},
                         {m_TargetAngularVelocity.x, m_TargetAngularVelocity.y, m_TargetAngularVelocity.z});

    d6->setProjectionLinearTolerance(m_ProjectionDistance);
    d6->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    d6->setConstraintFlag(PhysicsKitConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

VANTU_IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, "ConfigurableJoint")
