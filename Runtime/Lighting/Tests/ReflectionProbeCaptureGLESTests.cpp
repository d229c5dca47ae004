#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// The sky pass colours; the skybox draws pass p on the side the camera
// sees when it looks along kPassDirections[p].
const float kWallColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
// Cube face f (+X, -X, +Y, -Y, +Z, -Z) looks at the wall of this pass.
const int kPassOfFace[6] = {2, 3, 4, 5, 0, 1};

std::string WallShader(const float colors[][3], int walls)
{
    std::string text = "Shader \"Test/Walls\" { SubShader {\n";
    for (int i = 0; i < walls; ++i)
    {
        const std::string fragment = "void main() { _glesFragData = vec4(" + std::to_string(colors[i][0]) + ", " +
                                     std::to_string(colors[i][1]) + ", " + std::to_string(colors[i][2]) + ", 1.0); }";
        text += TestGLES3Pass("ZWrite Off Cull Off", TestMvpVertex(), fragment);
    }
    return text + "} }";
}

class CapturingQuality final : public IQualityOptions
{
public:
    bool GetSoftVegetation() override { return false; }
    int GetShadowResolution() override { return 0; }
    int GetAntiAliasing() override { return 0; }
    bool GetSoftParticles() override { return false; }
    ShadowQuality GetShadowQuality() override
    {
        ShadowQuality quality;
        quality.distance = shadowDistance;
        return quality;
    }
    void SetShadowDistance(float distance) override
    {
        shadowDistance = distance;
        distances.push_back(distance);
    }
    float shadowDistance = 40.0f;
    std::vector<float> distances;
};

class LightingReflectionProbeCaptureGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_SavedSettings = GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings));
        m_Settings = m_Made->Make<RenderSettings>();
        m_Settings->Reset();
        SetManagerSlot(kRenderSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (ReflectionProbe* probe : m_Probes)
                DestroyObjectHighLevel(probe->GetGameObject());
            SetManagerSlot(kRenderSettingsSlot, m_SavedSettings);
        }
        CameraGLESTest::TearDown();
    }
    void SetWalls(const float colors[][3])
    {
        Vantu::Material* walls = m_Made->Make<Vantu::Material>();
        walls->SetShader(MakeShader(WallShader(colors, 6).c_str()));
        m_Settings->SetSkyboxMaterial(PPtr<Vantu::Material>(walls->GetInstanceID()));
    }
    ReflectionProbe* MakeProbe(int resolution, bool hdr = false)
    {
        Vantu::GameObject* object = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        ReflectionProbe* probe =
            static_cast<ReflectionProbe*>(object->GetComponentExactClassID(ClassID(ReflectionProbe)));
        m_Probes.push_back(probe);
        probe->SetMode(ReflectionProbe::kModeRealtime);
        probe->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
        probe->SetResolution(resolution);
        probe->SetHDR(hdr);
        return probe;
    }
    // The probe textures hold half floats on this device: a pixel of a face
    // and mip at (x, y) of that level, read as floats and given as bytes.
    static std::vector<uint8_t> Pixel(RenderTexture* texture, int face, int mip, int x, int y)
    {
        float rgba[4] = {};
        ReadFloats(texture, face, mip, x, y, rgba);
        std::vector<uint8_t> pixel(4);
        for (int i = 0; i < 4; ++i)
            pixel[size_t(i)] = uint8_t(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f));
        return pixel;
    }
    static void ReadFloats(RenderTexture* texture, int face, int mip, int x, int y, float rgba[4])
    {
        RenderTexture::SetActive(texture, mip, face);
        BindPendingRenderTargets();
        if (texture->GetColorFormat() == kRTFormatARGB32)
        {
            uint8_t bytes[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
            for (int i = 0; i < 4; ++i)
                rgba[i] = float(bytes[i]) / 255.0f;
        }
        else
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
        RenderTexture::SetActive(nullptr);
    }
    static std::vector<uint8_t> Centre(RenderTexture* texture, int face, int mip = 0)
    {
        const int size = std::max(1, texture->GetWidth() >> mip);
        return Pixel(texture, face, mip, size / 2, size / 2);
    }
    static std::vector<uint8_t> Rgb(const float color[3])
    {
        return {uint8_t(color[0] * 255), uint8_t(color[1] * 255), uint8_t(color[2] * 255)};
    }
    static std::vector<uint8_t> Rgb(const std::vector<uint8_t>& rgba) { return {rgba[0], rgba[1], rgba[2]}; }

    Object* m_SavedSettings = nullptr;
    RenderSettings* m_Settings = nullptr;
    std::vector<ReflectionProbe*> m_Probes;
};
}  // namespace

// A room of six coloured walls: each face of the published capture shows
// the wall it looks at; the capture camera and the level's shadow distance
// are put back and the counter is down again.
TEST_F(LightingReflectionProbeCaptureGLES, EachFaceShowsItsWall)
{
    SetWalls(kWallColors);
    CapturingQuality quality;
    ScopedModuleInterface<IQualityOptions> scope(&quality);
    ReflectionProbe* probe = MakeProbe(16);
    probe->SetShadowDistance(12.0f);
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.RefreshNow(*probe);
    manager.Update();
    ASSERT_TRUE(probe->IsRealtimeTextureValid());
    RenderTexture* captured = probe->GetRealtimeTexture();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Rgb(Centre(captured, face)), Rgb(kWallColors[kPassOfFace[face]])) << "face " << face;
    EXPECT_EQ(quality.distances, (std::vector<float>{12.0f, 40.0f}));
    EXPECT_EQ(GetReflectionProbeCaptureCount(), 0);
    Camera* camera = manager.GetProbeCamera();
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetGameObject()->GetName(), std::string("Reflection Capture Camera"));
    EXPECT_EQ(camera->GetGameObject()->GetHideFlags(), 61);
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.3f);
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), 0);
    // The probe's renderers see it.
    manager.Rebuild();
    EXPECT_EQ(manager.GetCubeEntries()[size_t(probe->GetArrayIndex())].textureID, uint64_t(captured->GetTextureID()));
}

// The background is stored at 8 bits a channel and as opaque (seen in a
// card's capture, which clears with it).
TEST_F(LightingReflectionProbeCaptureGLES, TheBackgroundIsQuantised)
{
    // Not HDR: this device's default format is half float, fine enough to
    // tell 128/255 from one half.
    ReflectionProbe* probe = MakeProbe(8, false);
    probe->SetType(ReflectionProbe::kTypeCard);
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.0f));
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.RefreshNow(*probe);
    manager.Update();
    ASSERT_TRUE(probe->IsRealtimeTextureValid());
    ASSERT_EQ(probe->GetRealtimeTexture()->GetColorFormat(), kRTFormatARGBHalf);
    float pixel[4] = {};
    ReadFloats(probe->GetRealtimeTexture(), -1, 0, 4, 4, pixel);
    EXPECT_NEAR(pixel[0], 128.0f / 255.0f, 0.0001f);
    EXPECT_NEAR(pixel[2], 128.0f / 255.0f, 0.0001f);
    EXPECT_FLOAT_EQ(pixel[3], 1.0f);
}

// A card probe renders one orthographic view sized by its scale.
TEST_F(LightingReflectionProbeCaptureGLES, ACardProbeTakesItsOrthographicSizeAndAspectFromItsScale)
{
    ReflectionProbe* probe = MakeProbe(8);
    probe->SetType(ReflectionProbe::kTypeCard);
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    probe->GetGameObject()->GetTransform()->SetLocalScale(Vector3f(4, 2, 1));
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.RefreshNow(*probe);
    manager.Update();
    Camera* camera = manager.GetProbeCamera();
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_FLOAT_EQ(camera->GetOrthographicSize(), 2.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
    ASSERT_TRUE(probe->IsRealtimeTextureValid());
    EXPECT_EQ(probe->GetRealtimeTexture()->GetDimension(), kTextureDimension2D);
    EXPECT_EQ(Rgb(Pixel(probe->GetRealtimeTexture(), -1, 0, 4, 4)), (std::vector<uint8_t>{0, 255, 0}));
    manager.Rebuild();
    EXPECT_EQ(manager.GetCardEntries().size(), 1u);
    EXPECT_EQ(manager.GetCardEntries()[0].right, Vector3f(0.25f, 0, 0));
}

// One bright wall: the sharp level 0 keeps the others black, the blurred
// levels carry its light across the edges and the smallest level is lit
// everywhere; the filtered primary ends trilinear.
TEST_F(LightingReflectionProbeCaptureGLES, FilteredMipsBlurABrightFaceOutward)
{
    const float oneBright[6][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    SetWalls(oneBright);
    ReflectionProbe* probe = MakeProbe(32);
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.RefreshNow(*probe);
    manager.Update();
    ASSERT_TRUE(probe->IsRealtimeTextureValid());
    RenderTexture* captured = probe->GetRealtimeTexture();
    // Face 0 (+X) is white; face 2 (+Y) borders it.
    EXPECT_EQ(Rgb(Centre(captured, 0)), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(Rgb(Centre(captured, 2)), (std::vector<uint8_t>{0, 0, 0}));
    // The texels of +Y nearest +X, wherever the face's orientation puts
    // them: black in the sharp level, lit in every blurred one.
    for (int mip = 0; mip <= 4; ++mip)
    {
        const int size = 32 >> mip;
        uint8_t edge = 0;
        for (int x : {0, size - 1})
        {
            for (int y : {0, size - 1})
                edge = std::max(edge, Pixel(captured, 2, mip, x, y)[0]);
        }
        if (mip == 0)
            EXPECT_EQ(edge, 0);
        else
            EXPECT_GT(edge, 0) << mip;
    }
    for (int face = 0; face < 6; ++face)
    {
        float smallest[4] = {};
        ReadFloats(captured, face, 5, 0, 0, smallest);
        EXPECT_GT(smallest[0], 0.0f) << face;
    }
    EXPECT_LT(Centre(captured, 0, 4)[0], 255);
}

// Filtering's results and filter modes: a 2-sized capture reaches its 1x1
// level in the first step; a mask without face 5 leaves point filtering;
// a missing shader skips the filter.
TEST_F(LightingReflectionProbeCaptureGLES, FilteringReportsAndSetsTheFilterMode)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* two = MakeProbe(2);
    ProbeCaptureTargets* small = manager.AcquireCaptureTargets(*two);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(FilterCapture(small->primary, small->secondary, 63, 1, 1, false), 1);
    EXPECT_EQ(small->primary->GetFilterMode(), 2);
    EXPECT_EQ(FilterCapture(small->primary, small->secondary, 63, 2, -1, true), 1);
    manager.ReleaseCaptureTargets(*small);

    ReflectionProbe* probe = MakeProbe(16);
    ProbeCaptureTargets* targets = manager.AcquireCaptureTargets(*probe);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(FilterCapture(targets->primary, targets->secondary, 63, 1, 1, false), 0);
    EXPECT_EQ(targets->primary->GetFilterMode(), 0);
    EXPECT_EQ(FilterCapture(targets->primary, targets->secondary, 31, 2, -1, true), 0);
    EXPECT_EQ(targets->primary->GetFilterMode(), 0);
    EXPECT_EQ(targets->secondary->GetFilterMode(), 2);
    EXPECT_EQ(FilterCapture(targets->primary, targets->secondary, 63, 2, -1, true), 1);
    EXPECT_EQ(targets->primary->GetFilterMode(), 2);

    SetReflectionCubeShaderMissing(kReflectionCubeBlur, true);
    EXPECT_EQ(FilterCapture(targets->primary, targets->secondary, 63, 2, -1, true), -1);
    SetReflectionCubeShaderMissing(kReflectionCubeBlur, false);
    manager.ReleaseCaptureTargets(*targets);

    // Published unfiltered: the capture still becomes the probe's texture.
    SetReflectionCubeShaderMissing(kReflectionCubeCopy, true);
    manager.RefreshNow(*probe);
    manager.Update();
    SetReflectionCubeShaderMissing(kReflectionCubeCopy, false);
    EXPECT_TRUE(probe->IsRealtimeTextureValid());
}

// With one bounce a capture sees every probe black; with two it runs twice
// and the second run sees the probes' textures: here a quad that shows its
// probe's +Y face, in front of the captured probe's +Z face.
TEST_F(LightingReflectionProbeCaptureGLES, BouncesDecideWhetherCapturesSeeOtherProbes)
{
    // The built-in black cube of this test's device, not of an earlier one.
    ResetBuiltinTexturesForTests();
    CreateBuiltinTextures();
    ASSERT_NE(GetBlackCubeTextureID(), 0u);
    SetWalls(kWallColors);
    const std::string mirror = "Shader \"Test/Mirror\" { SubShader {\n" +
                               TestGLES3Pass("Cull Off", TestMvpVertex(),
                                             "uniform highp samplerCube vantu_SpecCube0;\n"
                                             "void main() { _glesFragData = textureLod(vantu_SpecCube0, "
                                             "vec3(0.0, 1.0, 0.0), 0.0); }") +
                               "} }";
    Vantu::Material* material = m_Made->Make<Vantu::Material>();
    material->SetShader(MakeShader(mirror.c_str()));
    QuadRenderer quad(material, Vector3f(0, 0, 2), 1.5f);
    quad.SetReflectionProbeUsage(1);
    const SceneHandle handle = GetRendererScene().AddRenderer(quad);

    ReflectionProbe* seen = MakeProbe(8);
    seen->GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 2));
    seen->SetBoxSize(Vector3f(4, 4, 1));
    ReflectionProbe* capturing = MakeProbe(8);
    capturing->SetBoxSize(Vector3f(1, 1, 1));
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.RefreshNow(*seen);
    manager.Update();
    ASSERT_TRUE(seen->IsRealtimeTextureValid());

    struct Case
    {
        int bounces;
        std::vector<uint8_t> want;
    } cases[] = {{1, {0, 0, 0}}, {2, Rgb(kWallColors[kPassOfFace[2]])}};
    for (const Case& c : cases)
    {
        m_Settings->SetReflectionBounces(c.bounces);
        capturing->SetRealtimeTextureValid(false);
        manager.RefreshNow(*capturing);
        manager.Update();
        ASSERT_TRUE(capturing->IsRealtimeTextureValid());
        EXPECT_EQ(Rgb(Centre(capturing->GetRealtimeTexture(), 4)), c.want) << c.bounces;
    }
    GetRendererScene().RemoveNode(handle);
}
