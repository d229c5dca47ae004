/*
 * Links one component to its agent in the crowd through m_AgentHandle, where -1 means not joined.
 * Settings flow outwards: the generated setters, loading, PostReset and scale changes end in
 * UpdateCrowdParams, which checks the values and sends a fresh AgentMotionParams. Moves made by
 * hand arrive through OnTransformChanged, while ApplyCrowdResult brings the crowd's position and
 * heading back after a step. That write-back is silent, because a notified one would return
 * through OnTransformChanged as if it were a move by hand. The crowd works with the feet point,
 * which lies m_BaseOffset below the transform's origin in local space, so both directions convert
 * through FeetPoint.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// As a yaw, infinity marks "unknown": the next ApplyCrowdResult reads the heading from the
// transform.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Lower bound for radius and height, applied to the stored values and again after scaling, so a
// zero scale still gives the crowd a positive size.
constexpr float kMinimumSize = 0.00001f;
// Squared speed in xz; at about 0.032 units per second or less the velocity is too small to give a
// heading and the agent keeps its yaw.
constexpr float kStandingSpeedSqr = 0.001f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// The cast relies on InitializeClass registering this handler for NavMeshAgent alone; the
// message's int is the mask of changed transform parts.
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// Rounding in the parent's inverse makes a rewritten, unmoved position differ
// in its last bits: such a difference is no move.
bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    // The tolerance grows with the largest coordinate, as float spacing does: 1e-6 up to a
    // coordinate of 1, 0.001 at 1000.
    const float scale = std::max(1.0f, std::max(std::fabs(a.x), std::max(std::fabs(a.y), std::fabs(a.z))));
    const float tolerance = 1e-6f * scale;
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z <= tolerance * tolerance;
}

// A quaternion and its negation describe the same rotation, so a match with either sign counts as
// equal.
bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    const float tolerance = 1e-6f;
    const bool same = std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                      std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
    const bool opposite = std::fabs(a.x + b.x) <= tolerance && std::fabs(a.y + b.y) <= tolerance &&
                          std::fabs(a.z + b.z) <= tolerance && std::fabs(a.w + b.w) <= tolerance;
    return same || opposite;
}
}  // namespace

// Both -1 values matter: the handle says there is no crowd agent yet, the manager index that the
// component is not registered.
NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Radius(0.5f),
      m_Height(2.0f),
      m_BaseOffset(0.0f),
      m_Speed(3.5f),
      m_AngularSpeed(120.0f),
      m_CurrentYaw(kInfinity),
      m_Acceleration(8.0f),
      m_StoppingDistance(0.0f),
      m_AgentHandle(-1),
      m_ManagerIndex(-1),
      m_ObstacleAvoidanceType(4),
      m_WalkableMask(0xFFFFFFFFu),
      m_AvoidancePriority(50),
      m_AutoTraverseOffMeshLink(true),
      m_AutoBraking(true),
      m_AutoRepath(true)
{
}

void NavMeshAgent::InitializeClass()
{
    RegisterMessageHandler(ClassID(NavMeshAgent), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

// Restores settings only. The crowd handle and manager index stay, so an agent that has joined can
// still be updated and released; PostReset sends the values to the crowd.
void NavMeshAgent::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_CurrentYaw = kInfinity;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
}

void NavMeshAgent::PostReset()
{
    Super::PostReset();
    // Renderer bounds are out of this area's reach: the size without a renderer.
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    UpdateCrowdParams();
}

// Runs before parameters are sent, so a setter may store any number first: SetRadius(-1) ends as
// 0.00001. The avoidance type is not limited here but in BuildMotionParams.
void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    // The upper limit keeps the squared speed at 1e30, still within float range.
    m_Speed = std::clamp(m_Speed, 0.0f, 1e15f);
    m_StoppingDistance = std::max(m_StoppingDistance, 0.0f);
    m_Acceleration = std::max(m_Acceleration, 0.0f);
    m_AngularSpeed = std::max(m_AngularSpeed, 0.0f);
    m_Height = std::max(m_Height, kMinimumSize);
    m_Radius = std::max(m_Radius, kMinimumSize);
    // NaN passes max and clamp unchanged; a stored NaN becomes the smallest value.
    if (std::isnan(m_Speed))
        m_Speed = 0.0f;
    if (std::isnan(m_StoppingDistance))
        m_StoppingDistance = 0.0f;
    if (std::isnan(m_Acceleration))
        m_Acceleration = 0.0f;
    if (std::isnan(m_AngularSpeed))
        m_AngularSpeed = 0.0f;
    if (std::isnan(m_Height))
        m_Height = kMinimumSize;
    if (std::isnan(m_Radius))
        m_Radius = kMinimumSize;
}

// The strings are the stored names, so changing one loses the saved value; note that the priority
// has no m_ prefix. The yaw, crowd handle and manager index are runtime state and are not stored.
template <class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No field below is an object reference, so a pass that only remaps references has nothing to
    // visit.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Acceleration, "m_Acceleration");
        transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
        transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
        transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
        transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(m_AutoBraking, "m_AutoBraking");
        transfer.Transfer(m_AutoRepath, "m_AutoRepath");
        // The run of bools can end off a four-byte boundary; the following float needs the
        // padding, on reading as on writing.
        transfer.Align();
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_BaseOffset, "m_BaseOffset");
        transfer.Transfer(m_WalkableMask, "m_WalkableMask");
        transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NavMeshAgent)

void NavMeshAgent::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    UpdateCrowdParams();
}

// Registration comes first and does not depend on the crowd: an agent that cannot join stays
// registered and can try again through EnsureCrowdAgent.
void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    CreateCrowdAgent();
}

// Undoes AddToManager in reverse, leaving the crowd before giving up the manager index.
void NavMeshAgent::RemoveFromManager()
{
    ReleaseCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

Transform* NavMeshAgent::OwnTransform() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// World position of the local point (0, -m_BaseOffset, 0). Being a local point, it follows the
// transform's rotation and scale; with offset 1 and a y scale of 2 the feet are 2 below the
// origin.
Vector3f NavMeshAgent::FeetPoint(const Transform& transform) const
{
    return transform.TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// Turns the stored settings into the crowd's units without changing them. Without a transform the
// scale counts as 1.
AgentMotionParams NavMeshAgent::BuildMotionParams() const
{
    Transform* transform = OwnTransform();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    AgentMotionParams params;
    // The agent is round, so the wider horizontal scale decides and mirrored axes count by their
    // size: radius 0.5 under scale (2, 1, -3) gives 1.5.
    params.radius = std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kMinimumSize);
    params.height = std::max(m_Height * std::fabs(s.y), kMinimumSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.walkableMask = m_WalkableMask;
    // The order is reversed for the crowd: a setting of 0 becomes 99, 50 becomes 49 and 99 becomes
    // 0.
    params.priority = uint8_t(99 - std::clamp(m_AvoidancePriority, 0, 99));
    params.obstacleAvoidanceType = uint8_t(std::clamp(m_ObstacleAvoidanceType, 0, 4));
    // Avoidance type 0 switches avoidance off by leaving its flag out; the other three flags copy
    // their bools.
    params.updateFlags =
        uint8_t((params.obstacleAvoidanceType != 0 ? kCrowdUpdateAvoidance : 0) |
                (m_AutoTraverseOffMeshLink ? kCrowdUpdateOffMeshTraversal : 0) |
                (m_AutoBraking ? kCrowdUpdateAutoBraking : 0) | (m_AutoRepath ? kCrowdUpdateAutoRepath : 0));
    return params;
}

// Values are checked even when there is no crowd agent, so the getters return corrected numbers;
// the crowd gets them later, when the agent joins.
void NavMeshAgent::UpdateCrowdParams()
{
    CheckConsistency();
    NavMeshManager* manager = GetNavMeshManager();
    if (m_AgentHandle != -1 && manager != nullptr && manager->GetCrowd() != nullptr)
        manager->GetCrowd()->SetAgentParams(m_AgentHandle, BuildMotionParams());
}

// Does nothing when already joined, which makes repeated calls harmless. Each failure leaves the
// handle at -1, so a later call tries again.
void NavMeshAgent::CreateCrowdAgent()
{
    if (!IsRuntimePlaying() || !GetEnabled() || m_AgentHandle != -1)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = manager != nullptr ? manager->GetCrowd() : nullptr;
    if (crowd == nullptr || manager->GetStore() == nullptr)
    {
        LogMessage("Failed to create agent because there is no valid NavMesh", 0, __FILE__, __LINE__, kLogModeWarning,
                   GetInstanceID());
        return;
    }
    Transform* transform = OwnTransform();
    const Vector3f feet = transform != nullptr ? FeetPoint(*transform) : Vector3f(0.0f, 0.0f, 0.0f);
    int handle = -1;
    if (!crowd->AddAgent(feet.GetPtr(), BuildMotionParams(), handle))
    {
        LogMessage("Failed to create agent because it is not close enough to the NavMesh", 0, __FILE__, __LINE__,
                   kLogModeWarning, GetInstanceID());
        return;
    }
    m_AgentHandle = handle;
    // The transform may have been turned while the agent was outside the crowd, so an old yaw must
    // not be carried over.
    m_CurrentYaw = kInfinity;
    if (const NavMeshAreas* areas = GetNavMeshAreas())
    {
        // The costs are copied once, at joining; a later change in the area table does not reach
        // this agent from here.
        float costs[NavMeshAreas::kAreaCount];
        for (int i = 0; i < NavMeshAreas::kAreaCount; ++i)
            costs[i] = areas->GetAreaCost((unsigned)i);
        crowd->SetAgentAreaCosts(handle, costs, NavMeshAreas::kAreaCount);
    }
}

void NavMeshAgent::EnsureCrowdAgent()
{
    if (m_AgentHandle == -1)
        CreateCrowdAgent();
}

// The handle is cleared even when the manager or its crowd is already gone, because it would mean
// nothing in a new crowd.
void NavMeshAgent::ReleaseCrowdAgent()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr && manager->GetCrowd() != nullptr && m_AgentHandle != -1)
        manager->GetCrowd()->RemoveAgent(m_AgentHandle);
    m_AgentHandle = -1;
}

// Keeps the agent where it is in the crowd and moves the transform instead, so that the new feet
// point falls on the crowd position. Outside the crowd only the value is stored.
void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    NavMeshManager* manager = GetNavMeshManager();
    Transform* transform = OwnTransform();
    if (m_AgentHandle == -1 || manager == nullptr || manager->GetCrowd() == nullptr || transform == nullptr)
        return;
    if (const CrowdAgentRecord* record = manager->GetCrowd()->GetAgent(m_AgentHandle))
        transform->MoveLocalPointTo(record->position, Vector3f(0.0f, -value, 0.0f));
}

// Takes over changes made from outside the crowd; ApplyCrowdResult avoids this path by writing
// without notification. One mask can carry several bits, so each is tested by itself.
void NavMeshAgent::OnTransformChanged(int mask)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_AgentHandle == -1 || manager == nullptr || manager->GetCrowd() == nullptr)
        return;
    if ((mask & kPositionChanged) != 0)
    {
        if (Transform* transform = OwnTransform())
            manager->GetCrowd()->MoveAgent(m_AgentHandle, FeetPoint(*transform).GetPtr());
    }
    // A rotation set by hand replaces the tracked heading, which is read again at the next
    // write-back.
    if ((mask & kRotationChanged) != 0)
        m_CurrentYaw = kInfinity;
    // Radius and height were sent already scaled, so they have to be worked out again.
    if ((mask & kScaleChanged) != 0)
        UpdateCrowdParams();
}

// Writes only what differs and reports it in the mask, so a standing agent causes no transform
// change. The result is 0 when the agent, crowd, record or transform is absent.
uint32_t NavMeshAgent::ApplyCrowdResult(float dt)
{
    NavMeshManager* manager = GetNavMeshManager();
    Transform* transform = OwnTransform();
    if (m_AgentHandle == -1 || manager == nullptr || manager->GetCrowd() == nullptr || transform == nullptr)
        return 0;
    const CrowdAgentRecord* record = manager->GetCrowd()->GetAgent(m_AgentHandle);
    if (record == nullptr)
        return 0;
    uint32_t mask = 0;

    const Vector3f position = transform->GetPosition();
    // Subtracting the world offset from origin to feet puts the feet, not the origin, on the crowd
    // position. With base offset 1, no rotation and unit scale, the origin ends 1 above it.
    const Vector3f target = record->position - (FeetPoint(*transform) - position);
    if (!SamePosition(target, position))
    {
        transform->SetPositionWithoutNotification(target);
        mask |= kWrotePosition;
    }

    const Quaternionf rotation = transform->GetRotation();
    bool reread = false;
    // Only the yaw is taken over. The rotation built below has no pitch or roll, so a tilted
    // transform is set upright after a reread even when the agent stands still.
    if (m_CurrentYaw == kInfinity)
    {
        m_CurrentYaw = QuaternionToEuler(rotation).y;
        reread = true;
    }
    bool turned = false;
    const float vx = record->velocity.x, vz = record->velocity.z;
    const float speedSqr = vx * vx + vz * vz;
    if (speedSqr > kStandingSpeedSqr)
    {
        // With x as the first argument, yaw 0 faces +z and a velocity along +x gives a quarter
        // turn.
        float difference = std::atan2(vx, vz) - m_CurrentYaw;
        // Wraps the difference into 0 to 2 pi, then into -pi to pi, for the shorter way round.
        // From yaw 3 to heading -3 the raw -6 becomes 0.283, a small turn onwards. The wrap also
        // lets m_CurrentYaw grow past a full turn.
        difference -= kTwoPi * std::floor(difference / kTwoPi);
        if (difference > kPi)
            difference -= kTwoPi;
        const float magnitude = std::fabs(difference);
        // Turns at the set speed, converted from degrees, but eases out near the goal. At 120
        // degrees (2.09 radians) per second and speed 3.5, the second term, 4.5 times the
        // difference, takes over below about 0.47 radians.
        const float rate = std::min(m_AngularSpeed / 360.0f * kTwoPi, magnitude * (std::sqrt(speedSqr) + 1.0f));
        // Never more than what is left, so a long frame cannot overshoot the heading.
        const float step = std::min(magnitude, rate * dt);
        if (step > 0.0f)
        {
            m_CurrentYaw += difference < 0.0f ? -step : step;
            turned = true;
        }
    }
    // Unturned and not read again, the rotation written last still stands.
    if (turned || reread)
    {
        const Quaternionf yawed = EulerToQuaternion(Vector3f(0.0f, m_CurrentYaw, 0.0f));
        if (!SameRotation(yawed, rotation))
        {
            transform->SetRotationWithoutNotification(yawed);
            mask |= kWroteRotation;
        }
    }
    return mask;
}

// A result of 0 means no link is being crossed, and also that the agent is not in the crowd.
uint64_t NavMeshAgent::GetCurrentOffMeshLink() const
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_AgentHandle == -1 || manager == nullptr || manager->GetCrowd() == nullptr)
        return 0;
    const OffMeshTraversal* traversal = manager->GetCrowd()->GetOffMeshTraversal(m_AgentHandle);
    return traversal != nullptr ? traversal->linkRef : 0;
}

void NavMeshAgent::SetCurrentOffMeshLink(uint64_t ref)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (m_AgentHandle != -1 && manager != nullptr && manager->GetCrowd() != nullptr)
        manager->GetCrowd()->SetOffMeshTraversalLink(m_AgentHandle, ref);
}

// Each setter stores the raw value and lets UpdateCrowdParams correct and send it. Before joining,
// the value simply waits in the member. The base offset is not in the list because it moves the
// transform and is no crowd parameter.
#define VANTU_NAV_AGENT_SETTER(Name, Type, Member) \
    void NavMeshAgent::Set##Name(Type value)       \
    {                                              \
        Member = value;                            \
        UpdateCrowdParams();                       \
    }
VANTU_NAV_AGENT_SETTER(Radius, float, m_Radius)
VANTU_NAV_AGENT_SETTER(Height, float, m_Height)
VANTU_NAV_AGENT_SETTER(Speed, float, m_Speed)
VANTU_NAV_AGENT_SETTER(AngularSpeed, float, m_AngularSpeed)
VANTU_NAV_AGENT_SETTER(Acceleration, float, m_Acceleration)
VANTU_NAV_AGENT_SETTER(StoppingDistance, float, m_StoppingDistance)
VANTU_NAV_AGENT_SETTER(AvoidancePriority, int, m_AvoidancePriority)
VANTU_NAV_AGENT_SETTER(ObstacleAvoidanceType, int, m_ObstacleAvoidanceType)
VANTU_NAV_AGENT_SETTER(WalkableMask, uint32_t, m_WalkableMask)
VANTU_NAV_AGENT_SETTER(AutoTraverseOffMeshLink, bool, m_AutoTraverseOffMeshLink)
VANTU_NAV_AGENT_SETTER(AutoBraking, bool, m_AutoBraking)
VANTU_NAV_AGENT_SETTER(AutoRepath, bool, m_AutoRepath)
#undef VANTU_NAV_AGENT_SETTER

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshAgent, "NavMeshAgent")
