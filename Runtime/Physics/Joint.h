#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Vector3.h"

// A spring of a hinge or a wheel's suspension: stiffness, damping and the
// rest position (a wheel's as a fraction of its travel).
struct JointSpring
{
    float spring;
    float damper;
    float targetPosition;
};

// A hinge's angle limits in degrees, with the bounciness at each (kept, not
// simulated) and the contact distance (0 or less: automatic).
struct JointLimits
{
    float min;
    float max;
    float minBounce;
    float maxBounce;
    float contactDistance;
};

// A velocity drive: the target in degrees per second and its force limit.
struct JointMotor
{
    float targetVelocity;
    float force;
    int freeSpin;
};

// A soft limit of the character and configurable joints: the angle (degrees)
// or distance, the bounce at it and its contact distance (0 or less:
// automatic).
struct SoftJointLimit
{
    float limit;
    float bounciness;
    float contactDistance;
};

// The spring and damper that make a soft limit give.
struct SoftJointLimitSpring
{
    float spring;
    float damper;
};

class PhysicsKitD6Joint;
class PhysicsKitJoint;
class PhysicsKitPhysics;
class PhysicsKitRigidActor;
class Rigidbody;
class Transform;

// Ties the rigid body of its game object to a connected body or to the
// world through one kit joint. The concrete class picks the kit joint and
// maps its own settings; the frames, anchors, breaking and the actors are
// kept here.
class Joint : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Joint, Vantu::Component, Joint)

public:
    enum
    {
        kFrameRotations = 1,
        kFramePositions = 2,
        kFrameAll = 3
    };

    Joint(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;

    void SetAxis(const Vector3f& axis);
    void SetAnchor(const Vector3f& anchor);
    void SetConnectedAnchor(const Vector3f& anchor);
    void SetAutoConfigureConnectedAnchor(bool value);
    void SetEnableCollision(bool value);
    void SetEnablePreprocessing(bool value);
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }
    void SetConnectedBody(PPtr<Rigidbody> body) { m_ConnectedBody = body; }

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    PhysicsKitJoint* GetKitJoint() const { return m_Joint; }

    // World anchor, axis and normal of the joint.
    virtual void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    virtual void Create() = 0;
    virtual void UpdateFrames(int mask) = 0;

    void DestroyJoint();
    void ApplyLocalFrames(int mask);
    Vector3f CalculateConnectedAnchor(bool autoConfigure);
    // The last step's force and torque of the kit joint; zero without one.
    void GetConstraintForce(Vector3f& linear, Vector3f& angular) const;

protected:
    template <class TransferFunction>
    void TransferHead(TransferFunction& transfer, bool withAxis);
    template <class TransferFunction>
    void TransferTail(TransferFunction& transfer);
    // GetGlobalFrame with the normal taken from the hint, not from the
    // anchor; with worldDirections the axis and normal stay as given.
    void GetGlobalFrameWithNormal(const Vector3f& normalHint, Vector3f& anchor, Vector3f& axis, Vector3f& normal,
                                  bool worldDirections = false) const;
    // The common second half of Create; ownIndex is the own body's slot.
    void FinalizeCreateJoint(int ownIndex);
    Rigidbody* GetOwnBody() const;
    // The kit joint when it is a D6 joint, else null.
    PhysicsKitD6Joint* D6() const;
    // Makes the kit joint a D6 joint, dropping one of another kind first;
    // the D6 joint, or null when no kit joint can be made.
    PhysicsKitD6Joint* EnsureD6Joint();
    // The actors a new kit joint ties, made in the scene when needed: the own
    // body's and the connected body's (null for the world). Null when there
    // is no own body or no physics: then no kit joint is made.
    PhysicsKitPhysics* PrepareActors(PhysicsKitRigidActor*& own, PhysicsKitRigidActor*& other);
    Rigidbody* GetConnectedRigidbody() const;
    // The standard frame update of every concrete class.
    void UpdateFramesIfBuilt(int mask);

    bool m_AutoConfigureConnectedAnchor;
    PhysicsKitJoint* m_Joint;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    bool m_FramesSet;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    PPtr<Rigidbody> m_ConnectedBody;
};

// Degrees to the radians the kit joints take.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

// Clamps both twist limits to [-180, 180] degrees and puts the two angles in
// order (bounce and contact distance stay with their record).
void OrderJointTwistLimits(SoftJointLimit& low, SoftJointLimit& high);

// Reports the broken kit joints of the last step: each joint still there
// tells its game object "OnJointBreak" (when active) and is destroyed.
void ProcessBrokenJoints(const std::vector<int>& jointIDs);
