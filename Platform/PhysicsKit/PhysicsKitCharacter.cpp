#include "Platform/PhysicsKit/PhysicsKitCharacter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The kit's capsule lies along local X; a controller stands along Y.
constexpr PhysicsKitQuat kUpright{0.0f, 0.0f, 0.70710677f, 0.70710677f};
// Side passes: each meeting turns the rest of the displacement along the surface.
constexpr int kMaxSlideIterations = 4;
// Heights climbed within this of the step offset still count as a step.
constexpr double kClimbTolerance = 1e-4;
// The up component of a normal of level ground.
constexpr double kLevelNormal = 0.9999;
// How far the real capsule may touch into what it stands by before it counts as inside.
constexpr float kTouchTolerance = 1e-3f;
// At most this many bodies a move starts inside are passed through.
constexpr int kMaxBodiesInside = 8;

bool IsFinite(const PhysicsKitVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double Dot(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z;
}

PhysicsKitVec3 Scaled(const PhysicsKitVec3& v, double k)
{
    return {(float)(v.x * k), (float)(v.y * k), (float)(v.z * k)};
}

PhysicsKitVec3 Minus(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double Length(const PhysicsKitVec3& v)
{
    return std::sqrt(Dot(v, v));
}

void Advance(PhysicsKitExtendedVec3& p, const PhysicsKitVec3& direction, double distance)
{
    p.x += direction.x * distance;
    p.y += direction.y * distance;
    p.z += direction.z * distance;
}

// The query filter of a controller's own sweeps: never its own capsule, never
// a trigger, other controllers only when the controller filter lets them
// block, never a body the move started inside; then the caller's
// pre-filter when the flags ask for it.
class MoveFilter : public PhysicsKitQueryFilterCallback
{
public:
    MoveFilter(const PhysicsKitController& self, const PhysicsKitControllerFilters& filters,
               const std::vector<const PhysicsKitRigidActor*>& inside)
        : m_Self(self), m_Filters(filters), m_Inside(inside)
    {
    }
    PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& data, const PhysicsKitShape& shape,
                                     const PhysicsKitRigidActor& actor) override
    {
        if (&actor == m_Self.getActor() || (shape.getFlags() & eTRIGGER_SHAPE) != 0)
            return eNONE;
        if (std::find(m_Inside.begin(), m_Inside.end(), &actor) != m_Inside.end())
            return eNONE;
        if (const PhysicsKitController* other = m_Self.getManager().findController(&actor))
            if (m_Filters.cctFilterCallback != nullptr && !m_Filters.cctFilterCallback->filter(m_Self, *other))
                return eNONE;
        if ((m_Filters.filterFlags & ePREFILTER) != 0 && m_Filters.filterCallback != nullptr)
            return m_Filters.filterCallback->preFilter(data, shape, actor) == eNONE ? eNONE : eBLOCK;
        return eBLOCK;
    }
    PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&) override
    {
        return eBLOCK;
    }

private:
    const PhysicsKitController& m_Self;
    const PhysicsKitControllerFilters& m_Filters;
    const std::vector<const PhysicsKitRigidActor*>& m_Inside;
};

bool IsMovingBody(const PhysicsKitRigidActor& actor)
{
    return actor.isRigidDynamic() &&
           (static_cast<const PhysicsKitRigidDynamic&>(actor).getRigidBodyFlags() & eKINEMATIC) == 0;
}
}  // namespace

void PhysicsKitUserControllerHitReport::onShapeHit(const PhysicsKitControllerShapeHit&) {}

void PhysicsKitUserControllerHitReport::onControllerHit(const PhysicsKitControllersHit&) {}

void PhysicsKitUserControllerHitReport::onObstacleHit(const PhysicsKitControllerHit&) {}

bool PhysicsKitControllerFilterCallback::filter(const PhysicsKitController&, const PhysicsKitController&)
{
    return true;
}

bool PhysicsKitCapsuleControllerDesc::isValid() const
{
    const float values[] = {scaleCoeff,        volumeGrowth,     density,       slopeLimit,
                            stepOffset,        contactOffset,    radius,        height,
                            upDirection.x,     upDirection.y,    upDirection.z, (float)position.x,
                            (float)position.y, (float)position.z};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return type == PhysicsKitControllerShapeType::eCAPSULE && scaleCoeff >= 0.0f && volumeGrowth >= 1.0f &&
           density >= 0.0f && slopeLimit >= 0.0f && stepOffset >= 0.0f && contactOffset > 0.0f && material != nullptr &&
           radius > 0.0f && height > 0.0f && stepOffset <= 2.0f * radius + height && Length(upDirection) > 0.5;
}

struct PhysicsKitController::Sweep
{
    PhysicsKitController& self;
    MoveFilter filter;
    const PhysicsKitControllerFilters& filters;
    PhysicsKitExtendedVec3 position;

    struct Hit
    {
        bool hit = false;
        PhysicsKitQueryHit query;
    };

    // Moves the capsule along a unit direction until it comes within the skin
    // of something or has gone the distance.
    Hit Along(const PhysicsKitVec3& direction, double distance)
    {
        Hit result;
        if (distance <= 0.0)
            return result;
        const double skin = self.m_ContactOffset;
        // The query capsule is a little thinner than the real one: a capsule
        // that slid into touch along a surface would otherwise be stuck to it,
        // every later sweep meeting it at distance 0 whichever way it goes.
        PhysicsKitGeometry geometry = self.GetGeometry();
        const float shrink = Shrink(geometry);
        geometry.radius -= shrink;
        PhysicsKitHitCallback hits(nullptr, 0);
        PhysicsKitQueryFilterData data;
        data.data = filters.filterData != nullptr ? *filters.filterData : PhysicsKitFilterData{0, 0, 0, 0};
        data.flags = (filters.filterFlags & (eSTATIC | eDYNAMIC)) | ePREFILTER;
        const PhysicsKitTransform pose{kUpright, {(float)position.x, (float)position.y, (float)position.z}};
        self.m_Manager.getScene().sweep(geometry, pose, direction, (float)(distance + skin + shrink), hits,
                                        ePOSITION | eNORMAL | eDISTANCE, data, &filter);
        if (!hits.hasBlock)
        {
            Advance(position, direction, distance);
            return result;
        }
        result.hit = true;
        result.query = hits.block;
        Advance(position, direction, std::clamp((double)hits.block.distance - skin - shrink, 0.0, distance));
        return result;
    }

    float Shrink(const PhysicsKitGeometry& geometry) const
    {
        return std::min(geometry.radius, (float)self.m_ContactOffset) * 0.5f;
    }

    // The moving bodies the sweeps' capsule starts inside: a log dropped
    // onto the character, say. Every sweep would meet such a body at
    // distance 0 whichever way it went, pinning the capsule where it stands;
    // the move passes through it instead and the solver pushes it out of the
    // capsule. Fixed shapes and other controllers still block as ever.
    std::vector<const PhysicsKitRigidActor*> MovingBodiesInside()
    {
        std::vector<const PhysicsKitRigidActor*> found;
        PhysicsKitGeometry geometry = self.GetGeometry();
        geometry.radius -= Shrink(geometry);
        PhysicsKitQueryFilterData data;
        data.data = filters.filterData != nullptr ? *filters.filterData : PhysicsKitFilterData{0, 0, 0, 0};
        data.flags = (filters.filterFlags & (eSTATIC | eDYNAMIC)) | ePREFILTER;
        const PhysicsKitTransform pose{kUpright, {(float)position.x, (float)position.y, (float)position.z}};
        // The filter leaves out what is already found: each query answers the next one.
        MoveFilter seeking(self, filters, found);
        for (int i = 0; i < kMaxBodiesInside; ++i)
        {
            PhysicsKitHitCallback hits(nullptr, 0);
            if (!self.m_Manager.getScene().overlap(geometry, pose, hits, data, &seeking) ||
                hits.block.actor == nullptr || !IsMovingBody(*hits.block.actor) ||
                self.m_Manager.findController(hits.block.actor) != nullptr)
                break;
            found.push_back(hits.block.actor);
        }
        return found;
    }

    // Whether the real capsule, not the thinner one the sweeps use, would
    // overlap something at a position (a hair's tolerance for touching).
    bool RealCapsuleOverlaps(const PhysicsKitExtendedVec3& at)
    {
        PhysicsKitGeometry geometry = self.GetGeometry();
        geometry.radius = std::max(geometry.radius - kTouchTolerance, geometry.radius * 0.5f);
        PhysicsKitHitCallback hits(nullptr, 0);
        PhysicsKitQueryFilterData data;
        data.data = filters.filterData != nullptr ? *filters.filterData : PhysicsKitFilterData{0, 0, 0, 0};
        data.flags = (filters.filterFlags & (eSTATIC | eDYNAMIC)) | ePREFILTER;
        const PhysicsKitTransform pose{kUpright, {(float)at.x, (float)at.y, (float)at.z}};
        return self.m_Manager.getScene().overlap(geometry, pose, hits, data, &filter);
    }

    // The round bottom meets a ledge's edge with a steep normal although the
    // ledge is flat: look just past the contact, straight down, at what is there.
    bool WalkableBeyondEdge(const PhysicsKitQueryHit& contact)
    {
        PhysicsKitVec3 inward{-contact.normal.x, 0.0f, -contact.normal.z};
        const double flat = Length(inward);
        if (flat < 1e-6)
            return false;
        // High enough above the contact that a steep slope there still lies below.
        const double probe = 0.01, lift = 0.1;
        inward = Scaled(inward, probe / flat);
        const PhysicsKitVec3 origin{contact.position.x + inward.x, contact.position.y + (float)lift,
                                    contact.position.z + inward.z};
        PhysicsKitHitCallback hits(nullptr, 0);
        PhysicsKitQueryFilterData data;
        data.data = filters.filterData != nullptr ? *filters.filterData : PhysicsKitFilterData{0, 0, 0, 0};
        data.flags = (filters.filterFlags & (eSTATIC | eDYNAMIC)) | ePREFILTER;
        self.m_Manager.getScene().raycast(origin, {0.0f, -1.0f, 0.0f}, (float)(lift * 2.0), hits,
                                          ePOSITION | eNORMAL | eDISTANCE, data, &filter);
        return hits.hasBlock && hits.block.normal.y >= self.m_SlopeLimit;
    }

    void ReportHit(const Hit& hit, const PhysicsKitVec3& direction, double length)
    {
        PhysicsKitUserControllerHitReport* report = self.m_Report;
        if (!hit.hit || report == nullptr)
            return;
        const PhysicsKitQueryHit& q = hit.query;
        const PhysicsKitExtendedVec3 at{q.position.x, q.position.y, q.position.z};
        if (PhysicsKitController* other = self.m_Manager.findController(q.actor))
        {
            PhysicsKitControllersHit record;
            record.controller = &self;
            record.other = other;
            record.worldPos = at;
            record.worldNormal = q.normal;
            record.dir = direction;
            record.length = (float)length;
            report->onControllerHit(record);
            return;
        }
        PhysicsKitControllerShapeHit record;
        record.controller = &self;
        record.shape = q.shape;
        record.actor = q.actor;
        record.worldPos = at;
        record.worldNormal = q.normal;
        record.dir = direction;
        record.length = (float)length;
        report->onShapeHit(record);
    }
};

PhysicsKitController::PhysicsKitController(PhysicsKitControllerManager& manager,
                                           const PhysicsKitCapsuleControllerDesc& desc)
    : m_Manager(manager),
      m_Position(desc.position),
      m_ContactOffset(desc.contactOffset),
      m_StepOffset(desc.stepOffset),
      m_SlopeLimit(desc.slopeLimit),
      m_Report(desc.reportCallback)
{
    userData = desc.userData;
}

PhysicsKitController::~PhysicsKitController() = default;

void PhysicsKitController::SyncActor()
{
    if (m_Actor != nullptr)
        m_Actor->setGlobalPose({{0, 0, 0, 1}, {(float)m_Position.x, (float)m_Position.y, (float)m_Position.z}}, true);
}

bool PhysicsKitController::setPosition(const PhysicsKitExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Position = position;
    SyncActor();
    return true;
}

uint32_t PhysicsKitController::move(const PhysicsKitVec3& displacement, float minDistance, float,
                                    const PhysicsKitControllerFilters& filters, const void*)
{
    // A displacement that is not finite would carry the capsule nowhere sensible.
    if (!IsFinite(displacement))
        return 0;
    m_CacheValid = true;
    const PhysicsKitVec3 up{0.0f, 1.0f, 0.0f};
    const double vertical = Dot(displacement, up);
    const PhysicsKitVec3 side = Minus(displacement, Scaled(up, vertical));
    const double sideLength = Length(side);
    const double minimum = std::max(0.0f, std::isfinite(minDistance) ? minDistance : 0.0f);

    // One attempt: up (the step offset and any rise), sideways with sliding,
    // then down by what the step added and any fall. Hits are reported only
    // for the attempt that is kept.
    struct Attempt
    {
        uint32_t flags = 0;
        PhysicsKitExtendedVec3 position;
        bool steepGround = false;
        double contactHeight = 0.0;
        std::vector<std::pair<Sweep::Hit, std::pair<PhysicsKitVec3, double>>> hits;
    };
    const std::vector<const PhysicsKitRigidActor*> none;
    const std::vector<const PhysicsKitRigidActor*> inside =
        Sweep{*this, MoveFilter(*this, filters, none), filters, m_Position}.MovingBodiesInside();
    const PhysicsKitGeometry shape = GetGeometry();
    const double foot = m_Position.y - shape.halfHeight - shape.radius - m_ContactOffset;
    auto run = [&](double stepUp)
    {
        Attempt attempt;
        Sweep sweep{*this, MoveFilter(*this, filters, inside), filters, m_Position};
        const double rise = stepUp + std::max(vertical, 0.0);
        double risen = 0.0;
        if (rise > 0.0)
        {
            const double before = sweep.position.y;
            Sweep::Hit hit = sweep.Along(up, rise);
            risen = sweep.position.y - before;
            if (hit.hit && vertical > 0.0)
            {
                attempt.flags |= eCOLLISION_UP;
                attempt.hits.push_back({hit, {up, rise}});
            }
        }
        PhysicsKitVec3 rest = side;
        for (int i = 0; i < kMaxSlideIterations; ++i)
        {
            const double length = Length(rest);
            if (length < minimum || length <= 0.0)
                break;
            const PhysicsKitVec3 direction = Scaled(rest, 1.0 / length);
            const PhysicsKitExtendedVec3 before = sweep.position;
            Sweep::Hit hit = sweep.Along(direction, length);
            if (!hit.hit)
                break;
            attempt.hits.push_back({hit, {direction, length}});
            const double travelled = std::sqrt((sweep.position.x - before.x) * (sweep.position.x - before.x) +
                                               (sweep.position.y - before.y) * (sweep.position.y - before.y) +
                                               (sweep.position.z - before.z) * (sweep.position.z - before.z));
            PhysicsKitVec3 normal = hit.query.normal;
            const double normalUp = Dot(normal, up);
            if (normalUp < m_SlopeLimit || stepUp <= 0.0)
            {
                // A wall, or any surface met without a step: slide only
                // horizontally, so the capsule never rides up what it may not climb.
                normal = Minus(normal, Scaled(up, normalUp));
                const double flat = Length(normal);
                if (normalUp < m_SlopeLimit)
                    attempt.flags |= eCOLLISION_SIDES;
                if (flat < 1e-6)
                    break;
                normal = Scaled(normal, 1.0 / flat);
            }
            rest = Scaled(direction, length - travelled);
            rest = Minus(rest, Scaled(normal, Dot(rest, normal)));
        }
        const double fall = std::max(risen - std::max(vertical, 0.0), 0.0) + std::max(-vertical, 0.0);
        if (fall > 0.0)
        {
            const PhysicsKitVec3 down{0.0f, -1.0f, 0.0f};
            Sweep::Hit hit = sweep.Along(down, fall);
            if (hit.hit)
            {
                attempt.flags |= eCOLLISION_DOWN;
                attempt.steepGround = Dot(hit.query.normal, up) < m_SlopeLimit && !sweep.WalkableBeyondEdge(hit.query);
                // A ledge counts by where the capsule touches it, above the
                // foot it started from: the round bottom would otherwise
                // creep up a ledge taller than the step a little per move.
                attempt.contactHeight = hit.query.position.y - foot;
                attempt.hits.push_back({hit, {down, fall}});
                // Coming down on the level ground it stood on, a capsule
                // placed closer to it than the contact offset would stop at
                // the offset, above where it started: it keeps its height.
                // (An edge being climbed meets it at a slant.)
                const double level = m_Position.y + std::max(vertical, 0.0);
                if (sweep.position.y > level && Dot(hit.query.normal, up) >= kLevelNormal &&
                    attempt.contactHeight <= m_ContactOffset + kClimbTolerance)
                    sweep.position.y = level;
            }
        }
        attempt.position = sweep.position;
        return attempt;
    };

    // The sweeps' thinner capsule can pass where the real one cannot (beside
    // an edge it met at a slant): an attempt that would leave the real
    // capsule inside something it was clear of is not kept, the step giving
    // way to the plain move and that to staying put.
    Sweep probe{*this, MoveFilter(*this, filters, inside), filters, m_Position};
    const bool startsClear = !probe.RealCapsuleOverlaps(m_Position);
    const double stepUp = sideLength >= minimum && sideLength > 0.0 ? m_StepOffset : 0.0;
    Attempt attempt = run(stepUp);
    const double climbed = attempt.position.y - m_Position.y - std::max(vertical, 0.0);
    if (sideLength > 0.0 && m_StepOffset > 0.0 &&
        (climbed > m_StepOffset + kClimbTolerance ||
         attempt.contactHeight > m_StepOffset + std::max(vertical, 0.0) + kClimbTolerance ||
         (attempt.steepGround && climbed > kClimbTolerance) ||
         (stepUp > 0.0 && startsClear && probe.RealCapsuleOverlaps(attempt.position))))
        attempt = run(0.0);
    if (startsClear && probe.RealCapsuleOverlaps(attempt.position))
        attempt.position = m_Position;

    m_Position = attempt.position;
    SyncActor();
    Sweep reporter{*this, MoveFilter(*this, filters, inside), filters, m_Position};
    for (const auto& entry : attempt.hits)
        reporter.ReportHit(entry.first, entry.second.first, entry.second.second);
    return attempt.flags;
}

void PhysicsKitController::release()
{
    m_Manager.Forget(*this);
    if (m_Actor != nullptr)
        m_Actor->release();
    m_Actor = nullptr;
    delete this;
}

PhysicsKitCapsuleController::PhysicsKitCapsuleController(PhysicsKitControllerManager& manager,
                                                         const PhysicsKitCapsuleControllerDesc& desc)
    : PhysicsKitController(manager, desc), m_Radius(desc.radius), m_Height(desc.height)
{
}

PhysicsKitGeometry PhysicsKitCapsuleController::GetGeometry() const
{
    return PhysicsKitGeometry::Capsule(m_Radius, m_Height * 0.5f);
}

bool PhysicsKitCapsuleController::setRadius(float radius)
{
    if (!std::isfinite(radius) || radius <= 0.0f)
        return false;
    m_Radius = radius;
    if (PhysicsKitRigidDynamic* actor = getActor(); actor != nullptr && actor->getNbShapes() == 1)
        actor->getShape(0)->setGeometry(GetGeometry());
    return true;
}

bool PhysicsKitCapsuleController::setHeight(float height)
{
    if (!std::isfinite(height) || height <= 0.0f)
        return false;
    m_Height = height;
    if (PhysicsKitRigidDynamic* actor = getActor(); actor != nullptr && actor->getNbShapes() == 1)
        actor->getShape(0)->setGeometry(GetGeometry());
    return true;
}

PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene)
{
    return new PhysicsKitControllerManager(scene);
}

PhysicsKitControllerManager::~PhysicsKitControllerManager() = default;

PhysicsKitController* PhysicsKitControllerManager::createController(const PhysicsKitCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
        return nullptr;
    PhysicsKitCapsuleController* controller = new PhysicsKitCapsuleController(*this, desc);
    PhysicsKitRigidDynamic* actor = m_Scene.getPhysics().createRigidDynamic(
        {{0, 0, 0, 1}, {(float)desc.position.x, (float)desc.position.y, (float)desc.position.z}});
    actor->setRigidBodyFlag(eKINEMATIC, true);
    PhysicsKitShape* shape =
        actor->createShape(controller->GetGeometry(), desc.material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE);
    if (shape == nullptr)
    {
        actor->release();
        delete controller;
        return nullptr;
    }
    shape->setLocalPose({kUpright, {0, 0, 0}});
    shape->setContactOffset(desc.contactOffset);
    controller->m_Actor = actor;
    m_Scene.addActor(*actor);
    m_Controllers[actor] = controller;
    return controller;
}

PhysicsKitController* PhysicsKitControllerManager::findController(const PhysicsKitRigidActor* actor) const
{
    auto found = m_Controllers.find(actor);
    return found != m_Controllers.end() ? found->second : nullptr;
}

std::vector<PhysicsKitController*> PhysicsKitControllerManager::getControllers() const
{
    std::vector<PhysicsKitController*> result;
    result.reserve(m_Controllers.size());
    for (const auto& entry : m_Controllers)
        result.push_back(entry.second);
    return result;
}

void PhysicsKitControllerManager::Forget(PhysicsKitController& controller)
{
    m_Controllers.erase(controller.getActor());
}

void PhysicsKitControllerManager::release()
{
    while (!m_Controllers.empty())
        m_Controllers.begin()->second->release();
    delete this;
}
