/*
 * Keeps one kit joint in step with a joint component's stored settings. Once a kit joint exists,
 * made by EnsureD6Joint for a D6, FinalizeCreateJoint pushes the settings, binds the actors and
 * sets the frames. Setters store their field first and then update a kit joint that is already
 * there, so a later build picks the value up. Both local frames come from one world axis and
 * normal. DestroyJoint alone releases the kit joint, and m_FramesSet tells whether the present one
 * has had its frames.
 */
#include "Runtime/Physics/Joint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Vector3f FromKit(const PhysicsKitVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The largest finite float stands in for "never breaks".
float KitThreshold(float value)
{
    return value == INFINITY ? FLT_MAX : value;
}

// Expects a unit vector. The divisor comes from two components that hold at least half of the
// squared length, so it stays clear of zero: (0, 0, 1) gives (0, -1, 0), and (1, 0, 0) gives (0,
// 1, 0).
Vector3f Perpendicular(const Vector3f& a)
{
    if (std::fabs(a.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(a.y * a.y + a.z * a.z);
        return Vector3f(0.0f, -a.z * k, a.y * k);
    }
    const float k = 1.0f / std::sqrt(a.x * a.x + a.y * a.y);
    return Vector3f(-a.y * k, a.x * k, 0.0f);
}

// Scales a to unit length and takes from n its part along a: (2, 0, 0) and (1, 3, 0) become (1, 0,
// 0) and (0, 1, 0). A vanishing a becomes x; an n that is zero or parallel to a is replaced.
void OrthoNormalizeJointFrame(Vector3f& a, Vector3f& n)
{
    const float length = Magnitude(a);
    a = length > 1e-5f ? a / length : Vector3f(1.0f, 0.0f, 0.0f);
    n = n - a * Dot(a, n);
    const float rest = Magnitude(n);
    n = rest < 1e-5f ? Perpendicular(a) : n / rest;
}

// The unit quaternion of the rotation with the columns x, n and x × n.
PhysicsKitQuat FrameRotation(const Vector3f& x, const Vector3f& n)
{
    const Vector3f z = Cross(x, n);
    const float m[3][3] = {{x.x, n.x, z.x}, {x.y, n.y, z.y}, {x.z, n.z, z.z}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    float q[4];
    // A trace of 0 or more makes r at least 1, so the division is well away from zero.
    if (trace >= 0.0f)
    {
        const float r = std::sqrt(trace + 1.0f);
        q[3] = r * 0.5f;
        const float s = 0.5f / r;
        q[0] = (m[2][1] - m[1][2]) * s;
        q[1] = (m[0][2] - m[2][0]) * s;
        q[2] = (m[1][0] - m[0][1]) * s;
    }
    else
    {
        // The largest diagonal entry picks the component to divide by. Half a turn about x has the
        // diagonal 1, -1, -1: the trace is -1, i is 0, r is 2 and q is (1, 0, 0, 0).
        int i = 0;
        if (m[1][1] > m[0][0])
            i = 1;
        if (m[2][2] > m[i][i])
            i = 2;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float r = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
        q[i] = r * 0.5f;
        const float s = 0.5f / r;
        q[3] = (m[k][j] - m[j][k]) * s;
        q[j] = (m[j][i] + m[i][j]) * s;
        q[k] = (m[k][i] + m[i][k]) * s;
    }
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// Null stands for the world: ComputeFrame and the anchor code then take points and directions
// unchanged.
Transform* TransformOf(const Vantu::Component* component)
{
    Vantu::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// One frame: the world point and directions in the transform's frame (no
// division by its scale), or in the world without one.
void ComputeFrame(const Transform* transform, const Vector3f& point, const Vector3f& axis, const Vector3f& normal,
                  int mask, PhysicsKitTransform& pose)
{
    // The half of the pose not in the mask keeps what the caller read from the kit joint.
    if ((mask & Joint::kFramePositions) != 0)
        pose.p = ToKit(transform != nullptr ? transform->InverseTransformDirection(point - transform->GetPosition())
                                            : point);
    if ((mask & Joint::kFrameRotations) != 0)
    {
        const Vector3f x = transform != nullptr ? transform->InverseTransformDirection(axis) : axis;
        const Vector3f n = transform != nullptr ? transform->InverseTransformDirection(normal) : normal;
        pose.q = FrameRotation(x, n);
    }
}
}  // namespace

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_AutoConfigureConnectedAnchor(true),
      m_Joint(nullptr),
      m_Anchor(0.0f, 0.0f, 0.0f),
      m_ConnectedAnchor(0.0f, 0.0f, 0.0f),
      m_Axis(1.0f, 0.0f, 0.0f),
      m_FramesSet(false),
      m_BreakForce(INFINITY),
      m_BreakTorque(INFINITY),
      m_EnableCollision(false),
      m_EnablePreprocessing(true)
{
}

// The kit joint goes first, since DestroyJoint still looks up both bodies to wake them.
void Joint::CleanupBeforeDestroy()
{
    DestroyJoint();
    Super::CleanupBeforeDestroy();
}

void Joint::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create();
    else
        DestroyJoint();
}

// A body can't be tied to itself, so such a reference is cleared and the joint holds to the world.
void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected == GetOwnBody())
        m_ConnectedBody = PPtr<Rigidbody>();
}

// Puts the anchor at the height of the top of the renderer's local box, with x and z at 0: centre
// y 0.5 and half height 1 give (0, 1.5, 0).
void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::Deactivate(int mode)
{
    DestroyJoint();
    Super::Deactivate(mode);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kFrameRotations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kFramePositions);
}

// With auto-configuration on, CalculateConnectedAnchor overwrites this value at the next frame
// update.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    UpdateFrames(kFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    UpdateFrames(kFrameAll);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PhysicsKitConstraintFlag::eCOLLISION_ENABLED, value);
}

// The kit's flag turns preprocessing off, so the value goes in negated. FinalizeCreateJoint calls
// this with the stored value to set flag and threshold on a new kit joint.
void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (m_Joint == nullptr)
        return;
    m_Joint->setConstraintFlag(PhysicsKitConstraintFlag::eDISABLE_PREPROCESSING, !value);
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

Rigidbody* Joint::GetOwnBody() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody)))
                                 : nullptr;
}

// Creates each actor before asking for it. A connected body whose game object is inactive counts
// as the world, as it does in FinalizeCreateJoint.
PhysicsKitPhysics* Joint::PrepareActors(PhysicsKitRigidActor*& own, PhysicsKitRigidActor*& other)
{
    Rigidbody* body = GetOwnBody();
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (body == nullptr || physics == nullptr)
        return nullptr;
    body->CreateActor(true);
    own = body->GetActor();
    other = nullptr;
    Rigidbody* connected = GetConnectedRigidbody();
    Vantu::GameObject* connectedObject = connected != nullptr ? connected->GetGameObject() : nullptr;
    if (connectedObject != nullptr && connectedObject->IsActiveInHierarchy())
    {
        connected->CreateActor(true);
        other = connected->GetActor();
    }
    return own != nullptr ? physics : nullptr;
}

Rigidbody* Joint::GetConnectedRigidbody() const
{
    return m_ConnectedBody;
}

// Does nothing without a kit joint, so it can be called repeatedly. Clearing m_FramesSet makes
// FinalizeCreateJoint set the frames of the next kit joint; waking the bodies lets ones at rest on
// the joint move again.
void Joint::DestroyJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesSet = false;
    if (Rigidbody* connected = GetConnectedRigidbody())
        connected->WakeUp();
    if (Rigidbody* own = GetOwnBody())
        own->WakeUp();
}

void Joint::UpdateFramesIfBuilt(int mask)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Joint != nullptr)
        ApplyLocalFrames(mask);
}

PhysicsKitD6Joint* Joint::D6() const
{
    return m_Joint != nullptr && m_Joint->getConcreteType() == PhysicsKitJointType::eD6
               ? static_cast<PhysicsKitD6Joint*>(m_Joint)
               : nullptr;
}

// An existing D6 joint is reused. A new one has the own body in slot 0 and identity frames as
// placeholders, which FinalizeCreateJoint replaces because m_FramesSet is still false.
PhysicsKitD6Joint* Joint::EnsureD6Joint()
{
    if (m_Joint != nullptr && D6() == nullptr)
        DestroyJoint();
    PhysicsKitRigidActor *own = nullptr, *other = nullptr;
    if (m_Joint == nullptr)
        if (PhysicsKitPhysics* physics = PrepareActors(own, other))
            m_Joint = PhysicsKitD6JointCreate(*physics, own, PhysicsKitIdentityTransform(), other,
                                              PhysicsKitIdentityTransform());
    return D6();
}

// Limits of 200 and -30 are clamped to 180 and -30, then swapped to -30 and 180.
void OrderJointTwistLimits(SoftJointLimit& low, SoftJointLimit& high)
{
    low.limit = std::clamp(low.limit, -180.0f, 180.0f);
    high.limit = std::clamp(high.limit, -180.0f, 180.0f);
    if (high.limit < low.limit)
        std::swap(low.limit, high.limit);
}

// The normal is axis × anchor: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). An anchor at the origin or
// on the axis gives zero, and OrthoNormalizeJointFrame then picks a perpendicular.
void Joint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Vector3f a = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    GetGlobalFrameWithNormal(Cross(a, m_Anchor), anchor, axis, normal);
}

void Joint::GetGlobalFrameWithNormal(const Vector3f& normalHint, Vector3f& anchor, Vector3f& axis, Vector3f& normal,
                                     bool worldDirections) const
{
    // SetAxis stores the axis as given, so it is normalized here; one shorter than about 0.003
    // counts as x.
    Vector3f a = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f n = normalHint;
    OrthoNormalizeJointFrame(a, n);
    const Transform* transform = TransformOf(this);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    const bool local = transform != nullptr && !worldDirections;
    axis = local ? transform->TransformDirection(a) : a;
    normal = local ? transform->TransformDirection(n) : n;
}

// Returns the world point, while m_ConnectedAnchor is in the connected body's space, or in the
// world without one. Auto mode rewrites it so both anchors meet: with the own anchor at world (0,
// 1, 0) and an unrotated, unscaled connected body at (0, 3, 0), it becomes (0, -2, 0).
Vector3f Joint::CalculateConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = GetConnectedRigidbody();
    const Transform* other = TransformOf(connected);
    if (autoConfigure)
    {
        const Transform* own = TransformOf(this);
        const Vector3f world = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        if (other == nullptr)
            return m_ConnectedAnchor = world;
        m_ConnectedAnchor = other->InverseTransformPoint(world);
        return other->TransformPoint(m_ConnectedAnchor);
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// With kFrameRotations both bodies get the same world axis and normal, each in its own frame, so
// their present relative rotation becomes the joint's zero angle.
void Joint::ApplyLocalFrames(int mask)
{
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetGlobalFrame(anchor, axis, normal);
    const Vector3f connectedAnchor = CalculateConnectedAnchor(m_AutoConfigureConnectedAnchor);
    PhysicsKitTransform pose0 = m_Joint->getLocalPose(0);
    ComputeFrame(TransformOf(this), anchor, axis, normal, mask, pose0);
    m_Joint->setLocalPose(0, pose0);
    PhysicsKitTransform pose1 = m_Joint->getLocalPose(1);
    ComputeFrame(TransformOf(GetConnectedRigidbody()), connectedAnchor, axis, normal, mask, pose1);
    m_Joint->setLocalPose(1, pose1);
}

// Also works on a kit joint kept from an earlier build: settings are pushed again, and actors are
// rebound only if they differ.
void Joint::FinalizeCreateJoint(int ownIndex)
{
    if (m_Joint == nullptr)
        return;
    m_Joint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(PhysicsKitConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
    {
        DestroyJoint();
        return;
    }
    own->CreateActor(true);
    // The frames are computed from the transforms, so the actor must stand where its transform is.
    own->SyncPoseFromTransform();
    PhysicsKitRigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    bool changed = false;
    if (actors[ownIndex] != own->GetActor())
    {
        actors[ownIndex] = own->GetActor();
        changed = true;
    }
    Rigidbody* connected = GetConnectedRigidbody();
    Vantu::GameObject* connectedObject = connected != nullptr ? connected->GetGameObject() : nullptr;
    PhysicsKitRigidActor*& other = actors[1 - ownIndex];
    if (connectedObject != nullptr && connectedObject->IsActiveInHierarchy())
    {
        connected->CreateActor(true);
        connected->SyncPoseFromTransform();
        if (other != connected->GetActor())
        {
            other = connected->GetActor();
            changed = true;
        }
    }
    else if (other != nullptr)
    {
        other = nullptr;
        changed = true;
    }
    // Local frames are relative to the actors, so new actors need both halves worked out again.
    if (changed)
    {
        m_Joint->setActors(actors[0], actors[1]);
        ApplyLocalFrames(kFrameAll);
    }
    // A new kit joint may already have the right actors, so changed stays false and this sets its
    // first frames. Later runs with the same actors skip it, since new frames would reset the
    // joint's zero angle.
    if (!m_FramesSet)
    {
        ApplyLocalFrames(kFrameAll);
        m_FramesSet = true;
    }
}

void Joint::GetConstraintForce(Vector3f& linear, Vector3f& angular) const
{
    linear = angular = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Joint == nullptr)
        return;
    PhysicsKitVec3 l, a;
    m_Joint->getConstraint()->getForce(l, a);
    linear = FromKit(l);
    angular = FromKit(a);
}

// Works with IDs, not pointers, since the message may run code that destroys this or another joint
// in the list.
void ProcessBrokenJoints(const std::vector<int>& jointIDs)
{
    for (int id : jointIDs)
    {
        Joint* joint = dynamic_cast<Joint*>(Object::IDToPointer(id));
        if (joint == nullptr)
            continue;
        Vantu::GameObject* gameObject = joint->GetGameObject();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        {
            Vector3f linear, angular;
            joint->GetConstraintForce(linear, angular);
            float force = Magnitude(linear);
            MessageData data;
            data.SetData(force, MessageIdentifier::kFloatParameter);
            gameObject->SendMessageAny(kOnJointBreak, data);
        }
        // The message's receiver may have destroyed the joint, so it is looked up again before
        // use.
        joint = dynamic_cast<Joint*>(Object::IDToPointer(id));
        if (joint == nullptr || joint->GetGameObject() == nullptr)
            continue;
        // Lifts the ban for this one destruction, then puts back whatever state was set before.
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(false);
        DestroyObjectHighLevel(joint);
        SetImmediateDestroyForbidden(forbidden);
    }
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint, "Joint")
