/*
 * Checks a light's attenuation curve, the clamping of its fields, the values it derives from
 * colour and type, its place in a manager's list and the upgrade of older stored data. Tests on
 * the fixture take their lights from Make, which records each one for TearDown to destroy. Where a
 * result depends on the colour space, a FixedColorSpace answers through a ScopedModuleInterface
 * for the length of a block. Field limits are read after CheckConsistency, since the expectations
 * describe what that call leaves behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class FixedColorSpace final : public IActiveColorSpaceProvider
{
public:
    // The tests pass 0 for gamma and 1 for linear.
    explicit FixedColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

class CameraLight : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Light* light : m_Made)
            DestroySingleObject(light);
    }
    Light* Make()
    {
        Light* light = MakeLiveObject<Light>();
        // Recording the pointer hands the light to the fixture, so a test must not destroy it
        // itself.
        m_Made.push_back(light);
        return light;
    }
    // The light's stored form read back as data of an older version; the
    // bounce intensity may be stored under its old name.
    Light* ReadAsVersion(Light& light, int version, bool oldBounceName)
    {
        // The bytes keep the current layout and only the type tree is altered, so the reader has
        // to go by the tree's version and field names.
        const std::vector<uint8_t> bytes = WriteStoredObject(light);
        TypeTree tree;
        GenerateTypeTree(light, tree, 0);
        // Node 0 is the root, so the version applies to the light as a whole.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = version;
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            if (oldBounceName && std::strcmp(node.GetFieldName(), "m_BounceIntensity") == 0)
                tree.SetFieldName(node, "m_IndirectIntensity");
        }
        Light* read = Make();
        SerializeTestBytes source(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        // The reader is opened on the bytes before the transfer and closed with End after it.
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        return read;
    }

    std::vector<Light*> m_Made;
};
}  // namespace

TEST(CameraLightAttenuation, FadesToZeroBetweenTheFadeStartAndTheRange)
{
    // Up to 0.64 the values follow 1 / (1 + 25x): x = 0.25 gives 1 / 7.25 and 0.64 gives 1 / 17.
    // Beyond it a factor falls to 0 at x = 1; 0.82 is halfway, hence 0.5 / 21.5.
    struct Case
    {
        float x, expected;
    } cases[] = {
        {0.0f, 1.0f}, {0.25f, 1.0f / 7.25f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {1.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CalculateLightAttenuation(c.x), c.expected, 1e-5f) << c.x;
    EXPECT_FLOAT_EQ(QuadraticAttenuationFactor(5.0f), 1.0f);
    EXPECT_EQ(GetRenderModeImportanceBias(kLightRenderImportant), 1000.0f);
    EXPECT_EQ(GetRenderModeImportanceBias(kLightRenderNotImportant), -1000.0f);
    EXPECT_EQ(GetRenderModeImportanceBias(kLightRenderAuto), 0.0f);
}

TEST_F(CameraLight, ConsistencyClampsEachField)
{
    Light* light = Make();
    EXPECT_EQ(light->GetType(), kLightPoint);
    EXPECT_EQ(light->GetLightmapping(), kLightmappingRealtime);
    EXPECT_EQ(light->GetCullingMask(), 0xFFFFFFFFu);
    // None of these values survives the check; each falls back to realtime.
    for (int flags : {3, 0, 8, 5})
    {
        light->SetLightmapping(flags);
        light->CheckConsistency();
        EXPECT_EQ(light->GetLightmapping(), kLightmappingRealtime) << flags;
    }
    light->SetLightmapping(kLightmappingBaked);
    // 7 is no known type and ends as the area light, while the baked mode set just before is valid
    // and must survive the same call.
    light->SetType(7);
    light->SetRange(-2.0f);
    light->SetSpotAngle(200.0f);
    light->SetCookieSize(-1.0f);
    light->GetShadows().m_Bias = 20.0f;
    light->GetShadows().m_NormalBias = -1.0f;
    light->CheckConsistency();
    EXPECT_EQ(light->GetLightmapping(), kLightmappingBaked);
    EXPECT_EQ(light->GetType(), kLightArea);
    EXPECT_EQ(light->GetLightmapBakeType(), kLightmappingBaked);
    EXPECT_EQ(light->GetRange(), 0.0f);
    EXPECT_EQ(light->GetSpotAngle(), 179.0f);
    EXPECT_EQ(light->GetCookieSize(), 0.0f);
    EXPECT_EQ(light->GetShadows().m_Bias, 10.0f);
    EXPECT_EQ(light->GetShadows().m_NormalBias, 0.0f);
    // The lower limit needs a second pass, as the field holds one value at a time: 200 became 179,
    // and 0.5 becomes 1.
    light->SetSpotAngle(0.5f);
    light->CheckConsistency();
    EXPECT_EQ(light->GetSpotAngle(), 1.0f);
}

TEST_F(CameraLight, DerivedValuesFollowColourIntensityAngleAndType)
{
    Light* light = Make();
    light->SetIntensity(2.0f);
    light->SetSpotAngle(60.0f);
    light->SetType(kLightDirectional);
    {
        FixedColorSpace gamma(0);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&gamma);
        // The intensity of 2 multiplies all four channels without a cap at 1, so blue 1 becomes 2
        // and alpha 0.5 becomes 1.
        light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
        EXPECT_FLOAT_EQ(light->GetFinalColor().r, 1.0f);
        EXPECT_FLOAT_EQ(light->GetFinalColor().g, 0.5f);
        EXPECT_FLOAT_EQ(light->GetFinalColor().b, 2.0f);
        EXPECT_FLOAT_EQ(light->GetFinalColor().a, 1.0f);
    }
    // Both values use half the spot angle: for 60 degrees, the cotangent and secant of 30.
    EXPECT_NEAR(light->GetSpotCotangent(), 1.7320508f, 1e-5f);
    EXPECT_NEAR(light->GetSpotSecant(), 1.1547005f, 1e-5f);
    EXPECT_EQ(light->GetLightMatrixKind(), kLightMatrixDirectional);
    EXPECT_EQ(light->GetLightKeyword(), kLightKeywordDirectional);
    {
        FixedColorSpace linear(1);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&linear);
        light->SetColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
        // The intensity is applied before the conversion: 0.25 * 2 = 0.5 is converted, which is
        // not the same as doubling the converted 0.25.
        EXPECT_NEAR(light->GetFinalColor().r, GammaToLinearSpace(0.5f), 1e-6f);
    }
    light->SetType(kLightPoint);
    light->RecalculateDerivedData();
    EXPECT_EQ(light->GetLightMatrixKind(), kLightMatrixPoint);
    EXPECT_EQ(light->GetLightKeyword(), kLightKeywordPoint);
    light->SetType(kLightSpot);
    light->RecalculateDerivedData();
    EXPECT_EQ(light->GetLightKeyword(), kLightKeywordSpot);

    // Degenerate spot and point lights are kept out of rendering.
    light->SetRange(0.0005f);
    EXPECT_FALSE(light->IsValidToRender());
    // The same tiny range is accepted once the light is a point light, so this limit depends on
    // the type.
    light->SetType(kLightPoint);
    EXPECT_TRUE(light->IsValidToRender());
}

TEST_F(CameraLight, TheManagerKeepsLinkingOrder)
{
    LightManager manager;
    Light* a = Make();
    Light* b = Make();
    Light* c = Make();
    b->SetType(kLightSpot);
    c->SetCullingMask(1u << 3);
    manager.AddLight(*a);
    manager.AddLight(*b);
    manager.AddLight(*c);
    // Adding a linked light again moves it to the end without a duplicate: a, b, c becomes b, c,
    // a.
    manager.AddLight(*a);
    EXPECT_EQ(manager.GetAllLights(), (std::vector<Light*>{b, c, a}));
    EXPECT_EQ(manager.GetLights(kLightPoint, 3), (std::vector<Light*>{c, a}));
    // Layers wrap at 32, so 35 selects the same mask bit as 3, the only one c has.
    EXPECT_EQ(manager.GetLights(kLightPoint, 35), (std::vector<Light*>{c, a}));
    EXPECT_EQ(manager.GetLights(kLightPoint, 4), (std::vector<Light*>{a}));
    manager.RemoveLight(*c);
    // Removing a light that is no longer linked changes nothing.
    manager.RemoveLight(*c);
    EXPECT_FALSE(c->IsInLightManager());
    EXPECT_EQ(manager.GetAllLights(), (std::vector<Light*>{b, a}));
    manager.RemoveLight(*b);
    manager.RemoveLight(*a);
    EXPECT_TRUE(manager.GetAllLights().empty());
}

TEST_F(CameraLight, OlderDataDoublesTheIntensityAndReadsTheOldBounceName)
{
    // Version 6 loads as stored and version 5 doubles in either colour space. Version 4 in linear
    // space doubles 0.25 to 0.5 and then converts that to gamma.
    struct Case
    {
        int version;
        int colorSpace;
        float stored, loaded;
    } cases[] = {
        {6, 0, 0.5f, 0.5f},
        {5, 0, 0.5f, 1.0f},
        {5, 1, 0.5f, 1.0f},
        {5, 0, 0.25f, 0.5f},
        {4, 1, 0.25f, LinearToGammaSpace(0.5f)},
    };
    for (const Case& c : cases)
    {
        FixedColorSpace space(c.colorSpace);
        ScopedModuleInterface<IActiveColorSpaceProvider> scope(&space);
        Light* light = Make();
        light->SetIntensity(c.stored);
        // Range and bounce intensity are set so the test can tell that only the intensity is
        // scaled.
        light->SetRange(7.0f);
        light->SetBounceIntensity(3.0f);
        Light* read = ReadAsVersion(*light, c.version, c.version < 6);
        EXPECT_NEAR(read->GetIntensity(), c.loaded, 1e-5f) << c.version << " " << c.colorSpace;
        EXPECT_EQ(read->GetRange(), 7.0f);
        EXPECT_EQ(read->GetBounceIntensity(), 3.0f);
    }
    // Pins the conversion to a number, because the version 4 row takes its expected value from the
    // same function.
    EXPECT_NEAR(LinearToGammaSpace(0.5f), 0.7354f, 1e-3f);
}

TEST_F(CameraLight, PointLightsWithoutCookieTakeTheAttenuationTextureAndVertexLightsHaveTheirKeyword)
{
    EXPECT_EQ(ShaderKeywordRegistry::GetOrCreate("VERTEXLIGHT_ON"), GetVertexLightKeyword());
    EXPECT_GE(GetVertexLightKeyword(), 0);
    Light* light = Make();
    light->SetType(kLightPoint);
    light->RecalculateDerivedData();
    const Texture2D* attenuation = GetAttenuationTexture();
    // The texture may be null, in which case the light has to report id 0.
    EXPECT_EQ(attenuation != nullptr ? attenuation->GetInstanceID() : 0, light->GetLightTextureID());
    light->SetType(kLightDirectional);
    light->RecalculateDerivedData();
    // Changing the type must clear the id left from the point light.
    EXPECT_EQ(0, light->GetLightTextureID());
}
