#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Startup/IBuiltinTextures.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_HaloStrength(0.5f),
      m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_AmbientLight(0.2f, 0.2f, 0.2f, 1.0f)
{
    m_AmbientProbe.SetZero();
}

// Fog that is off stays off; on, it takes the new colour from the next draw.
void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->GetFogParams().mode == 0)
        return;
    GfxFogParams fog = device->GetFogParams();
    fog.color[0] = color.r;
    fog.color[1] = color.g;
    fog.color[2] = color.b;
    fog.color[3] = color.a;
    device->EnableFog(fog);
}

void RenderSettings::SetAmbientLight(const ColorRGBAf& color)
{
    m_AmbientLight = color;
    if (GfxDevice* device = GetGfxDevice())
    {
        const float ambient[4] = {color.r, color.g, color.b, color.a};
        device->SetAmbient(ambient);
    }
}

RenderSettings* GetRenderSettingsIfExists()
{
    return static_cast<RenderSettings*>(GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings)));
}

namespace
{
class LightingEnvironment final : public ILightingEnvironment
{
public:
    // A scene without render settings lights with their defaults.
    float GetHaloStrength() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        return settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    }
    float GetFlareStrength() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        return settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    }
    float GetFlareFadeSpeed() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        return settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    }
    int GetSpotCookie() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        const Texture2D* cookie = settings != nullptr ? static_cast<Texture2D*>(settings->GetSpotCookie()) : nullptr;
        return cookie != nullptr ? cookie->GetInstanceID() : 0;
    }
    // No ambient light without render settings.
    void GetAmbientSH(float sh[27]) override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        for (int i = 0; i < 27; ++i)
            sh[i] = settings != nullptr ? settings->GetAmbientProbe().GetPtr()[i] : 0.0f;
    }
    const LightmapSetupData* GetLightmapSetupData() override
    {
        const LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? &settings->GetSetupData() : nullptr;
    }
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
