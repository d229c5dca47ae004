#pragma once

#include <cstddef>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

enum WindZoneMode
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

// A source of wind. While enabled on an active game object it is in the
// global list that particles and vegetation read on the main thread.
class WindZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(WindZone, Behaviour, WindZone)

public:
    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    // Where the zone is and which way it blows: its transform's position and
    // forward axis in world space.
    void GetPositionAndDirection(Vector3f& position, Vector3f& direction) const;

    int mode;
    float radius;
    float windMain;
    float windPulseMagnitude;
    float windPulseFrequency;

private:
    int m_ListIndex;
};

// The active zones in the order they became active. Main thread only.
size_t GetActiveWindZoneCount();
WindZone* GetActiveWindZone(size_t index);
