#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Startup/IAnimation.h"

class CharacterController;
class PhysicsKitController;
class PhysicsKitControllerManager;

// The query filter of one controller's moves: never its own capsule, nothing
// its layers or ignore pairs exclude, nothing on its own object or below it.
class ControllerContactFilter : public PhysicsKitQueryFilterCallback
{
public:
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& data, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor& actor) override;
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData& data, const PhysicsKitQueryHit& hit) override;

    CharacterController* owner = nullptr;
    const PhysicsKitShape* shape = nullptr;
};

// What a move ran into, kept until the move hands it to the scripts.
struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

enum CollisionFlags : uint32_t
{
    kCollidedNone = 0,
    kCollidedSides = 1,
    kCollidedAbove = 2,
    kCollidedBelow = 4,
};

// The collider that moves a character by explicit displacements. Its shape
// is the kinematic capsule of a kit controller, which the kit sweeps
// through the scene with stepping, sliding and the slope limit.
class CharacterController : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(CharacterController, Collider, CharacterController)

public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void PostReset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetIsTrigger(bool trigger) override;
    AABB GetWorldBounds() const override;
    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    uint32_t Move(const Vector3f& displacement);
    void ApplyRootMotion(AnimatorRootMotion& motion);

    Vector3f GetVelocity() const { return m_Velocity; }
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    uint32_t GetCollisionFlags() const { return m_LastCollisionFlags; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    PhysicsKitController* GetKitController() const { return m_Controller; }
    // The kit radius and the cylinder's length under the transform's scale.
    void GetScaledDimensions(float& radius, float& height) const;

    // The kit controller is gone with its manager: forget it and the shape.
    void ForgetKitController();

private:
    PhysicsKitController* m_Controller;
    ControllerContactFilter m_ContactFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    uint32_t m_LastCollisionFlags;
    double m_LastMoveTime;
};

// The scene's controller manager: made with the physics scene, released
// (with every controller it made) before the scene goes.
void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
PhysicsKitControllerManager* GetControllerManager();

// The class's initialize callback: its message handlers.
void InitializeCharacterControllerClass();
