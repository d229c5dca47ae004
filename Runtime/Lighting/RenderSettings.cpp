#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(RenderSettings, "RenderSettings")

VANTU_CORE_CLASS_REGISTRATION(RenderSettings)
{
    RegisterClassCallbacks(ClassID(RenderSettings), &RenderSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
