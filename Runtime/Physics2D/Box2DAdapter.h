#pragma once

// The one way into the 2D simulation library. The rest of the module works
// with these calls and never sees the library's headers: every call checks
// what the library would assert on (a world locked in its step, values that
// are not finite, shapes that would degenerate) and refuses instead, because
// the library's assertions end the process.

#include <cstdint>

#include "Runtime/Math/Vector2.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;
class b2Contact;
class b2Shape;
struct b2Transform;
class Collider2D;
class Joint2D;
class Rigidbody2D;

namespace Box2DAdapter
{
// The library's overlap test of two shape children at their transforms, with
// the same answer. A circle against a circle or a polygon is decided here
// when it lies clearly inside or clearly outside the library's tolerance;
// near that boundary, and for every other pair of shapes, the library decides.
bool TestShapeOverlap(const b2Shape* shapeA, int childA, const b2Shape* shapeB, int childB, const b2Transform& xfA,
                      const b2Transform& xfB);

// The eleven tuning values of the 2D settings, in their stored order.
enum TuningValue
{
    kVelocityThreshold,
    kMaxLinearCorrection,
    kMaxAngularCorrection,
    kMaxTranslation,
    kMaxRotation,
    kPolygonRadius,
    kBaumgarte,
    kTimeOfImpactBaumgarte,
    kTimeToSleep,
    kLinearSleepTolerance,
    kAngularSleepTolerance,
    kTuningValueCount
};

// The library keeps all but two tuning values as constants of its build: the
// velocity threshold goes into every fixture and the polygon radius into every
// shape as they are built; the others stay at the library's values.
bool IsTuningValueHonoured(TuningValue value);
// The value the library runs with (angles in radians).
float GetLibraryTuningValue(TuningValue value);
// Takes the settings' values (angles in radians). The velocity threshold also
// reaches every fixture of the world that exists.
void ApplyTuning(b2World* world, const float (&values)[kTuningValueCount]);
float GetVelocityThreshold();
float GetPolygonRadius();

// World and ground body.
b2World* CreateWorld(Vector2f gravity);
b2Body* CreateGroundBody(b2World* world);
// The ground body is destroyed with the world. Refused while the world steps.
bool DestroyWorld(b2World* world, b2Body* groundBody);
void SetGravity(b2World* world, Vector2f gravity);
Vector2f GetGravity(const b2World* world);
// Wakes every sleeping dynamic body whose gravity scale is not 0.
void WakeBodiesAffectedByGravity(b2World* world);
bool IsLocked(const b2World* world);
int GetBodyCount(const b2World* world);
int GetJointCount(const b2World* world);
// Refused (false) while the world steps or for a time step that is not finite.
bool Step(b2World* world, float timeStep, int velocityIterations, int positionIterations);

// Bodies.
struct BodySettings
{
    bool kinematic = false;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float gravityScale = 1.0f;
    bool fixedRotation = false;
    bool bullet = false;
    bool allowSleep = true;
    bool awake = true;
    Vector2f position = Vector2f(0.0f, 0.0f);
    float angle = 0.0f;
    Rigidbody2D* owner = nullptr;
};
// Null while the world steps.
b2Body* CreateBody(b2World* world, const BodySettings& settings);
bool DestroyBody(b2Body* body);
b2World* GetBodyWorld(const b2Body* body);
Rigidbody2D* GetBodyOwner(const b2Body* body);
void GetPose(const b2Body* body, Vector2f& position, float& angle);
bool SetPose(b2Body* body, Vector2f position, float angle);
bool IsAwake(const b2Body* body);
void SetAwake(b2Body* body, bool awake);
bool IsEnabled(const b2Body* body);
// Both in one read, for the per-frame pass over every interpolating body.
bool IsEnabledAndAwake(const b2Body* body);
bool IsDynamic(const b2Body* body);
bool IsStatic(const b2Body* body);
bool SetKinematic(b2Body* body, bool kinematic);
Vector2f GetLinearVelocity(const b2Body* body);
void SetLinearVelocity(b2Body* body, Vector2f velocity);
float GetAngularVelocity(const b2Body* body);
void SetAngularVelocity(b2Body* body, float velocity);
float GetAngularDamping(const b2Body* body);
void SetLinearDamping(b2Body* body, float damping);
void SetAngularDamping(b2Body* body, float damping);
float GetGravityScale(const b2Body* body);
void SetGravityScale(b2Body* body, float scale);
void SetFixedRotation(b2Body* body, bool fixed);
void SetBullet(b2Body* body, bool bullet);
void SetSleepingAllowed(b2Body* body, bool allowed);
void ApplyForceToCenter(b2Body* body, Vector2f force);
void ApplyLinearImpulseToCenter(b2Body* body, Vector2f impulse);
void ApplyTorque(b2Body* body, float torque);
void ApplyAngularImpulse(b2Body* body, float impulse);
float GetMass(const b2Body* body);
float GetInertia(const b2Body* body);
Vector2f GetLocalCenter(const b2Body* body);
bool HasFixtures(const b2Body* body);
bool HasJoints(const b2Body* body);
// The distinct colliders that own fixtures on the body, each once; returns
// how many were written (at most capacity) and the total in count.
int GetFixtureOwners(const b2Body* body, Collider2D** owners, int capacity);
// A dynamic body's mass is the given one whatever its fixtures; its centre and
// inertia come from the fixtures that are not sensors, each at density 1,
// scaled to that mass. Without such fixtures the centre is the body's origin
// and the inertia 1; a fixed angle gives no inertia. Other bodies keep none.
void ApplyMass(b2Body* body, float mass, bool fixedRotation);

// Segment ends closer than this are refused, as the library would assert.
const float kMinimumEdgeLengthSquared = 5.0249997e-5f;

// Fixtures.
struct ShapeDefinition
{
    enum Kind
    {
        kPolygon,
        kCircle,
        // A two-sided segment from points[0] to points[1].
        kEdge
    };
    Kind kind = kPolygon;
    Vector2f points[8];
    int pointCount = 0;
    Vector2f centre = Vector2f(0.0f, 0.0f);
    float radius = 0.0f;
};
struct FixtureSettings
{
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    Collider2D* owner = nullptr;
};
// Null when the world steps or the shape is not one the library can build.
b2Fixture* CreateFixture(b2Body* body, const ShapeDefinition& shape, const FixtureSettings& settings);
bool DestroyFixture(b2Fixture* fixture);
// Grows whenever a fixture of a static body may have come, gone or moved
// (and with every world): while it stays the same, the static fixtures and
// their boxes are those last seen.
uint32_t GetStaticChangeCount();
// Runs before each fixture goes, also with its body.
void SetFixtureDestroyedHook(void (*hook)(b2Fixture* fixture));
// Runs after each trigger fixture is made.
void SetSensorCreatedHook(void (*hook)(b2Fixture* fixture));
b2Body* GetFixtureBody(const b2Fixture* fixture);
Collider2D* GetFixtureOwner(const b2Fixture* fixture);
bool IsSensor(const b2Fixture* fixture);
float GetFriction(const b2Fixture* fixture);
float GetRestitution(const b2Fixture* fixture);
float GetRestitutionThreshold(const b2Fixture* fixture);
// The built shape: kind, radius and (for polygons) the points in body space.
ShapeDefinition GetFixtureShape(const b2Fixture* fixture);
void Refilter(b2Fixture* fixture);
bool TestPoint(const b2Fixture* fixture, Vector2f worldPoint);

// Joints. The library's distance joint carries both the rigid rod and the
// rope (a maximum only) and the spring; springs and the wheel's suspension
// take their stiffness from the two bodies' masses when they are made.
struct JointDefinition
{
    enum Kind
    {
        // Held at length.
        kRigidDistance,
        // Held no farther than length.
        kMaximumDistance,
        // A spring towards length at frequency and damping ratio; a frequency
        // of 0 is a rigid rod.
        kSpring,
        kRevolute,
        kPrismatic,
        kWheel
    };
    Kind kind = kRigidDistance;
    Joint2D* owner = nullptr;
    bool collideConnected = false;
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float length = 1.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    // Radians; revolute and prismatic.
    float referenceAngle = 0.0f;
    // Prismatic and wheel.
    Vector2f localAxisA = Vector2f(1.0f, 0.0f);
    bool enableLimit = false;
    // Radians for the revolute joint, distances for the prismatic one.
    float lower = 0.0f;
    float upper = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    // A torque for the revolute and wheel joints, a force for the prismatic.
    float maxMotorForce = 0.0f;
};
// What a made joint holds, read back from the library.
struct JointState
{
    int libraryType = 0;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float length = 0.0f;
    float minLength = 0.0f;
    float maxLength = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float referenceAngle = 0.0f;
    Vector2f localAxisA = Vector2f(0.0f, 0.0f);
    bool enableLimit = false;
    float lower = 0.0f;
    float upper = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorForce = 0.0f;
};
// The library's joint type numbers, as JointState reports them.
enum LibraryJointType
{
    kLibraryRevoluteJoint = 1,
    kLibraryPrismaticJoint = 2,
    kLibraryDistanceJoint = 3,
    kLibraryWheelJoint = 7
};
// Null while the world steps, for two bodies that are one, or for values that
// are not finite. Wakes both bodies.
b2Joint* CreateJoint(b2World* world, b2Body* bodyA, b2Body* bodyB, const JointDefinition& definition);
bool DestroyJoint(b2Joint* joint);
Joint2D* GetJointOwner(const b2Joint* joint);
float GetReferenceAngle(const b2Joint* joint);
JointState GetJointState(const b2Joint* joint);
// The owners of the joints attached to the body, each once; returns how many
// were written (at most capacity).
int GetJointOwners(const b2Body* body, Joint2D** owners, int capacity);
// Runs for each joint the library frees with one of its bodies, and for every
// joint left when a world goes.
void SetJointDestroyedHook(void (*hook)(b2Joint* joint));

// What the effectors use of bodies, fixtures and contacts. Forces and
// impulses act on dynamic bodies only and wake them; values that are not
// finite are ignored.
void ApplyForce(b2Body* body, Vector2f force, Vector2f point);
void ApplyLinearImpulse(b2Body* body, Vector2f impulse, Vector2f point);
Vector2f GetWorldCenter(const b2Body* body);
Vector2f GetPosition(const b2Body* body);
float GetAngle(const b2Body* body);
// The centre of the fixture's box for one child of its shape.
Vector2f GetFixtureCentre(const b2Fixture* fixture, int child);
b2Fixture* GetContactFixture(const b2Contact* contact, bool fixtureA);
int GetContactChildIndex(const b2Contact* contact, bool fixtureA);
struct ContactManifold
{
    int pointCount = 0;
    // From fixture A towards fixture B.
    Vector2f normal = Vector2f(0.0f, 0.0f);
    Vector2f points[2] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
};
ContactManifold GetWorldManifold(const b2Contact* contact);
void SetContactFriction(b2Contact* contact, float friction);
void SetContactRestitution(b2Contact* contact, float restitution);
// Back to the mixed values of the two fixtures.
void ResetContactFriction(b2Contact* contact);
void ResetContactRestitution(b2Contact* contact);
float GetContactFriction(const b2Contact* contact);
float GetContactRestitution(const b2Contact* contact);

// Queries, refused while the world steps or for points that are not finite.
// The ray report returns what the library's ray callback does: -1 skips the
// fixture, 0 ends the cast, a fraction shortens it, 1 goes on.
typedef float (*RayReport)(void* context, b2Fixture* fixture, Vector2f point, Vector2f normal, float fraction);
bool RayCast(b2World* world, Vector2f start, Vector2f end, RayReport report, void* context);
// Every fixture whose box meets the box; false from the report stops.
typedef bool (*FixtureReport)(void* context, b2Fixture* fixture);
bool QueryBox(b2World* world, Vector2f lower, Vector2f upper, FixtureReport report, void* context);
}  // namespace Box2DAdapter

// Whether the points make a convex polygon the library builds as it is: 3 to
// 8 points that keep at least three after welding those closer than 0.05,
// with a hull of 3 to 8 points, edges longer than the float epsilon and an
// area above it.
bool IsValidPolygon(const Vector2f* points, int count);
