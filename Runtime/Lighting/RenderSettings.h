#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Texture2D;
namespace Vantu
{
class Material;
}

// The scene's render settings. Only what the lights and scripts reach is held
// so far: the halo and flare factors, the default spot cookie, the fog and
// ambient colours and the skybox material.
class RenderSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, RenderSettings)

public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; }
    const PPtr<Texture2D>& GetSpotCookie() const { return m_SpotCookie; }
    void SetSpotCookie(const PPtr<Texture2D>& cookie) { m_SpotCookie = cookie; }
    // Each setter stores the colour and hands it to the device at once.
    void SetFogColor(const ColorRGBAf& color);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetAmbientLight(const ColorRGBAf& color);
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    const PPtr<Vantu::Material>& GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(const PPtr<Vantu::Material>& material) { m_SkyboxMaterial = material; }
    // The ambient light the forward loops fold into every object's SH.
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { m_AmbientProbe = probe; }

private:
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    PPtr<Texture2D> m_SpotCookie;
    ColorRGBAf m_FogColor;
    ColorRGBAf m_AmbientLight;
    PPtr<Vantu::Material> m_SkyboxMaterial;
    SphericalHarmonicsL2 m_AmbientProbe;
};

// The render settings of the loaded scene; null when it has none.
RenderSettings* GetRenderSettingsIfExists();
