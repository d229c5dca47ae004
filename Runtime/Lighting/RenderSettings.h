#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Camera;
class Cubemap;
class Light;
class Texture2D;
namespace Vantu
{
class Material;
}

// The scene's lighting environment: fog, ambient light, skybox, halo and
// flare factors, the default spot cookie, the default reflection and the sun.
class RenderSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, RenderSettings)

public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void OnAfterLoad(int mode) override;

    // The old field names older data may carry; registered once.
    static void InitializeClass();

    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; }
    // The default cookie of spot lights without their own, or null.
    Texture2D* GetSpotCookie() const;
    const PPtr<Texture2D>& GetSpotCookieReference() const { return m_SpotCookie; }
    void SetSpotCookie(const PPtr<Texture2D>& cookie) { m_SpotCookie = cookie; }
    const PPtr<Texture2D>& GetHaloTexture() const { return m_HaloTexture; }
    void SetHaloTexture(const PPtr<Texture2D>& texture) { m_HaloTexture = texture; }

    bool GetUseFog() const { return m_Fog; }
    // Stores the flag and applies the fog; the loops switch it off around
    // passes that must not be fogged.
    void SetUseFog(bool fog);
    int GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    // Each setter stores the colour and hands it to the device at once.
    void SetFogColor(const ColorRGBAf& color);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }

    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    // Stores the sky colour and recomputes the ambient light the loops use.
    void SetAmbientSkyColor(const ColorRGBAf& color);
    ColorRGBAf GetAmbientSkyColorScaled() const;
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbeInGamma() const { return m_AmbientProbeInGamma; }
    const PPtr<Vantu::Material>& GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(const PPtr<Vantu::Material>& material) { m_SkyboxMaterial = material; }

    // The ambient light the forward loops fold into every object's SH,
    // computed from the stored colours or probes by UpdateAmbientProbe.
    const SphericalHarmonicsL2& GetRenderAmbientProbe() const { return m_RenderAmbientProbe; }
    void SetRenderAmbientProbe(const SphericalHarmonicsL2& probe) { m_RenderAmbientProbe = probe; }
    void UpdateAmbientProbe();

    // Half the linearised sky colour times the intensity.
    ColorRGBAf GetDeviceAmbientColor() const;
    // Per camera: the device ambient and the three ambient colours.
    void SetupAmbient() const;
    // The fog's built-in values, the device fog and the one fog keyword.
    void ApplyFog();
    void ApplyHaloTexture();
    // 0: cookies, halos and flares; 1: halos only; 2: flares only.
    void RefreshLights(int kind);
    void ApplyDefaultReflection();
    // The stored sun when it resolves, else the brightest directional light.
    Light* GetSun() const;
    float CalcFogFactor(float distance) const;

    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    // 1 to 5: how many times a probe capture runs, each seeing the last.
    void SetReflectionBounces(int bounces);
    const PPtr<Cubemap>& GetCustomReflection() const { return m_CustomReflection; }
    const PPtr<Cubemap>& GetGeneratedSkyboxReflection() const { return m_GeneratedSkyboxReflection; }
    const PPtr<Light>& GetSunReference() const { return m_Sun; }

private:
    void ResetDefaults();
    // Stored floats are outside input, and a clamp passes NaN: NaN takes
    // the default, anything past +-kLargestSetting (infinities too) stops
    // there, before anything is applied.
    static constexpr float kLargestSetting = 1e6f;
    void KeepSettingsFinite();
    // What a body that ended early leaves: the defaults, no probes and no
    // references, never the fields read so far.
    void ForgetRefusedBody();

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    LightProbeCoefficients m_AmbientProbe;
    LightProbeCoefficients m_AmbientProbeInGamma;
    float m_AmbientIntensity;
    int m_AmbientMode;
    SphericalHarmonicsL2 m_RenderAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Vantu::Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int m_DefaultReflectionMode;
    int m_DefaultReflectionResolution;
    int m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
};

// The render settings of the loaded scene; null when it has none.
RenderSettings* GetRenderSettingsIfExists();

// What the real-time GI, above the lighting, hands the lighting environment
// for the cameras: whether it exists and its step after a camera render.
struct RealtimeGIHooks
{
    bool (*exists)() = nullptr;
    void (*cameraStep)(Camera& camera) = nullptr;
};
void SetRealtimeGIHooks(const RealtimeGIHooks& hooks);
