/*
 * Computes the wind acting on a bounding box as the sum of what the listed wind zones contribute.
 * A zone enters the WindManager's list through AddToManager and leaves it through
 * RemoveFromManager or its destructor. For a query, the manager walks the list and each zone
 * combines its cached pose, a pulse over time and, unless directional, a falloff with distance.
 * The manager exists between StaticInitialize and StaticDestroy, and zones cope with its absence.
 */
#include "Runtime/Wind/WindZone.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
WindManager* g_WindManager = nullptr;

// A zone sitting exactly on the point it blows through gives no direction
// rather than a vector of not-a-numbers.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    // The comparison is also false for a not-a-number length, which gives the zero vector too.
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The cast holds because InitializeClass registers this handler for the WindZone class.
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<WindZone*>(receiver)->TransformChanged();
}

RegisterRuntimeInitializeAndCleanup s_WindManagerCallbacks(&WindManager::StaticInitialize, &WindManager::StaticDestroy,
                                                           0);
}  // namespace

void WindZoneNode::Unlink()
{
    // A null next marks a node that is in no list, so unlinking twice does nothing. A listed node
    // has two neighbours, because the list is a ring closed by the manager's sentinel.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Mode(kWindZoneDirectional),
      m_Radius(20.0f),
      m_WindMain(1.0f),
      m_WindTurbulence(1.0f),
      m_WindPulseMagnitude(0.5f),
      m_WindPulseFrequency(0.01f),
      m_Position(0.0f, 0.0f, 0.0f),
      m_Direction(0.0f, 0.0f, 1.0f),
      m_PoseValid(false)
{
    // The list links nodes, not zones; this pointer leads the manager back to the zone.
    m_Node.owner = this;
}

WindZone::~WindZone()
{
    // The node is part of the zone, so leaving it listed would have the manager walk into freed
    // memory.
    m_Node.Unlink();
}

// The cached pose is left out, since it is derived from the transform.
template <class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(WindZone)

void WindZone::AddToManager()
{
    // Append expects an unlisted node. Unlinking first lets a zone be added again: it moves to the
    // end instead of being counted twice.
    m_Node.Unlink();
    if (WindManager* manager = WindManager::GetInstance())
        manager->Append(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.Unlink();
}

uint32_t WindZone::GetSupportedMessages()
{
    return kSupportsTransformChanged;
}

// Refills the cached pose when it is not valid. A zone without a transform sits at the origin
// blowing along +z, and is looked up again at the next call.
void WindZone::GetPositionAndDirection(Vector3f& position, Vector3f& direction) const
{
    if (!m_PoseValid)
    {
        m_Position = Vector3f(0.0f, 0.0f, 0.0f);
        m_Direction = Vector3f(0.0f, 0.0f, 1.0f);
        Vantu::GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
        {
            m_Position = transform->GetPosition();
            m_Direction = NormalizeOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
            // Without a transform there is nothing that would tell of a change.
            m_PoseValid = true;
        }
    }
    position = m_Position;
    direction = m_Direction;
}

// Falls from 1 to 0 with the squared distance to the box: with radius 20 and distance 10 it is 1 -
// 100/400 = 0.75, and from 20 on it is 0.
float WindZone::SphereAttenuation(const AABB& bounds, const Vector3f& position, Vector3f& point) const
{
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // The extent is half the size, so this is three quarters of the way up the box: centre height
    // 10 and extent 4 give 12.
    point = Vector3f(c.x, c.y + ((c.y + e.y) - (c.y - e.y)) * 0.25f, c.z);
    const float d2 = CalculateSqrDistance(position, bounds);
    const float a = 1.0f - d2 / (m_Radius * m_Radius);
    // Not a number (a zero radius on the box) counts as out of reach.
    return a > 0.0f ? a : 0.0f;
}

// The strength is the plain main wind, without pulse or falloff. When the box is out of reach, the
// result is left untouched.
bool WindZone::GetDirectionAndStrength(const AABB& bounds, Vector4f& result) const
{
    Vector3f position, direction;
    GetPositionAndDirection(position, direction);
    if (m_Mode != kWindZoneDirectional)
    {
        Vector3f point;
        if (!(SphereAttenuation(bounds, position, point) > 0.0f))
            return false;
        direction = NormalizeOrZero(point - position);
    }
    result = Vector4f(direction.x, direction.y, direction.z, m_WindMain);
    return true;
}

// Returns the force in x, y and z and the turbulence in w.
Vector4f WindZone::ComputeWindForce(const AABB& bounds, float time) const
{
    Vector3f position, direction;
    GetPositionAndDirection(position, direction);
    float attenuation = 1.0f;
    if (m_Mode != kWindZoneDirectional)
    {
        // Out of reach the pulse does not matter: it is not computed.
        Vector3f point;
        attenuation = SphereAttenuation(bounds, position, point);
        if (!(attenuation > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        direction = NormalizeOrZero(point - position);
    }
    const Vector3f& c = bounds.m_Center;
    float phase = time * 3.1415927f * m_WindPulseFrequency;
    // The position shifts the phase, so boxes in different places do not pulse in step. Ten units
    // along x add 1 radian.
    phase = phase + c.x * 0.1f;
    phase = phase + c.z * 0.1f;
    // The three cosines average to between about -1 and 1, so the default magnitude of 0.5 keeps
    // the pulse between about 0.5 and 1.5.
    float pulse =
        m_WindPulseMagnitude * ((std::cos(phase) + std::cos(phase * 0.375f) + std::cos(phase * 0.05f)) * 0.333f) + 1.0f;
    // Scaling the pulse fades force and turbulence together, as both are multiplied by it below.
    if (m_Mode != kWindZoneDirectional)
        pulse = pulse * attenuation;
    const Vector3f force = direction * (pulse * m_WindMain);
    return Vector4f(force.x, force.y, force.z, pulse * m_WindTurbulence);
}

WindManager::WindManager()
{
    // An empty list is the sentinel pointing at itself, which spares Append and Unlink a special
    // case for the first or last node.
    m_Sentinel.next = m_Sentinel.previous = &m_Sentinel;
}

WindManager* WindManager::GetInstance()
{
    return g_WindManager;
}

void WindManager::Append(WindZoneNode& node)
{
    node.previous = m_Sentinel.previous;
    node.next = &m_Sentinel;
    // The old last node must be linked before the sentinel's previous pointer is overwritten, as
    // that pointer is how it is found.
    m_Sentinel.previous->next = &node;
    m_Sentinel.previous = &node;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds)
{
    if (IsEmpty())
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the pulse stands still at time 0.
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    return ComputeWindForce(bounds, t);
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds, float time)
{
    // Opposing zones cancel out in the force, but their turbulence still adds up: 1 and 0.5 give
    // 1.5.
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (WindZoneNode* node = Begin(); node != End(); node = node->next)
        sum = sum + node->owner->ComputeWindForce(bounds, time);
    return sum;
}

void WindManager::StaticInitialize()
{
    // A repeated call keeps the existing manager and its list.
    if (g_WindManager == nullptr)
        g_WindManager = VANTU_NEW(WindManager, kMemTerrain);
}

void WindManager::StaticDestroy()
{
    if (g_WindManager == nullptr)
        return;
    // Zones still listed are cut loose, not destroyed: they unlink nothing later.
    WindZoneNode* node = g_WindManager->m_Sentinel.next;
    while (node != &g_WindManager->m_Sentinel)
    {
        // Read before the links are cleared, or the walk would lose its way.
        WindZoneNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    VANTU_DELETE(g_WindManager, kMemTerrain);
    // From here on GetInstance returns null, and AddToManager leaves zones unlisted.
    g_WindManager = nullptr;
}

void WindZone::InitializeClass()
{
    RegisterMessageHandler(ClassID(WindZone), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

VANTU_IMPLEMENT_OBJECT_CLASS(WindZone, "WindZone")

VANTU_CORE_CLASS_REGISTRATION(WindZone)
{
    RegisterClassCallbacks(ClassID(WindZone), &WindZone::RegisterClassRecord, &WindZone::InitializeClass, nullptr,
                           nullptr);
}
