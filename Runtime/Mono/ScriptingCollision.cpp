/*
 * Turns native 3D and 2D physics collisions into managed collision objects, told from the side of
 * the object that receives them. Each conversion picks the other side's wrappers by the flip or
 * swap flag, turns the vectors to match, fills a managed array of contact structs, then creates
 * the result and writes its fields by name. Physics code reaches the two functions through a
 * stateless converter object registered as a module interface. The common scripting classes must
 * be loaded by then; without them a conversion gives null.
 */
#include "Runtime/Mono/ScriptingCollision.h"

#include <cstring>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/PhysicsCollision.h"

namespace
{
// The managed ContactPoint's fields, in their declared order.
struct ScriptingContactPoint
{
    // Each struct is copied whole into an array element, so order and sizes must match the managed
    // side: 12 + 12 + 4 + 4 = 32 bytes.
    float point[3];
    float normal[3];
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
};

int InstanceIDOf(Vantu::Component* component)
{
    // A contact without a collider carries the id 0.
    return component != nullptr ? component->GetInstanceID() : 0;
}

ScriptingObject* WrapperOf(Vantu::Component* component)
{
    // May create and bind a new wrapper when the component has none yet; a null component gives
    // null.
    return ScriptingWrapperFor(component);
}

// Writes a field found by name; a class without it is left as it is.
void SetField(ScriptingObject* object, ScriptingClass* klass, const char* name, const void* value, size_t size)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return;
    // The offset already counts the object header, so it is added to the object's own address. The
    // plain copy also serves for references, because the collector neither moves objects nor
    // tracks generations. The size must be that of the managed field, as nothing here compares
    // them.
    std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), value, size);
}
}  // namespace

ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision)
{
    const bool flipped = collision.flipped != 0;
    // Index of the other side: 1 normally, 0 when flipped. The velocity is negated only in the
    // unflipped case, so a stored (2, 0, 0) becomes (-2, 0, 0) there and stays as it is when
    // flipped.
    const int other = flipped ? 0 : 1;
    ScriptingObject* rigidbody = WrapperOf(collision.rigidbody[other]);
    ScriptingObject* collider = WrapperOf(collision.collider[other]);
    float relativeVelocity[3];
    for (int axis = 0; axis < 3; ++axis)
        relativeVelocity[axis] = flipped ? collision.relativeVelocity[axis] : -collision.relativeVelocity[axis];

    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    // Only an engine assembly without the two classes gets here with nothing to build.
    if (common.collision == nullptr || common.contactPoint == nullptr)
        return nullptr;
    static_assert(sizeof(ScriptingContactPoint) == 32, "the managed ContactPoint is 32 bytes");
    // A negative count becomes 0, which gives an empty array and not a huge unsigned length.
    const size_t count = collision.contactCount > 0 ? (size_t)collision.contactCount : 0;
    ScriptingArray* contacts = ScriptingArrayNew(common.contactPoint, sizeof(ScriptingContactPoint), count);
    const PhysicsContact* contact = collision.firstContact;
    // Ends at the count or at the end of the list, whichever comes first, so it neither writes
    // past the array nor follows a null link.
    for (size_t k = 0; k < count && contact != nullptr; ++k, contact = contact->next)
    {
        ScriptingContactPoint point;
        std::memcpy(point.point, contact->point, sizeof(point.point));
        for (int axis = 0; axis < 3; ++axis)
            point.normal[axis] = flipped ? -contact->normal[axis] : contact->normal[axis];
        // The receiver's collider is the opposite index to the one used for the other side above.
        // Normals turn when flipped, the reverse of the velocity's rule.
        point.thisColliderInstanceID = InstanceIDOf(contact->collider[flipped ? 1 : 0]);
        point.otherColliderInstanceID = InstanceIDOf(contact->collider[flipped ? 0 : 1]);
        std::memcpy(ScriptingArrayElementAddress(contacts, k, sizeof(ScriptingContactPoint)), &point, sizeof(point));
    }

    // ScriptingObjectInit is not called, so the object's contents come from the field writes
    // below.
    ScriptingObject* result = ScriptingObjectNew(common.collision);
    SetField(result, common.collision, "m_RelativeVelocity", relativeVelocity, sizeof(relativeVelocity));
    SetField(result, common.collision, "m_Rigidbody", &rigidbody, sizeof(rigidbody));
    SetField(result, common.collision, "m_Collider", &collider, sizeof(collider));
    SetField(result, common.collision, "m_Contacts", &contacts, sizeof(contacts));
    return result;
}

namespace
{
// The managed ContactPoint2D's fields, in their declared order.
struct ScriptingContactPoint2D
{
    float point[2];
    float normal[2];
    // These are object references, not instance ids as in the 3D struct, so the managed array
    // itself keeps both wrappers reachable.
    ScriptingObject* otherCollider;
    ScriptingObject* collider;
};
}  // namespace

ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D& collision)
{
    // With swap set side A receives, so the other side is B and the vectors,
    // stored from A towards B, turn round.
    const bool swap = collision.swap != 0;
    // One factor turns velocity and normal together: with swap set, a normal of (0, 1) is handed
    // over as (0, -1).
    const float sign = swap ? -1.0f : 1.0f;
    ScriptingObject* rigidbody = WrapperOf(swap ? collision.rigidbodyB : collision.rigidbodyA);
    ScriptingObject* other = WrapperOf(swap ? collision.colliderB : collision.colliderA);
    ScriptingObject* receiving = WrapperOf(swap ? collision.colliderA : collision.colliderB);
    const float relativeVelocity[2] = {collision.relativeVelocity[0] * sign, collision.relativeVelocity[1] * sign};
    // Reduced to exactly one byte of 0 or 1, the form of a managed boolean field.
    const uint8_t enabled = collision.enabled != 0 ? 1 : 0;

    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (common.collision2D == nullptr || common.contactPoint2D == nullptr)
        return nullptr;
    // Clamped to 0 through 2 before it sizes the array and bounds the loop: -1 gives 0 and 5 gives
    // 2.
    const int32_t pointCount = collision.pointCount < 0 ? 0 : collision.pointCount > 2 ? 2 : collision.pointCount;
    ScriptingArray* contacts =
        ScriptingArrayNew(common.contactPoint2D, sizeof(ScriptingContactPoint2D), (size_t)pointCount);
    for (int32_t k = 0; k < pointCount; ++k)
    {
        ScriptingContactPoint2D point;
        point.point[0] = collision.points[k][0];
        point.point[1] = collision.points[k][1];
        // The collision has a single normal, so every point repeats it.
        point.normal[0] = collision.normal[0] * sign;
        point.normal[1] = collision.normal[1] * sign;
        point.otherCollider = other;
        point.collider = receiving;
        std::memcpy(ScriptingArrayElementAddress(contacts, (size_t)k, sizeof(ScriptingContactPoint2D)), &point,
                    sizeof(point));
    }

    ScriptingObject* result = ScriptingObjectNew(common.collision2D);
    SetField(result, common.collision2D, "m_Rigidbody", &rigidbody, sizeof(rigidbody));
    SetField(result, common.collision2D, "m_Collider", &other, sizeof(other));
    SetField(result, common.collision2D, "m_Contacts", &contacts, sizeof(contacts));
    SetField(result, common.collision2D, "m_RelativeVelocity", relativeVelocity, sizeof(relativeVelocity));
    SetField(result, common.collision2D, "m_Enabled", &enabled, sizeof(enabled));
    return result;
}

namespace
{
class ScriptCollisionConverter final : public IScriptCollisionConverter
{
public:
    ScriptingObject* ConvertCollision(const PhysicsCollision& collision) override
    {
        return ConvertCollisionToScript(collision);
    }
    ScriptingObject* ConvertCollision2D(const PhysicsCollision2D& collision) override
    {
        return ConvertCollision2DToScript(collision);
    }
};

// Static storage keeps the registered address valid between install and remove.
ScriptCollisionConverter s_Converter;
}  // namespace

void InstallScriptCollisionConverter()
{
    SetModuleInterface<IScriptCollisionConverter>(&s_Converter);
}

void RemoveScriptCollisionConverter()
{
    // Passes the same address that was installed.
    ClearModuleInterface<IScriptCollisionConverter>(&s_Converter);
}
