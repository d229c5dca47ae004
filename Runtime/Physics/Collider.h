#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class PhysicMaterial;
class PhysicsKitMaterial;
class PhysicsKitRigidActor;
class PhysicsKitShape;
class Rigidbody;
class Transform;
struct PhysicsKitGeometry;
struct PhysicsKitTransform;

// The change bit the colliders' own setters send with "OnTransformChanged"'s
// bits: the collider's geometry or centre changed.
constexpr int kColliderGeometryChanged = (int)0x80000000u;

// The pair flags a game object's message mask asks its shapes to report:
// bit 0 (a script with "OnCollisionStay") 0x21C00, else bit 1 ("OnCollisionEnter"
// or "OnCollisionExit") 0x21400, else 0.
uint32_t ContactReportBits(uint32_t messageMask);

// The abstract component under every 3D collision shape. A collider owns at
// most one kit shape, on its own static actor, and only while it is enabled
// and its game object is active in the hierarchy.
class Collider : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Collider, Vantu::Component, Collider)

public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    void OnAfterLoad(int mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool AcceptsMaterial() const { return true; }
    virtual bool AcceptsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetAttachedRigidbody() const;
    virtual AABB GetWorldBounds() const;
    virtual void CreateShape(Rigidbody* ignore) = 0;
    virtual void RefitToScale() = 0;
    virtual void Cleanup();
    void RecreateShape();
    virtual void CreateShapeIfActive();
    // The shape's world position and rotation.
    virtual void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const;
    virtual void TransformChanged(int mask);
    virtual void SyncStaticActorPose();

    Rigidbody* FindOwningRigidbody(Rigidbody* ignore) const;
    // The shape's pose in the body's frame; false (with the error) when not finite.
    bool GetPoseRelativeToBody(const Rigidbody& body, PhysicsKitTransform& pose) const;
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterialReference() const { return m_Material; }
    PhysicsKitMaterial* GetKitMaterial() const;
    void RefreshBodyMass();
    void SetCollisionsDisabled(bool disabled);
    void ApplyLayerToFilters();
    bool IsIgnoringCollisionWith(const Collider* other) const;
    // Keeps both colliders' sorted arrays in step.
    void SetIgnoreCollisionWith(Collider& other, bool ignore);
    void RecreateAfterBodyRemoved(Rigidbody* removed);

    PhysicsKitShape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }
    // Tells this collider's current shape apart from its earlier ones in the filter words.
    uint32_t GetShapeGeneration() const { return m_ShapeGeneration; }

protected:
    // The shared last step of every CreateShape.
    void BuildShape(const PhysicsKitGeometry& geometry, Rigidbody* ignore);
    void ConfigureNewShape(const PhysicsKitGeometry& geometry, PhysicsKitRigidActor& actor, int detectionMode,
                           bool collisionsDisabled);
    // A shape that something else made and owns (a controller's capsule)
    // becomes this collider's, with the filter words of one it built itself.
    void AdoptShape(PhysicsKitShape& shape, bool collisionsDisabled);
    // For a subclass whose stored form places the flag itself.
    bool& EnabledStorage() { return m_Enabled; }
    // Lets go of the shape without freeing it: its owner frees it.
    void ForgetShape() { m_Shape = nullptr; }
    // The concrete types' TransformChanged: refit on a scale change, then re-pose.
    void RefitAndRepose(int mask);
    bool IsActiveAndEnabled() const;
    Transform* GetOwnTransform() const;
    // The pose of a shape at a centre given in the transform's local space.
    void GetPoseAtCenter(const Vector3f& center, Vector3f& position, Quaternionf& rotation) const;
    // A new centre re-poses an existing shape.
    void CenterChanged();
    // |world scale x k| per axis.
    Vector3f GetScaledAbsoluteScale(const Vector3f& k) const;
    // The shape's current geometry replaced by new dimensions, with the body's mass refreshed.
    void ReplaceGeometry(const PhysicsKitGeometry& geometry);

private:
    void ApplyShapeFlags();
    void InitializeShape(PhysicsKitRigidActor& actor, int detectionMode, bool collisionsDisabled);
    void DissolveIgnorePairs();

    PPtr<PhysicMaterial> m_Material;
    PhysicsKitShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset;
    uint32_t m_ShapeGeneration;
};

// The class's initialize callback: its message handlers.
void InitializeColliderClass();
