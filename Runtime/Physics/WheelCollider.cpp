/*
 * Runs suspended wheels on top of the physics kit's vehicles: a component owns one wheel slot in a
 * vehicle that belongs to its Rigidbody, and a module-wide list holds the vehicles. CreateShape
 * finds the body and takes a free slot or replaces the vehicle by one with one more wheel; Cleanup
 * gives the slot back. Setters store their value and, once the wheel is built, write it through to
 * the kit and wake the body. UpdateVehicles is the per-step stage: it refreshes vehicle ids, casts
 * the suspension rays and lets the kit compute forces through WheelTireForce. Its results land in
 * arrays that GetGroundHit reads.
 */
#include "Runtime/Physics/WheelCollider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/VirtualTransfers.h"

// The curve is symmetric, so the sign of the slip is left to the caller. The rise reaches the
// extremum with slope 0 and the fall is flat at both ends, so the pieces join without a kink. With
// the default forward curve a slip of 0.1 gives u = 0.25 and 0.297, and a slip of 0.5 gives u =
// 0.25 on the fall and 1 - 0.5 x 0.156 = 0.922.
float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    const float x = std::fabs(slip);
    const float xe = curve.extremumSlip, ye = curve.extremumValue;
    const float xa = curve.asymptoteSlip, ya = curve.asymptoteValue;
    // Each branch is taken only where its span is not empty, so neither
    // division can be by zero.
    if (x < xe)
    {
        const float u = x / xe;
        return ye * (u + u * u - u * u * u);
    }
    if (x < xa)
    {
        const float u = (x - xe) / (xa - xe);
        return ye + (ya - ye) * (3.0f * u * u - 2.0f * u * u * u);
    }
    return ya;
}

// The kit calls this for a wheel's tire, with shaderData pointing at the curves that WriteCurves
// stored in the vehicle. The longitudinal force has the sign of its slip, the lateral force the
// opposite sign. Each is a curve value times the tire load, limited together by the friction
// ellipse and then scaled by stiffness.
void WheelTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius,
                    float, float, float, float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag,
                    float& tireLatForceMag, float& tireAlignMoment)
{
    // The outputs are zeroed first so that the early return below leaves a tire without force
    // rather than unset values.
    wheelTorque = 0.0f;
    tireLongForceMag = 0.0f;
    tireLatForceMag = 0.0f;
    tireAlignMoment = 0.0f;
    if (shaderData == nullptr || !std::isfinite(longSlip) || !std::isfinite(latSlip))
        return;
    const WheelTireCurves& curves = *static_cast<const WheelTireCurves*>(shaderData);
    const float forwardPeak = curves.forward.extremumValue;
    const float sidewaysPeak = curves.sideways.extremumValue;
    // A curve without a peak has nothing to give and nothing to share in the ellipse.
    const float L = forwardPeak != 0.0f
                        ? (longSlip < 0.0f ? -1.0f : 1.0f) * EvaluateWheelFrictionCurve(curves.forward, longSlip)
                        : 0.0f;
    const float S = sidewaysPeak != 0.0f
                        ? -(latSlip < 0.0f ? -1.0f : 1.0f) * EvaluateWheelFrictionCurve(curves.sideways, latSlip)
                        : 0.0f;
    float forward = L * tireLoad;
    float sideways = S * tireLoad;
    // q sums the squared shares of each curve's peak. Both curves at their peak give q = 2, so
    // both forces are divided by 1.414; shares of 0.6 and 0.5 give 0.61 and pass unscaled. An
    // asymptote above its extremum is cut back too: with peak 1 and value 2, q is 4 and the force
    // halves to the peak.
    float q = 0.0f;
    if (forwardPeak != 0.0f)
        q += (L / forwardPeak) * (L / forwardPeak);
    if (sidewaysPeak != 0.0f)
        q += (S / sidewaysPeak) * (S / sidewaysPeak);
    if (q > 1.0f)
    {
        const float root = std::sqrt(q);
        forward /= root;
        sideways /= root;
    }
    // Stiffness comes after the ellipse, so it scales the force without changing how the two
    // directions share the grip.
    tireLongForceMag = forward * curves.forward.stiffness;
    tireLatForceMag = sideways * curves.sideways.stiffness;
    // The ground's push on the tire acts back on the wheel, hence the minus sign: 1000 forward at
    // radius 0.5 gives a torque of -500.
    wheelTorque = -(tireLongForceMag * wheelRadius);
    // Finite slips can still overflow through an extreme load, curve or stiffness. All three
    // outputs are dropped together so that force and torque stay consistent.
    if (!std::isfinite(tireLongForceMag) || !std::isfinite(tireLatForceMag) || !std::isfinite(wheelTorque))
        wheelTorque = tireLongForceMag = tireLatForceMag = 0.0f;
}

static_assert(std::is_same_v<decltype(&WheelTireForce), PhysicsKitVehicleComputeTireForce>,
              "the tire model has the kit's tire-force signature");

namespace
{
const char* const kNeedsRigidbody = "WheelCollider requires an attached Rigidbody to function.";
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kTooManyWheels = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
// The lower bound for the scaled radius, suspension distance and force point distance and for the
// wheel and sprung masses. A zero scale therefore still gives the kit a small positive number.
constexpr float kSmallest = 1e-5f;

// Holds a reference, so a transfer reads from or writes straight into the component's own spring.
// The strings are the keys of stored data; changing one would orphan values saved under the old
// name.
struct JointSpringField
{
    JointSpring& value;
    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.spring, "spring");
        transfer.Transfer(value.damper, "damper");
        transfer.Transfer(value.targetPosition, "targetPosition");
    }
};

// Works like JointSpringField: it is a view on one curve of the component, and the names are
// stored keys.
struct WheelFrictionCurveField
{
    WheelFrictionCurve& value;
    static const char* GetTypeString() { return "WheelFrictionCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.extremumSlip, "m_ExtremumSlip");
        transfer.Transfer(value.extremumValue, "m_ExtremumValue");
        transfer.Transfer(value.asymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(value.asymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(value.stiffness, "m_Stiffness");
    }
};

constexpr WheelFrictionCurve kDefaultForward{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
constexpr WheelFrictionCurve kDefaultSideways{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

// The entry's position in g_Vehicles is the vehicle's index, which the Rigidbody also keeps. The
// results array is the same one the body is given, so what the kit writes in the stage is what the
// component reads.
struct VehicleEntry
{
    PhysicsKitVehicleNoDrive* vehicle;
    uint32_t wheels;
    PhysicsKitWheelQueryResult* results;
};
std::vector<VehicleEntry> g_Vehicles;
// The rays the stage casts: each vehicle's wheels raised to a multiple of 4.
uint32_t g_WheelTotal = 0;
// Vehicles whose place in the list changed: their shapes and rays learn the
// new id in the next stage. The bits say which indices are listed.
std::vector<int> g_DirtyVehicles;
// The bits are the authority on what is dirty, and an index in the list whose bit is off is
// skipped. MarkVehicleDirty grows them past 256 when needed.
std::vector<bool> g_DirtyBits(256, false);
// The one batch of suspension rays, its buffer and the tire friction table.
PhysicsKitBatchQuery* g_WheelBatch = nullptr;
std::vector<PhysicsKitRaycastQueryResult> g_WheelRays;
PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs* g_TireFrictions = nullptr;
constexpr uint32_t kInitialWheelRays = 128;
constexpr uint32_t kWheelRayGrowth = 32;

PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// The bit keeps a vehicle from being listed twice while it waits. The index must not be negative,
// since it is cast to size_t unchecked.
void MarkVehicleDirty(int index)
{
    if ((size_t)index >= g_DirtyBits.size())
        g_DirtyBits.resize((size_t)index + 1, false);
    if (g_DirtyBits[(size_t)index])
        return;
    g_DirtyBits[(size_t)index] = true;
    g_DirtyVehicles.push_back(index);
}

// The low 16 bits hold other flags and survive; the high 16 take index + 1, so that 0 can mean "no
// vehicle". For index 4, a word of 0x00000010 becomes 0x00050010.
uint32_t WithVehicleID(uint32_t word2, int index)
{
    return (word2 & 0xFFFFu) | ((uint32_t)(index + 1) << 16);
}

// The vehicle's shapes and its wheels' rays carry its id + 1, by which a ray
// knows its own vehicle.
void WriteVehicleID(const VehicleEntry& entry, int index)
{
    if (PhysicsKitRigidDynamic* actor = entry.vehicle->getRigidDynamicActor())
        for (int i = 0; i < actor->getNbShapes(); ++i)
            if (PhysicsKitShape* shape = actor->getShape(i))
            {
                PhysicsKitFilterData data = shape->getQueryFilterData();
                data.word2 = WithVehicleID(data.word2, index);
                shape->setQueryFilterData(data);
            }
    PhysicsKitVehicleWheelsSimData& sim = entry.vehicle->m_WheelsSimData;
    for (uint32_t wheel = 0; wheel < sim.getNbWheels(); ++wheel)
    {
        PhysicsKitFilterData data = sim.getSceneQueryFilterData(wheel);
        data.word2 = WithVehicleID(data.word2, index);
        sim.setSceneQueryFilterData(wheel, data);
    }
}

// Runs at the start of UpdateVehicles, before any ray is cast. An index that changed since the
// last step is thus corrected before the pre-filter compares ids.
void WriteDirtyVehicleIDs()
{
    for (int index : g_DirtyVehicles)
    {
        // An index can be stale or listed twice: unregistering the last vehicle clears its bit but
        // leaves it in the list, and a new vehicle at that place lists it again. The first visit
        // clears the bit, so the second does nothing.
        if ((size_t)index >= g_DirtyBits.size() || !g_DirtyBits[(size_t)index])
            continue;
        g_DirtyBits[(size_t)index] = false;
        if ((size_t)index < g_Vehicles.size())
            WriteVehicleID(g_Vehicles[(size_t)index], index);
    }
    g_DirtyVehicles.clear();
    std::fill(g_DirtyBits.begin(), g_DirtyBits.end(), false);
}

// A wheel's suspension ray meets what its wheel could touch: not its own
// vehicle, no trigger, nothing its layers or ignore pairs exclude, nothing
// with collisions switched off. The ray's filter words 1 and 3 carry the
// wheel's address.
class WheelRayPreFilter : public PhysicsKitQueryFilterCallback
{
public:
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& data, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor&) override
    {
        const PhysicsKitFilterData other = shape.getQueryFilterData();
        const uint32_t vehicle = data.word2 >> 16;
        // Without the test for 0, a wheel with no id would pass through all scenery, whose shapes
        // carry 0 as well.
        if (vehicle != 0 && vehicle == (other.word2 >> 16))
            return eNONE;
        const Collider* hit = static_cast<const Collider*>(shape.userData);
        // A shape that belongs to a collider is judged by the component's own trigger setting; the
        // kit's flag decides just for shapes that have no collider.
        if (hit != nullptr ? hit->AcceptsTrigger() && hit->GetIsTrigger() : (shape.getFlags() & eTRIGGER_SHAPE) != 0)
            return eNONE;
        if (((data.word2 | other.word2) & 16) != 0)
            return eNONE;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr && manager->IsLayerCollisionIgnored((int)(data.word0 & 0xFF), (int)(other.word0 & 0xFF)))
            return eNONE;
        // Puts the wheel's address back together from the two halves SetupWheel stored. Cleanup
        // disables the slot when the component goes, and SetupWheel writes a new address when the
        // slot is reused.
        const uintptr_t address = (uintptr_t)data.word1 | ((uintptr_t)(uint64_t)data.word3 << 32);
        const WheelCollider* wheel = reinterpret_cast<const WheelCollider*>(address);
        if (wheel != nullptr && hit != nullptr && wheel->IsIgnoringCollisionWith(hit))
            return eNONE;
        return eBLOCK;
    }
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
    {
        return eBLOCK;
    }
};
WheelRayPreFilter g_WheelRayFilter;

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->ApplyLayer();
}
// CreateShape gives up the current slot itself, so no separate cleanup is needed before the
// rebuild.
void HandleForceRecreate(Object* receiver, int, MessageData&)
{
    static_cast<WheelCollider*>(receiver)->CreateShape(nullptr);
}
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    // While the manager has transform messages switched off, wheels leave their offsets and sprung
    // masses as they are. Without a manager the message is handled.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->IsTransformMessageEnabled())
        return;
    static_cast<WheelCollider*>(receiver)->TransformChanged(data.GetData<int>());
}

// The allocation is raw memory, so each element is constructed in place before GrowVehicle assigns
// old results over it. The array is handed to the Rigidbody with its count.
PhysicsKitWheelQueryResult* NewResults(uint32_t count)
{
    auto* results =
        static_cast<PhysicsKitWheelQueryResult*>(VANTU_MALLOC(kMemPhysics, sizeof(PhysicsKitWheelQueryResult) * count));
    for (uint32_t i = 0; i < count; ++i)
        new (&results[i]) PhysicsKitWheelQueryResult();
    return results;
}
}  // namespace

// The total grows by the count rounded up to a multiple of 4: 1 becomes 4, 5 becomes 8. The
// returned index holds until another vehicle is unregistered, which may move this one; the body is
// told when that happens.
int RegisterVehicle(PhysicsKitVehicleNoDrive* vehicle, uint32_t wheelCount, PhysicsKitWheelQueryResult* results)
{
    g_WheelTotal += (wheelCount + 3u) & ~3u;
    g_Vehicles.push_back({vehicle, wheelCount, results});
    const int index = (int)g_Vehicles.size() - 1;
    MarkVehicleDirty(index);
    return index;
}

void UnregisterVehicle(PhysicsKitVehicleNoDrive* vehicle, int index)
{
    // The index and the pointer must agree. A call with a stale index therefore leaves another
    // vehicle's entry alone.
    if (index < 0 || (size_t)index >= g_Vehicles.size() || g_Vehicles[(size_t)index].vehicle != vehicle)
        return;
    const uint32_t wheels = g_Vehicles[(size_t)index].wheels;
    // Since the total is a multiple of 4, subtracting the plain count and rounding down removes
    // the same block that RegisterVehicle added: 16 - 1 = 15 becomes 12, and 16 - 6 = 10 becomes
    // 8.
    g_WheelTotal = (g_WheelTotal >= wheels ? g_WheelTotal - wheels : 0u) & ~3u;
    // The last entry takes the freed place; its body learns its new index.
    const size_t last = g_Vehicles.size() - 1;
    if ((size_t)index != last)
    {
        g_Vehicles[(size_t)index] = g_Vehicles[last];
        MarkVehicleDirty(index);
        // The body learns its index at once because later calls pass it back here. The filter
        // words wait for the next stage, where they are rewritten before the rays are cast.
        if (PhysicsKitRigidDynamic* actor = g_Vehicles[(size_t)index].vehicle->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicle(body->GetVehicle(), index);
    }
    g_Vehicles.pop_back();
    // The last place no longer exists, so a pending update for it must not reach a vehicle that
    // takes the place later without being marked.
    if (last < g_DirtyBits.size())
        g_DirtyBits[last] = false;
}

uint32_t GetRegisteredWheelCount()
{
    return g_WheelTotal;
}

uint32_t GetWheelRayCapacity()
{
    return (uint32_t)g_WheelRays.size();
}

// Drops the batch, the ray buffer and the friction table but leaves the vehicle list alone.
// Swapping with an empty vector gives the memory back, and the empty buffer makes the next
// UpdateVehicles start from the initial size again.
void ReleaseVehicleStage()
{
    if (g_WheelBatch != nullptr)
        g_WheelBatch->release();
    g_WheelBatch = nullptr;
    std::vector<PhysicsKitRaycastQueryResult>().swap(g_WheelRays);
    if (g_TireFrictions != nullptr)
        g_TireFrictions->release();
    g_TireFrictions = nullptr;
}

// One step for the vehicles of a scene. The order matters: ids first, then a batch and buffer
// large enough for the registered wheels, then the rays, and last the update that turns their hits
// into forces. Returns the registered wheel count, or 0 when there are no vehicles.
uint32_t UpdateVehicles(PhysicsKitScene& scene, float deltaTime)
{
    WriteDirtyVehicleIDs();
    if (g_Vehicles.empty())
        return 0;
    // A batch belongs to the scene it was created for, so a different scene means starting over.
    if (g_WheelBatch != nullptr && &g_WheelBatch->getScene() != &scene)
        ReleaseVehicleStage();
    if (g_WheelBatch == nullptr || g_WheelRays.size() < g_WheelTotal)
    {
        if (g_WheelBatch != nullptr)
            g_WheelBatch->release();
        // A first buffer for up to 128 rays gets exactly 128; otherwise the size is the current
        // total plus 32. Going from 128 to 132 gives 164, which leaves room for eight more
        // four-wheeled cars before the next rebuild.
        const uint32_t capacity = g_WheelRays.empty() && g_WheelTotal <= kInitialWheelRays
                                      ? kInitialWheelRays
                                      : g_WheelTotal + kWheelRayGrowth;
        // The maximum keeps the buffer from shrinking when a rebuild finds fewer wheels than
        // before.
        g_WheelRays.assign(std::max<size_t>(capacity, g_WheelRays.size()), PhysicsKitRaycastQueryResult());
        g_WheelBatch = PhysicsKitBatchQuery::create(scene, &g_WheelRayFilter);
    }
    if (g_TireFrictions == nullptr)
    {
        // One tire type on one surface: every contact grips with friction 1.
        g_TireFrictions = PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        const PhysicsKitMaterial* drivable = scene.getPhysics().getMaterial(0);
        g_TireFrictions->setup(&drivable, 1);
    }
    // The two lists run in step: results[k] must belong to vehicles[k], so a skipped vehicle is
    // left out of both.
    std::vector<PhysicsKitVehicleNoDrive*> vehicles;
    std::vector<PhysicsKitWheelQueryResult*> results;
    vehicles.reserve(g_Vehicles.size());
    results.reserve(g_Vehicles.size());
    for (const VehicleEntry& entry : g_Vehicles)
    {
        PhysicsKitRigidDynamic* actor = entry.vehicle->getRigidDynamicActor();
        // Sleeping and kinematic bodies get no rays and no forces, and their results keep the
        // values of the last step they took part in. The sleep test is why the setters call
        // WakeBody.
        if (actor == nullptr || actor->getScene() != &scene || actor->isSleeping() ||
            (actor->getRigidBodyFlags() & eKINEMATIC) != 0)
            continue;
        vehicles.push_back(entry.vehicle);
        results.push_back(entry.results);
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    PhysicsKitVehicleSuspensionRaycasts(*g_WheelBatch, (uint32_t)vehicles.size(), vehicles.data(),
                                        (uint32_t)g_WheelRays.size(), g_WheelRays.data());
    PhysicsKitVehicleUpdates(deltaTime, ToKit(gravity), *g_TireFrictions, (uint32_t)vehicles.size(), vehicles.data(),
                             results.data());
    return GetRegisteredWheelCount();
}

void InitializeWheelColliderClass()
{
    RegisterMessageHandler(ClassID(WheelCollider), kOnLayersChanged, HandleLayersChanged,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(WheelCollider), kForceRecreateCollider, HandleForceRecreate,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(WheelCollider), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

// An index of -1 means the component has no wheel slot. The tuning values are repeated in Reset
// and PostReset, so a changed default has to be changed in all three places.
WheelCollider::WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Center(0.0f, 0.0f, 0.0f),
      m_Radius(0.5f),
      m_SuspensionSpring{35000.0f, 4500.0f, 0.5f},
      m_SuspensionDistance(0.3f),
      m_ForceAppPointDistance(0.0f),
      m_Mass(20.0f),
      m_WheelDampingRate(0.25f),
      m_Curves{kDefaultForward, kDefaultSideways},
      m_AttachedBody(nullptr),
      m_WheelIndex(-1)
{
}

// Cleanup does nothing for a wheel that has already given up its slot, so it may run here after
// Deactivate or CleanupBeforeDestroy.
WheelCollider::~WheelCollider()
{
    Cleanup();
}

// Sets the fields alone; a wheel that is already built keeps its old values in the vehicle until
// PostReset pushes the defaults through the setters.
void WheelCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring = {35000.0f, 4500.0f, 0.5f};
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_Curves = {kDefaultForward, kDefaultSideways};
}

void WheelCollider::PostReset()
{
    Super::PostReset();
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    SetSuspensionSpring({35000.0f, 4500.0f, 0.5f});
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(kDefaultForward);
    SetSidewaysFriction(kDefaultSideways);
}

void WheelCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // Travel is split into distance x (1 - target) for compression and distance x target for
    // droop. A target outside 0 to 1 would make one of them negative.
    m_SuspensionSpring.targetPosition = std::clamp(m_SuspensionSpring.targetPosition, 0.0f, 1.0f);
}

// Goes straight to Component's transfer rather than Super's, so the enabled flag has to be written
// here. The order of the calls and the names define the stored layout, and Align pads after the
// flag.
template <class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    Vantu::Component::Transfer(transfer);
    Vector3fField center{m_Center};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    JointSpringField spring{m_SuspensionSpring};
    transfer.Transfer(spring, "m_SuspensionSpring", 0x800);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 0x800);
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance", 0x800);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate", 0x800);
    WheelFrictionCurveField forward{m_Curves.forward};
    WheelFrictionCurveField sideways{m_Curves.sideways};
    transfer.Transfer(forward, "m_ForwardFriction");
    transfer.Transfer(sideways, "m_SidewaysFriction");
    transfer.Transfer(EnabledStorage(), "m_Enabled", 0x101);
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(WheelCollider)

void WheelCollider::OnAfterLoad(int mode)
{
    // Loading overwrites the fields behind the vehicle's back, so a built wheel sends each of them
    // through its setter again. An unbuilt wheel needs nothing, since SetupWheel reads the fields
    // when it is made.
    if (IsBuilt())
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionSpring(m_SuspensionSpring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(m_Curves.forward);
        SetSidewaysFriction(m_Curves.sideways);
    }
    Super::OnAfterLoad(mode);
}

void WheelCollider::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Cleanup();
}

// The slot is given back before the base class takes the component apart, while the link to the
// body is still there.
void WheelCollider::CleanupBeforeDestroy()
{
    Cleanup();
    Super::CleanupBeforeDestroy();
}

// The guard for code that touches the vehicle: a slot, a body, its actor and its vehicle must all
// be present. Setters that fail it still keep their field for a later build, but torque and
// steering have no field and are lost.
bool WheelCollider::IsBuilt() const
{
    return m_WheelIndex != -1 && m_AttachedBody != nullptr && m_AttachedBody->GetActor() != nullptr &&
           m_AttachedBody->GetVehicle() != nullptr;
}

// Radius, suspension distance and force point distance scale with the world y scale alone. It can
// be negative, so callers take the absolute value.
float WheelCollider::ScaledY() const
{
    Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
}

// UpdateVehicles skips sleeping bodies, so a torque set on a parked car would have no effect until
// something else woke it. Kinematic bodies and actors outside a scene are left as they are.
void WheelCollider::WakeBody() const
{
    PhysicsKitRigidDynamic* actor = m_AttachedBody != nullptr ? m_AttachedBody->GetActor() : nullptr;
    if (actor != nullptr && actor->getScene() != nullptr && (actor->getRigidBodyFlags() & eKINEMATIC) == 0)
        actor->wakeUp();
}

// Walks from the wheel's own object up through its parents and returns the nearest Rigidbody, or
// null. A body passed as ignore is stepped over, so the search can reach one above it.
Rigidbody* WheelCollider::FindWheelRigidbody(Rigidbody* ignore) const
{
    for (Transform* transform = GetOwnTransform(); transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody)));
        if (body != nullptr && body != ignore)
            return body;
    }
    return nullptr;
}

// Offsets are in the body's space and relative to its centre of mass. The wheel centre is placed
// where the spring sits at its target, not at full compression. With the defaults, a wheel at y =
// -0.3 and a centre of mass at 0, the centre is -0.3 - 0.5 x 0.3 = -0.45.
void WheelCollider::ComputeWheelOffsets(const Rigidbody& body, Vector3f& centre, Vector3f& forcePoint) const
{
    const float sy = ScaledY();
    const float R = std::max(std::fabs(m_Radius * sy), kSmallest);
    const float D = std::max(std::fabs(m_SuspensionDistance * sy), kSmallest);
    const float F = std::max(std::fabs(m_ForceAppPointDistance * sy), kSmallest);
    const float t = m_SuspensionSpring.targetPosition;
    Transform* own = GetOwnTransform();
    Vantu::GameObject* bodyObject = body.GetGameObject();
    Transform* bodyTransform = bodyObject != nullptr ? bodyObject->GetTransform() : nullptr;
    Vector3f local = m_Center;
    if (own != nullptr && bodyTransform != nullptr)
        local = bodyTransform->InverseTransformPoint(own->TransformPoint(m_Center));
    PhysicsKitRigidDynamic* actor = body.GetActor();
    const PhysicsKitVec3 com = actor != nullptr ? actor->getCMassLocalPose().p : PhysicsKitVec3{0, 0, 0};
    const Vector3f down(0.0f, -1.0f, 0.0f);
    centre = local - Vector3f(com.x, com.y, com.z) + down * ((1.0f - t) * D);
    // The force point is measured upwards from the bottom of the wheel: distance 0 puts it
    // practically a full radius below the centre, and a distance equal to the radius puts it at
    // the centre.
    forcePoint = centre + down * (R - F);
}

// Needs m_AttachedBody and m_WheelIndex to be set. The vehicle is a parameter because GrowVehicle
// fills a new one that is not yet complete.
void WheelCollider::WriteOffsets(PhysicsKitVehicleNoDrive& vehicle) const
{
    Vector3f centre, forcePoint;
    ComputeWheelOffsets(*m_AttachedBody, centre, forcePoint);
    PhysicsKitVehicleWheelsSimData& sim = vehicle.m_WheelsSimData;
    sim.setWheelCentreOffset((uint32_t)m_WheelIndex, ToKit(centre));
    sim.setSuspForceAppPointOffset((uint32_t)m_WheelIndex, ToKit(forcePoint));
    sim.setTireForceAppPointOffset((uint32_t)m_WheelIndex, ToKit(forcePoint));
}

void WheelCollider::WriteSuspension(PhysicsKitVehicleNoDrive& vehicle) const
{
    const float D = std::max(std::fabs(m_SuspensionDistance * ScaledY()), kSmallest);
    const float t = m_SuspensionSpring.targetPosition;
    // The current data is read and changed rather than built anew, so the sprung mass from
    // RecomputeSprungMasses survives. A distance of 0.3 with target 0.25 allows 0.225 of
    // compression and 0.075 of droop.
    PhysicsKitVehicleSuspensionData data = vehicle.m_WheelsSimData.getSuspensionData((uint32_t)m_WheelIndex);
    data.mSpringStrength = m_SuspensionSpring.spring;
    data.mSpringDamperRate = m_SuspensionSpring.damper;
    data.mMaxCompression = D * (1.0f - t);
    data.mMaxDroop = D * t;
    vehicle.m_WheelsSimData.setSuspensionData((uint32_t)m_WheelIndex, data);
}

void WheelCollider::WriteCurves(PhysicsKitVehicleNoDrive& vehicle) const
{
    // The vehicle keeps its own copy: nothing depends on this component staying put.
    vehicle.m_WheelsDynData.setTireForceShaderData((uint32_t)m_WheelIndex, &m_Curves, sizeof(m_Curves));
}

// Shares the body's mass among the enabled wheels according to where they stand around the centre
// of mass. One wheel's move changes the load on the others, so the whole vehicle is solved again.
void WheelCollider::RecomputeSprungMasses(Rigidbody& body, PhysicsKitVehicleNoDrive& vehicle, float mass)
{
    PhysicsKitVehicleWheelsSimData& sim = vehicle.m_WheelsSimData;
    std::vector<uint32_t> slots;
    std::vector<PhysicsKitVec3> offsets;
    for (uint32_t i = 0; i < sim.getNbWheels(); ++i)
    {
        if (sim.getIsWheelDisabled(i))
            continue;
        // Each component refreshes its own offset first, because a moved centre of mass shifts
        // them all. The solver below then sees current positions.
        if (WheelCollider* wheel = static_cast<WheelCollider*>(vehicle.m_WheelsDynData.getUserData(i)))
            wheel->WriteOffsets(vehicle);
        slots.push_back(i);
        offsets.push_back(sim.getWheelCentreOffset(i));
    }
    (void)body;
    // With no enabled wheel there is nothing to load, and the equal split below would divide by
    // zero.
    if (slots.empty())
        return;
    std::vector<float> masses(slots.size(), 0.0f);
    // The centre of mass is passed as the origin since the offsets are already relative to it.
    const bool solved =
        PhysicsKitVehicleComputeSprungMasses((uint32_t)slots.size(), offsets.data(), {0, 0, 0}, mass, 1, masses.data());
    bool negative = !solved;
    for (float m : masses)
        negative = negative || m < 0.0f;
    for (size_t k = 0; k < slots.size(); ++k)
    {
        PhysicsKitVehicleSuspensionData data = sim.getSuspensionData(slots[k]);
        // If the solver fails or gives some wheel a negative share, the mass is split evenly
        // instead: 900 kg on three wheels is 300 each.
        data.mSprungMass = std::max(negative ? mass / (float)slots.size() : masses[k], kSmallest);
        sim.setSuspensionData(slots[k], data);
    }
}

// Builds or rebuilds the wheel on the nearest body. On failure it logs an error and leaves the
// component unbuilt, with index -1 and no body.
void WheelCollider::CreateShape(Rigidbody* ignore)
{
    // The old slot goes first, which may free the whole vehicle if this was its last wheel. The
    // vehicle is therefore looked up afterwards.
    if (m_WheelIndex != -1)
        Cleanup();
    Rigidbody* body = FindWheelRigidbody(ignore);
    if (body == nullptr)
    {
        ErrorStringObject(kNeedsRigidbody, GetInstanceID());
        return;
    }
    body->CreateActor(true);
    m_AttachedBody = body;
    if (body->GetActor() == nullptr)
    {
        m_AttachedBody = nullptr;
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // A disabled slot is reused before the vehicle is made larger. That avoids a rebuild and lets
    // a body with 20 slots take a new wheel after one was removed.
    if (PhysicsKitVehicleNoDrive* vehicle = body->GetVehicle())
        for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
            if (vehicle->m_WheelsSimData.getIsWheelDisabled(i))
            {
                SetupWheel(*body, *vehicle, (int)i);
                return;
            }
    GrowVehicle(*body);
}

// Replaces the body's vehicle by one with a further slot, or makes its first, and puts this wheel
// in the new slot n. The old vehicle stays alive until its wheels' settings, motion and inputs
// have been carried over.
void WheelCollider::GrowVehicle(Rigidbody& body)
{
    PhysicsKitVehicleNoDrive* old = body.GetVehicle();
    const uint32_t n = old != nullptr ? old->getNbWheels() : 0;
    if (n >= (uint32_t)kMaxWheels)
    {
        m_AttachedBody = nullptr;
        ErrorStringObject(kTooManyWheels, GetInstanceID());
        return;
    }
    PhysicsKitVehicleNoDrive* vehicle = PhysicsKitVehicleNoDrive::allocate(n + 1);
    PhysicsKitWheelQueryResult* results = NewResults(n + 1);
    // The old results are copied before SetWheelResults replaces the array, so the other wheels
    // keep their ground contact until the next step.
    if (body.GetWheelResults() != nullptr)
        for (uint32_t i = 0; i < std::min(n, body.GetWheelResultCount()); ++i)
            results[i] = body.GetWheelResults()[i];
    const int oldIndex = body.GetVehicleIndex();
    body.SetWheelResults(results, n + 1);
    const int index = RegisterVehicle(vehicle, n + 1, results);
    body.SetVehicle(vehicle, index);
    m_WheelIndex = (int)n;
    PhysicsKitVehicleWheelsSimData sim(n + 1);
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
    {
        sim.copySettings(old->m_WheelsSimData);
        for (uint32_t i = 0; i < n; ++i)
        {
            sim.copy(old->m_WheelsSimData, i, i);
            PhysicsKitFilterData filter = sim.getSceneQueryFilterData(i);
            // The copied rays still carry the old vehicle's id, so they get the one of the index
            // just registered.
            filter.word2 = (filter.word2 & 0xFFFFu) | ((uint32_t)(index + 1) << 16);
            sim.setSceneQueryFilterData(i, filter);
        }
    }
    // The settings and the user data go in before SetupWheel, because its sprung mass pass visits
    // the other wheels through them and writes their new shares into this vehicle.
    vehicle->m_WheelsSimData = sim;
    for (uint32_t i = 0; i < n; ++i)
        vehicle->m_WheelsDynData.setUserData(i, old->m_WheelsDynData.getUserData(i));
    SetupWheel(body, *vehicle, (int)n);
    // SetupWheel changed the vehicle's own data, so the local copy is refreshed; otherwise setup
    // would receive settings without the new wheel.
    sim = vehicle->m_WheelsSimData;
    vehicle->setup(*GetPxPhysics(), *body.GetActor(), sim);
    vehicle->setToRestState();
    if (old != nullptr)
        for (uint32_t i = 0; i < n; ++i)
        {
            // Spin, curves, torques and steering are restored after setup and setToRestState so
            // that neither call can overwrite them. Adding a wheel to a moving car thus keeps the
            // others turning.
            vehicle->m_WheelsDynData.setWheelRotationSpeed(i, old->m_WheelsDynData.getWheelRotationSpeed(i));
            vehicle->m_WheelsDynData.setWheelRotationAngle(i, old->m_WheelsDynData.getWheelRotationAngle(i));
            vehicle->m_WheelsDynData.setTireForceShaderData(i, old->m_WheelsDynData.getTireForceShaderData(i),
                                                            sizeof(WheelTireCurves));
            vehicle->setDriveTorque(i, old->getDriveTorque(i));
            vehicle->setBrakeTorque(i, old->getBrakeTorque(i));
            vehicle->setSteerAngle(i, old->getSteerAngle(i));
        }
    // The new wheel's curves are written once more after setup, as those of the old wheels were
    // just above.
    WriteCurves(*vehicle);
    vehicle->m_WheelsDynData.setTireForceShaderFunction(WheelTireForce);
    if (old != nullptr)
    {
        // The new vehicle stands last in the list, so it moves into the freed place. A car that is
        // alone goes from index 0 to 1 while growing and back to 0 here.
        UnregisterVehicle(old, oldIndex);
        old->free();
        // The unregistering may have moved the new vehicle's entry.
        for (size_t k = 0; k < g_Vehicles.size(); ++k)
            if (g_Vehicles[k].vehicle == vehicle)
                body.SetVehicle(vehicle, (int)k);
    }
}

// Fills one slot from the component's fields, whether the slot is new or was freed by another
// wheel. The body and index are stored first because the Write methods depend on them.
void WheelCollider::SetupWheel(Rigidbody& body, PhysicsKitVehicleNoDrive& vehicle, int slot)
{
    PhysicsKitVehicleWheelsSimData& sim = vehicle.m_WheelsSimData;
    const uint32_t i = (uint32_t)slot;
    m_AttachedBody = &body;
    m_WheelIndex = slot;
    sim.enableWheel(i);
    sim.setSubStepCount(5.0f, 5, 1);
    PhysicsKitVehicleSuspensionData suspension;
    suspension.mSprungMass = body.GetMass();
    sim.setSuspensionData(i, suspension);
    WriteSuspension(vehicle);
    const float R = std::max(std::fabs(m_Radius * ScaledY()), kSmallest);
    PhysicsKitVehicleWheelData wheel;
    wheel.mRadius = R;
    wheel.mWidth = 0.1f;
    wheel.mMass = std::max(m_Mass, kSmallest);
    // Half of mass times radius squared is the inertia of a solid cylinder about its axle: 0.5 x
    // 20 x 0.25 = 2.5 for the defaults. Whoever changes mass or radius must recompute it.
    wheel.mMOI = 0.5f * wheel.mMass * R * R;
    wheel.mDampingRate = std::max(m_WheelDampingRate, 0.001f);
    wheel.mMaxBrakeTorque = 1500.0f;
    wheel.mMaxHandBrakeTorque = 0.0f;
    wheel.mMaxSteer = 0.0f;
    wheel.mToeAngle = 0.0f;
    sim.setWheelData(i, wheel);
    sim.setTireData(i, PhysicsKitVehicleTireData());
    sim.setSuspTravelDirection(i, {0.0f, -1.0f, 0.0f});
    vehicle.m_WheelsDynData.setUserData(i, this);
    WriteOffsets(vehicle);
    sim.setWheelShapeMapping(i, 255);
    Vantu::GameObject* gameObject = GetGameObject();
    // The pre-filter needs the component to check ignored pairs, so its 64-bit address is split
    // over words 1 and 3. Word 0 holds the layer and the top half of word 2 the vehicle id.
    const uint64_t address = (uint64_t)(uintptr_t)this;
    sim.setSceneQueryFilterData(
        i, {gameObject != nullptr ? (uint32_t)gameObject->GetLayer() : 0u, (uint32_t)(address & 0xFFFFFFFFu),
            (uint32_t)(body.GetVehicleIndex() + 1) << 16, (uint32_t)(address >> 32)});
    // Comes after the offsets are written, as the solver reads them, and adjusts the shares of the
    // other wheels too.
    RecomputeSprungMasses(body, vehicle, body.GetMass());
    WriteCurves(vehicle);
}

// Gives the slot back and may be called repeatedly, since an index of -1 skips the work. The slot
// stays in the vehicle, disabled, for a later CreateShape to take.
void WheelCollider::Cleanup()
{
    if (m_WheelIndex != -1 && m_AttachedBody != nullptr)
    {
        Rigidbody* body = m_AttachedBody;
        if (PhysicsKitVehicleNoDrive* vehicle = body->GetVehicle())
        {
            // Once the pointer is cleared, the sprung mass pass can no longer reach a component
            // that may be about to be destroyed.
            vehicle->m_WheelsDynData.setUserData((uint32_t)m_WheelIndex, nullptr);
            vehicle->m_WheelsSimData.disableWheel((uint32_t)m_WheelIndex);
            bool anyEnabled = false;
            for (uint32_t i = 0; i < vehicle->getNbWheels(); ++i)
                anyEnabled = anyEnabled || !vehicle->m_WheelsSimData.getIsWheelDisabled(i);
            if (!anyEnabled)
            {
                // The vehicle goes with its last enabled wheel. It leaves the list before it is
                // freed, so the stage cannot meet a dangling entry.
                UnregisterVehicle(vehicle, body->GetVehicleIndex());
                vehicle->free();
                body->SetVehicle(nullptr, -1);
            }
        }
    }
    m_WheelIndex = -1;
    m_AttachedBody = nullptr;
}

void WheelCollider::CreateShapeIfActive()
{
    if (m_WheelIndex == -1 && IsActiveAndEnabled())
        CreateShape(nullptr);
}

// A new parent matters when it leads to a different body, and then an active wheel is rebuilt
// there. Other changes move the offset and with it the load on all wheels; a change of scale also
// affects the radius and the suspension travel.
void WheelCollider::TransformChanged(int mask)
{
    if ((mask & kParentChanged) != 0)
    {
        if (m_AttachedBody != FindWheelRigidbody(nullptr) && IsActiveAndEnabled())
            CreateShape(nullptr);
        return;
    }
    if (!IsBuilt())
        return;
    PhysicsKitVehicleNoDrive& vehicle = *m_AttachedBody->GetVehicle();
    WriteOffsets(vehicle);
    RecomputeSprungMasses(*m_AttachedBody, vehicle, m_AttachedBody->GetMass());
    if ((mask & kScaleChanged) != 0)
    {
        PhysicsKitVehicleWheelData wheel = vehicle.m_WheelsSimData.getWheelData((uint32_t)m_WheelIndex);
        // Doubling the y scale takes the default radius from 0.5 to 1 and, at mass 20, the inertia
        // from 2.5 to 10.
        wheel.mRadius = std::max(std::fabs(m_Radius * ScaledY()), kSmallest);
        wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
        vehicle.m_WheelsSimData.setWheelData((uint32_t)m_WheelIndex, wheel);
        WriteSuspension(vehicle);
    }
    WakeBody();
}

// The layer lives just in word 0 of the ray's filter data, where the pre-filter reads it.
// Replacing that word is enough, and the ids and address in the others are kept.
void WheelCollider::ApplyLayer()
{
    if (!IsBuilt())
        return;
    PhysicsKitVehicleWheelsSimData& sim = m_AttachedBody->GetVehicle()->m_WheelsSimData;
    PhysicsKitFilterData data = sim.getSceneQueryFilterData((uint32_t)m_WheelIndex);
    data.word0 = GetGameObject() != nullptr ? (uint32_t)GetGameObject()->GetLayer() : 0u;
    sim.setSceneQueryFilterData((uint32_t)m_WheelIndex, data);
}

// ---- setters ----

void WheelCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Moving the centre is the same to the vehicle as moving the transform, so the offsets, sprung
    // masses and wake-up are left to TransformChanged.
    if (IsBuilt())
        TransformChanged(kPositionChanged | kRotationChanged);
}

void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (!IsBuilt())
        return;
    PhysicsKitVehicleNoDrive& vehicle = *m_AttachedBody->GetVehicle();
    PhysicsKitVehicleWheelData wheel = vehicle.m_WheelsSimData.getWheelData((uint32_t)m_WheelIndex);
    wheel.mRadius = std::max(std::fabs(m_Radius * ScaledY()), kSmallest);
    wheel.mMOI = 0.5f * wheel.mMass * wheel.mRadius * wheel.mRadius;
    vehicle.m_WheelsSimData.setWheelData((uint32_t)m_WheelIndex, wheel);
    // The force point is measured from the bottom of the wheel, so it moves with the radius.
    WriteOffsets(vehicle);
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    if (!IsBuilt())
        return;
    // The target position decides both where the wheel centre rests and how the travel is split,
    // so offsets and suspension are written together.
    WriteOffsets(*m_AttachedBody->GetVehicle());
    WriteSuspension(*m_AttachedBody->GetVehicle());
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (!IsBuilt())
        return;
    // The rest centre hangs below the mount by a part of this distance: at target 0.5, going from
    // 0.3 to 0.5 lowers it from 0.15 to 0.25.
    WriteOffsets(*m_AttachedBody->GetVehicle());
    WriteSuspension(*m_AttachedBody->GetVehicle());
    WakeBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    m_ForceAppPointDistance = distance;
    if (!IsBuilt())
        return;
    WriteOffsets(*m_AttachedBody->GetVehicle());
    WakeBody();
}

void WheelCollider::SetMass(float mass)
{
    // The bounded value is what gets stored, so a zero or negative mass reads back as the smallest
    // one and not as it was given.
    m_Mass = std::max(mass, kSmallest);
    if (!IsBuilt())
        return;
    PhysicsKitVehicleNoDrive& vehicle = *m_AttachedBody->GetVehicle();
    PhysicsKitVehicleWheelData wheel = vehicle.m_WheelsSimData.getWheelData((uint32_t)m_WheelIndex);
    wheel.mMass = m_Mass;
    wheel.mMOI = 0.5f * m_Mass * wheel.mRadius * wheel.mRadius;
    vehicle.m_WheelsSimData.setWheelData((uint32_t)m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    // The same minimum of 0.001 is applied in SetupWheel, so a lower value that arrived by loading
    // is raised there as well.
    m_WheelDampingRate = std::max(rate, 0.001f);
    if (!IsBuilt())
        return;
    PhysicsKitVehicleNoDrive& vehicle = *m_AttachedBody->GetVehicle();
    PhysicsKitVehicleWheelData wheel = vehicle.m_WheelsSimData.getWheelData((uint32_t)m_WheelIndex);
    wheel.mDampingRate = m_WheelDampingRate;
    vehicle.m_WheelsSimData.setWheelData((uint32_t)m_WheelIndex, wheel);
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    m_Curves.forward = curve;
    if (IsBuilt())
    {
        // The vehicle works on its own copy of the curves, so changing the field alone would not
        // reach the tire forces.
        WriteCurves(*m_AttachedBody->GetVehicle());
        WakeBody();
    }
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_Curves.sideways = curve;
    if (IsBuilt())
    {
        WriteCurves(*m_AttachedBody->GetVehicle());
        WakeBody();
    }
}

// ---- script side ----

void WheelCollider::SetMotorTorque(float torque)
{
    if (!IsBuilt())
        return;
    // The torque is kept in the vehicle and not in the component. It survives GrowVehicle, which
    // copies it, but not the loss of the vehicle.
    m_AttachedBody->GetVehicle()->setDriveTorque((uint32_t)m_WheelIndex, torque);
    WakeBody();
}

float WheelCollider::GetMotorTorque() const
{
    return IsBuilt() ? m_AttachedBody->GetVehicle()->getDriveTorque((uint32_t)m_WheelIndex) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (!IsBuilt())
        return;
    m_AttachedBody->GetVehicle()->setBrakeTorque((uint32_t)m_WheelIndex, torque);
    WakeBody();
}

float WheelCollider::GetBrakeTorque() const
{
    return IsBuilt() ? m_AttachedBody->GetVehicle()->getBrakeTorque((uint32_t)m_WheelIndex) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    // NaN is tested first because clamp would let it through; infinities end at 360 either way.
    // Tiny angles become exactly 0.
    float d = std::isnan(degrees) ? 0.0f : std::clamp(degrees, -360.0f, 360.0f);
    if (std::fabs(d) < 1e-5f)
        d = 0.0f;
    const float radians = d / 360.0f * 2.0f * 3.1415927f;
    if (!IsBuilt())
        return;
    m_AttachedBody->GetVehicle()->setSteerAngle((uint32_t)m_WheelIndex, radians);
    WakeBody();
}

float WheelCollider::GetSteerAngle() const
{
    // Undoes the conversion of SetSteerAngle: 30 degrees are stored as about 0.5236 radians and
    // come back as 30 within rounding.
    return IsBuilt() ? m_AttachedBody->GetVehicle()->getSteerAngle((uint32_t)m_WheelIndex) * 0.5f / 3.1415927f * 360.0f
                     : 0.0f;
}

float WheelCollider::GetRpm() const
{
    // Radians per second over a full turn, times 60: a rotation speed of 6 gives about 57.3 rpm.
    return IsBuilt() ? m_AttachedBody->GetVehicle()->m_WheelsDynData.getWheelRotationSpeed((uint32_t)m_WheelIndex) /
                           6.2831855f * 60.0f
                     : 0.0f;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    // Returns false and leaves hit untouched when the wheel is unbuilt, has no result or touches
    // nothing. Otherwise the values are those of the last step in which the body was updated, so a
    // sleeping car still reports its contact.
    if (!IsBuilt() || m_AttachedBody->GetWheelResults() == nullptr ||
        (uint32_t)m_WheelIndex >= m_AttachedBody->GetWheelResultCount())
        return false;
    const PhysicsKitWheelQueryResult& r = m_AttachedBody->GetWheelResults()[m_WheelIndex];
    if (r.tireContactShape == nullptr)
        return false;
    hit.point = Vector3f(r.tireContactPoint.x, r.tireContactPoint.y, r.tireContactPoint.z);
    hit.normal = Vector3f(r.tireContactNormal.x, r.tireContactNormal.y, r.tireContactNormal.z);
    hit.forwardDir = Vector3f(r.tireLongitudinalDir.x, r.tireLongitudinalDir.y, r.tireLongitudinalDir.z);
    hit.sidewaysDir = Vector3f(r.tireLateralDir.x, r.tireLateralDir.y, r.tireLateralDir.z);
    hit.force = r.suspSpringForce;
    hit.forwardSlip = r.longitudinalSlip;
    hit.sidewaysSlip = r.lateralSlip;
    // The collider comes from the touched shape's user data and is null for a shape that has none,
    // so a true result does not guarantee a collider.
    hit.collider = static_cast<Collider*>(r.tireContactShape->userData);
    return true;
}

VANTU_IMPLEMENT_OBJECT_CLASS(WheelCollider, "WheelCollider")
