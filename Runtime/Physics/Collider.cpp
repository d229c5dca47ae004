/*
 * Ties a collider component to its physics shape, which hangs either on the actor of the nearest
 * active Rigidbody at or above it or on a static actor of its own. The actor's userData tells the
 * two apart: it holds the Rigidbody, or null for a static actor. BuildShape takes a geometry,
 * picks the actor, creates the shape, fills its filter words and flags, and sets its pose. Later
 * messages and setters edit that shape in place or rebuild it. SetMaterial and SetIsTrigger store
 * their value even without a shape, and the next build picks it up.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// Starts at 1 so that a first shape differs from the 0 a new collider carries.
uint32_t g_NextShapeGeneration = 1;

PhysicsKitTransform ToKit(const Vector3f& position, const Quaternionf& rotation)
{
    return {{rotation.x, rotation.y, rotation.z, rotation.w}, {position.x, position.y, position.z}};
}

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->ApplyLayerToFilters();
}

void HandleForceRecreate(Object* receiver, int, MessageData&)
{
    Collider* collider = static_cast<Collider*>(receiver);
    Vantu::GameObject* gameObject = collider->GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled())
        collider->CreateShape(nullptr);
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    // The physics write-back moves transforms whose shapes are already there.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->IsTransformMessageEnabled())
        return;
    static_cast<Collider*>(receiver)->TransformChanged(data.GetData<int>());
}

const char* const kNotFinitePose =
    "Infinity or nan floating point numbers appear when calculating matrices for collider.";
}  // namespace

// Bit 0 is tested first, so a mask of 3 gives 0x21C00. Both values have a zero low byte, which
// leaves room for the layer: 0x21C00 with layer 8 becomes 0x21C08 in word0.
uint32_t ContactReportBits(uint32_t messageMask)
{
    if ((messageMask & 1) != 0)
        return 0x21C00;
    if ((messageMask & 2) != 0)
        return 0x21400;
    return 0;
}

void InitializeColliderClass()
{
    RegisterMessageHandler(ClassID(Collider), kOnLayersChanged, HandleLayersChanged, MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Collider), kForceRecreateCollider, HandleForceRecreate,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(Collider), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_ShapeGeneration(0)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

Collider::~Collider()
{
    // Partners hold raw pointers to this collider, so it must leave their lists before its memory
    // goes.
    DissolveIgnorePairs();
}

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (AcceptsMaterial())
        transfer.Transfer(m_Material, "m_Material", 0x800);
    if (AcceptsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Collider)
VANTU_INSTANTIATE_TRANSFER(Collider)

bool Collider::IsActiveAndEnabled() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled;
}

Transform* Collider::GetOwnTransform() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Mirrored scales still give positive sizes: a world scale of -2 and a k of 0.5 on x give 1.
Vector3f Collider::GetScaledAbsoluteScale(const Vector3f& k) const
{
    Transform* transform = GetOwnTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    return Vector3f(std::fabs(s.x * k.x), std::fabs(s.y * k.y), std::fabs(s.z * k.z));
}

void Collider::GetPoseAtCenter(const Vector3f& center, Vector3f& position, Quaternionf& rotation) const
{
    if (Transform* transform = GetOwnTransform())
    {
        position = transform->TransformPoint(center);
        rotation = transform->GetRotation();
    }
}

void Collider::CenterChanged()
{
    // The geometry bit makes RefitAndRepose refresh the body's mass even when the collider sits on
    // the body's own object.
    if (m_Shape != nullptr)
        TransformChanged(kColliderGeometryChanged | kPositionChanged | kRotationChanged);
}

void Collider::ReplaceGeometry(const PhysicsKitGeometry& geometry)
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(geometry);
    RefreshBodyMass();
}

void Collider::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (!IsActiveAndEnabled())
    {
        Cleanup();
        return;
    }
    // A shape that was there before the load still has the old material and flags, so the loaded
    // values are pushed into it; a shape created below reads them itself.
    if (m_Shape != nullptr)
    {
        if (AcceptsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfActive();
    RefreshBodyMass();
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // Shapes on a body's actor are skipped here; BuildShape calls the body's own
    // SupportedMessagesDidChange for them.
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    PhysicsKitFilterData data = m_Shape->getSimulationFilterData();
    data.word0 = ContactReportBits(mask) + (data.word0 & 0xFF);
    m_Shape->setSimulationFilterData(data);
}

void Collider::Deactivate(int mode)
{
    Cleanup();
    // Ignore pairs end with deactivation, whereas SetEnabled(false) drops only the shape and keeps
    // them.
    DissolveIgnorePairs();
    Super::Deactivate(mode);
}

void Collider::DissolveIgnorePairs()
{
    // Erasing from the partner's list cannot disturb this loop, because SetIgnoreCollisionWith
    // refuses to pair a collider with itself.
    for (Collider* other : m_IgnoredColliders)
    {
        auto& theirs = other->m_IgnoredColliders;
        auto found = std::lower_bound(theirs.begin(), theirs.end(), this);
        if (found != theirs.end() && *found == this)
            theirs.erase(found);
    }
    m_IgnoredColliders.clear();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The new flag must be stored before the calls below, since CreateShapeIfActive tests it.
    m_Enabled = enabled;
    Cleanup();
    CreateShapeIfActive();
}

// Needs a shape already attached to its actor, since the kind of actor decides the last case. Only
// the three flags for simulation, queries and triggers change; visualization passes through
// untouched.
void Collider::ApplyShapeFlags()
{
    uint8_t flags = m_Shape->getFlags();
    if (m_IsTrigger)
    {
        flags &= (uint8_t) ~(eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE | eTRIGGER_SHAPE);
        flags |= eTRIGGER_SHAPE | eSCENE_QUERY_SHAPE;
    }
    else
    {
        flags |= eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE;
        flags &= (uint8_t)~eTRIGGER_SHAPE;
        // A concave shape cannot move under the solver: on a dynamic body
        // that is not kinematic it only answers queries.
        const PhysicsKitGeometryType type = m_Shape->getGeometryType();
        const PhysicsKitRigidActor* actor = m_Shape->getActor();
        if ((type == PhysicsKitGeometryType::eTRIANGLEMESH || type == PhysicsKitGeometryType::eHEIGHTFIELD) &&
            actor->isRigidDynamic() &&
            (static_cast<const PhysicsKitRigidDynamic*>(actor)->getRigidBodyFlags() & eKINEMATIC) == 0)
            flags &= (uint8_t)~eSIMULATION_SHAPE;
    }
    m_Shape->setFlags(flags);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    ApplyShapeFlags();
    RefreshBodyMass();
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

AABB Collider::GetWorldBounds() const
{
    Transform* transform = GetOwnTransform();
    const Vector3f centre = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Shape == nullptr)
        return {centre, Vector3f(0.0f, 0.0f, 0.0f)};
    // The kit's bounds of the shape at its world pose, inflated by nothing.
    PhysicsKitVec3 minimum, maximum;
    PhysicsKitGetWorldBounds(m_Shape->getGeometry(), m_Shape->getWorldPose(), 1.0f, minimum, maximum);
    return {Vector3f((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, (minimum.z + maximum.z) * 0.5f),
            Vector3f((maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f, (maximum.z - minimum.z) * 0.5f)};
}

// A shape on a body is only detached, because the actor belongs to the Rigidbody and may carry
// other colliders' shapes; a static actor was made for this one shape and goes with it. The
// pointer is cleared in both cases, so a second call does nothing.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    PhysicsKitRigidActor* actor = m_Shape->getActor();
    if (actor->userData != nullptr)
        actor->detachShape(*m_Shape, true);
    else
        actor->release();
    m_Shape = nullptr;
}

// Goes through Cleanup first so that the old shape is let go before m_Shape is overwritten; a
// collider with no shape gets none here.
void Collider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    CreateShape(nullptr);
}

void Collider::CreateShapeIfActive()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        CreateShape(nullptr);
}

void Collider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (Transform* transform = GetOwnTransform())
        transform->GetPositionAndRotation(position, rotation);
}

void Collider::TransformChanged(int mask)
{
    // A new parent may put a nearer body above the collider, or take one away.
    if (m_Shape != nullptr && (mask & kParentChanged) != 0 && FindOwningRigidbody(nullptr) != GetAttachedRigidbody())
        RecreateShape();
}

// Moves the world pose into the body's frame by undoing the body's rotation on the offset between
// the two positions. With the body at x = 2 and the collider at x = 5 the local x is 3, or -3 if
// the body is turned 180 degrees about y. Body scale has no part in it, and pose is written only
// on success.
bool Collider::GetPoseRelativeToBody(const Rigidbody& body, PhysicsKitTransform& pose) const
{
    Vantu::GameObject* bodyObject = body.GetGameObject();
    Transform* bodyTransform = bodyObject != nullptr ? bodyObject->GetTransform() : nullptr;
    if (bodyTransform == nullptr)
        return false;
    Vector3f position(0.0f, 0.0f, 0.0f), bodyPosition;
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f), bodyRotation;
    GetShapeWorldPose(position, rotation);
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    // The conjugate equals the inverse only for a unit quaternion, which the body's rotation must
    // therefore be.
    const PhysicsKitQuat inverse{-bodyRotation.x, -bodyRotation.y, -bodyRotation.z, bodyRotation.w};
    const PhysicsKitTransform relative =
        PhysicsKitMultiply({inverse, {0, 0, 0}}, ToKit(position - bodyPosition, rotation));
    const float values[7] = {relative.q.x, relative.q.y, relative.q.z, relative.q.w,
                             relative.p.x, relative.p.y, relative.p.z};
    for (float value : values)
        if (!std::isfinite(value))
        {
            ErrorStringObject(kNotFinitePose, GetInstanceID());
            return false;
        }
    pose = relative;
    return true;
}

// Order matters: the parent check may replace the shape, the refit gives it the new size, and the
// pose and mass follow from the result.
void Collider::RefitAndRepose(int mask)
{
    // The qualified call avoids virtual dispatch, which could come back here from a subclass
    // override. The shape may be new or gone afterwards, hence the null test that follows.
    Collider::TransformChanged(mask);
    if (m_Shape == nullptr)
        return;
    if ((mask & kScaleChanged) != 0)
        RefitToScale();
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        SyncStaticActorPose();
        return;
    }
    PhysicsKitTransform pose;
    if (GetPoseRelativeToBody(*body, pose))
    {
        m_Shape->setLocalPose(pose);
        PhysicsKitRigidDynamic* actor = body->GetActor();
        // A sleeping body would not react to the moved shape; only an actor that is in a scene and
        // not kinematic is woken.
        if (actor != nullptr && actor->getScene() != nullptr && (actor->getRigidBodyFlags() & eKINEMATIC) == 0)
            actor->wakeUp();
    }
    // A collider on the body's own object moves along with it, so a plain move leaves the mass
    // layout alone. On a child object the local pose may have changed, and a new size or centre
    // counts on either.
    if (body->GetGameObject() != GetGameObject() || (mask & (kScaleChanged | kColliderGeometryChanged)) != 0)
        RefreshBodyMass();
}

void Collider::SyncStaticActorPose()
{
    if (m_Shape == nullptr)
        return;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    GetShapeWorldPose(position, rotation);
    m_Shape->getActor()->setGlobalPose(ToKit(position, rotation), true);
}

// Walks up from the collider's own object, so the nearest body wins. A body on an inactive object
// is passed over, and so is the one given as ignore, which RecreateAfterBodyRemoved needs.
Rigidbody* Collider::FindOwningRigidbody(Rigidbody* ignore) const
{
    for (Transform* transform = GetOwnTransform(); transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody)));
        if (body != nullptr && body != ignore && gameObject->IsActiveInHierarchy())
            return body;
    }
    return nullptr;
}

void Collider::BuildShape(const PhysicsKitGeometry& geometry, Rigidbody* ignore)
{
    PhysicsKitPhysics* physics = GetPxPhysics();
    PhysicsKitScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    if (Rigidbody* body = FindOwningRigidbody(ignore))
    {
        body->CreateActor(true);
        PhysicsKitRigidDynamic* bodyActor = body->GetActor();
        if (bodyActor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        // Modes 1 and 2 both turn on continuous detection; the filter word tells them apart.
        bodyActor->setRigidBodyFlag(eENABLE_CCD, mode == 1 || mode == 2);
        ConfigureNewShape(geometry, *bodyActor, mode, !body->GetDetectCollisions());
        if (m_Shape == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        PhysicsKitTransform pose;
        if (GetPoseRelativeToBody(*body, pose))
            m_Shape->setLocalPose(pose);
        // Runs after the local pose is set, because inertia depends on where the shape sits.
        // Trigger shapes, and concave ones on a body that is not kinematic, have lost the
        // simulation flag and are left out.
        if (body->HasAutomaticMassProperties() && (m_Shape->getFlags() & eSIMULATION_SHAPE) != 0 &&
            (bodyActor->getRigidBodyFlags() & eKINEMATIC) == 0)
            PhysicsKitRigidBodyExt::setMassAndUpdateInertia(*bodyActor, body->GetMass());
        Vantu::GameObject* bodyObject = body->GetGameObject();
        body->SupportedMessagesDidChange(bodyObject != nullptr ? bodyObject->GetSupportedMessages() : 0);
        return;
    }
    PhysicsKitRigidStatic* actor = physics->createRigidStatic(PhysicsKitIdentityTransform());
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // Null marks the actor as the collider's own, which Cleanup and GetAttachedRigidbody rely on.
    actor->userData = nullptr;
    ConfigureNewShape(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        actor->release();
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // Posed before it joins the scene, so it never appears there at the identity pose.
    SyncStaticActorPose();
    scene->addActor(*actor);
    Vantu::GameObject* gameObject = GetGameObject();
    SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0);
}

void Collider::ConfigureNewShape(const PhysicsKitGeometry& geometry, PhysicsKitRigidActor& actor, int detectionMode,
                                 bool collisionsDisabled)
{
    PhysicsKitPhysics* physics = GetPxPhysics();
    PhysicsKitMaterial* material = GetKitMaterial();
    // No material set, or one without a kit object, falls back to the library's material 0.
    if (material == nullptr)
        material = physics->getMaterial(0);
    physics->getFoundation().setErrorLevel(0xFFFFFFFFu);
    m_Shape = actor.createShape(geometry, material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE | eVISUALIZATION);
    if (m_Shape == nullptr)
        return;
    InitializeShape(actor, detectionMode, collisionsDisabled);
}

void Collider::AdoptShape(PhysicsKitShape& shape, bool collisionsDisabled)
{
    m_Shape = &shape;
    InitializeShape(*shape.getActor(), 0, collisionsDisabled);
}

void Collider::InitializeShape(PhysicsKitRigidActor& actor, int detectionMode, bool collisionsDisabled)
{
    m_Shape->userData = this;
    m_ShapeGeneration = g_NextShapeGeneration++;
    // Packs detection mode, actor kind and the disabled state into separate bits, so adding equals
    // or-ing and SetCollisionsDisabled can later flip 16 alone. Mode 2 on a body with collisions
    // disabled gives 12 + 2 + 16 = 30; mode 0 on a static actor gives 1.
    uint32_t word2 = detectionMode == 1 ? 4u : detectionMode == 2 ? 12u : 0u;
    word2 += actor.isRigidDynamic() ? 2u : 1u;
    if (collisionsDisabled)
        word2 += 16u;
    Vantu::GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? (uint32_t)gameObject->GetLayer() : 0u;
    const uint32_t word0 = ContactReportBits(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0) + layer;
    const uint32_t id = (uint32_t)GetInstanceID();
    m_Shape->setSimulationFilterData({word0, id, word2, m_ShapeGeneration});
    m_Shape->setQueryFilterData({word0, id, 0, m_ShapeGeneration});
    ApplyShapeFlags();
    m_Shape->setRestOffset(0.0f);
    m_Shape->setContactOffset(m_ContactOffset);
    SetCollisionsDisabled(collisionsDisabled);
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!AcceptsMaterial())
        ErrorStringObject(
            std::string("Setting the Material property is not supported for Colliders of type ") + GetClassName() + ".",
            GetInstanceID());
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    PhysicsKitMaterial* kit = GetKitMaterial();
    if (kit == nullptr)
        kit = GetPxPhysics()->getMaterial(0);
    m_Shape->setMaterials(&kit, 1);
}

PhysicsKitMaterial* Collider::GetKitMaterial() const
{
    PhysicMaterial* material = m_Material;
    return material != nullptr ? material->GetKitMaterial() : nullptr;
}

void Collider::RefreshBodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassProperties();
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    PhysicsKitFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? (data.word2 | 16u) : (data.word2 & ~16u);
    m_Shape->setSimulationFilterData(data);
}

void Collider::ApplyLayerToFilters()
{
    if (m_Shape == nullptr)
        return;
    Vantu::GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? (uint32_t)gameObject->GetLayer() : 0u;
    PhysicsKitFilterData simulation = m_Shape->getSimulationFilterData();
    PhysicsKitFilterData query = m_Shape->getQueryFilterData();
    // Only the low byte is replaced, so a layer must stay below 256 or it would spill into the
    // report bits. The query word is rebuilt from the simulation word, so both end up with the
    // same word0.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | layer;
    const uint32_t id = (uint32_t)GetInstanceID();
    m_Shape->setSimulationFilterData({word0, id, simulation.word2, m_ShapeGeneration});
    m_Shape->setQueryFilterData({word0, id, query.word2, m_ShapeGeneration});
}

// Works only while the list is sorted by address, which SetIgnoreCollisionWith keeps by inserting
// at the lower bound.
bool Collider::IsIgnoringCollisionWith(const Collider* other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), other);
}

void Collider::SetIgnoreCollisionWith(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // An entry already present is not added twice and a missing one is not removed, so repeated
    // calls change nothing.
    auto update = [ignore](std::vector<Collider*>& list, Collider* entry)
    {
        auto found = std::lower_bound(list.begin(), list.end(), entry);
        const bool present = found != list.end() && *found == entry;
        if (ignore && !present)
            list.insert(found, entry);
        else if (!ignore && present)
            list.erase(found);
    };
    update(m_IgnoredColliders, &other);
    update(other.m_IgnoredColliders, this);
}

void Collider::RecreateAfterBodyRemoved(Rigidbody* removed)
{
    // The removed body is passed on as the one to ignore, so the search settles on the next active
    // body above or on none, which means a static actor.
    if (IsActiveAndEnabled())
        CreateShape(removed);
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider, "Collider")
