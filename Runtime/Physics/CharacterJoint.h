/*
 * Holds the settings of a joint with a limited twist and swing cone, and the calls that pass them
 * on to the kit joint. The swing axis, limits and springs take effect through their setters, while
 * the projection settings are stored until Create reads them. The members are the serialized
 * state, so they are valid even when no kit joint exists.
 */
#pragma once

#include "Runtime/Physics/Joint.h"

// A ball-and-socket joint with a twist range about the joint axis and a
// swing cone about the swing axis and the third axis, each limit soft with
// its bounce, contact distance and spring.
class CharacterJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(CharacterJoint, Joint, CharacterJoint)

public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CheckConsistency() override;
    void Reset() override;
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    // Hands the mask on to UpdateFramesIfBuilt; SetSwingAxis comes through here with the rotation
    // part alone.
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }

    void SetSwingAxis(const Vector3f& axis);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    // The three projection setters store their value and do not reach an existing kit joint;
    // Create is where it is applied.
    void SetEnableProjection(bool value) { m_EnableProjection = value; }
    void SetProjectionDistance(float distance) { m_ProjectionDistance = distance; }
    void SetProjectionAngle(float angle) { m_ProjectionAngle = angle; }

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

private:
    // Must follow a write to either twist limit, since the setters and CheckConsistency rely on
    // the pair being in order.
    void OrderTwistLimits();
    // The twist pair's contact distance by the low twist limit's rule.
    float TwistContactDistance(float lower, float upper) const;
    // Shared by both swing setters; `stored` has to be the member that belongs to `first`.
    void SetSwingLimit(SoftJointLimit& stored, const SoftJointLimit& limit, bool first);

    // Passed to GetGlobalFrameWithNormal as the direction that fixes the frame's normal.
    Vector3f m_SwingAxis;
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection;
    float m_ProjectionDistance;
    // In degrees; Create converts it to radians.
    float m_ProjectionAngle;
};
