#include "Runtime/Wind/WindZone.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"

namespace
{
dynamic_array<WindZone*>& ActiveWindZones()
{
    static dynamic_array<WindZone*> zones(kMemTerrain);
    return zones;
}
}  // namespace

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      mode(kWindZoneDirectional),
      radius(20.0f),
      windMain(1.0f),
      windPulseMagnitude(0.5f),
      windPulseFrequency(0.01f),
      m_ListIndex(-1)
{
}

WindZone::~WindZone()
{
    RemoveFromManager();
}

// The list keeps insertion order: readers combine zones in that order.
void WindZone::AddToManager()
{
    if (m_ListIndex >= 0)
        return;
    m_ListIndex = (int)ActiveWindZones().size();
    ActiveWindZones().push_back(this);
}

void WindZone::RemoveFromManager()
{
    if (m_ListIndex < 0)
        return;
    dynamic_array<WindZone*>& zones = ActiveWindZones();
    zones.erase(zones.begin() + m_ListIndex);
    for (size_t i = (size_t)m_ListIndex; i < zones.size(); i++)
        zones[i]->m_ListIndex = (int)i;
    m_ListIndex = -1;
}

void WindZone::GetPositionAndDirection(Vector3f& position, Vector3f& direction) const
{
    position = Vector3f(0.0f, 0.0f, 0.0f);
    direction = Vector3f(0.0f, 0.0f, 1.0f);
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    direction = RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
}

size_t GetActiveWindZoneCount()
{
    return ActiveWindZones().size();
}

WindZone* GetActiveWindZone(size_t index)
{
    return ActiveWindZones()[index];
}

VANTU_IMPLEMENT_OBJECT_CLASS(WindZone, "WindZone")

VANTU_CORE_CLASS_REGISTRATION(WindZone)
{
    RegisterClassCallbacks(ClassID(WindZone), &WindZone::RegisterClassRecord, nullptr, nullptr, nullptr);
}
