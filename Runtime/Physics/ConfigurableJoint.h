#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"

// One drive of the configurable joint: mode bit 0 drives the position (with
// the spring), bit 1 the velocity (with the damper), up to the force.
struct JointDrive
{
    int mode;
    float positionSpring;
    float positionDamper;
    float maximumForce;
};

// The kit's D6 joint almost as it stands: each of the six freedoms locked,
// limited or free, soft limits, drives towards a target pose or target
// velocities, projection, axes given in world space and swapped bodies.
class ConfigurableJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, ConfigurableJoint)

public:
    enum
    {
        kMotionLocked = 0,
        kMotionLimited = 1,
        kMotionFree = 2
    };

    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    void Reset() override;
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }
    // Maps every setting onto the kit joint, when there is one.
    void ApplySettings();

    void SetSecondaryAxis(const Vector3f& axis);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }

    // The settings, read and written as they stand; ApplySettings (or the
    // next Create) hands them to the kit.
    int m_XMotion, m_YMotion, m_ZMotion;
    int m_AngularXMotion, m_AngularYMotion, m_AngularZMotion;
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    int m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;

private:
    Vector3f m_SecondaryAxis;
};
