#include "Runtime/Renderers/HaloManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"

HaloManager::HaloManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position,
                             float size)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const HaloEntry& e) { return e.handle == handle; });
    if (found == m_Halos.end())
        return;
    found->color = color;
    found->layerMask = layerMask;
    found->position = position;
    found->size = size;
}

void HaloManager::DeleteHalo(int handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const HaloEntry& e) { return e.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

HaloManager* GetHaloManager()
{
    return static_cast<HaloManager*>(GetManagerSlotOfClass(kHaloManagerSlot, ClassID(HaloManager)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(HaloManager, "HaloManager")

VANTU_CORE_CLASS_REGISTRATION(HaloManager)
{
    RegisterClassCallbacks(ClassID(HaloManager), &HaloManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
