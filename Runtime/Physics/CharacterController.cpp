/*
 * Moves a capsule character through the physics scene with a kit controller and tells scripts what
 * it ran into. CreateShape makes the controller in one shared manager and adopts its shape as the
 * collider's own. Move sweeps the capsule, sends the collected hits, then writes the kit's
 * position to the transform; transform changes from elsewhere go the other way, through
 * TransformChanged. m_Controller is null before CreateShape succeeds and again after Cleanup or
 * the manager's release, so the methods that use it test it first. Root motion from an animator
 * ends in Move as well.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitCharacter.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char* const kInvalidSettings = "CharacterController settings are invalid.";
const char* const kCannotBeTrigger = "A Character Controller cannot be a trigger.";
// Floor for lengths given to the kit, so a zero scale or size still makes a positive capsule.
constexpr float kSmallestDimension = 1e-5f;

// Shared by all controllers and tied to the scene it was made from; null until the first
// CreateShape that finds a scene.
PhysicsKitControllerManager* g_ControllerManager = nullptr;
// While a move puts its own transform where the kit already is, the
// controllers' transform handler would only teleport them back.
bool g_TransformMessagesOff = false;

// Relies on CreateShape storing the component itself in the controller's userData.
CharacterController* ControllerOf(const PhysicsKitController& controller)
{
    return static_cast<CharacterController*>(controller.userData);
}

// The low byte of word0 is used as the layer, so 0x0305 means layer 5. Without a physics manager
// just the ignored pairs are checked.
bool IgnoredByFilter(const PhysicsKitFilterData& a, const PhysicsKitFilterData& b)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->IsLayerCollisionIgnored((int)(a.word0 & 0xFF), (int)(b.word0 & 0xFF)))
        return true;
    return PhysicsManager::IsColliderPairIgnored(a, b);
}

// The one report every controller's moves append to; a move takes the
// records out before it sends any, so a move started by a handler collects
// its own.
class ControllerHitReport : public PhysicsKitUserControllerHitReport
{
public:
    void onShapeHit(const PhysicsKitControllerShapeHit& hit) override
    {
        Append(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    // The other character is recorded as a collider like any other, since the component is itself
    // a Collider.
    void onControllerHit(const PhysicsKitControllersHit& hit) override
    {
        Append(hit, hit.other != nullptr ? ControllerOf(*hit.other) : nullptr);
    }
    void onObstacleHit(const PhysicsKitControllerHit&) override {}

    std::vector<ControllerHitRecord> records;

private:
    void Append(const PhysicsKitControllerHit& hit, Collider* other)
    {
        CharacterController* moving = hit.controller != nullptr ? ControllerOf(*hit.controller) : nullptr;
        Vantu::GameObject* gameObject = moving != nullptr ? moving->GetGameObject() : nullptr;
        // Hits are kept only if the moving object has a handler for them, so characters nobody
        // listens to fill no list and create no script objects.
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return;
        records.push_back({other, Vector3f((float)hit.worldPos.x, (float)hit.worldPos.y, (float)hit.worldPos.z),
                           Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z),
                           Vector3f(hit.dir.x, hit.dir.y, hit.dir.z), hit.length});
    }
};

// Whether two controllers block each other: their layers and ignore pairs.
class ControllerFilterCallback : public PhysicsKitControllerFilterCallback
{
public:
    bool filter(const PhysicsKitController& a, const PhysicsKitController& b) override
    {
        CharacterController* first = ControllerOf(a);
        CharacterController* second = ControllerOf(b);
        // True means the two block each other. A controller whose component or object is missing
        // has no layer to test, so it blocks.
        if (first == nullptr || second == nullptr || first->GetGameObject() == nullptr ||
            second->GetGameObject() == nullptr)
            return true;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr &&
            manager->IsLayerCollisionIgnored(first->GetGameObject()->GetLayer(), second->GetGameObject()->GetLayer()))
            return false;
        const PhysicsKitRigidActor* actorA = a.getActor();
        const PhysicsKitRigidActor* actorB = b.getActor();
        // Without a shape there is no filter data in which to look up ignored pairs, so the layer
        // result above stands and they block.
        if (actorA == nullptr || actorB == nullptr || actorA->getNbShapes() == 0 || actorB->getNbShapes() == 0)
            return true;
        return !IgnoredByFilter(actorA->getShape(0)->getQueryFilterData(), actorB->getShape(0)->getQueryFilterData());
    }
};

ControllerHitReport g_HitReport;
ControllerFilterCallback g_ControllerFilter;

// The payload is a pointer to the sender's struct, so the handled flag set by ApplyRootMotion
// reaches the sender. A null payload is ignored.
void HandleRootMotion(Object* receiver, int, MessageData& data)
{
    if (AnimatorRootMotion* motion = data.GetData<AnimatorRootMotion*>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}

// Two switches can hold a change back: the flag Move raises around its own write, and the
// manager's setting for transform messages. With no manager the change goes through.
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    if (g_TransformMessagesOff)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->IsTransformMessageEnabled())
        return;
    static_cast<CharacterController*>(receiver)->TransformChanged(data.GetData<int>());
}

// The managed fields of one hit, in their declared order.
struct ScriptingControllerHitFields
{
    ScriptingObject* controller;
    ScriptingObject* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
    int push;
};

// Copies raw bytes to the field's offset inside the managed object, so size and layout must match
// the managed declaration. A field the class lacks is skipped.
void SetField(ScriptingObject* object, ScriptingClass* klass, const char* name, const void* value, size_t size)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), value, size);
}

// Returns null when the script class can't be found, and Move then sends no message for that
// record.
ScriptingObject* MakeScriptHit(CharacterController& controller, const ControllerHitRecord& record)
{
    ScriptingClass* klass = GetScriptingManager().GetEngineClass("ControllerColliderHit", true);
    if (klass == nullptr)
        return nullptr;
    ScriptingObject* result = ScriptingObjectNew(klass);
    ScriptingObject* self = ScriptingWrapperFor(&controller);
    ScriptingObject* other = ScriptingWrapperFor(record.collider);
    const int push = 0;
    SetField(result, klass, "m_Controller", &self, sizeof(self));
    SetField(result, klass, "m_Collider", &other, sizeof(other));
    SetField(result, klass, "m_Point", &record.point, sizeof(record.point));
    SetField(result, klass, "m_Normal", &record.normal, sizeof(record.normal));
    SetField(result, klass, "m_MoveDirection", &record.moveDirection, sizeof(record.moveDirection));
    SetField(result, klass, "m_MoveLength", &record.moveLength, sizeof(record.moveLength));
    SetField(result, klass, "m_Push", &push, sizeof(push));
    return result;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// ---- the controller manager ----

void CreateControllerManager()
{
    // Does nothing if a manager exists or there is no scene yet, so callers have to check
    // GetControllerManager afterwards.
    if (g_ControllerManager == nullptr)
        if (PhysicsKitScene* scene = GetPhysicsScene())
            g_ControllerManager = PhysicsKitCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (g_ControllerManager == nullptr)
        return;
    // The components keep no pointer into what the manager frees.
    for (PhysicsKitController* controller : g_ControllerManager->getControllers())
        if (CharacterController* owner = ControllerOf(*controller))
            owner->ForgetKitController();
    // Comes after the loop because it frees the controllers too; a component still holding one
    // would release it a second time in Cleanup.
    g_ControllerManager->release();
    g_ControllerManager = nullptr;
}

// Components lose their controllers here and get new ones only when their CreateShape runs again.
// If no manager existed, none is made.
void RecreateControllerManager()
{
    if (g_ControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}

PhysicsKitControllerManager* GetControllerManager()
{
    return g_ControllerManager;
}

void InitializeCharacterControllerClass()
{
    RegisterMessageHandler(ClassID(CharacterController), kOnAnimatorMoveBuiltin, HandleRootMotion,
                           MessageIdentifier::kRootMotionParameter);
    RegisterMessageHandler(ClassID(CharacterController), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

// ---- the contact filter ----

PhysicsKitQueryHitType ControllerContactFilter::preFilter(const PhysicsKitFilterData& data,
                                                          const PhysicsKitShape& hitShape, const PhysicsKitRigidActor&)
{
    // The sweep starts inside the character's own shape, which would otherwise block every move.
    if (&hitShape == shape)
        return eNONE;
    if (IgnoredByFilter(data, hitShape.getQueryFilterData()))
        return eNONE;
    // Nothing on the character's own object or below it blocks it.
    const Collider* collider = static_cast<const Collider*>(hitShape.userData);
    Vantu::GameObject* ownObject = owner != nullptr ? owner->GetGameObject() : nullptr;
    Transform* own = ownObject != nullptr ? ownObject->GetTransform() : nullptr;
    Vantu::GameObject* hitObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    // Climbs from the hit object to the root. A collider on a hand below the character reaches own
    // and is ignored; one on the character's parent never does and blocks. A missing transform on
    // either side ends the loop at once, and the hit blocks.
    for (Transform* t = hitObject != nullptr ? hitObject->GetTransform() : nullptr; t != nullptr && own != nullptr;
         t = t->GetParent())
        if (t == own)
            return eNONE;
    return eBLOCK;
}

// Move asks for pre-filtering alone, so this just gives the plain blocking answer the interface
// needs.
PhysicsKitQueryHitType ControllerContactFilter::postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&)
{
    return eBLOCK;
}

// ---- the component ----

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Controller(nullptr),
      m_MinMoveDistance(0.001f),
      m_SkinWidth(0.08f),
      m_SlopeLimit(45.0f),
      m_StepOffset(0.3f),
      m_Height(2.0f),
      m_Radius(0.3f),
      m_Center(0.0f, 0.0f, 0.0f),
      m_DetectCollisions(true),
      m_VerticalSpeed(0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f),
      m_LastCollisionFlags(0),
      m_LastMoveTime(0.0)
{
    // The filter needs its owner to recognise the character's own hierarchy; its shape is filled
    // in by CreateShape.
    m_ContactFilter.owner = this;
}

CharacterController::~CharacterController()
{
    Cleanup();
}

// Restores the settings without touching a live controller or the motion state, such as the
// vertical speed. PostReset then replaces radius and height through the setters.
void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_DetectCollisions = true;
}

void CharacterController::PostReset()
{
    Super::PostReset();
    AABB bounds;
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
    {
        // m_Center isn't set here, so the size is measured from the local origin rather than from
        // the middle of the bounds. Centre (0, 1, 0) with extent (0.5, 1, 0.5) has its top at 2,
        // giving height 4 and radius 0.5.
        const Vector3f top = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(top.x, top.z));
        SetHeight(top.y * 2.0f);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    // Data of the first version has its slope limit capped on reading: 60 becomes 45, while 30
    // stays.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsVersionAtMost(1))
            m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(CharacterController)

void CharacterController::OnAfterLoad(int mode)
{
    Vantu::GameObject* gameObject = GetGameObject();
    // Builds a new controller from the loaded settings, replacing any earlier one. An inactive
    // object gets none here.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CreateShape(nullptr);
    Super::OnAfterLoad(mode);
}

// Trigger state is forced off whatever is asked; asking for true also logs an error.
void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject(kCannotBeTrigger, GetInstanceID());
    Super::SetIsTrigger(false);
}

void CharacterController::GetScaledDimensions(float& radius, float& height) const
{
    Transform* transform = GetOwnTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const float raw = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    const float length = std::max(std::fabs(m_Height * s.y), kSmallestDimension);
    radius = std::max(raw, kSmallestDimension);
    height = std::max(length - 2.0f * raw, kSmallestDimension);
}

// The early returns come before Cleanup, so without a transform, physics or manager an existing
// controller stays as it was.
void CharacterController::CreateShape(Rigidbody*)
{
    Transform* transform = GetOwnTransform();
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (transform == nullptr || physics == nullptr)
        return;
    CreateControllerManager();
    PhysicsKitControllerManager* manager = GetControllerManager();
    if (manager == nullptr)
        return;
    PhysicsKitCapsuleControllerDesc desc;
    const Vector3f at = transform->TransformPoint(m_Center);
    desc.position = {at.x, at.y, at.z};
    desc.upDirection = {0.0f, 1.0f, 0.0f};
    // The kit takes the cosine of the steepest walkable angle: 45 degrees gives about 0.707.
    // Limits beyond 90 would turn negative and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &g_HitReport;
    desc.nonWalkableMode = ePREVENT_CLIMBING;
    desc.material = physics->getMaterial(0);
    // This is what ControllerOf reads back in the hit report, the filter and the manager's
    // release.
    desc.userData = this;
    GetScaledDimensions(desc.radius, desc.height);
    desc.climbingMode = eCONSTRAINED;

    // The old controller goes before the new settings are judged, so invalid settings leave the
    // character with none and Move returns 0.
    Cleanup();
    if (!desc.isValid())
    {
        ErrorStringObject(kInvalidSettings, GetInstanceID());
        return;
    }
    m_Controller = manager->createController(desc);
    if (m_Controller == nullptr)
    {
        ErrorStringObject(kInvalidSettings, GetInstanceID());
        return;
    }
    PhysicsKitRigidDynamic* actor = m_Controller->getActor();
    PhysicsKitShape* shape = actor != nullptr && actor->getNbShapes() == 1 ? actor->getShape(0) : nullptr;
    // The controller is kept even so, and Move then filters with zeroed data.
    if (shape == nullptr)
        return;
    AdoptShape(*shape, !m_DetectCollisions);
    shape->setContactOffset(m_SkinWidth);
    // Move passes the shape's query filter data to the sweep, so the layer must be in it before
    // the first move.
    ApplyLayerToFilters();
    m_ContactFilter.shape = shape;
}

// Drops the pointers without releasing anything, for when the kit frees the controller itself. The
// contact filter's shape goes too, as it would otherwise point at freed memory.
void CharacterController::ForgetKitController()
{
    m_Controller = nullptr;
    m_ContactFilter.shape = nullptr;
    ForgetShape();
}

// The pointer is cleared after the release, so a second call, such as the destructor's, releases
// nothing.
void CharacterController::Cleanup()
{
    if (m_Controller != nullptr)
        m_Controller->release();
    ForgetKitController();
}

void CharacterController::RefitToScale()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetScaledDimensions(radius, height);
    // The cast holds because CreateShape makes controllers from a capsule description only.
    PhysicsKitCapsuleController* capsule = static_cast<PhysicsKitCapsuleController*>(m_Controller);
    capsule->setRadius(radius);
    capsule->setHeight(height);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    // Both measures are sent again, because the cylinder's height depends on the radius as well.
    RefitToScale();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    RefitToScale();
}

// Kept in a field as well as applied, so that the next CreateShape gives its new shape the same
// state.
void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    SetCollisionsDisabled(!detect);
}

void CharacterController::TransformChanged(int mask)
{
    if (m_Controller == nullptr)
        return;
    if ((mask & kScaleChanged) != 0)
        RefitToScale();
    // A position set from outside is a teleport: the capsule is placed there without a sweep, and
    // the fall speed gathered at the old place is dropped.
    if ((mask & kPositionChanged) != 0)
    {
        if (Transform* transform = GetOwnTransform())
        {
            const Vector3f at = transform->TransformPoint(m_Center);
            m_Controller->setPosition({at.x, at.y, at.z});
        }
        m_VerticalSpeed = 0.0f;
    }
}

AABB CharacterController::GetWorldBounds() const
{
    if (GetShape() == nullptr)
        return Super::GetWorldBounds();
    Transform* transform = GetOwnTransform();
    const Vector3f centre = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    float radius, height;
    GetScaledDimensions(radius, height);
    // Adds the caps back to the cylinder: height 1.8 and radius 0.6 give 0.9 + 0.6 = 1.5 up and
    // down. The transform's rotation plays no part, as the controller stands along world Y.
    return {centre, Vector3f(radius, height * 0.5f + radius, radius)};
}

// Returns the kit's collision flags, or 0 when there is no controller or the displacement isn't
// finite. Handlers run in the middle of the call, so what follows the message loop can't assume
// the state from before it.
uint32_t CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    // A displacement that is not finite would carry the capsule nowhere sensible.
    if (!IsFinite(displacement))
        return 0;
    const PhysicsKitExtendedVec3 before = m_Controller->getPosition();
    // Drops the geometry the kit cached around the character, so the sweep sees the scene as it is
    // now.
    m_Controller->invalidateCache();

    PhysicsKitControllerFilters filters;
    // A named local because filters keeps its address until the move has finished.
    const PhysicsKitFilterData own =
        GetShape() != nullptr ? GetShape()->getQueryFilterData() : PhysicsKitFilterData{0, 0, 0, 0};
    filters.filterData = &own;
    filters.filterCallback = &m_ContactFilter;
    filters.filterFlags = eSTATIC | eDYNAMIC | ePREFILTER;
    filters.cctFilterCallback = &g_ControllerFilter;

    PhysicsManager* manager = GetPhysicsManagerPtr();
    const double now = manager != nullptr ? manager->GetSimulatedTime() : 0.0;
    // Simulated time since the last move, 0 on the first one. A last move at 1.00 and one now at
    // 1.04 give 0.04; a second move at the same time gives 0.
    const double elapsed = m_LastMoveTime > 0.0 ? now - m_LastMoveTime : 0.0;
    m_LastMoveTime = now;

    const uint32_t flags = m_Controller->move({displacement.x, displacement.y, displacement.z}, m_MinMoveDistance,
                                              (float)elapsed, filters);

    // A handler may move this or another controller, disable or destroy this
    // one: the records are taken first, and destruction waits.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    std::vector<ControllerHitRecord> records;
    // Leaves the shared list empty, so a nested Move fills and takes just its own hits while this
    // loop reads the local copy.
    records.swap(g_HitReport.records);
    for (const ControllerHitRecord& record : records)
    {
        Vantu::GameObject* gameObject = GetGameObject();
        ScriptingObject* hit = gameObject != nullptr ? MakeScriptHit(*this, record) : nullptr;
        if (hit != nullptr)
        {
            MessageData data;
            data.parameterType = MessageIdentifier::kScriptObjectParameter;
            data.scriptParameter = hit;
            gameObject->SendMessageAny(kOnControllerColliderHit, data);
        }
        // A handler took the controller away, for instance by disabling the component. Nothing is
        // left to read a position from, so the flags are returned and the velocity, the last flags
        // and the transform stay as they are.
        if (m_Controller == nullptr)
        {
            SetImmediateDestroyForbidden(wasForbidden);
            return flags;
        }
    }
    // Puts back the earlier value instead of false, so a move nested in a handler doesn't lift the
    // ban its outer move still needs.
    SetImmediateDestroyForbidden(wasForbidden);

    m_LastCollisionFlags = flags;
    // Landing ends a fall; an upward speed is left alone.
    if ((flags & kCollidedBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    // Read after the handlers, so a nested move of this character is part of the result.
    const PhysicsKitExtendedVec3 after = m_Controller->getPosition();
    // A zero time step has no velocity to give: the last one stays.
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float inverse = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Velocity comes from the distance really covered, not the one asked for: 0.1 in a step of
    // 0.02 gives 5, and a character held by a wall gets 0.
    if (dt > 0.0f && std::isfinite(inverse))
        m_Velocity =
            Vector3f((float)(after.x - before.x), (float)(after.y - before.y), (float)(after.z - before.z)) * inverse;
    if (Transform* transform = GetOwnTransform())
    {
        g_TransformMessagesOff = true;
        // Places the transform so that m_Center, not its origin, lands on the kit's position. With
        // messages on, the handler would also clear the vertical speed after each move.
        transform->MoveLocalPointTo(Vector3f((float)after.x, (float)after.y, (float)after.z), m_Center);
        g_TransformMessagesOff = false;
    }
    return flags;
}

void CharacterController::ApplyRootMotion(AnimatorRootMotion& motion)
{
    // A disabled controller leaves motion.handled as it was.
    if (!GetEnabled())
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Gravity adds up over the frames in m_VerticalSpeed: from rest, 0.02 s at -9.81 gives about
    // -0.196. Move clears it on landing.
    m_VerticalSpeed += dt * (manager != nullptr ? manager->GetGravity().y : 0.0f);
    const float w = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    const Vector3f delta(motion.deltaPosition[0], motion.deltaPosition[1], motion.deltaPosition[2]);
    // The weight blends the fall with the animation's own rise. With dt 0.02, speed -5, weight
    // 0.25 and delta.y 0.04, the step is -0.025 + 0.03 = 0.005. X and Z come from the animation
    // unblended.
    Move(Vector3f(delta.x, dt * m_VerticalSpeed * w + delta.y * (1.0f - w), delta.z));
    if (Transform* transform = GetOwnTransform())
        transform->SetRotation(
            Quaternionf(motion.newRotation[0], motion.newRotation[1], motion.newRotation[2], motion.newRotation[3]));
    // Set even if Move returned early, since its result isn't looked at here.
    motion.handled = true;
}

VANTU_IMPLEMENT_OBJECT_CLASS(CharacterController, "CharacterController")
