#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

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

namespace
{
// Shaders convert gamma colours when the project works in linear space.
struct PlayerColorSpaceProvider : IActiveColorSpaceProvider
{
    int GetActiveColorSpace() override { return ::GetActiveColorSpace(); }
};
PlayerColorSpaceProvider s_ColorSpaceProvider;

void RegisterColorSpaceProvider()
{
    SetModuleInterface<IActiveColorSpaceProvider>(&s_ColorSpaceProvider);
}
void UnregisterColorSpaceProvider()
{
    SetModuleInterface<IActiveColorSpaceProvider>(nullptr);
}
RegisterRuntimeInitializeAndCleanup s_ColorSpaceRegistration(RegisterColorSpaceProvider, UnregisterColorSpaceProvider);
}  // namespace

VANTU_IMPLEMENT_OBJECT_CLASS(PlayerSettings, "PlayerSettings")

VANTU_CORE_CLASS_REGISTRATION(PlayerSettings)
{
    RegisterClassCallbacks(ClassID(PlayerSettings), &PlayerSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
