#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class FixedColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

// Lists one built-in texture, the default spot cookie, under a chosen id.
class FakeBuiltinResources final : public IBuiltinResourceIDs
{
public:
    int32_t GetBuiltinResourceInstanceID(int classID, const char* fileName) override
    {
        return classID == ClassID(Texture2D) && std::strcmp(fileName, "Soft.psd") == 0 ? cookieID : 0;
    }
    int32_t cookieID = 0;
};

class LightingRenderSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    RenderSettings* Make()
    {
        RenderSettings* settings = MakeLiveObject<RenderSettings>();
        m_Made.push_back(settings);
        return settings;
    }
    // The stored form read back as data of an older version, with stored
    // field names replaced as older data named them.
    RenderSettings* ReadAsVersion(RenderSettings& settings, int version,
                                  const std::vector<std::pair<std::string, std::string>>& renames)
    {
        const std::vector<uint8_t> bytes = WriteStoredObject(settings);
        TypeTree tree;
        GenerateTypeTree(settings, tree, 0);
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = version;
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            for (const auto& rename : renames)
            {
                if (rename.first == node.GetFieldName())
                    tree.SetFieldName(node, rename.second.c_str());
            }
        }
        RenderSettings* read = Make();
        SerializeTestBytes source(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        return read;
    }

    std::vector<Object*> m_Made;
};

TEST_F(LightingRenderSettings, ResetGivesTheDefaultsAndTheBuiltinSpotCookieButKeepsTheSkybox)
{
    FakeBuiltinResources resources;
    resources.cookieID = 4321;
    ScopedModuleInterface<IBuiltinResourceIDs> scope(&resources);
    RenderSettings* settings = Make();
    EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), 0);
    settings->SetSkyboxMaterial(PPtr<Vantu::Material>(777));
    settings->Reset();
    EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), 4321);
    EXPECT_EQ(settings->GetSkyboxMaterial().GetInstanceID(), 777);
    EXPECT_FLOAT_EQ(settings->GetAmbientSkyColor().g, 0.227f);
    EXPECT_FLOAT_EQ(settings->GetAmbientGroundColor().r, 0.047f);
    EXPECT_EQ(settings->GetFogMode(), 3);
    EXPECT_FALSE(settings->GetUseFog());
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 300.0f);
    EXPECT_FLOAT_EQ(settings->GetFogDensity(), 0.01f);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 128);
    EXPECT_EQ(settings->GetReflectionBounces(), 1);

    // A load that stored no cookie takes the built-in one; without it, none.
    settings->SetSpotCookie(PPtr<Texture2D>());
    settings->OnAfterLoad(0);
    EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), 4321);
    resources.cookieID = 0;
    settings->SetSpotCookie(PPtr<Texture2D>());
    settings->OnAfterLoad(0);
    EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), 0);
}

TEST_F(LightingRenderSettings, ConsistencyClampsEachField)
{
    RenderSettings* settings = Make();
    settings->Reset();
    RenderSettings* stored = Make();
    // Out-of-range values reach the object only through stored data.
    struct Case
    {
        float fogStart, fogEnd, density, halo;
        int bounces, resolution;
        float wantEnd, wantDensity, wantHalo;
        int wantBounces, wantResolution;
    } cases[] = {
        {100.0f, 50.0f, 1.5f, 2.0f, 0, 1, 100.01f, 1.0f, 1.0f, 1, 2},
        {0.0f, 300.0f, -0.5f, -1.0f, 9, 256, 300.0f, 0.0f, 0.0f, 5, 256},
        {10.0f, 10.005f, 0.5f, 0.5f, 3, 2, 10.01f, 0.5f, 0.5f, 3, 2},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = WriteStoredObject(*settings);
        ReadStoredObject<StreamReadTransfer>(*stored, bytes);
        // Field offsets of the stream form: fog flag and padding, colour,
        // mode, density, start, end; later fields by their own order.
        auto putFloat = [&](size_t at, float value)
        {
            int32_t word;
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        putFloat(24, c.density);
        putFloat(28, c.fogStart);
        putFloat(32, c.fogEnd);
        // After the three ambient colours, intensity, mode and the skybox
        // reference (12 bytes) come the halo strength...
        putFloat(36 + 48 + 8 + 12, c.halo);
        // ...and after flare factors and two texture references (24 bytes),
        // the reflection mode, resolution and bounces.
        PutStoredWord(bytes, 36 + 48 + 8 + 12 + 12 + 24 + 4, c.resolution);
        PutStoredWord(bytes, 36 + 48 + 8 + 12 + 12 + 24 + 8, c.bounces);
        ReadStoredObject<StreamReadTransfer>(*stored, bytes);
        stored->CheckConsistency();
        EXPECT_NEAR(stored->GetLinearFogEnd(), c.wantEnd, 1e-4f) << c.fogEnd;
        EXPECT_FLOAT_EQ(stored->GetFogDensity(), c.wantDensity);
        EXPECT_FLOAT_EQ(stored->GetHaloStrength(), c.wantHalo);
        EXPECT_EQ(stored->GetReflectionBounces(), c.wantBounces);
        EXPECT_EQ(stored->GetDefaultReflectionResolution(), c.wantResolution);
    }
}

TEST_F(LightingRenderSettings, OlderDataUpgradesItsAmbientAndIntensities)
{
    struct Case
    {
        int version, colorSpace, storedMode;
        float intensity;
        std::vector<std::pair<std::string, std::string>> renames;
        int wantMode;
        float wantIntensity, wantReflection, wantSkyR, wantEquatorR;
        bool gammaProbeIsCopy;
    } cases[] = {
        // Current data is read as it stands.
        {6, 1, 0, 0.5f, {}, 0, 0.5f, 0.5f, 0.3f, 0.6f, false},
        // The oldest data had one ambient colour, under its oldest name.
        {1, 0, 0, 1.0f, {{"m_AmbientSkyColor", "m_Ambient"}}, 3, 1.0f, LinearToGammaSpace(0.5f), 0.3f, 0.3f, true},
        {2, 0, 1, 1.0f, {}, 1, 1.0f, LinearToGammaSpace(0.5f), 0.3f, 0.6f, true},
        // Single-colour data of that age kept the colour in the equator slot.
        {4, 0, 3, 1.0f, {}, 3, 1.0f, LinearToGammaSpace(0.5f), 0.6f, 0.6f, false},
        {5, 1, 0, 0.5f, {}, 0, LinearToGammaSpace(0.5f), LinearToGammaSpace(0.5f), 0.3f, 0.6f, false},
        {5, 1, 1, 0.5f, {}, 1, 0.5f, LinearToGammaSpace(0.5f), 0.3f, 0.6f, false},
        {5, 0, 0, 0.5f, {}, 0, 0.5f, LinearToGammaSpace(0.5f), 0.3f, 0.6f, false},
        // The intensity's old name.
        {6, 0, 0, 0.25f, {{"m_AmbientIntensity", "m_AmbientSkyboxAmount"}}, 0, 0.25f, 0.5f, 0.3f, 0.6f, false},
    };
    for (const Case& c : cases)
    {
        FixedColorSpace space(c.colorSpace);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&space);
        RenderSettings* settings = Make();
        settings->Reset();
        std::vector<uint8_t> bytes = WriteStoredObject(*settings);
        // Sky r at 36, equator r at 52, intensity at 84, mode at 88; the
        // reflection intensity after the references and reflection ints;
        // the first probe coefficient after the custom reflection.
        auto putFloat = [&](size_t at, float value)
        {
            int32_t word;
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        putFloat(36, 0.3f);
        putFloat(52, 0.6f);
        putFloat(84, c.intensity);
        PutStoredWord(bytes, 88, c.storedMode);
        const size_t reflectionIntensity = 92 + 12 + 12 + 24 + 12;
        putFloat(reflectionIntensity, 0.5f);
        putFloat(reflectionIntensity + 4 + 12, 0.75f);
        RenderSettings* source = Make();
        ReadStoredObject<StreamReadTransfer>(*source, bytes);
        ASSERT_FLOAT_EQ(source->GetAmbientProbe().GetPtr()[0], 0.75f);
        ASSERT_FLOAT_EQ(source->GetAmbientProbeInGamma().GetPtr()[0], 0.0f);
        RenderSettings* read = ReadAsVersion(*source, c.version, c.renames);
        const std::string label = "version " + std::to_string(c.version) + " mode " + std::to_string(c.storedMode);
        EXPECT_EQ(read->GetAmbientMode(), c.wantMode) << label;
        EXPECT_NEAR(read->GetAmbientIntensity(), c.wantIntensity, 1e-5f) << label;
        EXPECT_NEAR(read->GetReflectionIntensity(), c.wantReflection, 1e-5f) << label;
        EXPECT_FLOAT_EQ(read->GetAmbientSkyColor().r, c.wantSkyR) << label;
        EXPECT_FLOAT_EQ(read->GetAmbientEquatorColor().r, c.wantEquatorR) << label;
        if (c.version == 1)
        {
            EXPECT_FLOAT_EQ(read->GetAmbientGroundColor().r, 0.3f) << label;
        }
        EXPECT_FLOAT_EQ(read->GetAmbientProbeInGamma().GetPtr()[0], c.gammaProbeIsCopy ? 0.75f : 0.0f) << label;
    }
    EXPECT_NEAR(LinearToGammaSpace(0.5f), 0.7354f, 1e-3f);
}

// The probe the loops light with, by ambient mode: one colour lights only
// the constant terms, the gradient adds the sky above and the ground below
// the equator, the custom mode scales the stored probe.
TEST_F(LightingRenderSettings, TheRenderProbeFollowsTheAmbientModeInGammaSpace)
{
    FixedColorSpace space(0);
    ScopedModuleInterface<IActiveColorSpaceProvider> scope(&space);
    const ColorRGBAf sky(0.5f, 0.25f, 0.0f, 1.0f), equator(0.2f, 0.2f, 0.2f, 1.0f), ground(0.1f, 0.0f, 0.0f, 1.0f);
    auto gradient = [&](float intensity)
    {
        auto scaled = [&](const ColorRGBAf& c)
        { return ColorRGBAf(c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity); };
        const ColorRGBAf s = scaled(sky), e = scaled(equator), g = scaled(ground);
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        probe.AddAmbient(e);
        probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(s.r - e.r, s.g - e.g, s.b - e.b, 0));
        probe.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(g.r - e.r, g.g - e.g, g.b - e.b, 0));
        return probe;
    };
    SphericalHarmonicsL2 single;
    single.SetZero();
    single.AddAmbient(ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f));
    SphericalHarmonicsL2 custom;
    custom.SetZero();
    custom.GetCoefficient(1, 0) = 0.75f * 2.0f;
    const struct Case
    {
        int mode;
        SphericalHarmonicsL2 expected;
    } cases[] = {{0, single}, {3, single}, {1, gradient(2.0f)}, {5, gradient(2.0f)}, {4, custom}};
    for (const Case& c : cases)
    {
        RenderSettings* source = Make();
        source->Reset();
        std::vector<uint8_t> bytes = WriteStoredObject(*source);
        // Equator and ground colours at 52 and 68, intensity at 84, mode at
        // 88; the stored gamma probe's green constant term at 168 + 108 + 36.
        auto putFloat = [&](size_t at, float value)
        {
            int32_t word;
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        for (int k = 0; k < 4; ++k)
        {
            putFloat(52 + 4 * size_t(k), equator[k]);
            putFloat(68 + 4 * size_t(k), ground[k]);
        }
        putFloat(84, 2.0f);
        PutStoredWord(bytes, 88, c.mode);
        putFloat(168 + 108 + 36, 0.75f);
        RenderSettings* settings = Make();
        ReadStoredObject<StreamReadTransfer>(*settings, bytes);
        settings->SetAmbientSkyColor(sky);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(settings->GetRenderAmbientProbe().GetPtr()[i], c.expected.GetPtr()[i], 1e-6f)
                << "mode " << c.mode << " coefficient " << i;
    }
}

TEST_F(LightingRenderSettings, TheStoredFormIsOfVersionSix)
{
    RenderSettings* settings = Make();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    EXPECT_EQ(tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version, 6);
}
}  // namespace

// Stored NaN and infinities never reach what the settings apply: NaN takes
// the default, infinities stop at the largest setting (fog density and halo
// at their range), whether or not the consistency check runs.
TEST_F(LightingRenderSettings, NonFiniteStoredValuesAreReplacedBeforeUse)
{
    RenderSettings* settings = Make();
    settings->Reset();
    const std::vector<uint8_t> written = WriteStoredObject(*settings);
    // Fog colour (r), density, start, end, ambient sky (r), intensity, halo,
    // flare strength and fade, reflection intensity, the first coefficient of
    // each stored probe.
    const size_t floats[] = {4, 24, 28, 32, 36, 84, 104, 108, 112, 152, 168, 276};
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> bytes = written;
        for (size_t at : floats)
        {
            int32_t word;
            std::memcpy(&word, &bad, 4);
            PutStoredWord(bytes, at, word);
        }
        RenderSettings* read = Make();
        ReadStoredObject<StreamReadTransfer>(*read, bytes);
        const float values[] = {read->GetFogColor().r,        read->GetFogDensity(),
                                read->GetLinearFogStart(),    read->GetLinearFogEnd(),
                                read->GetAmbientSkyColor().r, read->GetAmbientIntensity(),
                                read->GetHaloStrength(),      read->GetFlareStrength(),
                                read->GetFlareFadeSpeed(),    read->GetReflectionIntensity()};
        for (float value : values)
            EXPECT_TRUE(std::isfinite(value)) << value;
        EXPECT_TRUE(read->GetFogDensity() >= 0.0f && read->GetFogDensity() <= 1.0f);
        EXPECT_TRUE(read->GetHaloStrength() >= 0.0f && read->GetHaloStrength() <= 1.0f);
        if (bad != bad)
        {
            EXPECT_EQ(read->GetFogDensity(), 0.01f);
            EXPECT_EQ(read->GetAmbientIntensity(), 1.0f);
            EXPECT_EQ(read->GetFlareFadeSpeed(), 3.0f);
            EXPECT_EQ(read->GetAmbientProbe().GetPtr()[0], 0.0f);
        }
        else
            EXPECT_EQ(std::fabs(read->GetFlareStrength()), 1e6f);
        read->UpdateAmbientProbe();
        for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
            EXPECT_TRUE(std::isfinite(read->GetRenderAmbientProbe().GetPtr()[i])) << i;
        const ColorRGBAf ambient = read->GetDeviceAmbientColor();
        EXPECT_TRUE(std::isfinite(ambient.r) && std::isfinite(ambient.a));
    }
}

// A body that ends early keeps none of the fields it read: the defaults, no
// probes and no references are in use after it.
TEST_F(LightingRenderSettings, ABodyThatEndsEarlyLeavesTheDefaults)
{
    RenderSettings* source = Make();
    source->Reset();
    source->SetHaloStrength(0.9f);
    source->SetFlareStrength(4.0f);
    source->SetFogColor(ColorRGBAf(1, 0, 0, 1));
    source->SetSkyboxMaterial(PPtr<Vantu::Material>(12345));
    const std::vector<uint8_t> whole = WriteStoredObject(*source);
    RenderSettings* defaults = Make();
    defaults->Reset();
    for (size_t keep : {(size_t)40, (size_t)110, whole.size() - 8})
    {
        SCOPED_TRACE(keep);
        RenderSettings* read = Make();
        ReadStoredObject<StreamReadTransfer>(*read, std::vector<uint8_t>(whole.begin(), whole.begin() + (long)keep));
        EXPECT_EQ(read->GetHaloStrength(), defaults->GetHaloStrength());
        EXPECT_EQ(read->GetFlareStrength(), defaults->GetFlareStrength());
        EXPECT_EQ(read->GetFogColor().r, defaults->GetFogColor().r);
        EXPECT_EQ(read->GetFogColor().g, defaults->GetFogColor().g);
        EXPECT_EQ(read->GetSkyboxMaterial().GetInstanceID(), 0);
    }
}
