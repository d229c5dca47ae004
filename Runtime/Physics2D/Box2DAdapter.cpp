/*
 * Stands between the engine and Box2D: engine values are converted and checked, then passed on,
 * and library objects go back to the engine as pointers whose user data leads to their owner.
 * Creating or destroying bodies, fixtures and joints is refused while the world is locked, as it
 * is during a step. Hooks let the engine drop its pointers before fixtures and joints are freed,
 * and a counter moves when static geometry changes. The tuning values, hooks and counter are
 * file-wide, so several worlds share them.
 */
#include "Runtime/Physics2D/Box2DAdapter.h"

#include <box2d/box2d.h>

#include <cmath>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The two values the library reads per fixture and per shape, which the
// settings may change.
float g_VelocityThreshold = 1.0f;
// Read when a polygon or edge is built, so shapes that already exist keep the radius they were
// given.
float g_PolygonRadius = b2_polygonRadius;
// Each hook is a single slot: setting it replaces the previous one and null turns it off. This one
// runs before the fixture is freed, so the receiver can still read it.
void (*g_FixtureDestroyedHook)(b2Fixture*) = nullptr;
// Runs once the sensor is attached to its body, and not when building it failed.
void (*g_SensorCreatedHook)(b2Fixture*) = nullptr;
// Reports joints that die along with a body or a world. DestroyJoint does not call it, since there
// the caller asked for the removal.
void (*g_JointDestroyedHook)(b2Joint*) = nullptr;
// Also moves when a world is made or destroyed. Being unsigned, it wraps to 0 on overflow.
uint32_t g_StaticChanges = 0;

// Has to run before the change: afterwards the body may be freed or have another type.
void NoteIfStatic(const b2Body* body)
{
    if (body->GetType() == b2_staticBody)
        ++g_StaticChanges;
}

// The library frees a body's joints with the body; their owners must hear of
// it or they would keep a freed joint.
class JointGoodbyes final : public b2DestructionListener
{
public:
    // Called by the library from inside DestroyBody, while the joint can still be read.
    void SayGoodbye(b2Joint* joint) override
    {
        if (g_JointDestroyedHook != nullptr)
            g_JointDestroyedHook(joint);
    }
    // Nothing to do, because DestroyBody in this adapter reports the fixtures itself before it
    // calls the library.
    void SayGoodbye(b2Fixture*) override {}
};
// Worlds keep a pointer to this listener, so it has static lifetime and outlasts each of them.
JointGoodbyes g_JointGoodbyes;

bool IsFinite(float value)
{
    return std::isfinite(value);
}

bool IsFinite(Vector2f value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

bool IsFinite(const b2Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

b2Vec2 ToBox2D(Vector2f value)
{
    return b2Vec2(value.x, value.y);
}

Vector2f FromBox2D(const b2Vec2& value)
{
    return Vector2f(value.x, value.y);
}

// Damping the library accepts: finite and not negative.
float SafeDamping(float value)
{
    // Both -0.5 and NaN come out as 0, so a bad setting means no damping.
    return IsFinite(value) && value > 0.0f ? value : 0.0f;
}

// Box2D locks its world while it steps and runs contact callbacks, and it asserts on structural
// changes made then. Callers must be ready for a refusal.
bool CanChange(const b2Body* body)
{
    return body != nullptr && !body->GetWorld()->IsLocked();
}

// The library's own centroid sum, with its reference point at the first
// vertex: its assertion reads this area, not ours.
float LibraryPolygonArea(const Vector2f* hull, int count)
{
    float area = 0.0f;
    // Measuring from the first vertex changes the rounding: far from the origin the plain products
    // of IsValidHull can lose a small area that survives here, so the two results may differ.
    const Vector2f s = hull[0];
    for (int i = 0; i < count; ++i)
    {
        const Vector2f p2 = Vector2f(hull[i].x - s.x, hull[i].y - s.y);
        const Vector2f& next = hull[i + 1 < count ? i + 1 : 0];
        const Vector2f p3 = Vector2f(next.x - s.x, next.y - s.y);
        // For (10, 10), (12, 10), (10, 12) the offsets are (0, 0), (2, 0), (0, 2). Only the middle
        // term counts, 0.5 * 2 * 2, which gives an area of 2.
        area += 0.5f * (p2.x * p3.y - p2.y * p3.x);
    }
    return area;
}

// Welds and wraps the points the way the library's polygon builder does;
// returns the hull size, or 0 when no valid hull results.
int BuildHull(const Vector2f* points, int count, Vector2f (&hull)[8])
{
    // Eight is the size of the arrays here and in the callers.
    if (points == nullptr || count < 3 || count > 8)
        return 0;
    Vector2f kept[8];
    int keptCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!IsFinite(points[i]))
            return 0;
        bool unique = true;
        for (int j = 0; j < keptCount && unique; ++j)
        {
            const float dx = points[i].x - kept[j].x;
            const float dy = points[i].y - kept[j].y;
            // The comparison is between squares, so a point nearer than 0.05 to a kept one is
            // dropped: at a distance of 0.04 the sum is 0.0016, below 0.0025.
            unique = dx * dx + dy * dy >= 0.0025f;
        }
        if (unique)
            kept[keptCount++] = points[i];
    }
    // Welding may have left too few points, even if three or more came in.
    if (keptCount < 3)
        return 0;

    // The rightmost point, and the lowest of those on a tie, is certain to be a hull corner, so
    // the wrap can start and end there.
    int start = 0;
    for (int i = 1; i < keptCount; ++i)
    {
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    }
    int hullIndices[9];
    int hullCount = 0;
    int current = start;
    for (;;)
    {
        // More than 8 hull points cannot be built, and a wrap that never
        // returns to its start must not loop for ever.
        if (hullCount == 8)
            return 0;
        hullIndices[hullCount++] = current;
        int end = 0;
        for (int j = 1; j < keptCount; ++j)
        {
            // The candidate is still the current point and gives no direction, so the next point
            // replaces it without a test.
            if (end == current)
            {
                end = j;
                continue;
            }
            const Vector2f r = Vector2f(kept[end].x - kept[current].x, kept[end].y - kept[current].y);
            const Vector2f v = Vector2f(kept[j].x - kept[current].x, kept[j].y - kept[current].y);
            const float cross = r.x * v.y - r.y * v.x;
            // A negative cross product means that j lies to the right of the candidate edge. From
            // (0, 0) with candidate (1, 1), the point (1, 0) gives -1 and takes over. What remains
            // has the other points on its left, so the hull runs counter-clockwise.
            if (cross < 0.0f)
                end = j;
            // Of points on one line the farthest wins, which leaves the ones in between out of the
            // hull.
            if (cross == 0.0f && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y)
                end = j;
        }
        current = end;
        if (end == start)
            break;
    }
    // Points on a single line end here: (0, 0), (1, 0), (2, 0) wrap from one end to the other and
    // back, a hull of 2.
    if (hullCount < 3)
        return 0;
    for (int i = 0; i < hullCount; ++i)
        hull[i] = kept[hullIndices[i]];
    return hullCount;
}

// Expects counter-clockwise order, as BuildHull produces it; a clockwise outline has a negative
// area and is refused.
bool IsValidHull(const Vector2f* hull, int count)
{
    const float kEpsilon = 1.1920929e-7f;
    float area = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[i + 1 < count ? i + 1 : 0];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        // Written as a negated comparison so that NaN is refused as well as an edge with almost no
        // length.
        if (!(dx * dx + dy * dy > kEpsilon * kEpsilon))
            return false;
        // Each term is twice a signed triangle area. The unit square from the origin sums to 2,
        // which is halved to 1 below.
        area += a.x * b.y - a.y * b.x;
    }
    area *= 0.5f;
    // Finite but huge coordinates can overflow the products, so the sum is tested too.
    if (!IsFinite(area))
        return false;
    return area > kEpsilon;
}
}  // namespace

// BuildFixture makes the same two tests and adds LibraryPolygonArea, so a polygon accepted here
// can still be refused there.
bool IsValidPolygon(const Vector2f* points, int count)
{
    Vector2f hull[8];
    const int hullCount = BuildHull(points, count, hull);
    return hullCount != 0 && IsValidHull(hull, hullCount);
}

namespace
{
// The library's distance runs in world coordinates and so errs by a few units
// of the last place of those coordinates; a decision made here keeps this far
// from the boundary (plus a part in 10^5 of the largest coordinate).
float OverlapMargin(const b2Vec2& a, const b2Vec2& b)
{
    const float extent = std::fmax(std::fmax(std::fabs(a.x), std::fabs(a.y)), std::fmax(std::fabs(b.x), std::fabs(b.y)));
    // Float spacing grows with the size of the coordinates, hence the second term. With a largest
    // coordinate of 500 the margin is 0.001 + 0.005 = 0.006.
    return 1e-3f + 1e-5f * extent;
}

// 1 when the squared distance is clearly within reach, 0 when clearly out of
// it, -1 when the library must decide.
int DecideBySquaredDistance(float distanceSquared, float reach, float margin)
{
    // With reach 1 and margin 0.01, a distance of 0.98 is decided as 1, a distance of 1.02 as 0,
    // and one of exactly 1 is left to the library.
    const float inner = reach - margin;
    // The sign has to be tested first, because squaring a negative inner reach would make it look
    // like a real one.
    if (inner > 0.0f && distanceSquared < inner * inner)
        return 1;
    const float outer = reach + margin;
    if (distanceSquared > outer * outer)
        return 0;
    // A NaN distance also ends here, since both comparisons are false for it.
    return -1;
}

float SquaredDistanceToSegment(const b2Vec2& point, const b2Vec2& from, const b2Vec2& to)
{
    const b2Vec2 edge = to - from;
    const b2Vec2 offset = point - from;
    const float length = b2Dot(edge, edge);
    // The value called length is the squared length, so the division gives a fraction along the
    // edge: 0 at its start, 1 at its end. An edge of no length uses its start point.
    float along = length > 0.0f ? b2Dot(offset, edge) / length : 0.0f;
    // Beyond either end the nearest point of the segment is that end.
    along = along < 0.0f ? 0.0f : (along > 1.0f ? 1.0f : along);
    const b2Vec2 closest = from + along * edge;
    return b2DistanceSquared(point, closest);
}

// A circle's centre against a polygon's core, in the polygon's frame.
int DecideCirclePolygon(const b2CircleShape& circle, const b2Transform& circleTransform, const b2PolygonShape& polygon,
                        const b2Transform& polygonTransform)
{
    const b2Vec2 world = b2Mul(circleTransform, circle.m_p);
    // The margin comes from the world positions, because that is where the rounding it covers
    // takes place.
    const float margin = OverlapMargin(world, polygonTransform.p);
    // Moving the centre into the polygon's frame lets the stored vertices and normals be used as
    // they are; distances do not change under rotation and translation.
    const b2Vec2 centre = b2MulT(polygonTransform, world);
    const int count = polygon.m_count;
    bool inside = true;
    for (int i = 0; i < count; ++i)
    {
        // The normals point outwards, so being in front of one side is enough to be outside a
        // convex polygon.
        if (b2Dot(polygon.m_normals[i], centre - polygon.m_vertices[i]) > 0.0f)
        {
            inside = false;
            break;
        }
    }
    const float reach = circle.m_radius + polygon.m_radius;
    // A centre inside has distance 0, so only the reach matters. Far from the origin the margin
    // can exceed a small reach, and then the library decides.
    if (inside)
        return reach > margin ? 1 : -1;
    // From outside, the nearest point of the polygon lies on its outline, so the edges alone are
    // enough.
    float nearest = b2_maxFloat;
    for (int i = 0; i < count; ++i)
        nearest = std::fmin(nearest, SquaredDistanceToSegment(centre, polygon.m_vertices[i],
                                                              polygon.m_vertices[i + 1 < count ? i + 1 : 0]));
    return DecideBySquaredDistance(nearest, reach, margin);
}

// Handles circle pairs and circle with polygon, which have one child each, so no child index is
// needed. Other pairs return -1.
int DecideDirectly(const b2Shape* shapeA, const b2Transform& xfA, const b2Shape* shapeB, const b2Transform& xfB)
{
    const b2Shape::Type typeA = shapeA->GetType();
    const b2Shape::Type typeB = shapeB->GetType();
    if (typeA == b2Shape::e_circle && typeB == b2Shape::e_circle)
    {
        const auto* a = static_cast<const b2CircleShape*>(shapeA);
        const auto* b = static_cast<const b2CircleShape*>(shapeB);
        const b2Vec2 centreA = b2Mul(xfA, a->m_p);
        const b2Vec2 centreB = b2Mul(xfB, b->m_p);
        return DecideBySquaredDistance(b2DistanceSquared(centreA, centreB), a->m_radius + b->m_radius,
                                       OverlapMargin(centreA, centreB));
    }
    if (typeA == b2Shape::e_circle && typeB == b2Shape::e_polygon)
        return DecideCirclePolygon(*static_cast<const b2CircleShape*>(shapeA), xfA,
                                   *static_cast<const b2PolygonShape*>(shapeB), xfB);
    // Overlap is symmetric, so the arguments are swapped, each shape together with its transform.
    if (typeA == b2Shape::e_polygon && typeB == b2Shape::e_circle)
        return DecideCirclePolygon(*static_cast<const b2CircleShape*>(shapeB), xfB,
                                   *static_cast<const b2PolygonShape*>(shapeA), xfA);
    return -1;
}
}  // namespace

namespace Box2DAdapter
{
bool TestShapeOverlap(const b2Shape* shapeA, int childA, const b2Shape* shapeB, int childB, const b2Transform& xfA,
                      const b2Transform& xfB)
{
    // The cheap test runs first and answers the clear cases. Close calls go to the library's
    // distance routine, so borderline results stay the library's own.
    const int decided = DecideDirectly(shapeA, xfA, shapeB, xfB);
    if (decided >= 0)
        return decided == 1;
    return b2TestOverlap(shapeA, childA, shapeB, childB, xfA, xfB);
}

bool IsTuningValueHonoured(TuningValue value)
{
    // These two are stored per fixture or per shape and can be set from outside. The others are
    // reported from the library's constants.
    return value == kVelocityThreshold || value == kPolygonRadius;
}

float GetLibraryTuningValue(TuningValue value)
{
    switch (value)
    {
        case kVelocityThreshold:
            return g_VelocityThreshold;
        case kMaxLinearCorrection:
            return b2_maxLinearCorrection;
        case kMaxAngularCorrection:
            return b2_maxAngularCorrection;
        case kMaxTranslation:
            return b2_maxTranslation;
        case kMaxRotation:
            return b2_maxRotation;
        case kPolygonRadius:
            return g_PolygonRadius;
        case kBaumgarte:
            return b2_baumgarte;
        case kTimeOfImpactBaumgarte:
            return b2_toiBaumgarte;
        case kTimeToSleep:
            return b2_timeToSleep;
        case kLinearSleepTolerance:
            return b2_linearSleepTolerance;
        case kAngularSleepTolerance:
            return b2_angularSleepTolerance;
        case kTuningValueCount:
            break;
    }
    // Reached for kTuningValueCount, which is a count and not a value, and for numbers outside the
    // enumeration.
    return 0.0f;
}

void ApplyTuning(b2World* world, const float (&values)[kTuningValueCount])
{
    // Each value is judged alone: a bad one keeps its former setting and does not hold back the
    // other.
    if (IsFinite(values[kVelocityThreshold]) && values[kVelocityThreshold] >= 0.0f)
        g_VelocityThreshold = values[kVelocityThreshold];
    if (IsFinite(values[kPolygonRadius]) && values[kPolygonRadius] >= 0.0f)
        g_PolygonRadius = values[kPolygonRadius];
    // Without a world the values are still stored, and fixtures built later pick them up.
    if (world == nullptr)
        return;
    // The threshold is copied into a fixture when it is built, so existing ones must be updated
    // one by one. The radius is not pushed to existing shapes.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(g_VelocityThreshold);
}

float GetVelocityThreshold()
{
    return g_VelocityThreshold;
}

float GetPolygonRadius()
{
    return g_PolygonRadius;
}

b2World* CreateWorld(Vector2f gravity)
{
    // Gravity that is not finite becomes zero here, since a new world has no earlier value to
    // keep.
    b2World* world = VANTU_NEW(b2World, kMemPhysics2D, IsFinite(gravity) ? ToBox2D(gravity) : b2Vec2(0.0f, 0.0f));
    // Set before the world has bodies, so a joint that goes with its body is reported from the
    // start.
    world->SetDestructionListener(&g_JointGoodbyes);
    ++g_StaticChanges;
    return world;
}

b2Body* CreateGroundBody(b2World* world)
{
    if (world == nullptr || world->IsLocked())
        return nullptr;
    // A default definition gives a static body at the origin with no owner, so GetBodyOwner
    // returns null for it.
    b2BodyDef definition;
    return world->CreateBody(&definition);
}

bool DestroyWorld(b2World* world, b2Body* groundBody)
{
    // No world counts as success, because there is nothing left to destroy.
    if (world == nullptr)
        return true;
    if (world->IsLocked())
        return false;
    // Joints tied to the ground body go with it and reach the hook through the listener. The loop
    // below then sees only the remaining ones, so a joint is not reported twice. The hook must not
    // free the joint, as its next pointer is read afterwards.
    if (groundBody != nullptr)
        world->DestroyBody(groundBody);
    // The world frees whatever joints are left without telling anyone.
    if (g_JointDestroyedHook != nullptr)
        for (b2Joint* joint = world->GetJointList(); joint != nullptr; joint = joint->GetNext())
            g_JointDestroyedHook(joint);
    VANTU_DELETE(world, kMemPhysics2D);
    ++g_StaticChanges;
    return true;
}

// A bad value leaves the present gravity in force. Sleeping bodies do not notice a change until
// WakeBodiesAffectedByGravity is called.
void SetGravity(b2World* world, Vector2f gravity)
{
    if (world != nullptr && IsFinite(gravity))
        world->SetGravity(ToBox2D(gravity));
}

Vector2f GetGravity(const b2World* world)
{
    return world != nullptr ? FromBox2D(world->GetGravity()) : Vector2f(0.0f, 0.0f);
}

void WakeBodiesAffectedByGravity(b2World* world)
{
    if (world == nullptr)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Static and kinematic bodies, and those with a gravity scale of 0, are left asleep
        // because gravity does not move them.
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
    }
}

bool IsLocked(const b2World* world)
{
    return world != nullptr && world->IsLocked();
}

int GetBodyCount(const b2World* world)
{
    return world != nullptr ? world->GetBodyCount() : 0;
}

int GetJointCount(const b2World* world)
{
    return world != nullptr ? world->GetJointCount() : 0;
}

bool Step(b2World* world, float timeStep, int velocityIterations, int positionIterations)
{
    // Refuses a nested step from within a callback, when the world is locked.
    if (world == nullptr || world->IsLocked() || !IsFinite(timeStep))
        return false;
    // The solver gets at least one iteration of each kind, so 0 or -3 becomes 1.
    world->Step(timeStep, velocityIterations < 1 ? 1 : velocityIterations,
                positionIterations < 1 ? 1 : positionIterations);
    return true;
}

b2Body* CreateBody(b2World* world, const BodySettings& settings)
{
    if (world == nullptr || world->IsLocked())
        return nullptr;
    b2BodyDef definition;
    // Static is not an option here; the body made by CreateGroundBody is static by default.
    definition.type = settings.kinematic ? b2_kinematicBody : b2_dynamicBody;
    // Bad settings are replaced one at a time instead of failing the call, so a body still comes
    // into being when one value is NaN.
    definition.position = IsFinite(settings.position) ? ToBox2D(settings.position) : b2Vec2(0.0f, 0.0f);
    definition.angle = IsFinite(settings.angle) ? settings.angle : 0.0f;
    definition.linearDamping = SafeDamping(settings.linearDamping);
    definition.angularDamping = SafeDamping(settings.angularDamping);
    definition.gravityScale = IsFinite(settings.gravityScale) ? settings.gravityScale : 0.0f;
    definition.fixedRotation = settings.fixedRotation;
    definition.bullet = settings.bullet;
    definition.allowSleep = settings.allowSleep;
    definition.awake = settings.awake;
    definition.enabled = true;
    // GetBodyOwner turns this number back into the pointer. The body does not own the object, so
    // the owner has to outlive it or destroy it first.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(settings.owner);
    return world->CreateBody(&definition);
}

bool DestroyBody(b2Body* body)
{
    if (!CanChange(body))
        return false;
    // The library frees the fixtures along with the body, so their receivers are told while the
    // list is still intact. Joints are reported later, from inside the library call.
    if (g_FixtureDestroyedHook != nullptr)
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            g_FixtureDestroyedHook(fixture);
    NoteIfStatic(body);
    body->GetWorld()->DestroyBody(body);
    return true;
}

b2World* GetBodyWorld(const b2Body* body)
{
    return body != nullptr ? const_cast<b2Body*>(body)->GetWorld() : nullptr;
}

Rigidbody2D* GetBodyOwner(const b2Body* body)
{
    return body != nullptr ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// Expects a body that is not null, unlike the getters below. The angle is in radians and is not
// wrapped to one turn.
void GetPose(const b2Body* body, Vector2f& position, float& angle)
{
    position = FromBox2D(body->GetPosition());
    angle = body->GetAngle();
}

bool SetPose(b2Body* body, Vector2f position, float angle)
{
    // Position and angle are applied together or not at all.
    if (!CanChange(body) || !IsFinite(position) || !IsFinite(angle))
        return false;
    NoteIfStatic(body);
    // The body jumps to its place without a sweep in between, and its velocity stays as it was.
    body->SetTransform(ToBox2D(position), angle);
    return true;
}

bool IsAwake(const b2Body* body)
{
    return body != nullptr && body->IsAwake();
}

void SetAwake(b2Body* body, bool awake)
{
    if (body != nullptr)
        body->SetAwake(awake);
}

bool IsEnabled(const b2Body* body)
{
    return body != nullptr && body->IsEnabled();
}

bool IsEnabledAndAwake(const b2Body* body)
{
    return body != nullptr && body->IsEnabled() && body->IsAwake();
}

bool IsDynamic(const b2Body* body)
{
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

bool IsStatic(const b2Body* body)
{
    return body != nullptr && body->GetType() == b2_staticBody;
}

bool SetKinematic(b2Body* body, bool kinematic)
{
    if (!CanChange(body))
        return false;
    // Looks at the type before the switch, so a static body that becomes movable is counted.
    NoteIfStatic(body);
    // The library recomputes the mass from the fixtures on a change of type, so ApplyMass has to
    // follow if the body is to keep its own mass.
    body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    return true;
}

Vector2f GetLinearVelocity(const b2Body* body)
{
    return body != nullptr ? FromBox2D(body->GetLinearVelocity()) : Vector2f(0.0f, 0.0f);
}

// A value that is not finite is ignored and the old velocity stays. A bad damping, in contrast, is
// replaced by 0.
void SetLinearVelocity(b2Body* body, Vector2f velocity)
{
    if (body != nullptr && IsFinite(velocity))
        body->SetLinearVelocity(ToBox2D(velocity));
}

float GetAngularVelocity(const b2Body* body)
{
    return body != nullptr ? body->GetAngularVelocity() : 0.0f;
}

void SetAngularVelocity(b2Body* body, float velocity)
{
    if (body != nullptr && IsFinite(velocity))
        body->SetAngularVelocity(velocity);
}

float GetAngularDamping(const b2Body* body)
{
    return body != nullptr ? body->GetAngularDamping() : 0.0f;
}

void SetLinearDamping(b2Body* body, float damping)
{
    if (body != nullptr)
        body->SetLinearDamping(SafeDamping(damping));
}

void SetAngularDamping(b2Body* body, float damping)
{
    if (body != nullptr)
        body->SetAngularDamping(SafeDamping(damping));
}

float GetGravityScale(const b2Body* body)
{
    return body != nullptr ? body->GetGravityScale() : 0.0f;
}

void SetGravityScale(b2Body* body, float scale)
{
    if (body != nullptr && IsFinite(scale))
        body->SetGravityScale(scale);
}

void SetFixedRotation(b2Body* body, bool fixed)
{
    // The library recomputes the mass from the fixtures here, which needs an
    // unlocked world; the caller puts its own mass back afterwards.
    if (CanChange(body))
        body->SetFixedRotation(fixed);
}

void SetBullet(b2Body* body, bool bullet)
{
    if (body != nullptr)
        body->SetBullet(bullet);
}

void SetSleepingAllowed(b2Body* body, bool allowed)
{
    if (body != nullptr)
        body->SetSleepingAllowed(allowed);
}

void ApplyForceToCenter(b2Body* body, Vector2f force)
{
    // The flag wakes a sleeping body, which would otherwise ignore the force. Forces add up until
    // the next step uses them.
    if (body != nullptr && IsFinite(force))
        body->ApplyForceToCenter(ToBox2D(force), true);
}

void ApplyLinearImpulseToCenter(b2Body* body, Vector2f impulse)
{
    // An impulse changes the velocity at once, without waiting for a step.
    if (body != nullptr && IsFinite(impulse))
        body->ApplyLinearImpulseToCenter(ToBox2D(impulse), true);
}

void ApplyTorque(b2Body* body, float torque)
{
    if (body != nullptr && IsFinite(torque))
        body->ApplyTorque(torque, true);
}

void ApplyAngularImpulse(b2Body* body, float impulse)
{
    if (body != nullptr && IsFinite(impulse))
        body->ApplyAngularImpulse(impulse, true);
}

float GetMass(const b2Body* body)
{
    return body != nullptr ? body->GetMass() : 0.0f;
}

float GetInertia(const b2Body* body)
{
    if (body == nullptr)
        return 0.0f;
    // The library answers about the body origin; ours is about the centre.
    const b2Vec2 centre = body->GetLocalCenter();
    // The parallel axis theorem: with mass 2, centre (3, 0) and 20 about the origin, the result is
    // 20 - 2 * 9 = 2.
    return body->GetInertia() - body->GetMass() * b2Dot(centre, centre);
}

Vector2f GetLocalCenter(const b2Body* body)
{
    return body != nullptr ? FromBox2D(body->GetLocalCenter()) : Vector2f(0.0f, 0.0f);
}

bool HasFixtures(const b2Body* body)
{
    return body != nullptr && body->GetFixtureList() != nullptr;
}

bool HasJoints(const b2Body* body)
{
    return body != nullptr && body->GetJointList() != nullptr;
}

// Gives the number of owners found, which can exceed the capacity and so shows that the array was
// too short. Owners beyond its end are not stored and cannot be recognised again, so the number is
// then an upper bound.
int GetFixtureOwners(const b2Body* body, Collider2D** owners, int capacity)
{
    int count = 0;
    if (body == nullptr)
        return 0;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        Collider2D* owner = GetFixtureOwner(fixture);
        if (owner == nullptr)
            continue;
        bool seen = false;
        for (int i = 0; i < count && i < capacity && !seen; ++i)
            seen = owners[i] == owner;
        if (seen)
            continue;
        if (count < capacity)
            owners[count] = owner;
        ++count;
    }
    return count;
}

// Spreads the given mass over the solid fixtures by area. It has to run again after fixtures
// change, since the centre and inertia come from the shapes present now.
void ApplyMass(b2Body* body, float mass, bool fixedRotation)
{
    if (!CanChange(body) || body->GetType() != b2_dynamicBody)
        return;
    float area = 0.0f;
    b2Vec2 weighted(0.0f, 0.0f);
    float originInertia = 0.0f;
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        // Sensors take up no mass, so they do not shift the centre either.
        if (fixture->IsSensor())
            continue;
        b2MassData part;
        // With density 1 the mass equals the area, and the inertia is about the body origin, so
        // the parts can simply be added.
        fixture->GetShape()->ComputeMass(&part, 1.0f);
        area += part.mass;
        weighted += part.mass * part.center;
        originInertia += part.I;
    }
    b2MassData data;
    // A dynamic body needs a positive mass; NaN, 0 and negative values become 1.
    data.mass = IsFinite(mass) && mass > 0.0f ? mass : 1.0f;
    data.center = b2Vec2(0.0f, 0.0f);
    // Stays in use when there is no solid area or when the computed inertia is not a positive
    // number.
    float centreInertia = 1.0f;
    if (area > 0.0f && IsFinite(area))
    {
        // Areas 1 at x = 0 and 3 at x = 4 give 12 / 4, a centre at x = 3.
        data.center = (1.0f / area) * weighted;
        // Moves the inertia to the centre, then scales it from area to mass. A unit square at (2,
        // 0) has 4 + 1/6 about the origin; minus 4 leaves 1/6, and a mass of 6 makes it 1.
        const float ownInertia = (originInertia - area * b2Dot(data.center, data.center)) * (data.mass / area);
        if (ownInertia > 0.0f && IsFinite(ownInertia))
            centreInertia = ownInertia;
    }
    if (!IsFinite(data.center))
        data.center = b2Vec2(0.0f, 0.0f);
    if (fixedRotation)
        data.I = 0.0f;
    else
    {
        // The library takes the inertia about the body origin and subtracts
        // the centre's share again; rounding must leave it positive there.
        const float shift = data.mass * b2Dot(data.center, data.center);
        data.I = centreInertia + shift;
        // With a shift of 1e9 neighbouring floats are 64 apart, so adding 1 is lost and the
        // difference is 0. Each attempt raises the sum slightly, and the count bounds the loop.
        for (int attempt = 0; attempt < 64 && !(data.I - shift > 0.0f); ++attempt)
            data.I = std::nextafter(data.I, INFINITY) + shift * 1e-6f;
        if (!(data.I - shift > 0.0f) || !IsFinite(data.I))
        {
            // As a last resort the centre moves to the origin, where there is no share to subtract
            // and the inertia stays positive.
            data.center = b2Vec2(0.0f, 0.0f);
            data.I = centreInertia;
        }
    }
    body->SetMassData(&data);
}

// Counts the change for static bodies on the way to the library, so the three shape branches need
// not do it themselves.
static b2Fixture* CreateNoted(b2Body* body, const b2FixtureDef& definition)
{
    NoteIfStatic(body);
    return body->CreateFixture(&definition);
}

// Returns null for a locked world or an unusable shape. The shapes are local variables, which
// works because the library clones the shape it is given.
static b2Fixture* BuildFixture(b2Body* body, const ShapeDefinition& shape, const FixtureSettings& settings)
{
    if (!CanChange(body))
        return nullptr;
    b2FixtureDef definition;
    definition.friction = IsFinite(settings.friction) ? settings.friction : 0.4f;
    definition.restitution = IsFinite(settings.restitution) ? settings.restitution : 0.0f;
    definition.restitutionThreshold = g_VelocityThreshold;
    // A density above 0 makes the library recompute the body's mass as the fixture is added, so
    // ApplyMass belongs after this. Sensors are given 0 and leave the mass alone.
    definition.density = settings.sensor ? 0.0f : settings.density;
    definition.isSensor = settings.sensor;
    definition.userData.pointer = reinterpret_cast<uintptr_t>(settings.owner);
    if (shape.kind == ShapeDefinition::kCircle)
    {
        // Tested before the library sees it; a radius of 0 is refused too.
        if (!IsFinite(shape.centre) || !IsFinite(shape.radius) || !(shape.radius > 0.0f))
            return nullptr;
        b2CircleShape circle;
        circle.m_p = ToBox2D(shape.centre);
        circle.m_radius = shape.radius;
        definition.shape = &circle;
        return CreateNoted(body, definition);
    }
    if (shape.kind == ShapeDefinition::kEdge)
    {
        const Vector2f delta = shape.points[1] - shape.points[0];
        // The negated comparison turns away a segment whose ends coincide or nearly do.
        if (!IsFinite(shape.points[0]) || !IsFinite(shape.points[1]) ||
            !(delta.x * delta.x + delta.y * delta.y > kMinimumEdgeLengthSquared))
            return nullptr;
        // The library's chains collide from one side only; a segment each
        // collides from both.
        b2EdgeShape edge;
        edge.SetTwoSided(ToBox2D(shape.points[0]), ToBox2D(shape.points[1]));
        edge.m_radius = g_PolygonRadius;
        definition.shape = &edge;
        return CreateNoted(body, definition);
    }
    Vector2f hull[8];
    const int hullCount = BuildHull(shape.points, shape.pointCount, hull);
    // The library asserts on degenerate polygons, so its result is worked out beforehand and
    // doubtful outlines are refused.
    if (hullCount == 0 || !IsValidHull(hull, hullCount) || !(LibraryPolygonArea(hull, hullCount) > b2_epsilon))
        return nullptr;
    b2Vec2 points[8];
    // The given points are passed on, not the hull, and the library wraps them itself. BuildHull
    // has already ensured that there are at most 8.
    for (int i = 0; i < shape.pointCount; ++i)
        points[i] = ToBox2D(shape.points[i]);
    b2PolygonShape polygon;
    polygon.Set(points, shape.pointCount);
    // Comes after the shape was constructed with the library's default radius, which this
    // replaces.
    polygon.m_radius = g_PolygonRadius;
    definition.shape = &polygon;
    return CreateNoted(body, definition);
}

b2Fixture* CreateFixture(b2Body* body, const ShapeDefinition& shape, const FixtureSettings& settings)
{
    // The hook waits for the finished fixture, so its receiver can read the body, shape and owner.
    b2Fixture* fixture = BuildFixture(body, shape, settings);
    if (fixture != nullptr && settings.sensor && g_SensorCreatedHook != nullptr)
        g_SensorCreatedHook(fixture);
    return fixture;
}

uint32_t GetStaticChangeCount()
{
    return g_StaticChanges;
}

void SetFixtureDestroyedHook(void (*hook)(b2Fixture* fixture))
{
    g_FixtureDestroyedHook = hook;
}

void SetSensorCreatedHook(void (*hook)(b2Fixture* fixture))
{
    g_SensorCreatedHook = hook;
}

bool DestroyFixture(b2Fixture* fixture)
{
    if (fixture == nullptr || !CanChange(fixture->GetBody()))
        return false;
    // The order matters: the receiver and the counter both need the fixture and its body, and
    // after the library call the pointer is dead.
    if (g_FixtureDestroyedHook != nullptr)
        g_FixtureDestroyedHook(fixture);
    NoteIfStatic(fixture->GetBody());
    fixture->GetBody()->DestroyFixture(fixture);
    return true;
}

b2Body* GetFixtureBody(const b2Fixture* fixture)
{
    return fixture != nullptr ? const_cast<b2Body*>(fixture->GetBody()) : nullptr;
}

Collider2D* GetFixtureOwner(const b2Fixture* fixture)
{
    return fixture != nullptr ? reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer)
                              : nullptr;
}

bool IsSensor(const b2Fixture* fixture)
{
    return fixture != nullptr && fixture->IsSensor();
}

float GetFriction(const b2Fixture* fixture)
{
    return fixture != nullptr ? fixture->GetFriction() : 0.0f;
}

float GetRestitution(const b2Fixture* fixture)
{
    return fixture != nullptr ? fixture->GetRestitution() : 0.0f;
}

float GetRestitutionThreshold(const b2Fixture* fixture)
{
    return fixture != nullptr ? fixture->GetRestitutionThreshold() : 0.0f;
}

ShapeDefinition GetFixtureShape(const b2Fixture* fixture)
{
    ShapeDefinition result;
    // A null fixture yields the default definition.
    if (fixture == nullptr)
        return result;
    const b2Shape* shape = fixture->GetShape();
    // For circles this is the real radius, for polygons and edges the thin skin set when they were
    // built.
    result.radius = shape->m_radius;
    if (shape->GetType() == b2Shape::e_circle)
    {
        result.kind = ShapeDefinition::kCircle;
        result.centre = FromBox2D(static_cast<const b2CircleShape*>(shape)->m_p);
    }
    else if (shape->GetType() == b2Shape::e_polygon)
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        // These are the library's hull points, which may be fewer than those passed to
        // CreateFixture and in another order.
        result.pointCount = polygon->m_count;
        for (int i = 0; i < polygon->m_count; ++i)
            result.points[i] = FromBox2D(polygon->m_vertices[i]);
        result.centre = FromBox2D(polygon->m_centroid);
    }
    else if (shape->GetType() == b2Shape::e_edge)
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        result.kind = ShapeDefinition::kEdge;
        result.pointCount = 2;
        result.points[0] = FromBox2D(edge->m_vertex1);
        result.points[1] = FromBox2D(edge->m_vertex2);
    }
    return result;
}

void Refilter(b2Fixture* fixture)
{
    // Existing contacts are checked against the filter again in a later step, not during this
    // call.
    if (fixture != nullptr)
        fixture->Refilter();
}

bool TestPoint(const b2Fixture* fixture, Vector2f worldPoint)
{
    return fixture != nullptr && IsFinite(worldPoint) && fixture->TestPoint(ToBox2D(worldPoint));
}
namespace
{
class RayCallback final : public b2RayCastCallback
{
public:
    RayReport report;
    void* context;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        // The returned number steers the library: -1 skips this fixture, 0 ends the ray, the
        // fraction shortens the ray to this hit, and 1 goes on unchanged.
        return report(context, fixture, FromBox2D(point), FromBox2D(normal), fraction);
    }
};

class BoxCallback final : public b2QueryCallback
{
public:
    FixtureReport report;
    void* context;
    // Returning false ends the query early.
    bool ReportFixture(b2Fixture* fixture) override { return report(context, fixture); }
};
}  // namespace

b2Joint* CreateJoint(b2World* world, b2Body* bodyA, b2Body* bodyB, const JointDefinition& definition)
{
    // A joint from a body to itself is refused, as the library asserts on it.
    if (world == nullptr || world->IsLocked() || bodyA == nullptr || bodyB == nullptr || bodyA == bodyB)
        return nullptr;
    const JointDefinition& d = definition;
    // Every number is tested whatever the kind, so a NaN in a field that this kind does not use
    // also prevents the joint.
    if (!IsFinite(d.localAnchorA) || !IsFinite(d.localAnchorB) || !IsFinite(d.length) || !IsFinite(d.frequency) ||
        !IsFinite(d.dampingRatio) || !IsFinite(d.referenceAngle) || !IsFinite(d.localAxisA) || !IsFinite(d.lower) ||
        !IsFinite(d.upper) || !IsFinite(d.motorSpeed) || !IsFinite(d.maxMotorForce))
        return nullptr;
    // Limits given the wrong way round are put in order, so 5 and -3 become -3 to 5, as the
    // library expects.
    const float lower = d.lower < d.upper ? d.lower : d.upper;
    const float upper = d.lower < d.upper ? d.upper : d.lower;
    // The library normalizes the axis; a zero one would divide by zero.
    b2Vec2 axis = d.localAxisA.x * d.localAxisA.x + d.localAxisA.y * d.localAxisA.y > 1e-12f ? ToBox2D(d.localAxisA)
                                                                                             : b2Vec2(1.0f, 0.0f);
    axis.Normalize();
    b2DistanceJointDef distance;
    b2RevoluteJointDef revolute;
    b2PrismaticJointDef prismatic;
    b2WheelJointDef wheel;
    // Starts at the distance definition, so the first three kinds need not set it.
    b2JointDef* common = &distance;
    switch (d.kind)
    {
        case JointDefinition::kRigidDistance:
        case JointDefinition::kMaximumDistance:
        case JointDefinition::kSpring:
            distance.localAnchorA = ToBox2D(d.localAnchorA);
            distance.localAnchorB = ToBox2D(d.localAnchorB);
            distance.length = d.length;
            // Equal limits make a rigid rod. With a minimum of 0 the bodies may come closer but
            // not drift apart beyond the length, like a rope.
            distance.minLength = d.kind == JointDefinition::kMaximumDistance ? 0.0f : d.length;
            distance.maxLength = d.length;
            distance.stiffness = 0.0f;
            distance.damping = 0.0f;
            // A spring with frequency 0 has no stiffness to hold it, so it keeps the equal limits
            // and acts as a rod.
            if (d.kind == JointDefinition::kSpring && d.frequency > 0.0f)
            {
                // Stiffness and damping are derived from the masses of the two bodies, so the
                // masses should be set first. A later change of mass does not alter a joint
                // already built.
                b2LinearStiffness(distance.stiffness, distance.damping, d.frequency, d.dampingRatio, bodyA, bodyB);
                // A spring stretches and compresses freely; only its
                // stiffness pulls it back to its length.
                distance.minLength = 0.0f;
                distance.maxLength = b2_maxFloat;
            }
            break;
        case JointDefinition::kRevolute:
            revolute.localAnchorA = ToBox2D(d.localAnchorA);
            revolute.localAnchorB = ToBox2D(d.localAnchorB);
            // Limits are measured from this angle. Handing in the saved one keeps them in place
            // when a joint is rebuilt with its bodies turned.
            revolute.referenceAngle = d.referenceAngle;
            revolute.enableLimit = d.enableLimit;
            revolute.lowerAngle = lower;
            revolute.upperAngle = upper;
            revolute.enableMotor = d.enableMotor;
            revolute.motorSpeed = d.motorSpeed;
            // One field of the definition serves as torque here and for the wheel, and as force
            // for the slider.
            revolute.maxMotorTorque = d.maxMotorForce;
            common = &revolute;
            break;
        case JointDefinition::kPrismatic:
            prismatic.localAnchorA = ToBox2D(d.localAnchorA);
            prismatic.localAnchorB = ToBox2D(d.localAnchorB);
            prismatic.localAxisA = axis;
            prismatic.referenceAngle = d.referenceAngle;
            prismatic.enableLimit = d.enableLimit;
            prismatic.lowerTranslation = lower;
            prismatic.upperTranslation = upper;
            prismatic.enableMotor = d.enableMotor;
            prismatic.motorSpeed = d.motorSpeed;
            prismatic.maxMotorForce = d.maxMotorForce;
            common = &prismatic;
            break;
        case JointDefinition::kWheel:
            wheel.localAnchorA = ToBox2D(d.localAnchorA);
            wheel.localAnchorB = ToBox2D(d.localAnchorB);
            wheel.localAxisA = axis;
            // Travel along the axis is held by the spring alone; the limits in the definition are
            // not used for a wheel.
            wheel.enableLimit = false;
            wheel.enableMotor = d.enableMotor;
            wheel.motorSpeed = d.motorSpeed;
            wheel.maxMotorTorque = d.maxMotorForce;
            b2LinearStiffness(wheel.stiffness, wheel.damping, d.frequency, d.dampingRatio, bodyA, bodyB);
            common = &wheel;
            break;
    }
    // The fields shared by the kinds are filled in once, through the base of whichever definition
    // was chosen.
    common->bodyA = bodyA;
    common->bodyB = bodyB;
    common->collideConnected = d.collideConnected;
    common->userData.pointer = reinterpret_cast<uintptr_t>(d.owner);
    b2Joint* joint = world->CreateJoint(common);
    if (joint == nullptr)
        return nullptr;
    // Sleeping bodies would not respond to the new joint until something else woke them.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);
    return joint;
}

// The owner is not told through the hook, so the caller has to clear its own pointer once this
// returns true.
bool DestroyJoint(b2Joint* joint)
{
    if (joint == nullptr || joint->GetBodyA()->GetWorld()->IsLocked())
        return false;
    joint->GetBodyA()->GetWorld()->DestroyJoint(joint);
    return true;
}

Joint2D* GetJointOwner(const b2Joint* joint)
{
    return joint != nullptr ? reinterpret_cast<Joint2D*>(const_cast<b2Joint*>(joint)->GetUserData().pointer) : nullptr;
}

float GetReferenceAngle(const b2Joint* joint)
{
    if (joint == nullptr)
        return 0.0f;
    // Only hinges and sliders carry a rest angle; other kinds give 0, which cannot be told from a
    // real angle of 0.
    if (joint->GetType() == e_revoluteJoint)
        return static_cast<const b2RevoluteJoint*>(joint)->GetReferenceAngle();
    if (joint->GetType() == e_prismaticJoint)
        return static_cast<const b2PrismaticJoint*>(joint)->GetReferenceAngle();
    return 0.0f;
}

JointState GetJointState(const b2Joint* constJoint)
{
    // Fields that do not apply to the joint's kind keep their defaults, so libraryType has to be
    // read first.
    JointState state;
    if (constJoint == nullptr)
        return state;
    b2Joint* joint = const_cast<b2Joint*>(constJoint);
    state.libraryType = (int)joint->GetType();
    state.bodyA = joint->GetBodyA();
    state.bodyB = joint->GetBodyB();
    state.collideConnected = joint->GetCollideConnected();
    switch (joint->GetType())
    {
        case e_distanceJoint:
        {
            b2DistanceJoint* j = static_cast<b2DistanceJoint*>(joint);
            state.localAnchorA = FromBox2D(j->GetLocalAnchorA());
            state.localAnchorB = FromBox2D(j->GetLocalAnchorB());
            state.length = j->GetLength();
            state.minLength = j->GetMinLength();
            state.maxLength = j->GetMaxLength();
            // These are the derived values in library units, not the frequency and damping ratio
            // the joint was defined with.
            state.stiffness = j->GetStiffness();
            state.damping = j->GetDamping();
            break;
        }
        case e_revoluteJoint:
        {
            b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(joint);
            state.localAnchorA = FromBox2D(j->GetLocalAnchorA());
            state.localAnchorB = FromBox2D(j->GetLocalAnchorB());
            state.referenceAngle = j->GetReferenceAngle();
            state.enableLimit = j->IsLimitEnabled();
            state.lower = j->GetLowerLimit();
            state.upper = j->GetUpperLimit();
            state.enableMotor = j->IsMotorEnabled();
            state.motorSpeed = j->GetMotorSpeed();
            // A torque for this kind, although the field is named for a force.
            state.maxMotorForce = j->GetMaxMotorTorque();
            break;
        }
        case e_prismaticJoint:
        {
            b2PrismaticJoint* j = static_cast<b2PrismaticJoint*>(joint);
            state.localAnchorA = FromBox2D(j->GetLocalAnchorA());
            state.localAnchorB = FromBox2D(j->GetLocalAnchorB());
            state.referenceAngle = j->GetReferenceAngle();
            state.localAxisA = FromBox2D(j->GetLocalAxisA());
            state.enableLimit = j->IsLimitEnabled();
            state.lower = j->GetLowerLimit();
            state.upper = j->GetUpperLimit();
            state.enableMotor = j->IsMotorEnabled();
            state.motorSpeed = j->GetMotorSpeed();
            state.maxMotorForce = j->GetMaxMotorForce();
            break;
        }
        case e_wheelJoint:
        {
            b2WheelJoint* j = static_cast<b2WheelJoint*>(joint);
            state.localAnchorA = FromBox2D(j->GetLocalAnchorA());
            state.localAnchorB = FromBox2D(j->GetLocalAnchorB());
            state.localAxisA = FromBox2D(j->GetLocalAxisA());
            state.enableLimit = j->IsLimitEnabled();
            state.stiffness = j->GetStiffness();
            state.damping = j->GetDamping();
            state.enableMotor = j->IsMotorEnabled();
            state.motorSpeed = j->GetMotorSpeed();
            state.maxMotorForce = j->GetMaxMotorTorque();
            break;
        }
        default:
            break;
    }
    return state;
}

// Stops once the array is full, so the result does not exceed the capacity, unlike
// GetFixtureOwners. A full array may mean that there are more owners.
int GetJointOwners(const b2Body* body, Joint2D** owners, int capacity)
{
    if (body == nullptr)
        return 0;
    int count = 0;
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr && count < capacity; edge = edge->next)
    {
        Joint2D* owner = GetJointOwner(edge->joint);
        // Starting as seen skips a joint without an owner, with no branch of its own.
        bool seen = owner == nullptr;
        for (int i = 0; i < count && !seen; ++i)
            seen = owners[i] == owner;
        if (!seen)
            owners[count++] = owner;
    }
    return count;
}

void SetJointDestroyedHook(void (*hook)(b2Joint* joint))
{
    g_JointDestroyedHook = hook;
}

// The point is in world space. Away from the centre of mass the force also turns the body: 10
// upwards at 2 to the right of it is a torque of 20.
void ApplyForce(b2Body* body, Vector2f force, Vector2f point)
{
    if (body != nullptr && body->GetType() == b2_dynamicBody && IsFinite(force) && IsFinite(point))
        body->ApplyForce(ToBox2D(force), ToBox2D(point), true);
}

void ApplyLinearImpulse(b2Body* body, Vector2f impulse, Vector2f point)
{
    if (body != nullptr && body->GetType() == b2_dynamicBody && IsFinite(impulse) && IsFinite(point))
        body->ApplyLinearImpulse(ToBox2D(impulse), ToBox2D(point), true);
}

Vector2f GetWorldCenter(const b2Body* body)
{
    return body != nullptr ? FromBox2D(body->GetWorldCenter()) : Vector2f(0.0f, 0.0f);
}

Vector2f GetPosition(const b2Body* body)
{
    return body != nullptr ? FromBox2D(body->GetPosition()) : Vector2f(0.0f, 0.0f);
}

float GetAngle(const b2Body* body)
{
    return body != nullptr ? body->GetAngle() : 0.0f;
}

Vector2f GetFixtureCentre(const b2Fixture* fixture, int child)
{
    if (fixture == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Shape* shape = const_cast<b2Fixture*>(fixture)->GetShape();
    // An index out of range falls back to the first child, as the library would assert on it for a
    // chain.
    if (child < 0 || child >= shape->GetChildCount())
        child = 0;
    b2AABB box;
    shape->ComputeAABB(&box, fixture->GetBody()->GetTransform(), child);
    // This is the middle of the bounding box, not the centroid. For a triangle (0, 0), (3, 0), (0,
    // 3) on an unrotated body at the origin it is (1.5, 1.5), not (1, 1).
    return FromBox2D(box.GetCenter());
}

b2Fixture* GetContactFixture(const b2Contact* contact, bool fixtureA)
{
    if (contact == nullptr)
        return nullptr;
    b2Contact* c = const_cast<b2Contact*>(contact);
    return fixtureA ? c->GetFixtureA() : c->GetFixtureB();
}

int GetContactChildIndex(const b2Contact* contact, bool fixtureA)
{
    if (contact == nullptr)
        return 0;
    return fixtureA ? contact->GetChildIndexA() : contact->GetChildIndexB();
}

// Only the first pointCount points have a meaning, and with a count of 0 the normal has none
// either. The normal points from fixture A to fixture B.
ContactManifold GetWorldManifold(const b2Contact* constContact)
{
    ContactManifold result;
    if (constContact == nullptr)
        return result;
    b2Contact* contact = const_cast<b2Contact*>(constContact);
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    result.pointCount = contact->GetManifold()->pointCount;
    result.normal = FromBox2D(world.normal);
    for (int i = 0; i < 2; ++i)
        result.points[i] = FromBox2D(world.points[i]);
    return result;
}

void SetContactFriction(b2Contact* contact, float friction)
{
    // The override stays on the contact until it is set again or reset; the fixtures keep their
    // own friction.
    if (contact != nullptr && IsFinite(friction))
        contact->SetFriction(friction);
}

void SetContactRestitution(b2Contact* contact, float restitution)
{
    if (contact != nullptr && IsFinite(restitution))
        contact->SetRestitution(restitution);
}

void ResetContactFriction(b2Contact* contact)
{
    if (contact != nullptr)
        contact->ResetFriction();
}

void ResetContactRestitution(b2Contact* contact)
{
    if (contact != nullptr)
        contact->ResetRestitution();
}

float GetContactFriction(const b2Contact* contact)
{
    return contact != nullptr ? contact->GetFriction() : 0.0f;
}

float GetContactRestitution(const b2Contact* contact)
{
    return contact != nullptr ? contact->GetRestitution() : 0.0f;
}

// True means that the ray was cast, not that it hit something; hits arrive only through report.
bool RayCast(b2World* world, Vector2f start, Vector2f end, RayReport report, void* context)
{
    if (world == nullptr || world->IsLocked() || report == nullptr || !IsFinite(start) || !IsFinite(end))
        return false;
    const Vector2f delta = end - start;
    // The library asserts on a ray without length.
    if (!(delta.x * delta.x + delta.y * delta.y > 0.0f))
        return false;
    // The callback can live on the stack because the library uses it only during the call.
    RayCallback callback;
    callback.report = report;
    callback.context = context;
    world->RayCast(&callback, ToBox2D(start), ToBox2D(end));
    return true;
}

// The result says whether the query ran. The library compares slightly enlarged bounding boxes, so
// a reported fixture is a candidate whose shape may lie outside the box.
bool QueryBox(b2World* world, Vector2f lower, Vector2f upper, FixtureReport report, void* context)
{
    if (world == nullptr || world->IsLocked() || report == nullptr || !IsFinite(lower) || !IsFinite(upper))
        return false;
    BoxCallback callback;
    callback.report = report;
    callback.context = context;
    b2AABB box;
    box.lowerBound = ToBox2D(lower);
    box.upperBound = ToBox2D(upper);
    world->QueryAABB(&callback, box);
    return true;
}
}  // namespace Box2DAdapter
