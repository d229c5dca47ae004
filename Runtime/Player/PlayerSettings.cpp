#include "Runtime/Player/PlayerSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PlayerSettings, "PlayerSettings")

VANTU_CORE_CLASS_REGISTRATION(PlayerSettings)
{
    RegisterClassCallbacks(ClassID(PlayerSettings), &PlayerSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
