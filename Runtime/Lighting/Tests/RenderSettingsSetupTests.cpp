/*
 * Checks that render settings reach the places rendering reads them from: the device's built-in
 * vectors, the global shader keywords and properties, the light list and the reflection probe
 * manager. The tests share a fixture that makes a freshly reset settings object and a recording
 * device for each test. Many of them write the object to its stored bytes, patch fields at fixed
 * offsets, read the bytes back into the same object, then call an apply or update method and look
 * at the result. Keywords, lights and the default reflection live in global state, so tests that
 * change these put them back or let TearDown remove them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Reports a fixed colour space while a ScopedModuleInterface has it registered. These tests use 1
// for linear and 0 for gamma. It has to be declared before the scope that points at it, so that it
// is destroyed after that scope ends.
class SetupColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit SetupColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

// Keeps the last ambient colour handed to the device, which is passed apart from the built-in
// vectors and so can't be read back through BuiltinVector.
class AmbientRecordingDevice final : public RenderTargetTestDevice
{
public:
    void SetAmbient(const float* color) override
    {
        for (int i = 0; i < 4; ++i)
            ambient[i] = color[i];
    }
    // Starts at -1, a value no test expects, so a missing SetAmbient call shows up as a failure.
    float ambient[4] = {-1, -1, -1, -1};
};

// Looks the name up to get an index, then reads that slot of the device's parameter block.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
    // EXPECT_TRUE doesn't stop the test, so an unknown name still gets here with index -1; the
    // zero vector keeps it from indexing the array.
    return index >= 0 ? device.GetBuiltinParamValues().vectors[index] : Vector4f(0, 0, 0, 0);
}

// Tests one bit of the global keyword mask, which is held in 64-bit words: keyword 70, for
// example, is bit 6 of word 1.
bool GlobalKeywordOn(const char* name)
{
    const int keyword = ShaderKeywordRegistry::GetOrCreate(name);
    const ShaderGlobalState& state = GetShaderGlobalState();
    return (state.globalKeywords[keyword / 64] >> (keyword % 64) & 1u) != 0;
}

void ExpectVector(const Vector4f& got, const Vector4f& want, float tolerance, const char* label)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << label;
    EXPECT_NEAR(got.y, want.y, tolerance) << label;
    EXPECT_NEAR(got.z, want.z, tolerance) << label;
    EXPECT_NEAR(got.w, want.w, tolerance) << label;
}

// Owns the settings object and the lights made through AddDirectionalLight, and destroys both in
// TearDown.
class LightingRenderSettingsSetup : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        m_Settings = MakeLiveObject<RenderSettings>();
        // Reset puts the defaults in place, which several tests rely on: fog off, intensity 1 and
        // the default ambient colours.
        m_Settings->Reset();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Settings);
        for (Light* light : m_Lights)
        {
            // The light leaves the global manager before it is destroyed; otherwise the manager
            // would go on listing a dead object into the next test.
            GetLightManager().RemoveLight(*light);
            DestroySingleObject(light);
        }
    }
    // Fog is set up through the stored form, as a scene brings it.
    void StoreFog(bool on, int mode, float start, float end, float density)
    {
        // Starting from the object's own bytes keeps the other fields as they are; just the fog
        // flag, mode, density, start and end are replaced.
        std::vector<uint8_t> bytes = WriteStoredObject(*m_Settings);
        // The flag takes one byte and is padded to four, so the colour follows at 4 to 19 and the
        // mode at 20.
        bytes[0] = on ? 1 : 0;
        PutStoredWord(bytes, 20, mode);
        auto putFloat = [&](size_t at, float value)
        {
            int32_t word;
            // Copies the bit pattern, because PutStoredWord takes an integer and a plain
            // conversion would turn 0.25 into 0.
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        // The stored order is density, start, end, which differs from the parameter order.
        putFloat(24, density);
        putFloat(28, start);
        putFloat(32, end);
        ReadStoredObject<StreamReadTransfer>(*m_Settings, bytes);
    }
    // Sets up the light fully before adding it to the manager and records it so that TearDown can
    // remove it. The returned pointer stays owned by the fixture.
    Light* AddDirectionalLight(float intensity, const ColorRGBAf& color, int shadows, int renderMode)
    {
        Light* light = MakeLiveObject<Light>();
        light->SetType(kLightDirectional);
        light->SetIntensity(intensity);
        light->SetColor(color);
        light->GetShadows().m_Type = shadows;
        light->SetRenderMode(renderMode);
        GetLightManager().AddLight(*light);
        m_Lights.push_back(light);
        return light;
    }

    AmbientRecordingDevice m_Device;
    // Declared after m_Device because it is built from it; members are destroyed in reverse order,
    // so the scope ends while the device still exists.
    ScopedTextureDevice m_Scope{m_Device};
    RenderSettings* m_Settings = nullptr;
    std::vector<Light*> m_Lights;
};

TEST_F(LightingRenderSettingsSetup, FogValuesAndKeywordsFollowTheMode)
{
    // In the linear case z is -1/(110 - 10) = -0.01 and w is 110/100 = 1.1, so distance * z + w
    // runs from 1 at distance 10 to 0 at 110. With start equal to end, z and w are expected to be
    // 0 instead of a division by zero. Mode 7 gets the same vectors as the exponential modes but
    // no keyword.
    struct Case
    {
        const char* label;
        bool on;
        int mode;
        float start, end, density;
        Vector4f start4, end4, params;
        const char* keyword;
    } cases[] = {
        {"off", false, 3, 0, 300, 0.01f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
         Vector4f(0, 0, 0, 0), nullptr},
        {"linear", true, 1, 10, 110, 0.5f, Vector4f(10, 10, 10, 10), Vector4f(110, 110, 110, 110),
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, -1.0f / 100.0f, 110.0f / 100.0f), "FOG_LINEAR"},
        {"linear start = end", true, 1, 50, 50, 0.5f, Vector4f(50, 50, 50, 50), Vector4f(50, 50, 50, 50),
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0), "FOG_LINEAR"},
        {"exp", true, 2, 0, 300, 0.25f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), "FOG_EXP"},
        {"exp2", true, 3, 0, 300, 0.25f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), "FOG_EXP2"},
        {"unknown mode", true, 7, 0, 300, 0.25f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), nullptr},
    };
    // All cases run on one settings object, so each also shows that ApplyFog clears what the case
    // before it left behind.
    for (const Case& c : cases)
    {
        StoreFog(c.on, c.mode, c.start, c.end, c.density);
        m_Settings->ApplyFog();
        ExpectVector(BuiltinVector(m_Device, "vantu_FogStart"), c.start4, 1e-4f, c.label);
        ExpectVector(BuiltinVector(m_Device, "vantu_FogEnd"), c.end4, 1e-4f, c.label);
        // With fog off the published density is 0 even though 0.01 is stored.
        const float density = c.on ? c.density : 0.0f;
        ExpectVector(BuiltinVector(m_Device, "vantu_FogDensity"), Vector4f(density, density, density, density), 1e-6f,
                     c.label);
        ExpectVector(BuiltinVector(m_Device, "vantu_FogParams"), c.params, 1e-6f, c.label);
        // The colour is written with fog off too.
        ExpectVector(BuiltinVector(m_Device, "vantu_FogColor"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f), 1e-6f, c.label);
        // Checks all three keywords, so that a leftover from the previous mode fails as well as a
        // missing one.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(GlobalKeywordOn(keyword), c.keyword != nullptr && std::strcmp(c.keyword, keyword) == 0)
                << c.label << " " << keyword;
    }

    // Switching fog off through the setter clears the keyword it set.
    StoreFog(true, 3, 0, 300, 0.01f);
    m_Settings->ApplyFog();
    EXPECT_TRUE(GlobalKeywordOn("FOG_EXP2"));
    // The setter updates the keyword by itself, with no ApplyFog call after it.
    m_Settings->SetUseFog(false);
    EXPECT_FALSE(GlobalKeywordOn("FOG_EXP2"));
    m_Settings->SetUseFog(true);
    EXPECT_TRUE(GlobalKeywordOn("FOG_EXP2"));
    // Keyword bits are global and TearDown doesn't touch them, so the test ends with fog off.
    m_Settings->SetUseFog(false);
}

TEST_F(LightingRenderSettingsSetup, FogColourIsLinearisedOnlyInLinearProjects)
{
    StoreFog(true, 2, 0, 300, 0.1f);
    for (int space : {0, 1})
    {
        SetupColorSpace provider(space);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&provider);
        // The setter alone must publish the new colour, converted for the colour space registered
        // at that moment.
        m_Settings->SetFogColor(ColorRGBAf(0.5f, 0.25f, 0.0f, 0.5f));
        // Alpha stays 0.5 in both spaces; just the colour channels are converted.
        const Vector4f want = space == 1 ? Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 0.0f, 0.5f)
                                         : Vector4f(0.5f, 0.25f, 0.0f, 0.5f);
        ExpectVector(BuiltinVector(m_Device, "vantu_FogColor"), want, 1e-6f, space == 1 ? "linear" : "gamma");
    }
    m_Settings->SetUseFog(false);
}

TEST_F(LightingRenderSettingsSetup, AmbientVectorsAndDeviceAmbientInBothColourSpaces)
{
    {
        // The inner block ends the linear registration before the gamma provider is registered
        // further down.
        SetupColorSpace linear(1);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
        m_Settings->SetupAmbient();
        ExpectVector(BuiltinVector(m_Device, "vantu_AmbientSky"), Vector4f(0.0370f, 0.0421f, 0.0546f, 1.0f), 2e-4f,
                     "linear sky");
        // The device gets half of the sky vector, alpha included: 0.0370 / 2 = 0.0185 and 1.0 / 2
        // = 0.5.
        EXPECT_NEAR(m_Device.ambient[0], 0.0185f, 1e-4f);
        EXPECT_NEAR(m_Device.ambient[1], 0.0211f, 1e-4f);
        EXPECT_NEAR(m_Device.ambient[2], 0.0273f, 1e-4f);
        EXPECT_FLOAT_EQ(m_Device.ambient[3], 0.5f);
    }
    // Gamma, single colour, intensity 2: the equator and ground vectors
    // still carry the stored colours, scaled.
    std::vector<uint8_t> bytes = WriteStoredObject(*m_Settings);
    auto putFloat = [&](size_t at, float value)
    {
        int32_t word;
        std::memcpy(&word, &value, 4);
        PutStoredWord(bytes, at, word);
    };
    // Replaces red, green and blue of the sky colour; its alpha at 48 keeps the default 1.
    putFloat(36, 0.5f);
    putFloat(40, 0.25f);
    putFloat(44, 0.0f);
    putFloat(84, 2.0f);
    PutStoredWord(bytes, 88, 3);
    ReadStoredObject<StreamReadTransfer>(*m_Settings, bytes);
    SetupColorSpace gamma(0);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&gamma);
    m_Settings->SetupAmbient();
    // Intensity scales all four components: 0.5 x 2 = 1, 0.25 x 2 = 0.5, and alpha 1 x 2 = 2.
    ExpectVector(BuiltinVector(m_Device, "vantu_AmbientSky"), Vector4f(1.0f, 0.5f, 0.0f, 2.0f), 1e-6f, "gamma sky");
    ExpectVector(BuiltinVector(m_Device, "vantu_AmbientEquator"), Vector4f(0.228f, 0.25f, 0.266f, 2.0f), 1e-6f,
                 "gamma equator");
    ExpectVector(BuiltinVector(m_Device, "vantu_AmbientGround"), Vector4f(0.094f, 0.086f, 0.07f, 2.0f), 1e-6f,
                 "gamma ground");
    // Half of the scaled sky again: 1.0 / 2 for red and 2.0 / 2 for alpha.
    EXPECT_FLOAT_EQ(m_Device.ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(m_Device.ambient[3], 1.0f);
}

TEST_F(LightingRenderSettingsSetup, FogFactorIgnoresTheModeAndIsZeroWithFogOff)
{
    EXPECT_EQ(m_Settings->CalcFogFactor(100.0f), 0.0f);
    for (int mode : {1, 2, 3})
    {
        StoreFog(true, mode, 0, 300, 0.01f);
        // Density 0.01 at distance 100 gives an exponent of -1, so about 0.632 for each mode. A
        // linear ramp from 0 to 300 would give 0.333 instead.
        EXPECT_NEAR(m_Settings->CalcFogFactor(100.0f), 1.0f - std::exp(-1.0f), 1e-6f) << mode;
    }
    m_Settings->SetUseFog(false);
}

TEST_F(LightingRenderSettingsSetup, TheSunIsTheStoredOneElseTheBrightestDirectionalLight)
{
    EXPECT_EQ(m_Settings->GetSun(), nullptr);
    Light* dim = AddDirectionalLight(1.0f, ColorRGBAf(1, 1, 1, 1), 0, 0);
    Light* tie = AddDirectionalLight(1.0f, ColorRGBAf(1, 1, 1, 1), 0, 0);
    // On equal keys the earlier light stays.
    EXPECT_EQ(m_Settings->GetSun(), dim);
    // A shadowed light counts sixteen times: 0.1 x 16 beats 1.
    Light* shadowed = AddDirectionalLight(0.1f, ColorRGBAf(1, 1, 1, 1), 2, 0);
    // The shadowed light's key is 1.6, which is also what the green light below has to beat.
    EXPECT_EQ(m_Settings->GetSun(), shadowed);
    // Render mode 2 never becomes the sun, however bright.
    AddDirectionalLight(100.0f, ColorRGBAf(1, 1, 1, 1), 2, 2);
    EXPECT_EQ(m_Settings->GetSun(), shadowed);
    // A brighter luminance wins: green weighs 0.59.
    Light* green = AddDirectionalLight(3.0f, ColorRGBAf(0, 1, 0, 1), 0, 0);
    // 3 x 0.59 = 1.77, just above the 1.6 of the shadowed light.
    EXPECT_EQ(m_Settings->GetSun(), green);
    (void)tie;
}

TEST_F(LightingRenderSettingsSetup, StoredBoundsOfTheReflectionAreClampedAsRead)
{
    std::vector<uint8_t> bytes = WriteStoredObject(*m_Settings);
    // Resolution and bounces follow the default reflection mode, after
    // fog (36), ambient (56), the skybox (12), flare and halo values (12)
    // and the two texture references (24).
    const size_t resolution = 36 + 56 + 12 + 12 + 24 + 4;
    // Offset 144, with the bounces in the next word. A resolution of 1 lies below the smallest
    // allowed value, 2.
    PutStoredWord(bytes, resolution, 1);
    PutStoredWord(bytes, resolution + 4, 9);
    ReadStoredObject<StreamReadTransfer>(*m_Settings, bytes);
    // CheckConsistency isn't called here: the read itself has to bring the values into range, with
    // bounces held to 1 to 5.
    EXPECT_EQ(m_Settings->GetDefaultReflectionResolution(), 2);
    EXPECT_EQ(m_Settings->GetReflectionBounces(), 5);
    PutStoredWord(bytes, resolution + 4, -3);
    ReadStoredObject<StreamReadTransfer>(*m_Settings, bytes);
    EXPECT_EQ(m_Settings->GetReflectionBounces(), 1);
}

TEST_F(LightingRenderSettingsSetup, TheDefaultReflectionReachesTheProbeManager)
{
    ReflectionProbeManager& probes = GetReflectionProbeManager();
    // Plants values that differ from the expected ones, so the checks fail if
    // ApplyDefaultReflection leaves either of them alone.
    probes.SetDefaultReflection(99, 0.0f);
    m_Settings->ApplyDefaultReflection();
    EXPECT_EQ(probes.GetDefaultReflectionTextureID(), 0);
    EXPECT_FLOAT_EQ(probes.GetDefaultReflectionIntensity(), 1.0f);
    // The manager is global and outlives the fixture, so texture 0 and intensity 1 are put back.
    probes.SetDefaultReflection(0, 1.0f);
}
}  // namespace

namespace
{
// Stands in for the renderer services and counts halo updates; the other calls do nothing or
// return a fixed number.
class CountingRendererServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer&) override {}
    int AddHalo() override { return 7; }
    void UpdateHalo(int, const ColorRGBA32&, uint32_t, const Vector3f&, float) override { ++haloUpdates; }
    void DeleteHalo(int) override {}
    int AddFlare() override { return -1; }
    void UpdateFlare(int, int, const Vector3f&, bool, const ColorRGBAf&, uint32_t, uint32_t, float, float) override {}
    void DeleteFlare(int) override {}
    int haloUpdates = 0;
};

TEST_F(LightingRenderSettingsSetup, RefreshingLightsRedoesWhatTheKindNames)
{
    CountingRendererServices services;
    ScopedModuleInterface<IRendererServices> scope(&services);
    // This light belongs to the game object, not to m_Lights, so the test destroys it itself at
    // the end.
    Vantu::GameObject* object = CreateGameObject("Lamp", "Transform", "Light", nullptr);
    Light* light = static_cast<Light*>(object->GetComponentExactClassID(ClassID(Light)));
    light->SetDrawHalo(true);
    struct Case
    {
        // Kinds 0 and 1 are expected to update the halo once, kind 2 not at all.
        int kind, haloUpdates;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}};
    for (const Case& c : cases)
    {
        // Cleared for each case, so updates caused by SetDrawHalo or an earlier refresh aren't
        // counted.
        services.haloUpdates = 0;
        m_Settings->RefreshLights(c.kind);
        EXPECT_EQ(services.haloUpdates, c.haloUpdates) << c.kind;
    }
    // Halo drawing is switched off and refreshed while the counting services are still registered
    // and the light still exists.
    light->SetDrawHalo(false);
    m_Settings->RefreshLights(1);
    DestroyObjectHighLevel(object);
}

TEST_F(LightingRenderSettingsSetup, TheHaloTextureFallsBackToTheBuiltinOne)
{
    const int32_t id = FastPropertyName::Intern("_HaloFade");
    // Looks the texture up in the global properties, with no other sheet given. The result is
    // dereferenced directly; each use in this test comes after ApplyHaloTexture.
    auto bound = [&]()
    {
        int kind = 0;
        const ShaderGlobalState& state = GetShaderGlobalState();
        return Shadrel::PropertySheet::FindTextureSource(nullptr, &state.globalProperties, id, 5, &kind)->textureID;
    };
    Texture2D* own = MakeLiveObject<Texture2D>();
    m_Settings->ApplyHaloTexture();
    const Texture2D* builtin = GetHaloTexture();
    // If there is no built-in halo texture, the bound ID must be 0.
    EXPECT_EQ(bound(), builtin != nullptr ? builtin->GetTextureID() : TextureID(0));
    m_Settings->SetHaloTexture(PPtr<Texture2D>(own->GetInstanceID()));
    m_Settings->ApplyHaloTexture();
    EXPECT_EQ(bound(), own->GetTextureID());
    // Clearing the reference and applying again takes the test's texture out of the global
    // properties before it is destroyed.
    m_Settings->SetHaloTexture(PPtr<Texture2D>());
    m_Settings->ApplyHaloTexture();
    DestroySingleObject(own);
}

TEST_F(LightingRenderSettingsSetup, TheRenderProbeFollowsTheAmbientModeInLinearSpace)
{
    SetupColorSpace linear(1);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
    Vantu::Material* sky = MakeLiveObject<Vantu::Material>();
    const ColorRGBAf skyColor(0.5f, 0.25f, 0.1f, 1.0f), equator(0.2f, 0.2f, 0.2f, 1.0f), ground(0.1f, 0.0f, 0.3f, 1.0f);
    const float intensity = 0.5f;
    // Scales by intensity before converting, and the order matters because the curve isn't linear:
    // 0.5 x 0.5 = 0.25 converts to about 0.051, while converting first and then halving gives
    // about 0.107. Alpha is scaled but not converted.
    auto linearised = [&](const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpace(c.r * intensity), GammaToLinearSpace(c.g * intensity),
                          GammaToLinearSpace(c.b * intensity), c.a * intensity);
    };
    // Builds the expected probe from a constant equator term plus light from above and below
    // carrying the difference to the equator. Those differences may be negative. With three equal
    // colours they are zero, so gradient(s, s, s) is a plain constant ambient.
    auto gradient = [&](const ColorRGBAf& s, const ColorRGBAf& e, const ColorRGBAf& g)
    {
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        probe.AddAmbient(e);
        probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(s.r - e.r, s.g - e.g, s.b - e.b, 0));
        probe.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(g.r - e.r, g.g - e.g, g.b - e.b, 0));
        return probe;
    };
    const ColorRGBAf s = linearised(skyColor);
    // The stored linear probe's red constant term is 0.75, the gamma one's 9.
    SphericalHarmonicsL2 stored;
    stored.SetZero();
    // The stored probe is scaled by the converted intensity: 0.75 x 0.214 is about 0.161.
    stored.GetCoefficient(0, 0) = 0.75f * GammaToLinearSpace(intensity);
    // Mode 0 uses the stored probe if a skybox is set and the sky colour alone if not. Mode 3
    // ignores the skybox, mode 1 blends the three colours, and mode 4 takes the stored probe
    // without needing a skybox.
    const struct Case
    {
        int mode;
        bool skybox;
        SphericalHarmonicsL2 expected;
    } cases[] = {
        {0, false, gradient(s, s, s)},
        {0, true, stored},
        {3, true, gradient(s, s, s)},
        {1, false, gradient(s, linearised(equator), linearised(ground))},
        {4, false, stored},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = WriteStoredObject(*m_Settings);
        auto putFloat = [&](size_t at, float value)
        {
            int32_t word;
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        for (int k = 0; k < 4; ++k)
        {
            // Each colour is four floats, so sky, equator and ground start 16 bytes apart at 36,
            // 52 and 68.
            putFloat(36 + 4 * size_t(k), skyColor[k]);
            putFloat(52 + 4 * size_t(k), equator[k]);
            putFloat(68 + 4 * size_t(k), ground[k]);
        }
        putFloat(84, intensity);
        PutStoredWord(bytes, 88, c.mode);
        // The stored probes at 168 and 276.
        putFloat(168, 0.75f);
        // The linear probe's 27 floats take 108 bytes, so the gamma probe starts at 276. Its 9
        // would stand out in the result if the wrong probe were used.
        putFloat(276, 9.0f);
        ReadStoredObject<StreamReadTransfer>(*m_Settings, bytes);
        // Set after the read, because the bytes carry the skybox reference left by the previous
        // case. ID 0 clears it.
        m_Settings->SetSkyboxMaterial(PPtr<Vantu::Material>(c.skybox ? sky->GetInstanceID() : 0));
        // Runs once the fields and the skybox are both in place, since the result depends on the
        // two together.
        m_Settings->UpdateAmbientProbe();
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(m_Settings->GetRenderAmbientProbe().GetPtr()[i], c.expected.GetPtr()[i], 1e-6f)
                << "mode " << c.mode << " skybox " << c.skybox << " coefficient " << i;
    }
    // The last case cleared the skybox, so the settings no longer refer to this material when it
    // is destroyed.
    DestroySingleObject(sky);
}
}  // namespace
