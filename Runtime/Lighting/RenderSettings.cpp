/*
 * Turns a scene's stored lighting values into what rendering reads: global shader textures,
 * built-in shader vectors, device fog and ambient, fog keywords, and an ambient spherical
 * harmonics probe. Values arrive through Transfer, which upgrades and bounds them, and OnAfterLoad
 * then pushes them out; a few setters repeat their part of that push, while the others only store.
 * The rest of the engine reads the result through LightingEnvironment, a stateless object
 * published as a module interface, which looks up the current settings on each call and has an
 * answer ready when there are none. Class registration at the end ties setup, the later creation
 * of built-in textures and teardown together.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GlobalKeywords.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Startup/IBuiltinTextures.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const char kBuiltinSpotCookie[] = "Soft.psd";

// Gives 0 while the resource module is not registered. A reference made from 0 is unset, and
// OnAfterLoad asks again for a cookie whose ID is 0.
int BuiltinSpotCookieID()
{
    IBuiltinResourceIDs* resources = GetModuleInterface<IBuiltinResourceIDs>();
    return resources != nullptr ? resources->GetBuiltinResourceInstanceID(ClassID(Texture2D), kBuiltinSpotCookie) : 0;
}

// Colours are authored in gamma space; a linear project lights with them
// converted, alpha left as it is.
ColorRGBAf Linearised(const ColorRGBAf& color)
{
    // The value 1 is tested as the linear colour space here, in UpdateAmbientProbe and in
    // Transfer; with any other value colours pass through unchanged.
    if (GetShaderColorSpace() != 1)
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// The intensity is applied before the conversion, so it acts in gamma space. In a linear project a
// channel of 0.5 at intensity 2 becomes 1.0 and converts to 1.0; converting first would give about
// 0.21 * 2 = 0.43. Alpha is scaled but never converted.
ColorRGBAf LinearisedScaled(const ColorRGBAf& color, float intensity)
{
    // The alpha of 1 is a filler: the return below takes its alpha from the original colour.
    const ColorRGBAf linear =
        Linearised(ColorRGBAf(color.r * intensity, color.g * intensity, color.b * intensity, 1.0f));
    return ColorRGBAf(linear.r, linear.g, linear.b, color.a * intensity);
}

// The built-in vectors are found by the names the shaders use; a table
// position never moves, so a found one is kept.
struct NamedBuiltinVector
{
    const char* name;
    // Negative means not found yet, so the next write looks the name up again.
    int index = -1;
};

void WriteBuiltinVector(BuiltinShaderValues& values, NamedBuiltinVector& vector, const Vector4f& value)
{
    if (vector.index < 0 && !FindBuiltinVector(vector.name, &vector.index))
    {
        // The lookup was given this field to write to, so it is put back to -1; otherwise a failed
        // search could leave an index that the next call would trust.
        vector.index = -1;
        return;
    }
    // Only the device's value table is changed here; the value stays until something writes the
    // same slot again.
    values.vectors[vector.index] = value;
}

NamedBuiltinVector s_AmbientSky{"vantu_AmbientSky"};
NamedBuiltinVector s_AmbientEquator{"vantu_AmbientEquator"};
NamedBuiltinVector s_AmbientGround{"vantu_AmbientGround"};
NamedBuiltinVector s_FogStart{"vantu_FogStart"};
NamedBuiltinVector s_FogEnd{"vantu_FogEnd"};
NamedBuiltinVector s_FogDensity{"vantu_FogDensity"};
NamedBuiltinVector s_FogColor{"vantu_FogColor"};
NamedBuiltinVector s_FogParams{"vantu_FogParams"};

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Copies the texture's ID, sizes and formats as they are at the time of the call, so a changed
// texture has to be set again. A null texture passes a null source under the same name.
void SetGlobalTexture(const char* name, const Texture* texture)
{
    TextureBindingSource source;
    if (texture != nullptr)
    {
        source.textureID = texture->GetTextureID();
        source.dimension = texture->GetDimension();
        source.texelWidth = texture->GetTexelSizeX();
        source.texelHeight = texture->GetTexelSizeY();
        source.dataWidth = texture->GetDataWidth();
        source.dataHeight = texture->GetDataHeight();
        source.usageMode = texture->GetUsageMode();
        source.colorSpace = texture->GetStoredColorSpace();
    }
    // Scale 1, 1 and offset 0, 0 leave texture coordinates as they are.
    GetShaderGlobalState().globalProperties.SetTextureWithScaleOffset(
        FastPropertyName::Intern(name), texture != nullptr ? &source : nullptr, 1.0f, 1.0f, 0.0f, 0.0f);
}

// The mode the fog was last applied with; 0 when off.
int s_AppliedFogMode = 0;
}  // namespace

// ResetDefaults does not touch the probes, so they are zeroed here. The render probe stays black
// until UpdateAmbientProbe fills it.
RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    ResetDefaults();
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_RenderAmbientProbe.SetZero();
    // A made object has no cookie until it is reset or loaded.
    m_SpotCookie = PPtr<Texture2D>();
}

namespace
{
// These defaults serve both ResetDefaults and the NaN fallbacks of KeepSettingsFinite.
// LightingEnvironment repeats the halo strength, flare strength and flare fade speed as 0.5, 1 and
// 3 for a scene without settings, so a change to one of those belongs in both places.
const ColorRGBAf kDefaultAmbientSky(0.212f, 0.227f, 0.259f, 1.0f);
const ColorRGBAf kDefaultAmbientEquator(0.114f, 0.125f, 0.133f, 1.0f);
const ColorRGBAf kDefaultAmbientGround(0.047f, 0.043f, 0.035f, 1.0f);
const ColorRGBAf kDefaultFogColor(0.5f, 0.5f, 0.5f, 1.0f);
constexpr float kDefaultAmbientIntensity = 1.0f;
constexpr float kDefaultHaloStrength = 0.5f;
constexpr float kDefaultFlareStrength = 1.0f;
constexpr float kDefaultFlareFadeSpeed = 3.0f;
constexpr float kDefaultLinearFogStart = 0.0f;
constexpr float kDefaultLinearFogEnd = 300.0f;
constexpr float kDefaultFogDensity = 0.01f;
constexpr float kDefaultReflectionIntensity = 1.0f;

void KeepFinite(float& value, float fallback, float largest)
{
    // NaN is the only value that differs from itself. The test needs normal floating point rules:
    // a build that lets the compiler assume there are no NaNs may drop it.
    if (value != value)
        value = fallback;
    else
        value = std::clamp(value, -largest, largest);
}

// Channels are repaired one by one, so a NaN in red takes the default red and leaves the other
// three as stored.
void KeepFinite(ColorRGBAf& color, const ColorRGBAf& fallback, float largest)
{
    KeepFinite(color.r, fallback.r, largest);
    KeepFinite(color.g, fallback.g, largest);
    KeepFinite(color.b, fallback.b, largest);
    KeepFinite(color.a, fallback.a, largest);
}
}  // namespace

// Only makes the values finite; narrower ranges, such as 0 to 1 for the fog density, are the
// caller's job and must come afterwards. The render probe is left out because UpdateAmbientProbe
// derives it from the values handled here. A new stored float needs its own line.
void RenderSettings::KeepSettingsFinite()
{
    KeepFinite(m_AmbientSkyColor, kDefaultAmbientSky, kLargestSetting);
    KeepFinite(m_AmbientEquatorColor, kDefaultAmbientEquator, kLargestSetting);
    KeepFinite(m_AmbientGroundColor, kDefaultAmbientGround, kLargestSetting);
    KeepFinite(m_FogColor, kDefaultFogColor, kLargestSetting);
    KeepFinite(m_AmbientIntensity, kDefaultAmbientIntensity, kLargestSetting);
    KeepFinite(m_HaloStrength, kDefaultHaloStrength, kLargestSetting);
    KeepFinite(m_FlareStrength, kDefaultFlareStrength, kLargestSetting);
    KeepFinite(m_FlareFadeSpeed, kDefaultFlareFadeSpeed, kLargestSetting);
    KeepFinite(m_LinearFogStart, kDefaultLinearFogStart, kLargestSetting);
    KeepFinite(m_LinearFogEnd, kDefaultLinearFogEnd, kLargestSetting);
    KeepFinite(m_FogDensity, kDefaultFogDensity, kLargestSetting);
    KeepFinite(m_ReflectionIntensity, kDefaultReflectionIntensity, kLargestSetting);
    // A NaN coefficient becomes 0, which simply adds no light.
    for (SphericalHarmonicsL2* probe : {static_cast<SphericalHarmonicsL2*>(&m_AmbientProbe),
                                        static_cast<SphericalHarmonicsL2*>(&m_AmbientProbeInGamma)})
    {
        float* coefficients = probe->GetPtr();
        for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
            KeepFinite(coefficients[i], 0.0f, kLargestSetting);
    }
}

// Clears what ResetDefaults leaves alone: both stored probes, the skybox material, the generated
// reflection and the sun. The spot cookie ends as the built-in one, because ResetDefaults looks it
// up.
void RenderSettings::ForgetRefusedBody()
{
    ResetDefaults();
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_SkyboxMaterial = PPtr<Vantu::Material>();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    m_Sun = PPtr<Light>();
}

// Only sets fields; nothing reaches the device or the shaders until the Apply and Update methods
// run.
void RenderSettings::ResetDefaults()
{
    m_AmbientSkyColor = kDefaultAmbientSky;
    m_AmbientEquatorColor = kDefaultAmbientEquator;
    m_AmbientGroundColor = kDefaultAmbientGround;
    m_AmbientIntensity = kDefaultAmbientIntensity;
    // Mode 0 lights from the stored probe when a skybox material resolves, and from the sky colour
    // alone otherwise.
    m_AmbientMode = 0;
    m_HaloStrength = kDefaultHaloStrength;
    m_FlareStrength = kDefaultFlareStrength;
    m_FlareFadeSpeed = kDefaultFlareFadeSpeed;
    m_Fog = false;
    // Mode 3 is squared exponential fog. It has no effect while m_Fog is false, but is what
    // SetUseFog(true) will switch on.
    m_FogMode = 3;
    m_FogColor = kDefaultFogColor;
    m_LinearFogStart = kDefaultLinearFogStart;
    m_LinearFogEnd = kDefaultLinearFogEnd;
    m_FogDensity = kDefaultFogDensity;
    m_SpotCookie = PPtr<Texture2D>(BuiltinSpotCookieID());
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = kDefaultReflectionIntensity;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
}

// The skybox material, the generated reflection, the sun and the stored
// probes come from baking and survive a reset.
void RenderSettings::Reset()
{
    Super::Reset();
    ResetDefaults();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Must come before the clamps, which would let a NaN through.
    KeepSettingsFinite();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    // There is a lower bound only: 0 becomes 2, while 4096 stays.
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // Keeps the linear fog range positive: start 50 with end 20 gives an end of 50.01. Loading
    // does not make this correction, so ApplyFog guards its own division.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    // SetReflectionBounces and Transfer use the same limits; change the three together.
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

// Sends everything that was loaded to its users. The cookie fallback comes before RefreshLights,
// so lights refreshed here already find it.
void RenderSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    // Only an unset reference is replaced. One that names a cookie which does not resolve is kept,
    // and GetSpotCookie then gives null.
    if (m_SpotCookie.GetInstanceID() == 0)
        m_SpotCookie = PPtr<Texture2D>(BuiltinSpotCookieID());
    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    if (GfxDevice* device = GetGfxDevice())
        device->DisableLights(0);
    // An odd mode skips the light refresh; the other steps run for every mode.
    if ((mode & 1) == 0)
        RefreshLights(0);
    ApplyDefaultReflection();
}

void RenderSettings::SetReflectionBounces(int bounces)
{
    // Out of range requests are pulled in, not refused: 0 becomes 1 and 9 becomes 5.
    m_ReflectionBounces = std::clamp(bounces, 1, 5);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    // The reference is resolved on each call, so the result follows the object's lifetime and
    // should be fetched again, not kept.
    return m_SpotCookie;
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFog();
}

// Fog mode, colour and distances stay stored while the fog is off, so switching it back on
// restores the same fog. Each call runs all of ApplyFog, keywords included.
void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

ColorRGBAf RenderSettings::GetDeviceAmbientColor() const
{
    // In a gamma project a sky channel of 0.4 at intensity 1.5 gives 0.6, and the device gets 0.3.
    // Alpha is halved in the same way.
    const ColorRGBAf sky = LinearisedScaled(m_AmbientSkyColor, m_AmbientIntensity);
    return ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
}

// Sends the three colours as stored, whatever the ambient mode is; the choice between flat,
// gradient and probe lighting is made in UpdateAmbientProbe.
void RenderSettings::SetupAmbient() const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const ColorRGBAf ambient = GetDeviceAmbientColor();
    const float deviceAmbient[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    device->SetAmbient(deviceAmbient);
    BuiltinShaderValues& values = device->GetBuiltinParamValues();
    WriteBuiltinVector(values, s_AmbientSky, ToVector(LinearisedScaled(m_AmbientSkyColor, m_AmbientIntensity)));
    WriteBuiltinVector(values, s_AmbientEquator, ToVector(LinearisedScaled(m_AmbientEquatorColor, m_AmbientIntensity)));
    WriteBuiltinVector(values, s_AmbientGround, ToVector(LinearisedScaled(m_AmbientGroundColor, m_AmbientIntensity)));
}

void RenderSettings::ApplyFog()
{
    // Mode 0 stands for no fog. A stored mode outside 1 to 3 matches none of the tests below
    // either, so it ends with the device fog off and no fog keyword.
    const int mode = m_Fog ? m_FogMode : 0;
    s_AppliedFogMode = mode;
    // These stay in force when the fog is off and overwrite what an earlier fog left in the shader
    // vectors: nothing starts before 10000 units and the density is 0.
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != 0)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        // The factors let exp2 reproduce the natural exponential. With density 0.01 at distance
        // 100, x gives 1.2011, squared 1.4427, and y gives 1.4427 directly; exp2(-1.4427) is about
        // 0.368, which is exp(-1) for both curves.
        density = m_FogDensity;
        // 1 / sqrt(ln 2) and 1 / ln 2: the shaders fog with exp2.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
        const float range = end - start;
        // Only linear fog needs z and w. A start and end that almost meet leave both at 0 instead
        // of dividing by nearly zero.
        if (mode == 1 && std::fabs(range) > 0.0001f)
        {
            // With these, distance * z + w equals (end - distance) / range, the unfogged share.
            // Start 0 and end 300 give z = -0.00333 and w = 1: 1 at distance 0, 0.5 at 150 and 0
            // at 300.
            params.z = -1.0f / range;
            params.w = end / range;
        }
    }
    // Converted once, so programs and the device's own fog use the same colour.
    const ColorRGBAf color = Linearised(m_FogColor);
    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderValues& values = device->GetBuiltinParamValues();
        WriteBuiltinVector(values, s_FogStart, Vector4f(start, start, start, start));
        WriteBuiltinVector(values, s_FogEnd, Vector4f(end, end, end, end));
        WriteBuiltinVector(values, s_FogDensity, Vector4f(density, density, density, density));
        WriteBuiltinVector(values, s_FogParams, params);
        WriteBuiltinVector(values, s_FogColor, ToVector(color));
        // Passes without programs fog through the device's own fog.
        if (mode == 1 || mode == 2 || mode == 3)
        {
            GfxFogParams fog;
            fog.mode = mode;
            fog.color[0] = color.r;
            fog.color[1] = color.g;
            fog.color[2] = color.b;
            fog.color[3] = color.a;
            fog.start = start;
            fog.end = end;
            fog.density = density;
            device->EnableFog(fog);
        }
        else
            device->DisableFog();
    }
    // The keywords are handled outside the device check, so they follow the fog mode even when
    // there is no device.
    const int linear = ShaderKeywordRegistry::GetOrCreate("FOG_LINEAR");
    const int exponential = ShaderKeywordRegistry::GetOrCreate("FOG_EXP");
    const int squared = ShaderKeywordRegistry::GetOrCreate("FOG_EXP2");
    WithGlobalKeywords(
        [&](ShaderKeywordSet& keywords)
        {
            // All three are cleared first. Going from mode 3 to mode 1 would otherwise leave
            // FOG_EXP2 on beside FOG_LINEAR, and switching the fog off would leave the old one
            // set.
            keywords.Disable(linear);
            keywords.Disable(exponential);
            keywords.Disable(squared);
            if (mode == 1)
                keywords.Enable(linear);
            else if (mode == 2)
                keywords.Enable(exponential);
            else if (mode == 3)
                keywords.Enable(squared);
        });
}

// SetHaloTexture only stores its reference, so a new texture reaches the shaders when this runs.
void RenderSettings::ApplyHaloTexture()
{
    const Texture2D* halo = m_HaloTexture;
    // The leading :: selects the free function that returns the built-in halo; without it the name
    // would mean this class's own getter, which returns the stored reference.
    SetGlobalTexture("_HaloFade", halo != nullptr ? halo : ::GetHaloTexture());
}

// The halo, flare and cookie setters only store, so a caller that wants existing lights to take a
// new value calls this afterwards.
void RenderSettings::RefreshLights(int kind)
{
    std::vector<Object*> lights;
    // The lights are gathered into a list before the first one is refreshed. The search is by
    // class, which is what makes the cast below valid.
    Object::FindAllDerivedObjects(ClassID(Light), &lights, false);
    for (Object* object : lights)
        static_cast<Light*>(object)->RefreshForLightingSettings(kind);
}

// Mode 0 picks the generated cubemap and any other mode the custom one. There is no fallback from
// one to the other: if the chosen one does not resolve, the manager gets ID 0.
void RenderSettings::ApplyDefaultReflection()
{
    const Cubemap* cubemap = m_DefaultReflectionMode == 0 ? static_cast<Cubemap*>(m_GeneratedSkyboxReflection)
                                                          : static_cast<Cubemap*>(m_CustomReflection);
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->SetDefaultReflection(cubemap != nullptr ? cubemap->GetInstanceID() : 0, m_ReflectionIntensity);
}

Light* RenderSettings::GetSun() const
{
    // Resolved on each call, so a sun that no longer exists gives way to the search without any
    // change to the stored reference.
    if (Light* sun = m_Sun)
        return sun;
    return GetLightManager().FindBrightestDirectionalLight();
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // The result is the fogged share, 0 for none and close to 1 far away. With density 0.01 at
    // distance 100, x is 1 and the share is 1 - exp(-1), about 0.632.
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbe();
}

// Unlike GetDeviceAmbientColor this neither converts to linear space nor halves; the colour stays
// in the space it was stored in.
ColorRGBAf RenderSettings::GetAmbientSkyColorScaled() const
{
    const float i = m_AmbientIntensity;
    return ColorRGBAf(m_AmbientSkyColor.r * i, m_AmbientSkyColor.g * i, m_AmbientSkyColor.b * i,
                      m_AmbientSkyColor.a * i);
}

// Rebuilds the render probe in one of two ways: a weighted copy of a stored probe, or light made
// from the three colours. It replaces whatever SetRenderAmbientProbe stored.
void RenderSettings::UpdateAmbientProbe()
{
    const bool linear = GetShaderColorSpace() == 1;
    const bool hasSkybox = static_cast<Vantu::Material*>(m_SkyboxMaterial) != nullptr;
    // The calls below add to the probe, so without this each update would pile its light on top of
    // the last.
    m_RenderAmbientProbe.SetZero();
    // Mode 4 always takes the stored probe. Mode 0 does so only when the skybox material resolves,
    // and otherwise goes on to the colours.
    if (m_AmbientMode == 4 || (m_AmbientMode == 0 && hasSkybox))
    {
        // The linear probe needs a linear weight, so an intensity of 0.5 counts as about 0.21
        // there. The gamma probe takes the intensity as it is.
        const float intensity = linear ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        m_RenderAmbientProbe.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, intensity);
        return;
    }
    const ColorRGBAf sky = LinearisedScaled(m_AmbientSkyColor, m_AmbientIntensity);
    ColorRGBAf equator = LinearisedScaled(m_AmbientEquatorColor, m_AmbientIntensity);
    ColorRGBAf ground = LinearisedScaled(m_AmbientGroundColor, m_AmbientIntensity);
    // One colour for all directions: the differences below become 0, so the two directional lights
    // add nothing.
    if (m_AmbientMode == 0 || m_AmbientMode == 3)
        equator = ground = sky;
    // The equator is the base from every side, and the lights from above and below add only their
    // difference to it. With sky 0.5, equator 0.3 and ground 0.1 that is +0.2 from above and -0.2
    // from below; a negative light darkens its side.
    m_RenderAmbientProbe.AddAmbient(equator);
    m_RenderAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f),
                                             ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0.0f));
    m_RenderAmbientProbe.AddDirectionalLight(
        Vector3f(0.0f, -1.0f, 0.0f),
        ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0.0f));
}

void RenderSettings::InitializeClass()
{
    // The second name is itself an old one: Transfer reads m_AmbientLight for version 1 data, so a
    // value stored as m_Ambient ends up in the sky colour that way.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldRename("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
}

// One body serves reading, writing and reference remapping. Remapping visits only the references,
// so a new PPtr field must be added to both branches. In the other branch the order of the calls
// and the Align calls shape the stored layout.
template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
        transfer.Transfer(m_HaloTexture, "m_HaloTexture");
        transfer.Transfer(m_SpotCookie, "m_SpotCookie");
        transfer.Transfer(m_CustomReflection, "m_CustomReflection", 0x800);
        transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", 0x800);
        transfer.Transfer(m_Sun, "m_Sun");
        return;
    }
    else
    {
        // The upgrade steps below bring data of versions 1 to 5 to this layout; a change in what a
        // field means needs a new version and a step of its own.
        transfer.SetVersion(6);
        transfer.Transfer(m_Fog, "m_Fog", 0x800);
        // Pads after the single bool, so the colour that follows starts on an aligned position.
        transfer.Align();
        ColorRGBAfField fogColor{m_FogColor};
        transfer.Transfer(fogColor, "m_FogColor", 0x800);
        transfer.Transfer(m_FogMode, "m_FogMode", 0x800);
        transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
        transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 0x800);
        transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 0x800);
        ColorRGBAfField sky{m_AmbientSkyColor}, equator{m_AmbientEquatorColor}, ground{m_AmbientGroundColor};
        transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
        transfer.Transfer(m_AmbientMode, "m_AmbientMode");
        transfer.Align();
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
        transfer.Transfer(m_HaloStrength, "m_HaloStrength");
        transfer.Transfer(m_FlareStrength, "m_FlareStrength");
        transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
        transfer.Transfer(m_HaloTexture, "m_HaloTexture");
        transfer.Transfer(m_SpotCookie, "m_SpotCookie");
        transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
        transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
        transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
        transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
        transfer.Transfer(m_CustomReflection, "m_CustomReflection", 0x800);
        transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
        transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
        transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", 0x800);
        transfer.Transfer(m_Sun, "m_Sun");
        // The bounces drive the probe capture loop and the resolution sizes
        // a render texture: bounded as they are read, since loading never
        // asks for the consistency check.
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
            m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
        }
        // The steps run in order of age, and data of version 1 passes through all of them. Each
        // must therefore leave values that the later ones can work on.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // The oldest data had one ambient colour.
            if (transfer.IsVersionAtMost(1))
            {
                ColorRGBAfField oldAmbient{m_AmbientSkyColor};
                transfer.Transfer(oldAmbient, "m_AmbientLight");
                // The equator has to match as well: the version 4 step below copies it back into
                // the sky for mode 3, the mode set here.
                m_AmbientEquatorColor = m_AmbientGroundColor = m_AmbientSkyColor;
                m_AmbientMode = 3;
            }
            if (transfer.IsVersionAtMost(2))
                m_AmbientProbeInGamma = m_AmbientProbe;
            // Data of that age kept the single colour in the equator slot.
            if (transfer.IsVersionAtMost(4) && m_AmbientMode == 3)
                m_AmbientSkyColor = m_AmbientEquatorColor;
            // Older intensities were stored in linear space.
            if (transfer.IsVersionAtMost(5))
            {
                // UpdateAmbientProbe converts the intensity to linear when it weights a stored
                // probe, so the old linear value is turned round first: about 0.21 becomes 0.5 and
                // comes back as about 0.21. Mode 1 keeps its number.
                if (m_AmbientMode != 1 && GetShaderColorSpace() == 1)
                    m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
                // This one is converted in every ambient mode and colour space.
                m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
            }
        }
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            // Tested after the last read and after the upgrades, so a failure anywhere in the body
            // discards the half-read fields and anything derived from them.
            if (transfer.GetCachedReader().HasError())
                ForgetRefusedBody();
            // Comes after the upgrades so that values they computed are checked too, and before
            // the clamps, which do not stop a NaN.
            KeepSettingsFinite();
            m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
            m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
        }
    }
}

RenderSettings* GetRenderSettingsIfExists()
{
    // The slot is asked for by class, so a manager found there can be cast directly.
    return static_cast<RenderSettings*>(GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings)));
}

namespace
{
// The camera's own enabled skybox material, else the scene's; null for none.
Vantu::Material* FindSkyboxMaterial(const Camera& camera)
{
    const Vantu::GameObject* gameObject = camera.GetGameObject();
    const Skybox* own = gameObject != nullptr
                            ? static_cast<const Skybox*>(gameObject->GetComponentExactClassID(ClassID(Skybox)))
                            : nullptr;
    // An enabled component without a material counts as none and falls through to the scene's
    // skybox, just as a disabled one does.
    if (own != nullptr && own->GetEnabled())
    {
        if (Vantu::Material* material = own->GetCustomSkybox())
            return material;
    }
    const RenderSettings* settings = GetRenderSettingsIfExists();
    return settings != nullptr ? static_cast<Vantu::Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

// The manager's blend set as the loops send it.
void ToProbeData(const ReflectionProbeBlendSet& set, ReflectionProbeData& data)
{
    for (int k = 0; k < 2; ++k)
    {
        const ReflectionProbeEntry& entry = set.entries[k];
        ReflectionProbeSample& sample = data.probes[k];
        sample.cubemap = TextureID(entry.textureID);
        sample.hdrDecode = entry.hdrDecode;
        sample.boxCenter = entry.boxCenter;
        sample.boxExtent = entry.boxExtent;
        // The box projection value travels in the fourth component of the position.
        sample.probePosition = Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection);
    }
    data.blend = set.weight;
}

// Both hooks are null until SetRealtimeGIHooks is called, and each use tests its own pointer.
RealtimeGIHooks s_RealtimeGIHooks;

// Keeps no pointer to the settings between calls, so it needs no notice when a scene replaces
// them.
class LightingEnvironment final : public ILightingEnvironment
{
public:
    void UpdateRealtimeReflectionProbes() override
    {
        if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
            manager->Update();
    }
    void GetDefaultReflectionProbes(ReflectionProbeData& data) override
    {
        // Without a manager the data is not written, so the caller's own initial values remain.
        // ComputeReflectionProbes behaves the same way.
        if (const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
            ToProbeData(manager->GetDefaultBlendSet(), data);
    }
    void ComputeReflectionProbes(const AABB& bounds, Transform* anchor, int usage, ReflectionProbeData& data) override
    {
        const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
        if (manager == nullptr)
            return;
        ReflectionProbeBlendSet set;
        manager->ComputeBlendSet(bounds, anchor, usage, set);
        ToProbeData(set, data);
    }
    // Uses the same lookup as HasSkybox, so the two agree for a camera; with no skybox the
    // material passed on is null.
    void RenderSkybox(Camera& camera) override { DrawSkybox(FindSkyboxMaterial(camera), camera); }
    bool HasSkybox(Camera& camera) override { return FindSkyboxMaterial(camera) != nullptr; }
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
        const Texture2D* cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        // 0 covers three cases: no settings, an unset cookie and one that does not resolve.
        return cookie != nullptr ? cookie->GetInstanceID() : 0;
    }
    // No ambient light without render settings.
    void GetAmbientSH(float sh[27]) override
    {
        // 27 is nine second-order coefficients for each of three colour channels. They are those
        // of the last UpdateAmbientProbe or SetRenderAmbientProbe.
        const RenderSettings* settings = GetRenderSettingsIfExists();
        for (int i = 0; i < 27; ++i)
            sh[i] = settings != nullptr ? settings->GetRenderAmbientProbe().GetPtr()[i] : 0.0f;
    }
    void SetupAmbient() override
    {
        // Without settings nothing is written, so the device keeps the ambient values it had.
        if (const RenderSettings* settings = GetRenderSettingsIfExists())
            settings->SetupAmbient();
    }
    Light* GetSun() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        return settings != nullptr ? settings->GetSun() : nullptr;
    }
    void GetAmbientSkyColor(float color[4]) override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        const ColorRGBAf sky = settings != nullptr ? settings->GetAmbientSkyColorScaled() : ColorRGBAf(0, 0, 0, 0);
        color[0] = sky.r;
        color[1] = sky.g;
        color[2] = sky.b;
        color[3] = sky.a;
    }
    bool GetUseFog() override
    {
        const RenderSettings* settings = GetRenderSettingsIfExists();
        return settings != nullptr && settings->GetUseFog();
    }
    void SetUseFog(bool fog) override
    {
        if (RenderSettings* settings = GetRenderSettingsIfExists())
            settings->SetUseFog(fog);
    }
    const LightProbes* GetLightProbes() override
    {
        const LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? settings->GetLightProbes() : nullptr;
    }
    void GetLightProbePresence(bool& baked, bool& realtime) override
    {
        const LightmapSettings* settings = GetLightmapSettingsIfExists();
        const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
        baked = settings != nullptr && settings->HasLightProbes();
        // The order matters: probes may be null and is read only when baked is true, which relies
        // on HasLightProbes being true only when GetLightProbes gives an object. Real-time data is
        // never reported without baked probes.
        realtime = baked && probes->HasRealtimeProbeData();
    }
    const LightmapSetupData* GetLightmapSetupData() override
    {
        const LightmapSettings* settings = GetLightmapSettingsIfExists();
        return settings != nullptr ? &settings->GetSetupData() : nullptr;
    }
    bool HasRealtimeGI() override { return s_RealtimeGIHooks.exists != nullptr && s_RealtimeGIHooks.exists(); }
    void RunRealtimeGICameraStep(Camera& camera) override
    {
        if (s_RealtimeGIHooks.cameraStep != nullptr)
            s_RealtimeGIHooks.cameraStep(camera);
    }
};
// A static object whose address is registered below, so the interface does not own it and nothing
// deletes it.
LightingEnvironment g_LightingEnvironment;

void InitializeRenderSettings()
{
    RenderSettings::InitializeClass();
    CreateReflectionProbeManager();
    // Published last, when the probe manager it forwards to has been created.
    SetModuleInterface<ILightingEnvironment>(&g_LightingEnvironment);
}

void CleanupRenderSettings()
{
    // The reverse of the setup: the interface is withdrawn first, so nobody reaches the probe
    // manager through it while that is being destroyed.
    ClearModuleInterface<ILightingEnvironment>(&g_LightingEnvironment);
    DestroyReflectionProbeManager();
}

// Runs once the graphics device exists: the built-in textures need it.
void PostInitializeRenderSettings()
{
    IBuiltinTextures* textures = GetModuleInterface<IBuiltinTextures>();
    if (textures != nullptr)
        textures->CreateBuiltinTextures();
}
}  // namespace

void SetRealtimeGIHooks(const RealtimeGIHooks& hooks)
{
    // Replaces both hooks at once; passing a default RealtimeGIHooks removes them.
    s_RealtimeGIHooks = hooks;
}

// The body of the Transfer template is in this source file, so its instantiations have to be made
// here.
VANTU_INSTANTIATE_TRANSFER(RenderSettings)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(RenderSettings)
VANTU_IMPLEMENT_OBJECT_CLASS(RenderSettings, "RenderSettings")

VANTU_CORE_CLASS_REGISTRATION(RenderSettings)
{
    // The setup callback comes before the post-setup one, and cleanup is last; the built-in
    // textures are left to the second because there may be no device during the first.
    RegisterClassCallbacks(ClassID(RenderSettings), &RenderSettings::RegisterClassRecord, &InitializeRenderSettings,
                           &PostInitializeRenderSettings, &CleanupRenderSettings);
}
