#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Managers/ManagerTable.h"

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ActiveColorSpace(0)
{
}

int PlayerSettings::GetValidatedColorSpace() const
{
    return GetGraphicsCaps().hasSRGBTextures ? m_ActiveColorSpace : 0;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

PlayerSettings* GetPlayerSettingsPtr()
{
    Object* manager = GetManagerSlot(kPlayerSettingsSlot);
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(PlayerSettings))
               ? static_cast<PlayerSettings*>(manager)
               : nullptr;
}

ColorSpace GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kUninitializedColorSpace;
    return (ColorSpace)settings->GetValidatedColorSpace();
}

VANTU_IMPLEMENT_OBJECT_CLASS(PlayerSettings, "PlayerSettings")

VANTU_CORE_CLASS_REGISTRATION(PlayerSettings)
{
    RegisterClassCallbacks(ClassID(PlayerSettings), &PlayerSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
