#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct AABB;
class WindZone;

enum WindZoneMode
{
    kWindZoneDirectional = 0,
    // Any other value blows as a sphere too; this is the one the engine writes.
    kWindZoneSpherical = 1,
};

// A zone's link in the ring of enabled zones.
struct WindZoneNode
{
    WindZoneNode* previous = nullptr;
    WindZoneNode* next = nullptr;
    WindZone* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

// A source of wind for vegetation and particles: directional (along the
// zone's forward axis, everywhere) or spherical (outwards from the zone's
// position, fading out at its radius). Its main strength pulses over time.
// While enabled on an active game object it is in the WindManager ring.
class WindZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(WindZone, Behaviour, WindZone)

public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Re-adding moves the zone to the end of the ring: zones are summed in
    // the order they were last enabled.
    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsInManager() const { return m_Node.IsLinked(); }
    // The zone listens to its transform's changes: its world pose is kept
    // until the transform moves.
    uint32_t GetSupportedMessages() override;
    void TransformChanged() { m_PoseValid = false; }
    static void InitializeClass();

    // Where the zone is and which way it blows: its transform's position and
    // normalised forward axis in world space.
    void GetPositionAndDirection(Vector3f& position, Vector3f& direction) const;

    // The direction of the wind at the bounds and the unpulsed main strength
    // (w). False, with the output untouched, for a spherical zone that does
    // not reach the bounds.
    bool GetDirectionAndStrength(const AABB& bounds, Vector4f& result) const;
    // The pulsed force (xyz) and turbulence (w) of this zone on the bounds at
    // the given time.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;

    int32_t m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;

private:
    // The attenuation of a spherical zone at the bounds and the point it
    // blows through; reaches the bounds only when above 0.
    float SphereAttenuation(const AABB& bounds, const Vector3f& position, Vector3f& point) const;

    WindZoneNode m_Node;
    mutable Vector3f m_Position;
    mutable Vector3f m_Direction;
    mutable bool m_PoseValid;
};

// The enabled zones, as a ring through a heap sentinel that lives from the
// engine's start-up to its clean-up. Main thread only.
class WindManager
{
public:
    // Null outside start-up and clean-up.
    static WindManager* GetInstance();
    WindManager& GetWindZones() { return *this; }

    // Walk: for (WindZoneNode* n = Begin(); n != End(); n = n->next).
    WindZoneNode* Begin() { return m_Sentinel.next; }
    WindZoneNode* End() { return &m_Sentinel; }
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    void Append(WindZoneNode& node);

    // The summed force of every listed zone, in ring order, on the bounds at
    // the time since the level was loaded; zero without zones.
    Vector4f ComputeWindForce(const AABB& bounds);
    // The same at a given time.
    Vector4f ComputeWindForce(const AABB& bounds, float time);

    static void StaticInitialize();
    static void StaticDestroy();

    // Made only by StaticInitialize.
    WindManager();

private:
    WindZoneNode m_Sentinel;
};
