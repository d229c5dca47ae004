#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LightmapSettings, "LightmapSettings")

VANTU_CORE_CLASS_REGISTRATION(LightmapSettings)
{
    RegisterClassCallbacks(ClassID(LightmapSettings), &LightmapSettings::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
