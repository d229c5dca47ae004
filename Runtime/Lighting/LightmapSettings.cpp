#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

LightmapSettings* GetLightmapSettingsIfExists()
{
    return static_cast<LightmapSettings*>(GetManagerSlotOfClass(kLightmapSettingsSlot, ClassID(LightmapSettings)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(LightmapSettings, "LightmapSettings")

VANTU_CORE_CLASS_REGISTRATION(LightmapSettings)
{
    RegisterClassCallbacks(ClassID(LightmapSettings), &LightmapSettings::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
