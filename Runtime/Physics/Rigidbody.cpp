/*
 * Keeps a rigid body component and its kit actor in step with each other. Settings such as mass
 * and drag are stored in the fields and handed to the actor when there is one; CreateActor and
 * OnAfterLoad hand them over again for a new or reloaded body. Poses run both ways:
 * SyncPoseFromTransform and OnTransformChanged push the transform into the actor, and the
 * manager's step writes the actor back, with kTransformDriven and the interpolation entry's skip
 * marking which side moved last. Forces need an actor that is in the scene and not kinematic.
 */
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char* const kRotationNotUnit = "Rotation quaternions must be unit length.";
const char* const kInertiaNotPositive = "Inertia tensor must be larger than zero in all coordinates.";

PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

PhysicsKitQuat ToKit(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

Vector3f FromKit(const PhysicsKitVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf FromKit(const PhysicsKitQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    return FromKit(PhysicsKitRotate(ToKit(q), ToKit(v)));
}

// Accepts lengths within 0.01 of one: (0, 0, 0, 1.005) passes, while (0, 0, 0, 1.02) and the zero
// quaternion fail. Infinite and NaN parts are refused before the length is taken.
bool IsUnitRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// The script mode into the kit's, by the table of values 1 to 5.
PhysicsKitForceMode KitForceMode(int mode)
{
    switch (mode)
    {
        case 1:
            return PhysicsKitForceMode::eIMPULSE;
        case 2:
            return PhysicsKitForceMode::eVELOCITY_CHANGE;
        case 5:
            return PhysicsKitForceMode::eACCELERATION;
        // Mode 0 ends here, and so does a value outside the table, such as 3 or 4.
        default:
            return PhysicsKitForceMode::eFORCE;
    }
}

// Forces at points accept only force and impulse: the other two modes come
// through them scaled by the stored mass.
PhysicsKitForceMode ConvertForce(int mode, float mass, Vector3f& vector)
{
    // An acceleration of 3 on a mass of 2 becomes a force of 6, and a velocity change of 3 an
    // impulse of 6. The vector is scaled in place, so callers pass a copy of their argument.
    const PhysicsKitForceMode kit = KitForceMode(mode);
    if (kit == PhysicsKitForceMode::eACCELERATION)
    {
        vector = vector * mass;
        return PhysicsKitForceMode::eFORCE;
    }
    if (kit == PhysicsKitForceMode::eVELOCITY_CHANGE)
    {
        vector = vector * mass;
        return PhysicsKitForceMode::eIMPULSE;
    }
    return kit;
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void HandleRootMotion(Object* receiver, int, MessageData& data)
{
    // The motion comes by pointer so that the body can mark it handled for the sender. A null
    // pointer is ignored.
    if (AnimatorRootMotion* motion = data.GetData<AnimatorRootMotion*>())
        static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*motion);
}

Transform* TransformOf(const Vantu::Component& component)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}  // namespace

void InitializeRigidbodyClass()
{
    // The parameter kinds given here must match what the handlers read from the message: an int
    // mask for the transform, a root motion pointer for the animator.
    RegisterMessageHandler(ClassID(Rigidbody), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(Rigidbody), kOnAnimatorMoveBuiltin, HandleRootMotion,
                           MessageIdentifier::kRootMotionParameter);
}

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Actor(nullptr),
      m_Vehicle(nullptr),
      m_WheelData(nullptr),
      m_WheelDataCount(0),
      m_VehicleSlot(-1),
      m_Mass(1.0f),
      m_Drag(0.0f),
      m_AngularDrag(0.05f),
      m_InScene(false),
      m_AutomaticMass(true),
      m_UseGravity(true),
      m_IsKinematic(false),
      m_Constraints(0),
      m_CollisionDetection(0),
      m_BuiltCollisionDetection(0),
      m_DetectCollisions(true),
      m_BuiltDetectCollisions(true),
      m_Interpolate(0),
      m_StateBits(0),
      m_Interpolation(nullptr)
{
    // The manager walks links and reaches bodies through their owner, which it reads unchecked, so
    // it must be set before the link enters a list.
    m_DepthLink.owner = this;
}

// Frees the wheel results and the interpolation entry and leaves the lists, so the manager keeps
// no pointer to a dead body. The actor is not released here: CleanupBeforeDestroy has to run
// first.
Rigidbody::~Rigidbody()
{
    SetWheelResults(nullptr, 0);
    m_DepthLink.Unlink();
    if (m_Interpolation != nullptr)
    {
        m_Interpolation->link.Unlink();
        VANTU_DELETE(m_Interpolation, kMemPhysics);
    }
}

// The order of the calls is the order of the data and must match on reading and writing. What is
// read goes straight into the fields, past the setters, so OnAfterLoad has to pass the values on
// to the actor.
template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // The flags before this are small fields; the alignment puts the constraints that follow back
    // on a proper boundary.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // The first version froze rotation with one flag.
        if (transfer.IsVersionAtMost(1))
        {
            bool freeze = false;
            transfer.Transfer(freeze, "m_FreezeRotation");
            // If the old data lacks the flag, the constraints keep the value they had.
            if (transfer.DidReadLastProperty())
                m_Constraints = freeze ? kFreezeRotation : 0;
        }
        else
            transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Rigidbody)

// ---- the actor ----

template <class Action>
void Rigidbody::ForEachAttachedCollider(Action action)
{
    if (m_Actor == nullptr)
        return;
    // The colliders are gathered before the action runs on them. An action such as RecreateShape
    // changes the actor's shapes, and a walk over the live indices could then miss one or repeat
    // one.
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    colliders.reserve((size_t)m_Actor->getNbShapes());
    for (int i = 0; i < m_Actor->getNbShapes(); ++i)
        if (Collider* collider = static_cast<Collider*>(m_Actor->getShape(i)->userData))
            colliders.push_back(collider);
    for (Collider* collider : colliders)
        action(*collider);
}

// Wakes the actor if it is dynamic and in a scene and otherwise does nothing, so callers need no
// checks of their own.
void Rigidbody::AwakeCheck()
{
    if (m_Actor != nullptr && m_Actor->getScene() != nullptr && !m_IsKinematic)
        m_Actor->wakeUp();
}

// Gives the body an actor that is in the scene or out of it, as asked. If one exists in the other
// state, a new actor takes its place and the old one's pose, velocities, sleep and solver settings
// are carried over. If the kit is absent or the creation fails, the body keeps what it had.
void Rigidbody::CreateActor(bool inScene)
{
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PhysicsKitPhysics* physics = GetPxPhysics();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (physics == nullptr)
        return;
    PhysicsKitRigidDynamic* actor = physics->createRigidDynamic(PhysicsKitIdentityTransform());
    if (actor == nullptr)
        return;
    const uint32_t iterations = manager != nullptr ? (uint32_t)manager->GetSolverIterationCount() : 6u;
    actor->setSolverIterationCounts(iterations, 1);
    actor->setSleepThreshold(manager != nullptr ? manager->GetSleepThreshold() : 0.005f);
    actor->userData = this;
    if (m_Actor != nullptr)
    {
        PhysicsKitRigidDynamic* old = m_Actor;
        // All this is read before DestroyActor releases the old actor below.
        const PhysicsKitTransform massPose = old->getCMassLocalPose();
        const PhysicsKitVec3 inertia = old->getMassSpaceInertiaTensor();
        const PhysicsKitVec3 velocity = old->getLinearVelocity();
        const PhysicsKitVec3 angular = old->getAngularVelocity();
        const PhysicsKitTransform pose = old->getGlobalPose();
        const bool sleeping = old->isSleeping();
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        // The interpolation entry outlives the swap of actors.
        RigidbodyInterpolationEntry* entry = m_Interpolation;
        // DestroyActor deletes the entry it finds in m_Interpolation, so the entry is hidden from
        // it and put back afterwards.
        m_Interpolation = nullptr;
        DestroyActor(true);
        m_Interpolation = entry;
        m_Actor = actor;
        m_InScene = inScene;
        actor->setGlobalPose(pose, false);
        // A mass frame set by hand is copied, as nothing could work it out again. An automatic one
        // comes from the shapes when SetMass runs below.
        if (!m_AutomaticMass)
        {
            m_Actor->setCMassLocalPose(massPose);
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        // Setting velocities through the methods zeroes them on frozen axes as well.
        SetVelocity(FromKit(velocity));
        SetAngularVelocity(FromKit(angular));
        m_Actor->setSolverIterationCounts(positionIterations, 1);
        m_Actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        // This comes last because the calls above can wake the actor, and a body at rest should
        // still be at rest after the swap.
        if (sleeping)
            m_Actor->putToSleep();
    }
    else
    {
        m_Actor = actor;
        m_InScene = inScene;
        // An actor made from nothing has no shapes to derive inertia from, so it starts with one
        // on all axes until UpdateMassProperties finds some.
        actor->setMassSpaceInertiaTensor({1.0f, 1.0f, 1.0f});
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(eKINEMATIC, m_IsKinematic);
    }
    if (inScene)
    {
        if (PhysicsKitScene* scene = GetPhysicsScene())
            scene->addActor(*m_Actor);
        Vantu::GameObject* gameObject = GetGameObject();
        // Refreshes the contact report bits on the shapes from the messages the object handles;
        // without an object they are worked out from 0.
        SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0);
    }
    UpdateInterpolationEntry();
}

// Takes the actor out of its scene and releases it, after its colliders have let go of their
// shapes. With reattachColliders the same colliders are built again afterwards, as needed when the
// actor is being replaced. Without an actor it still takes the body out of the depth list.
void Rigidbody::DestroyActor(bool reattachColliders)
{
    if (m_Actor != nullptr)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        // The list is made before Cleanup runs, since colliders can no longer be found through the
        // actor once their shapes are gone.
        ForEachAttachedCollider([&](Collider& collider) { colliders.push_back(&collider); });
        // Wheels have no shapes on the actor: they are found through the vehicle.
        if (m_Vehicle != nullptr)
            for (uint32_t i = 0; i < m_Vehicle->getNbWheels(); ++i)
                if (Collider* wheel = static_cast<Collider*>(m_Vehicle->m_WheelsDynData.getUserData(i)))
                    colliders.push_back(wheel);
        for (Collider* collider : colliders)
            collider->Cleanup();
        PhysicsKitRigidDynamic* actor = m_Actor;
        if (m_InScene && actor->getScene() != nullptr)
            actor->getScene()->removeActor(*actor);
        actor->release();
        // Cleared before the colliders are rebuilt, so they do not find the released actor through
        // this body.
        m_Actor = nullptr;
        m_InScene = false;
        if (reattachColliders)
            for (Collider* collider : colliders)
                collider->RecreateAfterBodyRemoved(this);
        if (m_Interpolation != nullptr)
        {
            m_Interpolation->link.Unlink();
            VANTU_DELETE(m_Interpolation, kMemPhysics);
            m_Interpolation = nullptr;
        }
        // No shapes with the earlier modes are left on an actor, so the built values are brought
        // level with the settings.
        m_BuiltCollisionDetection = m_CollisionDetection;
        m_BuiltDetectCollisions = m_DetectCollisions;
    }
    m_DepthLink.Unlink();
}

// Keeps to one rule: an entry exists while interpolation is on, the actor is in the scene and
// there is a manager. It can be called after a change to one of these and does nothing if the rule
// already holds.
void Rigidbody::UpdateInterpolationEntry()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != 0 && m_InScene && manager != nullptr)
    {
        if (m_Interpolation == nullptr)
        {
            m_Interpolation = VANTU_NEW(RigidbodyInterpolationEntry, kMemPhysics);
            m_Interpolation->body = this;
            m_Interpolation->link.owner = m_Interpolation;
        }
        // An entry kept through a swap of actors may still be in the list, and linking it twice
        // would break the ring.
        if (!m_Interpolation->link.IsLinked())
            m_Interpolation->link.LinkFront(manager->GetInterpolationList());
        return;
    }
    if (m_Interpolation != nullptr)
    {
        m_Interpolation->link.Unlink();
        VANTU_DELETE(m_Interpolation, kMemPhysics);
        m_Interpolation = nullptr;
    }
}

void Rigidbody::BroadcastForceRecreateCollider()
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageAny(kForceRecreateCollider, data);
    }
}

// ---- settings ----

void Rigidbody::SetMass(float mass)
{
    // Keeps the mass between 1e-7 and 1e9, so a mass of 0 becomes 1e-7 and the kit is not given a
    // massless body.
    m_Mass = std::max(1e-7f, std::min(1e9f, mass));
    if (m_Actor == nullptr)
        return;
    // With automatic mass the inertia is worked out again to suit the new mass. A tensor set by
    // hand stays, and the mass alone changes.
    if (m_AutomaticMass)
        UpdateMassProperties();
    else
        m_Actor->setMass(m_Mass);
    // Done last because HandMassToVehicle reads the mass back from the actor.
    HandMassToVehicle();
}

// The wheels' sprung masses carry the body's weight about its centre of mass:
// both changes share them out again.
void Rigidbody::HandMassToVehicle()
{
    if (m_Vehicle != nullptr)
        WheelCollider::RecomputeSprungMasses(*this, *m_Vehicle, GetMass());
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // A body asleep in mid-air would stay there after gravity returns, so it is woken.
        if (use)
            AwakeCheck();
        m_Actor->setActorFlag(eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

// Stores the setting, and if the actor's own flag differs, switches it and has the colliders
// rebuilt. The comparison is with the actor and not the field, so CreateActor and OnAfterLoad can
// pass the stored value and still have it take effect.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    if (((m_Actor->getRigidBodyFlags() & eKINEMATIC) != 0) == kinematic)
        return;
    if (kinematic)
    {
        // In both directions the colliders are rebuilt while the actor is kinematic: the flag is
        // set before the broadcast here and cleared after it in the other branch.
        m_Actor->setRigidBodyFlag(eKINEMATIC, true);
        if (m_InScene)
            BroadcastForceRecreateCollider();
    }
    else
    {
        if (m_InScene)
            BroadcastForceRecreateCollider();
        m_Actor->setRigidBodyFlag(eKINEMATIC, false);
    }
    UpdateInterpolationEntry();
    UpdateMassProperties();
    // Read back from the actor, so the field follows what the kit really accepted.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & eKINEMATIC) != 0;
    // After a change of kind the transform no longer leads, and the step writes poses back until
    // the transform is moved again.
    m_StateBits &= ~(uint32_t)kTransformDriven;
    if (!m_IsKinematic)
        AwakeCheck();
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only when an axis is released: going from bits 6 to 2 leaves 6 & ~2 = 4,
    // while going from 2 to 6 leaves 0 and lets it sleep.
    if ((m_Constraints & ~constraints) != 0)
        AwakeCheck();
    m_Constraints = constraints;
    // ApplyConstraints zeroes inertia on frozen axes. With automatic mass this call first restores
    // the full tensor, which frees the released axes, and then zeroes those still frozen.
    UpdateMassProperties();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the mode the shapes were built with and not with the setting: loading writes
    // the setting directly, and OnAfterLoad then passes it in here to have the shapes rebuilt.
    if (mode == m_BuiltCollisionDetection)
        return;
    m_CollisionDetection = m_BuiltCollisionDetection = mode;
    ForEachAttachedCollider([](Collider& collider) { collider.RecreateShape(); });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    // The same rule as for the detection mode: the shapes are rebuilt when they differ from what
    // is asked, even if the field already agrees.
    if (detect == m_BuiltDetectCollisions)
        return;
    m_DetectCollisions = m_BuiltDetectCollisions = detect;
    ForEachAttachedCollider([](Collider& collider) { collider.RecreateShape(); });
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = (uint8_t)mode;
    UpdateInterpolationEntry();
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    // From now on the mass frame belongs to the caller: UpdateMassProperties stops deriving it
    // from the shapes, and CreateActor copies it to a new actor.
    m_AutomaticMass = false;
    if (m_Actor == nullptr)
        return;
    PhysicsKitTransform pose = m_Actor->getCMassLocalPose();
    pose.p = ToKit(center);
    m_Actor->setCMassLocalPose(pose);
    HandMassToVehicle();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticMass = false;
    if (m_Actor == nullptr)
        return;
    PhysicsKitTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToKit(rotation);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticMass = false;
    const float smallest = 1.1920929e-7f;
    // Written as a negated comparison so that a NaN coordinate is refused along with zero and
    // negative ones.
    if (!(tensor.x > smallest && tensor.y > smallest && tensor.z > smallest))
    {
        ErrorStringObject(kInertiaNotPositive, GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1.0f, 1.0f, 1.0f);
}

// Brings the actor's mass, centre and inertia up to date after the mass, the constraints or the
// kinematic state changed. A kinematic body gets the mass alone, and a frame set by hand is left
// alone.
void Rigidbody::UpdateMassProperties()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticMass)
        return;
    // Triggers do not count as matter. If the shapes are all triggers, or there are none, the body
    // gets its centre at its origin and an inertia of one, the same fallback as when the kit
    // cannot compute the values.
    bool simulated = false;
    for (int i = 0; i < m_Actor->getNbShapes() && !simulated; ++i)
        simulated = (m_Actor->getShape(i)->getFlags() & eTRIGGER_SHAPE) == 0;
    if (!simulated || !PhysicsKitRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass))
    {
        m_Actor->setMass(m_Mass);
        PhysicsKitTransform pose = m_Actor->getCMassLocalPose();
        pose.p = {0.0f, 0.0f, 0.0f};
        m_Actor->setCMassLocalPose(pose);
        m_Actor->setMassSpaceInertiaTensor({1.0f, 1.0f, 1.0f});
    }
    // The computation above wrote a full tensor, so the zeroes that hold frozen rotation axes must
    // be put back.
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Enforces the frozen axes after a step or a change of mass. Position is corrected by moving the
// centre of mass back to where the transform has it, rotation by taking away the inertia about the
// axis. It needs both an actor and a transform.
void Rigidbody::ApplyConstraints()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f tPosition;
    Quaternionf tRotation;
    transform->GetPositionAndRotation(tPosition, tRotation);
    const PhysicsKitTransform actor = m_Actor->getGlobalPose();
    const PhysicsKitTransform mass = m_Actor->getCMassLocalPose();
    const Vector3f aRotationMass = FromKit(PhysicsKitRotate(actor.q, mass.p));
    const Vector3f byTransform = tPosition + Rotate(tRotation, FromKit(mass.p));
    Vector3f target = FromKit(actor.p) + aRotationMass;
    Vector3f v = FromKit(m_Actor->getLinearVelocity());
    const int axes[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & axes[i]) != 0)
        {
            // With the centre of mass at the origin, the transform at (0, 1, 0), the actor at
            // (0.5, 0.8, 0) and Y frozen, the target is (0.5, 1, 0): free axes follow the
            // simulation and frozen ones the transform.
            target[i] = byTransform[i];
            v[i] = 0.0f;
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToKit(v), false);
    const PhysicsKitQuat massFrame = PhysicsKitMultiply({actor.q, {0, 0, 0}}, {mass.q, {0, 0, 0}}).q;
    if ((m_Constraints & kFreezeRotation) != 0)
    {
        const Quaternionf m = FromKit(massFrame);
        // The tensor is given along the axes of the mass frame, so the angular velocity is turned
        // into that frame before its parts are cleared and turned back afterwards.
        Vector3f w = Rotate(Conjugate(m), FromKit(m_Actor->getAngularVelocity()));
        Vector3f inertia = FromKit(m_Actor->getMassSpaceInertiaTensor());
        const int rotationAxes[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        bool changed = false;
        for (int i = 0; i < 3; ++i)
            if ((m_Constraints & rotationAxes[i]) != 0 && inertia[i] > 0.0f)
            {
                // The kit takes zero inertia as an axis that cannot be turned. An axis already at
                // zero is passed over, so later steps do not write the tensor again until it has
                // been restored.
                inertia[i] = 0.0f;
                w[i] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(ToKit(inertia));
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(ToKit(Rotate(m, w)), true);
        }
    }
    // The actor's frame from the mass frame: R = M C.q^-1, at the target centre.
    const PhysicsKitQuat r = PhysicsKitMultiply({massFrame, {0, 0, 0}},
                                                {PhysicsKitQuat{-mass.q.x, -mass.q.y, -mass.q.z, mass.q.w}, {0, 0, 0}})
                                 .q;
    // The pose is that of the actor's origin, while the target is the centre of mass. With the
    // centre at (0, 1, 0), no rotation and a target of (0, 3, 0), the origin goes to (0, 2, 0).
    const PhysicsKitVec3 offset = PhysicsKitRotate(r, mass.p);
    m_Actor->setGlobalPose({r, {target.x - offset.x, target.y - offset.y, target.z - offset.z}}, false);
}

// ---- motion and poses ----

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    const int axes[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
    // Frozen axes take no velocity: with Y frozen, (1, 2, 3) is set as (1, 0, 3).
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & axes[i]) != 0)
            v[i] = 0.0f;
    m_Actor->setLinearVelocity(ToKit(v), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f w = velocity;
    const int axes[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & axes[i]) != 0)
            w[i] = 0.0f;
    m_Actor->setAngularVelocity(ToKit(w), true);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const PhysicsKitTransform pose = m_Actor->getGlobalPose();
    return FromKit(pose.p) + FromKit(PhysicsKitRotate(pose.q, m_Actor->getCMassLocalPose().p));
}

// Places the body at once on behalf of a script; callers have checked that there is an actor. A
// kinematic body stops being transform-driven, so the step writes this pose back. A dynamic one is
// left out of interpolation until the next step, so the jump is not smeared.
void Rigidbody::SetGlobalPose(const PhysicsKitTransform& pose)
{
    if (m_IsKinematic)
        m_StateBits &= ~(uint32_t)kTransformDriven;
    else if (m_Interpolation != nullptr)
        m_Interpolation->skip = 1;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PhysicsKitTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    // The target is moved along with the pose, since one set earlier would carry the body off
    // again in the next step.
    if (m_IsKinematic)
        SetKinematicTargetPosition(position);
    SetGlobalPose(pose);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    // Checked before the actor, so a bad rotation is reported even when there is no actor to turn.
    if (!IsUnitRotation(rotation))
    {
        ErrorStringObject(kRotationNotUnit, GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    PhysicsKitTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    if (m_IsKinematic)
        SetKinematicTargetRotation(rotation);
    SetGlobalPose(pose);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation))
    {
        ErrorStringObject(kRotationNotUnit, GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        // A kinematic body gets a target and turns to it during the step, where SetRotation would
        // also place it at once.
        SetKinematicTargetRotation(rotation);
        m_StateBits &= ~(uint32_t)kTransformDriven;
        return;
    }
    PhysicsKitTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    // Set on the actor directly and not through SetGlobalPose: the entry's skip stays as it was,
    // and interpolation still blends into the new rotation.
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PhysicsKitTransform target;
    // Starts from a target that is already waiting, so a position and a rotation set before the
    // same step both survive. Without one, the current pose supplies the other half.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToKit(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    PhysicsKitTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = ToKit(rotation);
    m_Actor->setKinematicTarget(target);
}

// Makes the actor take the transform's full pose, as after loading. A kinematic body also gets it
// as its target, if it is in the scene, and is marked transform-driven so the step does not write
// it back.
void Rigidbody::SyncPoseFromTransform()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const PhysicsKitTransform pose{ToKit(rotation), ToKit(position)};
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_StateBits |= kTransformDriven;
    }
    m_Actor->setGlobalPose(pose, true);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

void Rigidbody::WakeUp()
{
    AwakeCheck();
}

// Carries a move of the transform over to the actor. The two checks on the manager keep out the
// changes that the physics code makes itself; without them its write-back would return here as a
// user's move.
void Rigidbody::OnTransformChanged(int mask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->IsRigidbodyTransformMessageEnabled())
        return;
    // Holds back awake dynamic bodies alone, the ones the step is writing. Kinematic and sleeping
    // bodies still follow their transform, for example when a parent moves.
    if (!m_IsKinematic && !m_Actor->isSleeping() && manager != nullptr && !manager->IsTransformMessageEnabled())
        return;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    PhysicsKitTransform pose = m_Actor->getGlobalPose();
    // Anything short of a full change touches one half of the pose. For a move in position the
    // actor keeps its own rotation, as the transform's may be a blended one.
    const bool full = (mask & (kPositionChanged | kRotationChanged)) == (kPositionChanged | kRotationChanged) ||
                      (mask & kScaleChanged) != 0;
    if (full)
        pose = {ToKit(rotation), ToKit(position)};
    else if ((mask & kRotationChanged) != 0)
        pose.q = ToKit(rotation);
    else if ((mask & kPositionChanged) != 0)
        pose.p = ToKit(position);
    else
        return;
    if (m_IsKinematic)
    {
        // With bit 0x10 in the mask a kinematic body is not placed at once and is given the target
        // alone.
        if ((mask & 0x10) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (full)
        {
            if (m_InScene)
                m_Actor->setKinematicTarget(pose);
        }
        else if ((mask & kRotationChanged) != 0)
            SetKinematicTargetRotation(rotation);
        else
            SetKinematicTargetPosition(position);
        m_StateBits |= kTransformDriven;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    // The transform jumped, so blending from the pose before the jump is put off until the next
    // step.
    if (m_Interpolation != nullptr)
        m_Interpolation->skip = 1;
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t bits = ContactReportBits(mask);
    for (int i = 0; i < m_Actor->getNbShapes(); ++i)
    {
        PhysicsKitShape* shape = m_Actor->getShape(i);
        PhysicsKitFilterData data = shape->getSimulationFilterData();
        // The low eight bits belong to others and are kept, and the rest is replaced: 0x305 with
        // new bits 0x400 becomes 0x405.
        data.word0 = (data.word0 & 0xFF) | bits;
        shape->setSimulationFilterData(data);
    }
}

// ---- forces ----

bool Rigidbody::CanTakeForces() const
{
    return m_Actor != nullptr && m_InScene && (m_Actor->getRigidBodyFlags() & eKINEMATIC) == 0;
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!CanTakeForces())
        return;
    Vector3f vector = force;
    const PhysicsKitForceMode kit = ConvertForce(mode, m_Mass, vector);
    m_Actor->addForce(ToKit(vector), kit, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!CanTakeForces())
        return;
    Vector3f vector = force;
    const PhysicsKitForceMode kit = ConvertForce(mode, m_Mass, vector);
    // Applied at the centre of mass, so the force pushes without turning the body.
    PhysicsKitRigidBodyExt::addLocalForceAtLocalPos(*m_Actor, ToKit(vector), m_Actor->getCMassLocalPose().p, kit, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!CanTakeForces())
        return;
    // Torque is passed on in its own mode, without the scaling by mass that ConvertForce does, as
    // mass is not what resists a turn.
    m_Actor->addTorque(ToKit(torque), KitForceMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (!CanTakeForces())
        return;
    AddTorque(FromKit(PhysicsKitRotate(m_Actor->getGlobalPose().q, ToKit(torque))), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (!CanTakeForces())
        return;
    Vector3f vector = force;
    const PhysicsKitForceMode kit = ConvertForce(mode, m_Mass, vector);
    PhysicsKitRigidBodyExt::addForceAtPos(*m_Actor, ToKit(vector), ToKit(position), kit, true);
}

// Measures to the world-aligned boxes around the shapes and not to their surfaces. A point inside
// a box is its own closest point, at distance 0. Without shapes the centre of mass stands in.
Vector3f Rigidbody::ClosestPointOnShapeBounds(const Vector3f& point, float& squaredDistance) const
{
    const int count = m_Actor != nullptr ? m_Actor->getNbShapes() : 0;
    if (count == 0)
    {
        const Vector3f centre = GetWorldCenterOfMass();
        squaredDistance = SqrMagnitude(centre - point);
        return centre;
    }
    squaredDistance = INFINITY;
    Vector3f best = point;
    const PhysicsKitTransform pose = m_Actor->getGlobalPose();
    for (int i = 0; i < count; ++i)
    {
        const PhysicsKitShape& shape = *m_Actor->getShape(i);
        PhysicsKitVec3 minimum, maximum;
        PhysicsKitGetWorldBounds(shape.getGeometry(), PhysicsKitMultiply(pose, shape.getLocalPose()), 1.0f, minimum,
                                 maximum);
        // Clamping the coordinates to the box gives its nearest point: for a box from -1 to 1 and
        // the point (3, 0, 0) that is (1, 0, 0), at a squared distance of 4.
        const Vector3f closest(std::max(minimum.x, std::min(maximum.x, point.x)),
                               std::max(minimum.y, std::min(maximum.y, point.y)),
                               std::max(minimum.z, std::min(maximum.z, point.z)));
        const float distance = SqrMagnitude(closest - point);
        if (distance < squaredDistance)
        {
            squaredDistance = distance;
            best = closest;
        }
    }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    // A non-finite explosion pushes nothing rather than everything to infinity.
    if (!std::isfinite(force) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z) || !std::isfinite(radius) || !std::isfinite(upwardsModifier))
        return;
    float squared = 0.0f;
    Vector3f closest = ClosestPointOnShapeBounds(position, squared);
    // A positive modifier moves the source of the push down, so bodies are thrown upwards. The
    // strength below is still measured from the real position, through squared.
    const Vector3f shifted = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    if (upwardsModifier != 0.0f)
    {
        float ignored = 0.0f;
        closest = ClosestPointOnShapeBounds(shifted, ignored);
    }
    // The push falls off in a straight line: with radius 10 and distance 4 it is 0.6, and from 10
    // outwards it is 0. A radius of nearly zero means full strength at any distance.
    const float factor = radius <= 1e-5f ? 1.0f : 1.0f - std::max(0.0f, std::min(1.0f, std::sqrt(squared) / radius));
    Vector3f direction = closest - shifted;
    const float length = Magnitude(direction);
    if (length > 1e-5f)
        direction = direction / length;
    else
    {
        // The source lies inside the bounds and gives no direction, so the push goes towards the
        // centre of mass, or straight up if that is in the same place.
        direction = GetWorldCenterOfMass() - shifted;
        if (!(Magnitude(direction) > 1e-5f))
            direction = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Applied at the closest point and not at the centre, so an off-centre blast also spins the
    // body.
    AddForceAtPosition(direction * (factor * force), closest, mode);
}

void Rigidbody::OnAnimatorMoveBuiltin(AnimatorRootMotion& motion)
{
    // One receiver moves the object per motion: whoever applies it sets handled, and a body that
    // finds it set leaves it alone.
    if (m_Actor == nullptr || motion.handled)
        return;
    const Vector3f delta(motion.deltaPosition[0], motion.deltaPosition[1], motion.deltaPosition[2]);
    const Quaternionf rotation(motion.newRotation[0], motion.newRotation[1], motion.newRotation[2],
                               motion.newRotation[3]);
    if (m_IsKinematic)
    {
        SetPosition(GetPosition() + delta);
        SetRotation(rotation);
    }
    else
    {
        const Quaternionf q = GetRotation();
        const Quaternionf inverse = Conjugate(q);
        // The animation's step becomes a velocity in the body's own axes: 0.1 units in a frame of
        // 0.02 seconds is 5 units a second.
        const Vector3f wanted = Rotate(inverse, delta * GetTimeManager().GetInvDeltaTime());
        const Vector3f current = Rotate(inverse, GetVelocity());
        const float weight = motion.gravityWeight;
        // The weight decides who controls the upward axis: at 1 the body keeps its present speed
        // there, at 0 it takes the animation's, and at 0.5 it takes the mean. The other two axes
        // follow the animation.
        const Vector3f velocity(wanted.x, weight * current.y + (1.0f - weight) * wanted.y, wanted.z);
        if ((m_Actor->getActorFlags() & eDISABLE_GRAVITY) == 0)
            if (PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->GetGravity() * -(1.0f - weight), kForceModeForce);
        // Turned back with the rotation the velocity was split by, which is why the new rotation
        // is set afterwards.
        SetVelocity(Rotate(q, velocity));
        MoveRotation(rotation);
    }
    motion.handled = true;
}

// ---- life cycle ----

void Rigidbody::Reset()
{
    Super::Reset();
    // Without an actor the fields are simply written. With one, the setters do the work, so that
    // the actor and its shapes get the defaults too.
    if (m_Actor == nullptr)
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = m_BuiltCollisionDetection = 0;
        m_DetectCollisions = m_BuiltDetectCollisions = true;
    }
    else
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    m_Interpolate = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded data does not pass through SetMass, so its lower limit is enforced here as well.
    if (m_Mass < 1e-7f)
        m_Mass = 1e-7f;
}

// Brings the actor in line with freshly loaded fields. The actor is made first, as the setters
// pass values on to it, and the pose is taken from the transform after the settings, so that it
// reaches a body already of the right kind.
void Rigidbody::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    CreateActor(active);
    if ((mode & 1) == 0)
    {
        // The setters are given the body's own fields on purpose: they compare with the actor or
        // the built values and so pick up what loading changed.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        if (m_Actor != nullptr)
        {
            m_Actor->setLinearDamping(m_Drag);
            m_Actor->setAngularDamping(m_AngularDrag);
        }
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationEntry();
    if (active)
        SyncPoseFromTransform();
    if (!m_IsKinematic)
        m_StateBits &= ~(uint32_t)kTransformDriven;
    if ((mode & 8) != 0)
        BroadcastForceRecreateCollider();
    // Taken out before it is sorted in again, since the depth may have changed with a new parent.
    // A body outside the scene stays out of the lists, and the step does not visit it.
    m_DepthLink.Unlink();
    if (m_InScene)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
        {
            Transform* transform = TransformOf(*this);
            manager->AddRigidbody(m_DepthLink, transform != nullptr ? transform->GetDepth() : 0);
        }
}

void Rigidbody::Deactivate(int mode)
{
    // The actor is exchanged for one outside the scene and not destroyed, so settings and
    // velocities are there when the body becomes active again. Mode 2 skips the exchange.
    if (mode != 2)
        CreateActor(false);
    m_DepthLink.Unlink();
    Super::Deactivate(mode);
}

// Takes over the array, which must come from kMemPhysics, and frees the one held before, so the
// array already held must not be passed in again. A null pointer clears the results and sets the
// count to 0.
void Rigidbody::SetWheelResults(PhysicsKitWheelQueryResult* results, uint32_t count)
{
    // The results are plain records: the array is raw labelled memory.
    if (m_WheelData != nullptr)
        VANTU_FREE(kMemPhysics, m_WheelData);
    m_WheelData = results;
    m_WheelDataCount = results != nullptr ? count : 0;
}

void Rigidbody::CleanupBeforeDestroy()
{
    // The colliders are not rebuilt, as the body is going away. This is done before the base class
    // cleans up, while the component is still whole.
    DestroyActor(false);
    Super::CleanupBeforeDestroy();
}

VANTU_IMPLEMENT_OBJECT_CLASS(Rigidbody, "Rigidbody")
