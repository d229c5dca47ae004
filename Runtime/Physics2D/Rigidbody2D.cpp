/*
 * Ties a component to one Box2D body: the body is created from the stored settings and the
 * transform's pose, follows later changes to either, and is destroyed on deactivation or cleanup.
 * Settings live in the fields and are passed on when a body exists, so they outlast it and shape
 * the next one. Transform messages move the body unless the physics manager caused them. Root
 * motion turns the body with a temporary angular velocity, whose original value is kept in
 * m_Interpolation until RestoreAfterAnimatedStep puts it back.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IAnimation.h"

namespace
{
// Bits of the mask given to TransformChanged. One message may carry several, so each is tested by
// itself.
const int kPositionBit = 1;
const int kRotationBit = 2;
const int kScaleBit = 8;
const int kParentBit = 32;
// More colliders than this on one body are moved in several passes.
const int kColliderBatch = 64;
// Joints on one body are handled in batches of this many.
const int kJointBatch = 64;

// CheckConsistency lets a NaN mass stay in the field, so the mass is put through this clamp again
// before the body gets it.
float ClampMass(float mass)
{
    return ClampOrDefault(mass, 0.0001f, 1000000.0f, 1.0f);
}
}  // namespace

// Radians about z, taken from the half angle held in the quaternion: z and w both 0.7071 give 2 *
// 0.7854 = 1.5708, a quarter turn. Any tilt about x or y is ignored. The result is not wrapped to
// half a turn, so code that compares angles must wrap the difference itself.
float RotationAngle2D(const Quaternionf& rotation)
{
    return 2.0f * std::atan2(rotation.z, rotation.w);
}

// The inverse of RotationAngle2D for a turn about z alone: 1.5708 gives z and w of 0.7071 again.
Quaternionf RotationAboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Mass(1.0f),
      m_LinearDrag(0.0f),
      m_AngularDrag(0.05f),
      m_GravityScale(1.0f),
      m_FixedAngle(false),
      m_IsKinematic(false),
      m_Interpolate(kNoInterpolation),
      m_SleepingMode(kStartAwake),
      m_CollisionDetection(0),
      m_Body(nullptr)
{
    // The embedded list nodes point back to their component, so a list of nodes can lead to the
    // rigidbody. No body exists yet; OnAfterLoad creates it.
    m_DepthNode.owner = this;
    m_Interpolation.node.owner = this;
}

// The body is released in CleanupBeforeDestroy, not here.
Rigidbody2D::~Rigidbody2D() {}

bool Rigidbody2D::IsGameObjectActive() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Corrects the fields only and leaves an existing body alone; ApplyStoredValues passes them on.
void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = ClampKeepingNaN(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = ClampKeepingNaN(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = ClampKeepingNaN(m_AngularDrag, 0.0f, 1000000.0f);
    m_GravityScale = ClampKeepingNaN(m_GravityScale, -1000000.0f, 1000000.0f);
    // The choices are brought back to their defaults when they lie past the last known value.
    if (m_Interpolate > kExtrapolate)
        m_Interpolate = kNoInterpolation;
    if (m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

// Changes the fields only; an existing body keeps its settings until they are applied.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_FixedAngle = false;
    m_IsKinematic = false;
    m_Interpolate = kNoInterpolation;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    // The body's user data names this component: it goes first.
    DestroyBody(kDeactivateDestroyingComponent);
    Super::CleanupBeforeDestroy();
}

void Rigidbody2D::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // The mode travels on to DestroyBody, which reads from it whether the joints should forget
    // their state.
    DestroyBody(mode);
}

// The bits of the mode choose the work: mode 0 applies the stored values, mode 1 does not, and
// mode 4 skips them but rebuilds the colliders. The body comes first because both later steps act
// on it.
void Rigidbody2D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (IsGameObjectActive() && m_Body == nullptr)
        CreateBody();
    if ((mode & (1 | 4)) == 0)
        ApplyStoredValues();
    if ((mode & 4) != 0)
        RecreateAttachedColliders();
}

void Rigidbody2D::ApplyStoredValues()
{
    // NaN that CheckConsistency let through is dealt with here, before the values reach the
    // library.
    m_Mass = ClampMass(m_Mass);
    m_LinearDrag = ClampOrDefault(m_LinearDrag, 0.0f, 1000000.0f, 0.0f);
    m_AngularDrag = ClampOrDefault(m_AngularDrag, 0.0f, 1000000.0f, 0.05f);
    if (m_Body == nullptr)
        return;
    UpdateMassData();
    Box2DAdapter::SetLinearDamping(m_Body, m_LinearDrag);
    // During an animated turn the damping must stay at zero. The new drag is not lost, as
    // RestoreAfterAnimatedStep reads it from the field.
    if (!m_Interpolation.angularOverride)
        Box2DAdapter::SetAngularDamping(m_Body, m_AngularDrag);
    SetGravityScale(m_GravityScale);
    SetIsKinematic(m_IsKinematic);
    SetFixedAngle(m_FixedAngle);
    // The earlier pose no longer counts as a starting point for interpolation.
    m_Interpolation.hasPreviousPose = false;
    Box2DAdapter::SetBullet(m_Body, m_CollisionDetection == 1);
    SetSleepingMode(m_SleepingMode);
}

void Rigidbody2D::CreateBody()
{
    b2World* world = GetBox2DWorld();
    // A second call does nothing, so callers need not know whether a body is already there.
    if (m_Body != nullptr || world == nullptr)
        return;
    Box2DAdapter::BodySettings settings;
    settings.kinematic = m_IsKinematic;
    settings.linearDamping = m_LinearDrag;
    settings.angularDamping = m_AngularDrag;
    settings.gravityScale = m_GravityScale;
    settings.fixedRotation = m_FixedAngle;
    settings.bullet = m_CollisionDetection == 1;
    settings.allowSleep = m_SleepingMode != kNeverSleep;
    // The choice between starting awake and starting asleep takes effect only here;
    // SetSleepingMode changes just the permission to sleep.
    settings.awake = m_SleepingMode != kStartAsleep;
    // Lets code that holds only the library's body find this component again, which is why the
    // body must not outlive it.
    settings.owner = this;
    Transform* transform = IsGameObjectActive() ? GetGameObject()->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        settings.position = Vector2f(position.x, position.y);
        settings.angle = RotationAngle2D(rotation);
        // The full pose is remembered, including the depth and tilt that the body cannot hold.
        // TransformChanged later compares positions with it.
        m_Interpolation.lastWritten.position = position;
        m_Interpolation.lastWritten.rotation = rotation;
        m_Interpolation.current = m_Interpolation.lastWritten;
    }
    m_Body = Box2DAdapter::CreateBody(world, settings);
    if (m_Body == nullptr)
        return;
    // The mass is not part of the creation settings, so it is applied once the body exists.
    UpdateMassData();
    m_Interpolation.hasPreviousPose = false;
    // Registered only after creation succeeded, so the manager is not given a rigidbody without a
    // body.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AddRigidbody(*this);
}

// Takes the body apart in a fixed order: joints, colliders, recorded contacts, then the body
// itself. Afterwards colliders on active game objects have been asked to find another body, and
// the others have lost their fixtures.
void Rigidbody2D::DestroyBody(int operation)
{
    if (m_Body == nullptr)
        return;
    // The joints go first, so that each one keeps or forgets its state as
    // the operation says; the library would free them without asking.
    const bool forgetState =
        operation == kDeactivateDestroyingComponent || operation == kDeactivateDestroyingGameObject;
    // Destroying joints shortens the body's list, so each pass asks for a fresh batch. The pass
    // limit ends the loop even if a joint refuses to go.
    for (int pass = 0; Box2DAdapter::HasJoints(m_Body) && pass < 1024; ++pass)
    {
        Joint2D* joints[kJointBatch];
        const int count = Box2DAdapter::GetJointOwners(m_Body, joints, kJointBatch);
        if (count == 0)
            break;
        for (int i = 0; i < count; ++i)
            joints[i]->DestroyJoint(forgetState);
    }
    // Each pass moves the colliders off this body; a collider that cannot be
    // moved (a locked world) ends the passes instead of looping.
    for (int pass = 0; Box2DAdapter::HasFixtures(m_Body) && pass < 1024; ++pass)
    {
        Collider2D* colliders[kColliderBatch];
        const int total = GetAttachedColliders(colliders, kColliderBatch);
        // The total may be larger than the array: 150 colliders are handled as 64, 64 and 22 over
        // three passes.
        const int count = total < kColliderBatch ? total : kColliderBatch;
        if (count == 0)
            break;
        for (int i = 0; i < count; ++i)
        {
            Vantu::GameObject* gameObject = colliders[i]->GetGameObject();
            // Passing this rigidbody as the one to leave out keeps the collider from attaching
            // itself again to the body being destroyed.
            if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
                colliders[i]->RecreateCollider(false, this);
            else
                colliders[i]->DestroyFixtures(false);
        }
    }
    GetCollisionListener2D().RemoveRigidbodyContacts(*this);
    // If the library refuses, the pointer and the manager's entry both stay, so the component
    // still owns a body that exists.
    if (!Box2DAdapter::DestroyBody(m_Body))
        return;
    m_Body = nullptr;
    // The saved angular velocity belonged to the old body and must not be restored onto a new one.
    m_Interpolation.angularOverride = false;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbody(*this);
}

// Called after the pose was set from outside the simulation, or the scale changed, so that the
// joints are built again for the new placement.
void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr || !Box2DAdapter::HasJoints(m_Body))
        return;
    // Each re-creation changes the body's joint list: work from a copy.
    std::vector<Joint2D*, stl_allocator<Joint2D*, kMemPhysics2D>> joints(
        (size_t)Box2DAdapter::GetJointCount(Box2DAdapter::GetBodyWorld(m_Body)));
    const int count = Box2DAdapter::GetJointOwners(m_Body, joints.data(), (int)joints.size());
    // A body placed while nothing plays takes its new pose as the joints'
    // rest: their saved state is forgotten and measured anew.
    const bool forgetState = !IsRuntimePlaying();
    for (int i = 0; i < count; ++i)
        joints[(size_t)i]->ReCreate(forgetState);
}

// Box2D works out mass from the fixtures when a body's type or fixed rotation changes. Code that
// causes this must call here afterwards to put the configured mass back.
void Rigidbody2D::UpdateMassData()
{
    Box2DAdapter::ApplyMass(m_Body, ClampMass(m_Mass), m_FixedAngle);
}

void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    UpdateMassData();
}

void Rigidbody2D::SetFixedAngle(bool fixed)
{
    // Stored even without a body, so that CreateBody picks it up later.
    m_FixedAngle = fixed;
    if (m_Body == nullptr)
        return;
    // The library zeroes the angular velocity and recomputes the mass from
    // the fixtures; ours goes back on.
    Box2DAdapter::SetFixedRotation(m_Body, fixed);
    UpdateMassData();
}

// Static and kinematic bodies ignore the call. An impulse changes the velocity at once, while a
// force acts over the next simulation step.
void Rigidbody2D::AddForce(Vector2f force, bool impulse)
{
    if (!Box2DAdapter::IsDynamic(m_Body))
        return;
    // Box2D discards forces on a sleeping body, so it has to be woken first.
    Box2DAdapter::SetAwake(m_Body, true);
    if (impulse)
        Box2DAdapter::ApplyLinearImpulseToCenter(m_Body, force);
    else
        Box2DAdapter::ApplyForceToCenter(m_Body, force);
}

// Turns the force from the body's own axes into world axes: at a quarter turn, (1, 0) becomes (0,
// 1). AddForce then does the type check and the waking.
void Rigidbody2D::AddRelativeForce(Vector2f force, bool impulse)
{
    if (m_Body == nullptr)
        return;
    Vector2f position;
    float angle;
    Box2DAdapter::GetPose(m_Body, position, angle);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    AddForce(Vector2f(c * force.x - s * force.y, s * force.x + c * force.y), impulse);
}

// Follows the same rules as AddForce, for rotation.
void Rigidbody2D::AddTorque(float torque, bool impulse)
{
    if (!Box2DAdapter::IsDynamic(m_Body))
        return;
    Box2DAdapter::SetAwake(m_Body, true);
    if (impulse)
        Box2DAdapter::ApplyAngularImpulse(m_Body, torque);
    else
        Box2DAdapter::ApplyTorque(m_Body, torque);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    return Box2DAdapter::GetLinearVelocity(m_Body);
}

float Rigidbody2D::GetAngularVelocityDegrees() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // While an animated turn is running, the body spins at a speed made up for that step. The
    // saved one is reported instead, so callers see the real motion.
    const float radians = m_Interpolation.angularOverride ? m_Interpolation.savedAngularVelocity
                                                          : Box2DAdapter::GetAngularVelocity(m_Body);
    return radians * kRadiansToDegrees2D;
}

bool Rigidbody2D::IsSleeping() const
{
    // Without a body the answer is false, the same as for one that is awake.
    return m_Body != nullptr && !Box2DAdapter::IsAwake(m_Body);
}

bool Rigidbody2D::IsBodyActive() const
{
    return Box2DAdapter::IsEnabled(m_Body);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampKeepingNaN(scale, -1000000.0f, 1000000.0f);
    if (m_Body == nullptr)
        return;
    Box2DAdapter::SetGravityScale(m_Body, m_GravityScale);
    // Without gravity there is no reason to wake the body. NaN needs its own test because it also
    // compares unequal to zero.
    if (m_GravityScale != 0.0f && !std::isnan(m_GravityScale))
        Box2DAdapter::SetAwake(m_Body, true);
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    // Changing the type makes the library recompute the mass, so the configured one is applied
    // again.
    if (Box2DAdapter::SetKinematic(m_Body, kinematic))
        UpdateMassData();
    Box2DAdapter::SetAwake(m_Body, true);
    if (!kinematic)
        return;
    // During an animated turn only the velocity waiting to be restored is cleared: the turn
    // completes, and the body then stops spinning.
    if (m_Interpolation.angularOverride)
        m_Interpolation.savedAngularVelocity = 0.0f;
    else
    {
        Box2DAdapter::SetLinearVelocity(m_Body, Vector2f(0.0f, 0.0f));
        Box2DAdapter::SetAngularVelocity(m_Body, 0.0f);
    }
}

void Rigidbody2D::SetSleepingMode(int mode)
{
    m_SleepingMode = (uint8_t)mode;
    if (m_Body != nullptr)
        Box2DAdapter::SetSleepingAllowed(m_Body, mode != kNeverSleep);
}

// Lets colliders on this object and its children choose their body anew, with none left out, so
// that they can attach to this one. Disabled colliders are passed over.
void Rigidbody2D::RecreateAttachedColliders()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    dynamic_array<Vantu::Component*> colliders(kMemTempAlloc);
    GetComponentsInChildren(*gameObject, false, ClassID(Collider2D), colliders);
    for (Vantu::Component* component : colliders)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled())
            collider->RecreateCollider(false, nullptr);
    }
}

// DestroyBody caps the returned number at the size of its array before reading from it.
int Rigidbody2D::GetAttachedColliders(Collider2D** colliders, int capacity) const
{
    return Box2DAdapter::GetFixtureOwners(m_Body, colliders, capacity);
}

// Puts the body at the origin without motion, then rebuilds its joints for that pose.
void Rigidbody2D::ResetInvalidPose()
{
    if (m_Body == nullptr)
        return;
    Box2DAdapter::SetPose(m_Body, Vector2f(0.0f, 0.0f), 0.0f);
    if (!Box2DAdapter::IsStatic(m_Body))
    {
        Box2DAdapter::SetLinearVelocity(m_Body, Vector2f(0.0f, 0.0f));
        Box2DAdapter::SetAngularVelocity(m_Body, 0.0f);
    }
    RecreateJoints();
}

// Reaches the target angle by spinning for one fixed step instead of jumping there, so the
// simulation sees the turn as motion. RestoreAfterAnimatedStep must follow to bring back the
// velocity and damping replaced here.
void Rigidbody2D::SetRotationForOneStep(float targetAngle)
{
    if (m_Body == nullptr)
        return;
    Vector2f position;
    float angle;
    Box2DAdapter::GetPose(m_Body, position, angle);
    const float difference = targetAngle - angle;
    // Wraps the difference to the shorter way round: from 10 to 350 degrees it is 340, which
    // becomes -20. At a step of 0.02 seconds that is about -17.5 radians per second.
    const float wrapped = std::atan2(std::sin(difference), std::cos(difference));
    // Saved only on the first call. A repeated call would otherwise save the temporary velocity
    // and lose the real one.
    if (!m_Interpolation.angularOverride)
        m_Interpolation.savedAngularVelocity = Box2DAdapter::GetAngularVelocity(m_Body);
    if (!Box2DAdapter::IsStatic(m_Body))
    {
        TimeManager* time = GetTimeManagerPtr();
        const float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
        Box2DAdapter::SetAngularVelocity(m_Body, step > 0.0f ? wrapped / step : 0.0f);
        if (wrapped != 0.0f)
            Box2DAdapter::SetAwake(m_Body, true);
    }
    // Damping would slow the spin and leave the body short of its target.
    Box2DAdapter::SetAngularDamping(m_Body, 0.0f);
    m_Interpolation.angularOverride = true;
}

void Rigidbody2D::RestoreAfterAnimatedStep()
{
    if (!m_Interpolation.angularOverride)
        return;
    // Cleared even when the body is gone, so that a later body does not inherit the override.
    m_Interpolation.angularOverride = false;
    if (m_Body == nullptr)
        return;
    if (!Box2DAdapter::IsStatic(m_Body))
    {
        Box2DAdapter::SetAngularVelocity(m_Body, m_Interpolation.savedAngularVelocity);
        if (m_Interpolation.savedAngularVelocity != 0.0f)
            Box2DAdapter::SetAwake(m_Body, true);
    }
    // Read from the field, so a drag set during the animated step takes effect now.
    Box2DAdapter::SetAngularDamping(m_Body, m_AngularDrag);
}

// Carries a transform change over to the body. The manager's own writes need separate treatment,
// because taking them as outside moves would feed the simulation's result back into it.
void Rigidbody2D::TransformChanged(int mask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    const bool managerWriting = manager != nullptr && !manager->IsTransformMessageEnabled();
    if (managerWriting)
    {
        if (m_Interpolation.writtenByPhysics)
            return;
        // A dynamic awake child keeps its own simulated pose.
        if (Box2DAdapter::IsDynamic(m_Body) && Box2DAdapter::IsAwake(m_Body))
            return;
    }
    // A new parent changes the object's place in the hierarchy, so the rigidbody is handed to the
    // manager again.
    if ((mask & kParentBit) != 0 && manager != nullptr)
        manager->AddRigidbody(*this);

    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const bool positionBit = (mask & kPositionBit) != 0;
    const bool rotationBit = (mask & kRotationBit) != 0;
    // With interpolation running, the transform may report the very position written to it. A
    // difference of 0.00005 on both axes therefore counts as no move, while 0.001 on either one
    // does.
    const bool moved = positionBit && (!m_Interpolation.hasPreviousPose || m_Interpolate != kInterpolate ||
                                       std::fabs(position.x - m_Interpolation.lastWritten.position.x) > 0.0001f ||
                                       std::fabs(position.y - m_Interpolation.lastWritten.position.y) > 0.0001f);
    if (positionBit || rotationBit)
    {
        // Must come after the comparison above, which would otherwise find no difference.
        m_Interpolation.lastWritten.position = position;
        m_Interpolation.lastWritten.rotation = rotation;
        Vector2f bodyPosition;
        float bodyAngle;
        Box2DAdapter::GetPose(m_Body, bodyPosition, bodyAngle);
        // A part whose bit is not set keeps the body's own value, so turning the transform does
        // not disturb the simulated position.
        const Vector2f target = positionBit ? Vector2f(position.x, position.y) : bodyPosition;
        const float targetAngle = rotationBit ? RotationAngle2D(rotation) : bodyAngle;
        if (rotationBit || moved)
        {
            Box2DAdapter::SetPose(m_Body, target, targetAngle);
            Box2DAdapter::SetAwake(m_Body, true);
            m_Interpolation.current = m_Interpolation.lastWritten;
        }
        if (!managerWriting)
        {
            // A move from outside breaks the interpolation history; without this the object would
            // glide from the old place to the new one.
            if (moved)
                m_Interpolation.hasPreviousPose = false;
            // A rotation set from outside replaces the animated turn, so the original velocity and
            // damping return at once.
            if (rotationBit)
                RestoreAfterAnimatedStep();
        }
        RecreateJoints();
    }
    else if ((mask & kScaleBit) != 0)
        RecreateJoints();
}

// Stores only the settings; the body and the interpolation state are built again at run time. The
// order and names here form the stored layout.
template <class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_FixedAngle, "m_FixedAngle");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
}

// Applies the animator's root motion. A kinematic body is placed directly, while any other is
// given velocities, so that collisions can still stop it.
void Rigidbody2D::AnimatorMove(AnimatorRootMotion& motion)
{
    // The flag is set at the end, so the motion is applied by one receiver only.
    if (m_Body == nullptr || motion.handled)
        return;
    const Vector3f delta(motion.deltaPosition[0], motion.deltaPosition[1], motion.deltaPosition[2]);
    const Quaternionf rotation(motion.newRotation[0], motion.newRotation[1], motion.newRotation[2],
                               motion.newRotation[3]);
    const float angle = 2.0f * std::atan2(rotation.z, rotation.w);
    if (m_IsKinematic)
    {
        Vector2f position;
        float current;
        Box2DAdapter::GetPose(m_Body, position, current);
        // The position is a change added to the current one, but the angle is the new rotation
        // itself and replaces the old.
        Box2DAdapter::SetPose(m_Body, position + Vector2f(delta.x, delta.y), angle);
    }
    else
    {
        // At 1 gravity is left alone, at 0 it is fully cancelled. With weight 0.25, scale 2 and
        // mass 3, the force is gravity times -4.5.
        const float weight = motion.gravityWeight;
        // The share of gravity the animation takes over is cancelled.
        if (m_GravityScale > 0.0f)
            if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
                AddForce(settings->GetGravity() * (-(1.0f - weight) * m_GravityScale * m_Mass), false);
        Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
        const Quaternionf q = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
        // For a unit quaternion the conjugate is the inverse, so it takes world vectors into the
        // object's own axes.
        const Quaternionf inverse = Conjugate(q);
        TimeManager* time = GetTimeManagerPtr();
        // Without a time manager the factor is 0, so the animation asks for no speed.
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const Vector2f linear = GetVelocity();
        const Vector3f wanted = RotateVector(inverse, delta * inverseDelta);
        const Vector3f current = RotateVector(inverse, Vector3f(linear.x, linear.y, 0.0f));
        // In the object's axes, sideways speed comes from the animation and vertical speed is
        // blended. With weight 0.25, a current -4 and a wanted 2 give -1 + 1.5 = 0.5.
        const Vector3f frame(wanted.x, weight * current.y + (1.0f - weight) * wanted.y, wanted.z);
        const Vector3f velocity = RotateVector(q, frame);
        Box2DAdapter::SetLinearVelocity(m_Body, Vector2f(velocity.x, velocity.y));
        SetRotationForOneStep(angle);
    }
    Box2DAdapter::SetAwake(m_Body, true);
    motion.handled = true;
}

// Works out whether any component besides the 2D physics ones may listen for transform changes,
// and keeps the answer so that it need not be searched for on each write.
void Rigidbody2D::RefreshTransformChangeTakers()
{
    Vantu::GameObject* gameObject = GetGameObject();
    // Without a game object nothing can be checked, so the answer is the cautious yes.
    bool others = gameObject == nullptr;
    const MessageHandlerTable& table = GetMessageHandlerTable();
    // The class's bit, not the script's answer: a component whose class may
    // take the message counts. The 2D physics classes are switched off while
    // the interpolation writes.
    for (int i = 0; !others && gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || component->IsDerivedFromClassID(ClassID(Rigidbody2D)) ||
            component->IsDerivedFromClassID(ClassID(Collider2D)))
            continue;
        others = table.HasMessageCallback(component->GetClassID(), kOnTransformChanged.messageID);
    }
    m_Interpolation.othersTakeTransformChange = others;
}

void Rigidbody2D::ComponentsChanged(Object* component)
{
    // Done for every kind of component, before the early return below, because any of them may be
    // a listener.
    RefreshTransformChangeTakers();
    // A transform added to the game object is merged with the one there,
    // and one of the two is destroyed.
    if (component == nullptr || !component->IsDerivedFromClassID(ClassID(Transform)) || !m_DepthNode.IsInList())
        return;
    // The depth list depends on the transform, so the manager has to be told which rigidbody has
    // had its transform replaced.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->TransformReplaced(*this);
}

void Rigidbody2D::InitializeClass()
{
    // A component added or removed may take the transform's change message.
    for (const MessageIdentifier* message : {&kOnDidAddComponent, &kOnDidRemoveComponent})
        RegisterMessageHandler(
            ClassID(Rigidbody2D), *message,
            [](Object* receiver, int, MessageData& data)
            { static_cast<Rigidbody2D*>(receiver)->ComponentsChanged(data.GetData<Object*>()); },
            ClassID(Component));
    // The handler checks the pointer because AnimatorMove takes a reference and reads it straight
    // away.
    RegisterMessageHandler(
        ClassID(Rigidbody2D), kOnAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData& data)
        {
            if (AnimatorRootMotion* motion = data.GetData<AnimatorRootMotion*>())
                static_cast<Rigidbody2D*>(receiver)->AnimatorMove(*motion);
        },
        MessageIdentifier::kRootMotionParameter);
    // Routes the transform's change mask into TransformChanged, which is how moves made outside
    // the simulation reach the body.
    RegisterMessageHandler(
        ClassID(Rigidbody2D), kOnTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<Rigidbody2D*>(receiver)->TransformChanged(data.GetData<int>()); },
        MessageIdentifier::kIntParameter);
}

VANTU_INSTANTIATE_TRANSFER(Rigidbody2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Rigidbody2D)

VANTU_IMPLEMENT_OBJECT_CLASS(Rigidbody2D, "Rigidbody2D")
