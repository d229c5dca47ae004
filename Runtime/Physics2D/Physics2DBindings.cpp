// The internal calls behind the scripting API's 2D casts and collider queries.

#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// The managed RaycastHit2D's fields, in their declared order.
struct ScriptingRaycastHit2D
{
    // Order and types must match the managed struct, because whole values of this type are copied
    // into the caller's memory and into managed array elements.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    ScriptingObject* collider;
};

ScriptingRaycastHit2D ToScripting(const RaycastHit2D& hit)
{
    return ScriptingRaycastHit2D{hit.m_Centroid, hit.m_Point,    hit.m_Normal,
                                 hit.m_Distance, hit.m_Fraction, ScriptingWrapperFor(hit.m_Collider)};
}
}  // namespace

static void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int layerMask, float minimumDepth, float maximumDepth,
                                                     ScriptingRaycastHit2D* hit)
{
    // With a null argument, as with a miss, the caller's hit is left untouched, so the managed
    // side sees whatever it held before the call.
    if (origin == nullptr || direction == nullptr || hit == nullptr)
        return;
    RaycastHits2D results;
    // The last argument asks for the nearest hit only, so results holds at most one entry and
    // front() is that hit.
    if (Physics2DScriptRaycast(*origin, *direction, distance, layerMask, minimumDepth, maximumDepth, results, true) > 0)
        *hit = ToScripting(results.front());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                             Physics2D_INTERNAL_CALL_Internal_Raycast)

static ScriptingArray* Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction,
                                                          float distance, int layerMask, float minimumDepth,
                                                          float maximumDepth)
{
    // The element class is needed to create the array, so without it the result is null and not an
    // empty array.
    ScriptingClass* element = GetScriptingManager().GetCommonClasses().raycastHit2D;
    if (element == nullptr)
        return nullptr;
    RaycastHits2D results;
    // A null vector skips the cast but still yields an array, of length zero.
    if (origin != nullptr && direction != nullptr)
        Physics2DScriptRaycast(*origin, *direction, distance, layerMask, minimumDepth, maximumDepth, results);
    // The element size given here must equal the one used for addressing below, or the writes
    // would land at wrong offsets.
    ScriptingArray* array = ScriptingArrayNew(element, sizeof(ScriptingRaycastHit2D), results.size());
    for (size_t i = 0; i < results.size(); ++i)
        *static_cast<ScriptingRaycastHit2D*>(ScriptingArrayElementAddress(array, i, sizeof(ScriptingRaycastHit2D))) =
            ToScripting(results[i]);
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Physics2D::INTERNAL_CALL_RaycastAll", Physics2D_INTERNAL_CALL_RaycastAll)

static ScriptingObject* Collider2D_get_attachedRigidbody(ScriptingObject* self)
{
    // A receiver that does not resolve to a collider gives null, the same answer as a collider
    // without a body.
    Collider2D* collider = ScriptingReceiver<Collider2D>(self);
    return collider != nullptr ? ScriptingWrapperFor(collider->GetAttachedRigidbody()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Collider2D::get_attachedRigidbody", Collider2D_get_attachedRigidbody)
