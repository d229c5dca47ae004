/*
 * Shares a body's mass out over its wheels and steps vehicles whose wheels are rays: springs and
 * tires push one rigid body. Each step runs in two calls. PhysicsKitVehicleSuspensionRaycasts
 * casts a ray per enabled wheel and leaves a pointer to the hits in the vehicle.
 * PhysicsKitVehicleUpdates then turns the hits into suspension and tire forces, integrates each
 * wheel's spin and drops the pointer, so hits serve one update. The torques and steer angles set
 * on the vehicle persist between steps, and the friction table supplies the grip of each surface
 * and tire pair.
 */
#include "Platform/PhysicsKit/PhysicsKitVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A Gram matrix whose determinant is this small next to its scale is singular.
constexpr double kSingular = 1e-9;

double Component(const PhysicsKitVec3& v, uint32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Least-norm m with A m = b, where A's rows are rows[0..rowCount) over the
// wheels and b = (mass, 0, ...). False when A A^T is singular.
bool SolveLeastNorm(uint32_t count, const double (*rows)[kPhysicsKitMaxWheelsPerVehicle], int rowCount, double mass,
                    float* out)
{
    // The answer is m = A^T y, where y solves (A A^T) y = b. With four wheels at (+-1, +-2) around
    // the centre, g is diag(4, 4, 16), y is (mass / 4, 0, 0) and every wheel gets mass / 4.
    double g[3][3] = {};
    double scale = 0.0;
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < rowCount; ++j)
        {
            for (uint32_t k = 0; k < count; ++k)
                g[i][j] += rows[i][k] * rows[j][k];
            // The largest entry sets the size of the problem, so the singularity test below does
            // not depend on the units of the offsets or on how far apart the wheels are.
            scale = std::fmax(scale, std::fabs(g[i][j]));
        }
    double y[3] = {0.0, 0.0, 0.0};
    if (rowCount == 2)
    {
        const double det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
        // Written as a negated comparison so that a NaN determinant is also taken as singular. The
        // determinant is a product of two entries here and of three in the other branch, hence the
        // power of scale.
        if (!(std::fabs(det) > kSingular * scale * scale))
            return false;
        y[0] = mass * g[1][1] / det;
        y[1] = -mass * g[1][0] / det;
    }
    else
    {
        // Cofactors of the first row of g. They give both the determinant and the first column of
        // the inverse, which is all that is needed because b is zero after its first entry.
        const double c00 = g[1][1] * g[2][2] - g[1][2] * g[2][1];
        const double c10 = g[1][0] * g[2][2] - g[1][2] * g[2][0];
        const double c20 = g[1][0] * g[2][1] - g[1][1] * g[2][0];
        const double det = g[0][0] * c00 - g[0][1] * c10 + g[0][2] * c20;
        if (!(std::fabs(det) > kSingular * scale * scale * scale))
            return false;
        // The first column of the inverse, times the mass.
        y[0] = mass * c00 / det;
        y[1] = -mass * c10 / det;
        y[2] = mass * c20 / det;
    }
    // out is first written here, after the last way to fail, so a false return leaves the caller's
    // array as it was and another solve can be tried on it.
    for (uint32_t k = 0; k < count; ++k)
    {
        double m = 0.0;
        for (int i = 0; i < rowCount; ++i)
            m += rows[i][k] * y[i];
        out[k] = (float)m;
    }
    return true;
}
}  // namespace

// Finds masses that add up to totalMass and whose moments about the centre of mass cancel on the
// two axes across gravity. With more wheels than conditions it takes the most even solution. It
// falls back to balancing along a line, then to equal shares. False is returned for bad arguments
// alone, with sprungMasses untouched.
bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* offsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses)
{
    if (count == 0 || count > kPhysicsKitMaxWheelsPerVehicle || offsets == nullptr || sprungMasses == nullptr ||
        gravityDirection > 2 || !std::isfinite(totalMass))
        return false;
    // The two axes other than gravity's: 0 gives 1 and 2, 1 gives 0 and 2, 2 gives 0 and 1. The
    // offset along gravity has no effect on the balance.
    const uint32_t a = gravityDirection == 0 ? 1 : 0;
    const uint32_t b = gravityDirection == 2 ? 1 : 2;
    double rows[3][kPhysicsKitMaxWheelsPerVehicle];
    for (uint32_t k = 0; k < count; ++k)
    {
        rows[0][k] = 1.0;
        rows[1][k] = Component(offsets[k], a) - Component(centreOfMass, a);
        rows[2][k] = Component(offsets[k], b) - Component(centreOfMass, b);
        if (!std::isfinite(rows[1][k]) || !std::isfinite(rows[2][k]))
            return false;
    }
    // One or two wheels, or more of them in a line, cannot meet three independent conditions. The
    // matrix is then singular and the code goes on to the line case.
    if (SolveLeastNorm(count, rows, 3, totalMass, sprungMasses))
        return true;
    // Every wheel on one line: balance along it. The line's direction is the
    // longest spread of the wheels from the first one.
    double dx = 0.0, dz = 0.0, longest = 0.0;
    // Starts at 1 because the spread is measured from wheel 0. A single wheel, or wheels all at
    // one spot, leave longest at 0 and skip to the equal shares.
    for (uint32_t k = 1; k < count; ++k)
    {
        const double x = rows[1][k] - rows[1][0], z = rows[2][k] - rows[2][0];
        if (x * x + z * z > longest)
        {
            longest = x * x + z * z;
            dx = x;
            dz = z;
        }
    }
    if (longest > 0.0)
    {
        const double length = std::sqrt(longest);
        double line[2][kPhysicsKitMaxWheelsPerVehicle];
        for (uint32_t k = 0; k < count; ++k)
        {
            line[0][k] = 1.0;
            // The signed distance from the centre of mass along the line; any offset across it is
            // dropped. Wheels at z = 1 and z = -3 with a mass of 1200 give distances -1 and 3 and
            // masses 900 and 300, so the nearer wheel carries more.
            line[1][k] = (rows[1][k] * dx + rows[2][k] * dz) / length;
        }
        if (SolveLeastNorm(count, line, 2, totalMass, sprungMasses))
            return true;
    }
    // Nothing is left to balance by, so each wheel takes the same part. count was checked above
    // and is not 0.
    for (uint32_t k = 0; k < count; ++k)
        sprungMasses[k] = totalMass / (float)count;
    return true;
}

// ---- wheels ----

void PhysicsKitVehicleWheelsSimData::setSubStepCount(float thresholdSpeed, uint32_t belowCount, uint32_t aboveCount)
{
    m_ThresholdSpeed = thresholdSpeed;
    // At least 1, because the step divides dt by the chosen count.
    m_BelowCount = std::clamp(belowCount, 1u, 255u);
    m_AboveCount = std::clamp(aboveCount, 1u, 255u);
}

void PhysicsKitVehicleWheelsSimData::copy(const PhysicsKitVehicleWheelsSimData& source, uint32_t sourceWheel,
                                          uint32_t wheel)
{
    // An index out of range on either side copies nothing. The values the wheels share are not
    // part of this; copySettings carries those.
    if (sourceWheel < source.m_Wheels.size() && wheel < m_Wheels.size())
        m_Wheels[wheel] = source.m_Wheels[sourceWheel];
}

void PhysicsKitVehicleWheelsSimData::copySettings(const PhysicsKitVehicleWheelsSimData& source)
{
    m_ThresholdSpeed = source.m_ThresholdSpeed;
    m_BelowCount = source.m_BelowCount;
    m_AboveCount = source.m_AboveCount;
    m_MinLongSlipDenominator = source.m_MinLongSlipDenominator;
}

bool PhysicsKitVehicleWheelsDynData::setTireForceShaderData(uint32_t wheel, const void* data, size_t size)
{
    // Null data is accepted with a size of 0 and takes the wheel's data away: the getter then
    // returns null. A non-null pointer with size 0 leaves a block of zeros that the getter does
    // return.
    if (wheel >= m_Wheels.size() || size > kPhysicsKitTireShaderDataSize || (data == nullptr && size != 0))
        return false;
    Wheel& w = m_Wheels[wheel];
    // Cleared first so that data shorter than the previous set leaves none of the old bytes behind
    // it.
    std::memset(w.shaderData, 0, sizeof(w.shaderData));
    if (size != 0)
        std::memcpy(w.shaderData, data, size);
    w.hasShaderData = data != nullptr;
    return true;
}

const void* PhysicsKitVehicleWheelsDynData::getTireForceShaderData(uint32_t wheel) const
{
    return wheel < m_Wheels.size() && m_Wheels[wheel].hasShaderData ? m_Wheels[wheel].shaderData : nullptr;
}

// ---- the vehicle ----

PhysicsKitVehicleNoDrive* PhysicsKitVehicleNoDrive::allocate(uint32_t wheelCount)
{
    // Null for no wheels or too many. The upper limit matches the fixed-size arrays of the sprung
    // mass computation.
    if (wheelCount == 0 || wheelCount > kPhysicsKitMaxWheelsPerVehicle)
        return nullptr;
    PhysicsKitVehicleNoDrive* vehicle = new PhysicsKitVehicleNoDrive();
    vehicle->m_WheelsSimData = PhysicsKitVehicleWheelsSimData(wheelCount);
    // Simulation data and wheel state start with the same number of entries. setup keeps it so by
    // refusing data of another wheel count, and the step relies on it when it indexes both with
    // one wheel number.
    vehicle->m_WheelsDynData.m_Wheels.resize(wheelCount);
    return vehicle;
}

void PhysicsKitVehicleNoDrive::free()
{
    // The vehicle comes from new in allocate, so this ends its life: no pointer to it may be used
    // afterwards. The actor is not touched.
    delete this;
}

bool PhysicsKitVehicleNoDrive::setup(PhysicsKitPhysics&, PhysicsKitRigidDynamic& actor,
                                     const PhysicsKitVehicleWheelsSimData& data)
{
    if (data.getNbWheels() != getNbWheels())
        return false;
    m_WheelsSimData = data;
    // The wheel data is copied but the actor is kept by pointer, so it has to outlive its use by
    // the vehicle.
    m_Actor = &actor;
    return true;
}

void PhysicsKitVehicleNoDrive::setToRestState()
{
    // Stops the wheels and clears the controls. The body's own velocity and the tire shader data
    // stay as they are.
    for (auto& wheel : m_WheelsDynData.m_Wheels)
    {
        wheel.speed = wheel.angle = 0.0f;
        wheel.drive = wheel.brake = wheel.steer = 0.0f;
    }
}

void PhysicsKitVehicleNoDrive::setDriveTorque(uint32_t wheel, float torque)
{
    // A torque that is not finite is stored as 0 rather than ignored, so the previous torque does
    // not go on acting. The sign is kept, which allows driving backwards.
    if (wheel < getNbWheels())
        m_WheelsDynData.m_Wheels[wheel].drive = std::isfinite(torque) ? torque : 0.0f;
}

float PhysicsKitVehicleNoDrive::getDriveTorque(uint32_t wheel) const
{
    return wheel < getNbWheels() ? m_WheelsDynData.m_Wheels[wheel].drive : 0.0f;
}

void PhysicsKitVehicleNoDrive::setBrakeTorque(uint32_t wheel, float torque)
{
    // Stored as a magnitude: the step works out the sense of braking from the wheel's spin, so
    // -500 and 500 brake alike.
    if (wheel < getNbWheels())
        m_WheelsDynData.m_Wheels[wheel].brake = std::isfinite(torque) ? std::fabs(torque) : 0.0f;
}

float PhysicsKitVehicleNoDrive::getBrakeTorque(uint32_t wheel) const
{
    return wheel < getNbWheels() ? m_WheelsDynData.m_Wheels[wheel].brake : 0.0f;
}

void PhysicsKitVehicleNoDrive::setSteerAngle(uint32_t wheel, float radians)
{
    if (wheel < getNbWheels())
        m_WheelsDynData.m_Wheels[wheel].steer = std::isfinite(radians) ? radians : 0.0f;
}

float PhysicsKitVehicleNoDrive::getSteerAngle(uint32_t wheel) const
{
    return wheel < getNbWheels() ? m_WheelsDynData.m_Wheels[wheel].steer : 0.0f;
}

// ---- the update ----

namespace
{
PhysicsKitVec3 Add(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
PhysicsKitVec3 Sub(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
PhysicsKitVec3 Mul(const PhysicsKitVec3& a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}
float Dot(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
PhysicsKitVec3 Cross(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
PhysicsKitVec3 Normalised(const PhysicsKitVec3& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A vector with next to no length comes back as zero instead of being divided by zero.
    // Directions built from it are then zero too and contribute no force.
    return length > 1e-12f ? Mul(v, 1.0f / length) : PhysicsKitVec3{0, 0, 0};
}

// The wheel's camber: from its value at rest towards the one at full
// compression (positive jounce) or full droop (negative), linearly.
float Camber(const PhysicsKitVehicleSuspensionData& suspension, float jounce)
{
    // With a camber of 0 at rest and -0.1 at a full compression of 0.2, a jounce of 0.05 gives
    // -0.025. Beyond full travel the ratio stays at 1, and a side with no travel falls through to
    // the value at rest, which also avoids dividing by 0.
    if (jounce > 0.0f && suspension.mMaxCompression > 0.0f)
        return suspension.mCamberAtRest + (suspension.mCamberAtMaxCompression - suspension.mCamberAtRest) *
                                              std::min(jounce / suspension.mMaxCompression, 1.0f);
    if (jounce < 0.0f && suspension.mMaxDroop > 0.0f)
        return suspension.mCamberAtRest + (suspension.mCamberAtMaxDroop - suspension.mCamberAtRest) *
                                              std::min(-jounce / suspension.mMaxDroop, 1.0f);
    return suspension.mCamberAtRest;
}

// Casts only against what the caller's pre-filter lets through, never the vehicle's own body.
class WheelRayFilter : public PhysicsKitQueryFilterCallback
{
public:
    WheelRayFilter(const PhysicsKitRigidActor* own, PhysicsKitQueryFilterCallback* inner) : m_Own(own), m_Inner(inner)
    {
    }
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& data, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor& actor) override
    {
        // Tested before the caller's filter, so that filter cannot let a wheel stand on its own
        // body.
        if (&actor == m_Own)
            return eNONE;
        // A touch answer is raised to a block, because the suspension rays read the blocking hit
        // and nothing else. Without a caller's filter, everything but trigger shapes counts as
        // ground.
        if (m_Inner != nullptr)
            return m_Inner->preFilter(data, shape, actor) == eNONE ? eNONE : eBLOCK;
        return (shape.getFlags() & eTRIGGER_SHAPE) != 0 ? eNONE : eBLOCK;
    }
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
    {
        return eBLOCK;
    }

private:
    const PhysicsKitRigidActor* m_Own;
    PhysicsKitQueryFilterCallback* m_Inner;
};
}  // namespace

// Steps one vehicle. Pose and velocities are read once before the wheel loop, so the wheels all
// work from the same body state whatever forces the earlier ones added. results needs one entry
// per wheel.
struct PhysicsKitVehicleStep
{
    static void Run(float dt, float gravity, const PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs,
                    PhysicsKitVehicleNoDrive& vehicle, PhysicsKitWheelQueryResult* results)
    {
        PhysicsKitRigidDynamic* actor = vehicle.getRigidDynamicActor();
        // The rays are this batch's only: a later update without a new batch finds none.
        const PhysicsKitRaycastQueryResult* rays = vehicle.m_Raycasts;
        vehicle.m_Raycasts = nullptr;
        // Also catches a dt of NaN. The rays have been dropped by now, and results keeps whatever
        // it held.
        if (actor == nullptr || !(dt > 0.0f))
            return;
        const PhysicsKitTransform pose = actor->getGlobalPose();
        // The wheel's centre, suspension point and tire point are offsets from this centre of
        // mass, turned by the body's rotation.
        const PhysicsKitVec3 com = PhysicsKitMultiply(pose, actor->getCMassLocalPose()).p;
        const PhysicsKitVec3 linear = actor->getLinearVelocity();
        const PhysicsKitVec3 angular = actor->getAngularVelocity();
        PhysicsKitVehicleWheelsSimData& sim = vehicle.m_WheelsSimData;
        PhysicsKitVehicleWheelsDynData& dyn = vehicle.m_WheelsDynData;
        const float speed = std::sqrt(Dot(linear, linear));
        // Sub-steps divide the integration of the wheel's spin and not the body's motion. With dt
        // = 1/60 and a count of 3, h is 1/180.
        const uint32_t subSteps = speed < sim.m_ThresholdSpeed ? sim.m_BelowCount : sim.m_AboveCount;
        const float h = dt / (float)subSteps;
        // The body frame's axes, in the world.
        const PhysicsKitVec3 forwardAxis = PhysicsKitRotate(pose.q, {0.0f, 0.0f, 1.0f});
        for (uint32_t i = 0; i < sim.getNbWheels(); ++i)
        {
            PhysicsKitWheelQueryResult& result = results[i];
            // Results start from their defaults: a disabled wheel reports just those, and a wheel
            // without a hit keeps the default isInAir that the code below reads.
            result = PhysicsKitWheelQueryResult();
            const auto& w = sim.m_Wheels[i];
            auto& state = dyn.m_Wheels[i];
            if (!w.enabled)
                continue;
            const PhysicsKitVec3 travel = Normalised(PhysicsKitRotate(pose.q, w.travel));
            const PhysicsKitVec3 centre = Add(com, PhysicsKitRotate(pose.q, w.centre));
            const float radius = w.wheel.mRadius;
            const float range = w.suspension.mMaxCompression + w.suspension.mMaxDroop;
            const PhysicsKitRaycastQueryResult* ray = rays != nullptr ? &rays[i] : nullptr;
            result.steerAngle = state.steer;
            float load = 0.0f;
            float friction = 0.0f;
            PhysicsKitVec3 normal{0, 0, 0};
            if (ray != nullptr && ray->hasBlock)
            {
                const PhysicsKitQueryHit& hit = ray->block;
                // The ray starts at the wheel centre's position under full compression, so
                // distance less radius is how far the wheel has come down from there. With
                // compression 0.3, droop 0.1, radius 0.4 and a hit at 0.6, along is 0.2,
                // compression 0.2 and the jounce 0.1.
                const float along = std::clamp(hit.distance - radius, 0.0f, range);
                // Compression from full extension; its rate from the body's
                // velocity at the wheel along the travel.
                const float compression = range - along;
                const PhysicsKitVec3 arm = Sub(centre, com);
                const PhysicsKitVec3 atWheel = Add(linear, Cross(angular, arm));
                const float closing = Dot(atWheel, travel);
                // Floored at 0 because the suspension can push the body away from the ground but
                // not pull it down. A strong rebound can make the damper term outweigh the spring:
                // 4000 - 5000 becomes 0.
                const float force = std::max(
                    0.0f, w.suspension.mSpringStrength * compression + w.suspension.mSpringDamperRate * closing);
                normal = hit.normal;
                load = force;
                result.isInAir = false;
                result.tireContactShape = hit.shape;
                result.tireContactActor = hit.actor;
                result.tireContactPoint = hit.position;
                // A hit without a shape, or on a material the table does not hold, takes surface
                // type 0.
                result.tireSurfaceType =
                    frictionPairs.getSurfaceType(hit.shape != nullptr ? hit.shape->getMaterial() : nullptr);
                friction = frictionPairs.getTypePairFriction(result.tireSurfaceType, w.tire.mType);
                result.tireContactNormal = normal;
                result.suspJounce = compression - w.suspension.mMaxDroop;
                result.suspSpringForce = force;
                const PhysicsKitVec3 suspensionPoint = Add(com, PhysicsKitRotate(pose.q, w.suspensionPoint));
                // Travel points from the body towards the ground, so the push goes against it. It
                // acts at the suspension point, not at the wheel centre, and that choice decides
                // how much the body rolls and pitches.
                PhysicsKitRigidBodyExt::addForceAtPos(*actor, Mul(travel, -force), suspensionPoint,
                                                      PhysicsKitForceMode::eFORCE, true);
            }
            // The wheel's rolling direction: the body's forward turned by the steer about the wheel's up.
            const PhysicsKitVec3 up = Mul(travel, -1.0f);
            // Toe turns the wheel beyond what the driver steers.
            const float angle = state.steer + w.wheel.mToeAngle;
            const float c = std::cos(angle), s = std::sin(angle);
            // Rodrigues' rotation formula. With up = +Y and forward = +Z the cross product is +X,
            // so a positive angle turns the wheel towards +X. The last term matters when the
            // travel is not square to the forward axis.
            const PhysicsKitVec3 steered =
                Add(Add(Mul(forwardAxis, c), Mul(Cross(up, forwardAxis), s)), Mul(up, Dot(up, forwardAxis) * (1 - c)));
            const PhysicsKitVec3 ground = result.isInAir ? up : normal;
            // Steered direction laid into the ground plane, so tire forces act along the surface
            // on a slope. The lateral direction is square to both this and the ground normal. In
            // the air the wheel's up replaces the normal.
            const PhysicsKitVec3 longDir = Normalised(Sub(steered, Mul(ground, Dot(ground, steered))));
            const PhysicsKitVec3 latDir = Normalised(Cross(ground, longDir));
            result.tireLongitudinalDir = longDir;
            result.tireLateralDir = latDir;
            const PhysicsKitVec3 tirePoint = Add(com, PhysicsKitRotate(pose.q, w.tirePoint));
            const PhysicsKitVec3 pointVelocity = Add(linear, Cross(angular, Sub(tirePoint, com)));
            const float vLong = Dot(pointVelocity, longDir);
            const float vLat = Dot(pointVelocity, latDir);
            // Kept above 0 because the torques below are divided by it.
            const float inertia = std::max(w.wheel.mMOI, 1e-6f);
            // In the air the wheel hangs at full droop, so it takes the camber that belongs there.
            const float camber = Camber(w.suspension, result.isInAir ? -w.suspension.mMaxDroop : result.suspJounce);
            PhysicsKitVec3 tireForce{0, 0, 0};
            // Load and ground velocity are fixed during these passes; the wheel's speed is what
            // changes. Each pass replaces the slips and tireForce, so the body and the result get
            // those of the last one.
            for (uint32_t k = 0; k < subSteps; ++k)
            {
                float torque = state.drive - w.wheel.mDampingRate * state.speed;
                // Without ground, a shader or a radius there is no tire force: drive, damping and
                // brake alone turn the wheel. The radius test also covers the 1 / radius below.
                if (!result.isInAir && dyn.m_Shader != nullptr && radius > 0.0f)
                {
                    // Positive when the wheel turns faster than the ground passes, -1 when it is
                    // locked at speed. At 50 rad/s, radius 0.4 and a ground speed of 16 it is (20
                    // - 16) / 16 = 0.25. The minimum denominator keeps the slip bounded near
                    // standstill.
                    const float longSlip =
                        (state.speed * radius - vLong) / std::max(std::fabs(vLong), sim.m_MinLongSlipDenominator);
                    // The absolute value makes rolling backwards give the same angle as rolling
                    // forwards, within a quarter turn either way. atan2 also copes with a wheel
                    // that does not move at all.
                    const float latSlip = std::atan2(vLat, std::fabs(vLong));
                    float wheelTorque = 0.0f, longForce = 0.0f, latForce = 0.0f, moment = 0.0f;
                    const float restLoad = w.suspension.mSprungMass * gravity;
                    dyn.m_Shader(dyn.getTireForceShaderData(i), friction, longSlip, latSlip, camber, state.speed,
                                 radius, 1.0f / radius, restLoad, restLoad > 0.0f ? load / restLoad : 0.0f, load,
                                 gravity, gravity > 0.0f ? 1.0f / gravity : 0.0f, wheelTorque, longForce, latForce,
                                 moment);
                    result.longitudinalSlip = longSlip;
                    result.lateralSlip = latSlip;
                    torque += wheelTorque;
                    tireForce = Add(Mul(longDir, longForce), Mul(latDir, latForce));
                }
                float next = state.speed + h * torque / inertia;
                // A brake stops the wheel and never turns it back.
                const float braking =
                    h * std::min(state.brake, std::max(w.wheel.mMaxBrakeTorque, state.brake)) / inertia;
                // With braking at 3, a speed of 2 ends at 0 and a speed of -5 at -2. Subtracting
                // without this test would take the 2 to -1 and make the wheel swing about zero.
                if (std::fabs(next) <= braking)
                    next = 0.0f;
                else
                    next -= std::copysign(braking, next);
                // The speed is carried into the next step, so a value that is not finite is
                // replaced here before it can spoil every later one.
                state.speed = std::isfinite(next) ? next : 0.0f;
                state.angle += state.speed * h;
            }
            // Applied once after the passes, at the tire point, so the force also turns the body.
            if (!result.isInAir)
                PhysicsKitRigidBodyExt::addForceAtPos(*actor, tireForce, tirePoint, PhysicsKitForceMode::eFORCE, true);
            // Relative to the centre of mass in the body's frame. The rotation is the identity, so
            // steer, camber and spin are not in this pose. A jounce of 0.1 puts the wheel 0.1 back
            // against its travel; in the air it hangs a full droop along it.
            result.localPose = {
                {0, 0, 0, 1},
                Add(w.centre, Mul(w.travel, result.isInAir ? w.suspension.mMaxDroop : -result.suspJounce))};
        }
    }
};

// Casts the suspension rays of all the vehicles into one shared array. The vehicles keep pointers
// into results, so it must stay alive and unchanged until PhysicsKitVehicleUpdates has run, and
// the bodies should not move in between, since the distances belong to the pose used here.
void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery& batchQuery, uint32_t count,
                                         PhysicsKitVehicleNoDrive* const* vehicles, uint32_t resultCount,
                                         PhysicsKitRaycastQueryResult* results)
{
    uint32_t cursor = 0;
    for (uint32_t v = 0; v < count; ++v)
    {
        PhysicsKitVehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr)
            continue;
        // Cleared before any reason to skip, so a vehicle left out of this batch does not go on
        // using the hits of an earlier one.
        vehicle->m_Raycasts = nullptr;
        PhysicsKitRigidDynamic* actor = vehicle->getRigidDynamicActor();
        // Rounded up to a multiple of four: 4 wheels take 4 slots, 5 or 6 take 8. The caller has
        // to size results by these rounded counts.
        const uint32_t slots = (vehicle->getNbWheels() + 3u) & ~3u;
        // cursor never passes resultCount, so the subtraction cannot wrap. A vehicle that does not
        // fit uses no slots, which lets a smaller one after it still fit; its own wheels are in
        // the air in the next update.
        if (actor == nullptr || results == nullptr || slots > resultCount - cursor)
            continue;
        PhysicsKitRaycastQueryResult* rays = results + cursor;
        cursor += slots;
        const PhysicsKitTransform pose = actor->getGlobalPose();
        const PhysicsKitVec3 com = PhysicsKitMultiply(pose, actor->getCMassLocalPose()).p;
        WheelRayFilter filter(actor, batchQuery.getPreFilter());
        const PhysicsKitVehicleWheelsSimData& sim = vehicle->m_WheelsSimData;
        for (uint32_t i = 0; i < slots; ++i)
        {
            // Every slot is reset, so padding and disabled wheels read as no hit rather than as
            // old contents.
            rays[i] = PhysicsKitRaycastQueryResult();
            if (i >= sim.getNbWheels() || !sim.m_Wheels[i].enabled)
                continue;
            const auto& w = sim.m_Wheels[i];
            const PhysicsKitVec3 travel = Normalised(PhysicsKitRotate(pose.q, w.travel));
            const PhysicsKitVec3 centre = Add(com, PhysicsKitRotate(pose.q, w.centre));
            const float range = w.suspension.mMaxCompression + w.suspension.mMaxDroop;
            // From the wheel centre at full compression, the ray runs the whole travel plus one
            // radius, which is as far as the bottom of the tire gets at full droop. The step
            // subtracts along the same line, so both must change together.
            const PhysicsKitVec3 start = Sub(centre, Mul(travel, w.suspension.mMaxCompression));
            // No room for touching hits: only the blocking one is wanted.
            PhysicsKitHitCallback hits(nullptr, 0);
            PhysicsKitQueryFilterData data;
            data.data = w.queryFilter;
            data.flags = eSTATIC | eDYNAMIC | ePREFILTER;
            batchQuery.getScene().raycast(start, travel, range + w.wheel.mRadius, hits, ePOSITION | eNORMAL | eDISTANCE,
                                          data, &filter);
            rays[i].hasBlock = hits.hasBlock;
            if (hits.hasBlock)
                rays[i].block = hits.block;
        }
        vehicle->m_Raycasts = rays;
    }
}

void PhysicsKitVehicleUpdates(float dt, const PhysicsKitVec3& gravity,
                              const PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t count,
                              PhysicsKitVehicleNoDrive* const* vehicles,
                              PhysicsKitWheelQueryResult* const* wheelQueryResults)
{
    // Just the strength of gravity is used, for each wheel's load at rest and for the tire shader;
    // no gravity is applied to the body here. If it is not finite it counts as 0, and the shader
    // then gets a load ratio of 0.
    float g = std::sqrt(Dot(gravity, gravity));
    if (!std::isfinite(g))
        g = 0.0f;
    for (uint32_t v = 0; v < count; ++v)
        if (vehicles[v] != nullptr && wheelQueryResults[v] != nullptr)
            PhysicsKitVehicleStep::Run(dt, g, frictionPairs, *vehicles[v], wheelQueryResults[v]);
}

// ---- batches and the friction table ----

PhysicsKitBatchQuery* PhysicsKitBatchQuery::create(PhysicsKitScene& scene, PhysicsKitQueryFilterCallback* preFilter)
{
    // preFilter may be null: the wheel rays then fall back to hitting everything but triggers. The
    // batch is given back through release, which deletes it.
    return new PhysicsKitBatchQuery(scene, preFilter);
}

void PhysicsKitBatchQuery::release()
{
    delete this;
}

// One row per surface with a column per tire, each pair starting at a friction of 1. No surface
// has a material until setup is called, so any lookup by material gives type 0.
PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs(
    uint32_t tireTypes, uint32_t surfaceTypes)
    : m_TireTypes(tireTypes),
      m_SurfaceTypes(surfaceTypes),
      m_Materials(surfaceTypes, nullptr),
      m_Frictions((size_t)tireTypes * surfaceTypes, 1.0f)
{
}

PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs* PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(
    uint32_t tireTypes, uint32_t surfaceTypes)
{
    // Zero types are refused because lookups fall back to entry 0, which therefore has to exist.
    if (tireTypes == 0 || surfaceTypes == 0 || tireTypes > kPhysicsKitMaxTireTypes ||
        surfaceTypes > kPhysicsKitMaxSurfaceTypes)
        return nullptr;
    return new PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs(tireTypes, surfaceTypes);
}

void PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    delete this;
}

void PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::setup(const PhysicsKitMaterial* const* drivableMaterials,
                                                                uint32_t count)
{
    // Emptied first, so surfaces past count match no material. Materials past the number of
    // surfaces are ignored, and the frictions are left alone. The table keeps the pointers and
    // does not own the materials.
    std::fill(m_Materials.begin(), m_Materials.end(), nullptr);
    for (uint32_t i = 0; i < std::min(count, m_SurfaceTypes); ++i)
        m_Materials[i] = drivableMaterials != nullptr ? drivableMaterials[i] : nullptr;
}

void PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(uint32_t surfaceType, uint32_t tireType,
                                                                              float friction)
{
    // An index out of range, a negative friction or one that is not finite leaves the table
    // unchanged. With 3 tire types, surface 2 and tire 1 are at 2 * 3 + 1 = 7.
    if (surfaceType < m_SurfaceTypes && tireType < m_TireTypes && std::isfinite(friction) && friction >= 0.0f)
        m_Frictions[(size_t)surfaceType * m_TireTypes + tireType] = friction;
}

float PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(uint32_t surfaceType,
                                                                               uint32_t tireType) const
{
    // Reading falls back to type 0 where writing refuses, so the step gets a usable friction for
    // any tire type.
    if (surfaceType >= m_SurfaceTypes)
        surfaceType = 0;
    if (tireType >= m_TireTypes)
        tireType = 0;
    return m_Frictions[(size_t)surfaceType * m_TireTypes + tireType];
}

uint32_t PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::getSurfaceType(const PhysicsKitMaterial* material) const
{
    // Compares pointers, not properties. If a material is listed twice the first surface wins.
    // Null and unlisted materials give 0, so surface 0 doubles as the default ground.
    if (material != nullptr)
        for (uint32_t i = 0; i < m_SurfaceTypes; ++i)
            if (m_Materials[i] == material)
                return i;
    return 0;
}
