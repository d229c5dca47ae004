#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Startup/IBuiltinTextures.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

namespace
{
class LightingEnvironment final : public ILightingEnvironment
{
public:
    // No real-time probe exists until the reflection-probe manager lands.
    void UpdateRealtimeReflectionProbes() override {}
};
LightingEnvironment g_LightingEnvironment;

void InitializeRenderSettings()
{
    SetModuleInterface<ILightingEnvironment>(&g_LightingEnvironment);
}

void CleanupRenderSettings()
{
    ClearModuleInterface<ILightingEnvironment>(&g_LightingEnvironment);
}

// Runs once the graphics device exists: the built-in textures need it.
void PostInitializeRenderSettings()
{
    IBuiltinTextures* textures = GetModuleInterface<IBuiltinTextures>();
    if (textures != nullptr)
        textures->CreateBuiltinTextures();
}
}  // namespace

VANTU_IMPLEMENT_OBJECT_CLASS(RenderSettings, "RenderSettings")

VANTU_CORE_CLASS_REGISTRATION(RenderSettings)
{
    RegisterClassCallbacks(ClassID(RenderSettings), &RenderSettings::RegisterClassRecord, &InitializeRenderSettings,
                           &PostInitializeRenderSettings, &CleanupRenderSettings);
}
