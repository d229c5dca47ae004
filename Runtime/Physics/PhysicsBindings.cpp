// The internal calls behind the scripting API's 3D casts, rigid bodies and
// colliders.

#include <cmath>
#include <vector>

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"

namespace
{
// The managed RaycastHit's fields, in their declared order: the native hit
// with the collider as its wrapper.
struct ScriptingRaycastHit
{
    // Hits are written in this layout directly into the script's memory, and array elements are
    // spaced by its size. Reordering, retyping or adding a field here without the same change on
    // the managed side shifts everything the script reads after it.
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    ScriptingObject* collider;
};

// Scripts cannot use a native Collider pointer, so it is replaced by its wrapper. The single casts
// and RaycastAll share this conversion.
ScriptingRaycastHit ToScripting(const RaycastHit& hit)
{
    return ScriptingRaycastHit{hit.point,    hit.normal, hit.faceID,
                               hit.distance, hit.uv,     ScriptingWrapperFor(hit.collider)};
}

// A direction not longer than this casts nothing.
constexpr float kShortestDirection = 1e-5f;

// The direction made a unit one; false when it is too short or not finite.
bool UnitDirection(const Vector3f* direction, Vector3f& unit)
{
    // A null direction counts as one that is too short, so the casts pass their pointer on without
    // checking it.
    if (direction == nullptr)
        return false;
    const float length = Magnitude(*direction);
    // The comparison is negated so that a NaN length, which compares false with everything, is
    // rejected as well; the second test rejects infinity. A direction of (0, 0, 2) has length 2
    // and becomes (0, 0, 1), while (0, 0, 0.000005) is refused.
    if (!(length > kShortestDirection) || !std::isfinite(length))
        return false;
    // Written only on success; after a false result the caller's vector must not be used.
    unit = *direction / length;
    return true;
}

// The lookup can come back null, which RaycastAll checks before it creates an array.
ScriptingClass* RaycastHitClass()
{
    return GetScriptingManager().GetEngineClass("RaycastHit", true);
}
}  // namespace

// Returns whether something was hit. The hit is filled in only on true; on false its collider is
// null and its other fields keep what the caller had in them.
static bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                   ScriptingRaycastHit* hit, float distance, int layerMask)
{
    // Done before any check, so that no failing path leaves a collider from an earlier cast in the
    // script's structure.
    if (hit != nullptr)
        hit->collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // All conditions are tested in one chain, so past this point the pointers are usable and unit
    // has been set.
    if (origin == nullptr || hit == nullptr || manager == nullptr || !UnitDirection(direction, unit))
        return false;
    RaycastHit found{};
    // The distance is not scaled along with the direction. A direction of (0, 0, 5) with distance
    // 10 is cast as (0, 0, 1) with distance 10.
    if (!manager->Raycast(*origin, unit, found, (uint32_t)layerMask, distance))
        return false;
    *hit = ToScripting(found);
    return true;
}
// The string is the name under which the managed method finds this function, so it has to match
// the managed namespace, class and method exactly. The C++ function can be renamed freely as long
// as the string stays.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                             Physics_INTERNAL_CALL_Internal_Raycast)

static bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius,
                                                       const Vector3f* direction, ScriptingRaycastHit* hit,
                                                       float distance, int layerMask)
{
    // Same contract as the ray cast: the collider is cleared first, and the rest is written only
    // when something is hit.
    if (hit != nullptr)
        hit->collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Both end points of the capsule are required. The radius is passed on without a check here.
    if (point1 == nullptr || point2 == nullptr || hit == nullptr || manager == nullptr ||
        !UnitDirection(direction, unit))
        return false;
    RaycastHit found{};
    if (!manager->CapsuleCast(*point1, *point2, radius, unit, found, (uint32_t)layerMask, distance))
        return false;
    *hit = ToScripting(found);
    return true;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
                             Physics_INTERNAL_CALL_Internal_CapsuleCast)

static bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction,
                                                       float distance, int layerMask)
{
    // Answers only whether something is hit, so no hit is converted and no collider wrapper is
    // requested.
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (origin == nullptr || manager == nullptr || !UnitDirection(direction, unit))
        return false;
    // The cast keeps the bit pattern of the script's signed mask: -1 becomes 0xFFFFFFFF, with all
    // 32 layer bits set.
    return manager->RaycastTest(*origin, unit, (uint32_t)layerMask, distance);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
                             Physics_INTERNAL_CALL_Internal_RaycastTest)

static ScriptingArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction,
                                                        float distance, int layerMask)
{
    // Fetched first because even an empty result needs an element type. A missing class is the one
    // case this function answers with null itself.
    ScriptingClass* element = RaycastHitClass();
    if (element == nullptr)
        return nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Unusable input gives an array of length zero, so a script can loop over the result as it
    // does when nothing was hit.
    if (origin == nullptr || manager == nullptr || !UnitDirection(direction, unit))
        return ScriptingArrayNew(element, sizeof(ScriptingRaycastHit), 0);
    const PhysicsManager::RaycastHits& hits = manager->RaycastAll(*origin, unit, (uint32_t)layerMask, distance);
    ScriptingArray* array = ScriptingArrayNew(element, sizeof(ScriptingRaycastHit), hits.size());
    // The array was made with exactly as many elements as there are hits, and each hit is
    // converted into its own slot in the order the manager gave.
    for (size_t i = 0; i < hits.size(); ++i)
        *static_cast<ScriptingRaycastHit*>(ScriptingArrayElementAddress(array, i, sizeof(ScriptingRaycastHit))) =
            ToScripting(hits[i]);
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_RaycastAll", Physics_INTERNAL_CALL_RaycastAll)

static ScriptingArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int layerMask)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a position or a manager the script gets an empty array of Collider wrappers, not
    // null.
    if (position == nullptr || manager == nullptr)
        return NewScriptingWrapperArray(ClassID(Collider), nullptr, 0);
    const PhysicsManager::Colliders& colliders = manager->OverlapSphere(*position, radius, (uint32_t)layerMask);
    // The wrapper array takes a contiguous block of Object pointers. A block of Collider pointers
    // cannot be reinterpreted as one, so each pointer is converted while being copied. With no
    // colliders the size is 0 and the data pointer is not to be read.
    const std::vector<Object*> objects(colliders.begin(), colliders.end());
    return NewScriptingWrapperArray(ClassID(Collider), objects.data(), objects.size());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics::INTERNAL_CALL_OverlapSphere", Physics_INTERNAL_CALL_OverlapSphere)

static void Rigidbody_INTERNAL_get_velocity(ScriptingObject* self, Vector3f* velocity)
{
    // The receiver can be null when the script object has no native body. The output is then left
    // untouched, so the caller's initial value is what the script sees.
    Rigidbody* body = ScriptingReceiver<Rigidbody>(self);
    if (body != nullptr && velocity != nullptr)
        *velocity = body->GetVelocity();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::INTERNAL_get_velocity", Rigidbody_INTERNAL_get_velocity)

static void Rigidbody_set_drag(ScriptingObject* self, float drag)
{
    // A setter without a native object does nothing and reports nothing to the script.
    if (Rigidbody* body = ScriptingReceiver<Rigidbody>(self))
        body->SetDrag(drag);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::set_drag", Rigidbody_set_drag)

static void Rigidbody_set_isKinematic(ScriptingObject* self, bool kinematic)
{
    // The flag matters beyond motion: MeshCollider builds a concave shape only if its body is
    // kinematic at that moment.
    if (Rigidbody* body = ScriptingReceiver<Rigidbody>(self))
        body->SetIsKinematic(kinematic);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::set_isKinematic", Rigidbody_set_isKinematic)

static void Rigidbody_set_freezeRotation(ScriptingObject* self, bool freeze)
{
    if (Rigidbody* body = ScriptingReceiver<Rigidbody>(self))
        body->SetFreezeRotation(freeze);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::set_freezeRotation", Rigidbody_set_freezeRotation)

static void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObject* self, const Vector3f* force, int mode)
{
    Rigidbody* body = ScriptingReceiver<Rigidbody>(self);
    // The mode travels as the script's plain integer, with no range check at this level.
    if (body != nullptr && force != nullptr)
        body->AddForce(*force, mode);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::INTERNAL_CALL_AddForce", Rigidbody_INTERNAL_CALL_AddForce)

static void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObject* self, const Vector3f* force,
                                                       const Vector3f* position, int mode)
{
    Rigidbody* body = ScriptingReceiver<Rigidbody>(self);
    // All three pointers are required. A missing position drops the whole call; it does not turn
    // into a force at the centre.
    if (body != nullptr && force != nullptr && position != nullptr)
        body->AddForceAtPosition(*force, *position, mode);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
                             Rigidbody_INTERNAL_CALL_AddForceAtPosition)

static void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObject* self, float force, const Vector3f* position,
                                                      float radius, float upwardsModifier, int mode)
{
    Rigidbody* body = ScriptingReceiver<Rigidbody>(self);
    // The force is a plain strength here, not a vector, so the position is the only pointer
    // besides the receiver that needs checking.
    if (body != nullptr && position != nullptr)
        body->AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
                             Rigidbody_INTERNAL_CALL_AddExplosionForce)

static void Rigidbody_INTERNAL_set_centerOfMass(ScriptingObject* self, const Vector3f* centre)
{
    Rigidbody* body = ScriptingReceiver<Rigidbody>(self);
    // A null centre leaves the body's current centre of mass in place.
    if (body != nullptr && centre != nullptr)
        body->SetCenterOfMass(*centre);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Rigidbody::INTERNAL_set_centerOfMass", Rigidbody_INTERNAL_set_centerOfMass)

static bool Collider_get_enabled(ScriptingObject* self)
{
    Collider* collider = ScriptingReceiver<Collider>(self);
    // A missing native collider reads as disabled, so false alone does not tell a script which of
    // the two it has.
    return collider != nullptr && collider->GetEnabled();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Collider::get_enabled", Collider_get_enabled)

static void Collider_set_enabled(ScriptingObject* self, bool enabled)
{
    if (Collider* collider = ScriptingReceiver<Collider>(self))
        collider->SetEnabled(enabled);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Collider::set_enabled", Collider_set_enabled)

static int CharacterController_INTERNAL_CALL_Move(ScriptingObject* self, const Vector3f* motion)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    // Zero is returned when no move was attempted. A script cannot tell this from a move whose own
    // result is zero.
    if (controller == nullptr || motion == nullptr)
        return 0;
    // The controller's result is handed over as a plain integer, the type the managed call
    // expects.
    return (int)controller->Move(*motion);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::INTERNAL_CALL_Move",
                             CharacterController_INTERNAL_CALL_Move)

static void CharacterController_INTERNAL_get_velocity(ScriptingObject* self, Vector3f* velocity)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    // As with the body's velocity, nothing is written when the controller is missing.
    if (controller != nullptr && velocity != nullptr)
        *velocity = controller->GetVelocity();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::INTERNAL_get_velocity",
                             CharacterController_INTERNAL_get_velocity)

static void CharacterController_INTERNAL_get_center(ScriptingObject* self, Vector3f* center)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    if (controller != nullptr && center != nullptr)
        *center = controller->GetCenter();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::INTERNAL_get_center",
                             CharacterController_INTERNAL_get_center)

static float CharacterController_get_radius(ScriptingObject* self)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    // Zero stands in for a missing controller. The height, slope limit and step offset getters
    // below follow the same rule.
    return controller != nullptr ? controller->GetRadius() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::get_radius", CharacterController_get_radius)

static float CharacterController_get_height(ScriptingObject* self)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    return controller != nullptr ? controller->GetHeight() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::get_height", CharacterController_get_height)

static float CharacterController_get_slopeLimit(ScriptingObject* self)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    return controller != nullptr ? controller->GetSlopeLimit() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::get_slopeLimit", CharacterController_get_slopeLimit)

static float CharacterController_get_stepOffset(ScriptingObject* self)
{
    CharacterController* controller = ScriptingReceiver<CharacterController>(self);
    return controller != nullptr ? controller->GetStepOffset() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.CharacterController::get_stepOffset", CharacterController_get_stepOffset)

// The managed WheelHit's fields, in their declared order: the native hit with
// the collider as its wrapper.
struct ScriptingWheelHit
{
    // Filled by position in WheelCollider_GetGroundHit. Neighbouring members share a type, so
    // swapping two of them here would still compile and silently exchange their values.
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    // Holds the managed wrapper, whereas the native WheelHit holds the Collider itself.
    ScriptingObject* collider;
};

static void WheelCollider_INTERNAL_get_center(ScriptingObject* self, Vector3f* center)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    if (wheel != nullptr && center != nullptr)
        *center = wheel->GetCenter();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::INTERNAL_get_center", WheelCollider_INTERNAL_get_center)

static float WheelCollider_get_radius(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    // Zero is the answer for a missing wheel in all the float getters of this group, so it need
    // not be a real setting.
    return wheel != nullptr ? wheel->GetRadius() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_radius", WheelCollider_get_radius)

static float WheelCollider_get_suspensionDistance(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    return wheel != nullptr ? wheel->GetSuspensionDistance() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_suspensionDistance", WheelCollider_get_suspensionDistance)

static float WheelCollider_get_motorTorque(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    return wheel != nullptr ? wheel->GetMotorTorque() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_motorTorque", WheelCollider_get_motorTorque)

static void WheelCollider_set_motorTorque(ScriptingObject* self, float torque)
{
    // The torque is passed on as given, sign included; any limit would have to come from the wheel
    // itself.
    if (WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self))
        wheel->SetMotorTorque(torque);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::set_motorTorque", WheelCollider_set_motorTorque)

static void WheelCollider_set_brakeTorque(ScriptingObject* self, float torque)
{
    if (WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self))
        wheel->SetBrakeTorque(torque);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::set_brakeTorque", WheelCollider_set_brakeTorque)

static float WheelCollider_get_brakeTorque(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    return wheel != nullptr ? wheel->GetBrakeTorque() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_brakeTorque", WheelCollider_get_brakeTorque)

static float WheelCollider_get_steerAngle(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    return wheel != nullptr ? wheel->GetSteerAngle() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_steerAngle", WheelCollider_get_steerAngle)

static void WheelCollider_set_steerAngle(ScriptingObject* self, float degrees)
{
    // The angle is forwarded without conversion, so script and wheel have to use the same unit.
    if (WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self))
        wheel->SetSteerAngle(degrees);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::set_steerAngle", WheelCollider_set_steerAngle)

static float WheelCollider_get_rpm(ScriptingObject* self)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    return wheel != nullptr ? wheel->GetRpm() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::get_rpm", WheelCollider_get_rpm)

static bool WheelCollider_GetGroundHit(ScriptingObject* self, ScriptingWheelHit* out)
{
    WheelCollider* wheel = ScriptingReceiver<WheelCollider>(self);
    // The wheel reports into a zeroed local first, because the native structure carries a raw
    // collider pointer that needs converting before it reaches the script.
    WheelHit hit{};
    // The null tests come first, so the wheel is asked only when it exists and there is somewhere
    // to put the answer. On false the script's structure is not touched at all, unlike in the ray
    // and capsule casts, which clear the collider. Callers must go by the return value.
    if (wheel == nullptr || out == nullptr || !wheel->GetGroundHit(hit))
        return false;
    *out = ScriptingWheelHit{hit.point, hit.normal,      hit.forwardDir,   hit.sidewaysDir,
                             hit.force, hit.forwardSlip, hit.sidewaysSlip, ScriptingWrapperFor(hit.collider)};
    return true;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.WheelCollider::GetGroundHit", WheelCollider_GetGroundHit)
