#pragma once

#include <cstdint>

namespace Vantu
{
class Component;
}
struct ScriptingObject;

// The collision record the physics module's contact report builds and sends
// with "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit": first to
// side 0 with flipped clear, then to side 1 with flipped set. It lives here,
// beside the physics interface, so that the script side can read what the
// physics module writes without either including the other.

// One contact of the pair, in report order.
struct PhysicsContact
{
    PhysicsContact* next;
    PhysicsContact* previous;
    // Null when that side's shape was removed.
    Vantu::Component* collider[2];
    float point[3];
    float normal[3];
    float separation;
};

struct PhysicsCollision
{
    int32_t pairEventFlags;
    // Zero while delivered to side 0, non-zero while delivered to side 1.
    uint8_t flipped;
    // Null for a side without a rigidbody.
    Vantu::Component* rigidbody[2];
    Vantu::Component* collider[2];
    // Side 0's velocity minus side 1's.
    float relativeVelocity[3];
    // A doubly linked list of contactCount entries.
    PhysicsContact* firstContact;
    int32_t contactCount;
    // The sum of the contacts' impulses (normal times impulse), zero when
    // the step gave none.
    float totalImpulse[3] = {0.0f, 0.0f, 0.0f};
};

// The 2D physics module's record of one touching pair of colliders, as it
// sends it with "OnCollisionEnter2D", "OnCollisionStay2D" and
// "OnCollisionExit2D": swap is set while side A's objects receive it.
struct PhysicsCollision2D
{
    // Null for a side on the static ground body.
    Vantu::Component* rigidbodyA;
    Vantu::Component* rigidbodyB;
    Vantu::Component* colliderA;
    Vantu::Component* colliderB;
    int32_t pointCount;
    int32_t touchCount;
    // From A towards B.
    float normal[2];
    float points[2][2];
    float separations[2];
    // B's velocity minus A's at the first contact point.
    float relativeVelocity[2];
    // 0 dead, 1 entered, 2 exited, 3 staying, 4 kept across a re-creation.
    int32_t state;
    uint8_t swap;
    uint8_t isTrigger;
    uint8_t delivered;
    uint8_t enabled;
};

// The script side's builder of the managed "Collision" a script's collision
// message receives. The physics module runs it for its IPhysics conversion:
// the module owns the record, but only the script runtime can make managed
// objects. The script runtime registers it (SetModuleInterface) when its
// assemblies are open and clears it when it stops.
class IScriptCollisionConverter
{
public:
    virtual ScriptingObject* ConvertCollision(const PhysicsCollision& collision) = 0;
    // The managed "Collision2D" as the receiving side sees the 2D record.
    virtual ScriptingObject* ConvertCollision2D(const PhysicsCollision2D& collision) = 0;

protected:
    ~IScriptCollisionConverter() = default;
};
