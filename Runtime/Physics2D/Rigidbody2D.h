#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/Physics2DList.h"

class b2Body;
class Collider2D;
class Transform;
struct AnimatorRootMotion;

// Makes a game object a moving 2D body. The body exists while the game object
// is active; the colliders of the object and of its descendants put their
// fixtures on it, and body and transform follow each other: the manager
// writes simulated poses into the transform, and moves made by anyone else go
// into the body.
class Rigidbody2D : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Rigidbody2D, Vantu::Component, Rigidbody2D)

public:
    enum Interpolation
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum SleepingMode
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2,
    };

    struct Pose
    {
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Quaternionf rotation = Quaternionf::Identity();
    };
    // What the manager keeps per body for interpolation and for steps whose
    // angular velocity an animation set.
    struct InterpolationRecord
    {
        Physics2DListNode<Rigidbody2D> node;
        // The game object's transform, taken when the body joins the list:
        // the per-frame walk then never searches the component list.
        Transform* transform = nullptr;
        Pose previous;
        Pose lastWritten;
        Pose current;
        float savedAngularVelocity = 0.0f;
        bool writtenByPhysics = false;
        bool hasPreviousPose = false;
        bool angularOverride = false;
        // Whether a component other than the 2D physics ones may take the
        // transform's change message; until it is known, one may.
        bool othersTakeTransformChange = true;
    };

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds the body from the stored values at the transform's pose; nothing
    // when it exists.
    void CreateBody();
    // Moves the colliders to another body (or drops their fixtures when the
    // game object is inactive), then destroys the body.
    void DestroyBody(int operation);
    b2Body* GetBody() const { return m_Body; }

    void AddForce(Vector2f force, bool impulse);
    void AddRelativeForce(Vector2f force, bool impulse);
    void AddTorque(float torque, bool impulse);
    Vector2f GetVelocity() const;
    float GetAngularVelocityDegrees() const;
    bool IsSleeping() const;
    bool IsBodyActive() const;

    void SetGravityScale(float scale);
    void SetIsKinematic(bool kinematic);
    void SetSleepingMode(int mode);
    void SetMass(float mass);
    void SetFixedAngle(bool fixed);

    void RecreateAttachedColliders();
    // The distinct colliders with fixtures on the body; returns the count.
    int GetAttachedColliders(Collider2D** colliders, int capacity) const;
    // Every joint attached to the body is made again at the body's new pose,
    // keeping its state.
    void RecreateJoints();
    void ResetInvalidPose();
    void SetRotationForOneStep(float targetAngle);
    void RestoreAfterAnimatedStep();
    // The mass, centre and inertia from the stored mass and the fixtures.
    void UpdateMassData();
    void TransformChanged(int mask);
    // Finds again whether another component of the game object takes the
    // transform's change message (the interpolation's writes skip the
    // dispatch when none does).
    void RefreshTransformChangeTakers();
    // A component was added to or removed from the game object.
    void ComponentsChanged(Object* component);
    // An animator's root motion on the same game object, taken over by the
    // body: moved directly when kinematic, by velocity and a one-step turn
    // when dynamic. Sets the record's handled flag.
    void AnimatorMove(AnimatorRootMotion& motion);

    float GetMass() const { return m_Mass; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    bool GetFixedAngle() const { return m_FixedAngle; }
    bool GetIsKinematic() const { return m_IsKinematic; }
    int GetInterpolate() const { return m_Interpolate; }
    int GetSleepingMode() const { return m_SleepingMode; }
    int GetCollisionDetection() const { return m_CollisionDetection; }
    void SetLinearDrag(float drag) { m_LinearDrag = drag; }
    void SetAngularDrag(float drag) { m_AngularDrag = drag; }
    void SetInterpolate(int mode) { m_Interpolate = (uint8_t)mode; }
    void SetCollisionDetection(int mode) { m_CollisionDetection = (uint8_t)mode; }

    Physics2DListNode<Rigidbody2D>& GetDepthNode() { return m_DepthNode; }
    const Physics2DListNode<Rigidbody2D>& GetDepthNode() const { return m_DepthNode; }
    InterpolationRecord& GetInterpolation() { return m_Interpolation; }
    const InterpolationRecord& GetInterpolation() const { return m_Interpolation; }

    static void InitializeClass();

private:
    bool IsGameObjectActive() const;
    // The stored values given to the body again (after a plain load or an
    // activation).
    void ApplyStoredValues();

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_FixedAngle;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    uint8_t m_SleepingMode;
    uint8_t m_CollisionDetection;

    b2Body* m_Body;
    Physics2DListNode<Rigidbody2D> m_DepthNode;
    InterpolationRecord m_Interpolation;
};

// The 2D angle of a world rotation: its turn about the z axis.
float RotationAngle2D(const Quaternionf& rotation);
// The rotation by an angle about the z axis.
Quaternionf RotationAboutZ(float angle);
