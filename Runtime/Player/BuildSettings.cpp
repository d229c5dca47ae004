#include "Runtime/Player/BuildSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(BuildSettings, "BuildSettings")

VANTU_CORE_CLASS_REGISTRATION(BuildSettings)
{
    RegisterClassCallbacks(ClassID(BuildSettings), &BuildSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
