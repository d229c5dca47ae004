#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Startup/IAnimation.h"

class PhysicsKitRigidDynamic;
class PhysicsKitVehicleNoDrive;
struct PhysicsKitWheelQueryResult;
class Rigidbody;
struct PhysicsKitTransform;

// A link of one of the physics manager's intrusive lists; a list's head is a
// link without owner. Unlinked, a link points at itself.
template <class T>
struct PhysicsListLink
{
    PhysicsListLink* previous = this;
    PhysicsListLink* next = this;
    T* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        previous = next = this;
    }
    // Links this at the front of the list whose head is given.
    void LinkFront(PhysicsListLink& head)
    {
        Unlink();
        next = head.next;
        previous = &head;
        head.next->previous = this;
        head.next = this;
    }
};

// One interpolating body: its pose before the last fixed step, and whether
// this frame must not blend (a teleport happened).
struct RigidbodyInterpolationEntry
{
    PhysicsListLink<RigidbodyInterpolationEntry> link;
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf previousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Rigidbody* body = nullptr;
    uint8_t skip = 1;
};

// Script force modes.
enum RigidbodyForceMode
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

// The component that makes a game object a simulated body. It owns one
// dynamic kit actor, on which the colliders of its game object and of the
// descendants without a nearer body place their shapes.
class Rigidbody : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Rigidbody, Vantu::Component, Rigidbody)

public:
    enum
    {
        kFreezePositionX = 0x02,
        kFreezePositionY = 0x04,
        kFreezePositionZ = 0x08,
        kFreezeRotationX = 0x10,
        kFreezeRotationY = 0x20,
        kFreezeRotationZ = 0x40,
        kFreezeRotation = 0x70,
        kTransformDriven = 1,
    };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateActor(bool inScene);
    void DestroyActor(bool reattachColliders);
    PhysicsKitRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    void SetMass(float mass);
    float GetMass() const;
    float GetStoredMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetFreezeRotation(bool freeze);
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetCenterOfMass() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    bool HasAutomaticMassProperties() const { return m_AutomaticMass; }
    void UpdateMassProperties();
    void ApplyConstraints();

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetWorldCenterOfMass() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    void SyncPoseFromTransform();
    bool IsSleeping() const;
    void WakeUp();
    void OnTransformChanged(int mask);
    uint32_t GetStateBits() const { return m_StateBits; }

    void AddForce(const Vector3f& force, int mode = kForceModeForce);
    void AddRelativeForce(const Vector3f& force, int mode = kForceModeForce);
    void AddTorque(const Vector3f& torque, int mode = kForceModeForce);
    void AddRelativeTorque(const Vector3f& torque, int mode = kForceModeForce);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode = kForceModeForce);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                           int mode = kForceModeForce);
    Vector3f ClosestPointOnShapeBounds(const Vector3f& point, float& squaredDistance) const;
    void OnAnimatorMoveBuiltin(AnimatorRootMotion& motion);

    PhysicsListLink<Rigidbody>& GetDepthLink() { return m_DepthLink; }

    // The wheel colliders' vehicle: the kit vehicle, the per-slot query
    // results (the body owns the array) and the vehicle's place in the list.
    PhysicsKitVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    PhysicsKitWheelQueryResult* GetWheelResults() const { return m_WheelData; }
    uint32_t GetWheelResultCount() const { return m_WheelDataCount; }
    int GetVehicleIndex() const { return m_VehicleSlot; }
    void SetVehicle(PhysicsKitVehicleNoDrive* vehicle, int index)
    {
        m_Vehicle = vehicle;
        m_VehicleSlot = index;
    }
    // Takes the array (VANTU_MALLOC with the physics label); the old one is freed.
    void SetWheelResults(PhysicsKitWheelQueryResult* results, uint32_t count);
    RigidbodyInterpolationEntry* GetInterpolationEntry() const { return m_Interpolation; }

private:
    void HandMassToVehicle();
    void AwakeCheck();
    void UpdateInterpolationEntry();
    void BroadcastForceRecreateCollider();
    bool CanTakeForces() const;
    void SetGlobalPose(const PhysicsKitTransform& pose);
    template <class Action>
    void ForEachAttachedCollider(Action action);

    PhysicsListLink<Rigidbody> m_DepthLink;
    PhysicsKitRigidDynamic* m_Actor;
    PhysicsKitVehicleNoDrive* m_Vehicle;
    // One query result per wheel slot; it outlives the vehicle until the next grows or the body goes.
    PhysicsKitWheelQueryResult* m_WheelData;
    uint32_t m_WheelDataCount;
    int m_VehicleSlot;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_AutomaticMass;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_BuiltCollisionDetection;
    bool m_DetectCollisions;
    bool m_BuiltDetectCollisions;
    uint8_t m_Interpolate;
    uint32_t m_StateBits;
    RigidbodyInterpolationEntry* m_Interpolation;
};

// The class's initialize callback: its message handlers.
void InitializeRigidbodyClass();
