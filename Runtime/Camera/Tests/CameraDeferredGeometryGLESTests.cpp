#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraDeferredTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kWidth = kCameraGLESTestWidth;
const int kHeight = kCameraGLESTestHeight;

// Unlit: every pass draws the material's colour; the G-buffer pass also
// writes its "_Normal" (a world normal) as the surface. The subshader's tags
// when given.
std::string GeometryShaderWithTags(const char* tags)
{
    const std::string properties = std::string(TestColorProperty()) + " _Normal (\"Normal\", Vector) = (0, 0, -1, 0)";
    const char* const normal =
        "uniform highp vec4 _Normal;\n"
        "void main() { _glesFragData = vec4(_Normal.xyz * 0.5 + 0.5, 0.0); }";
    const char* const gbuffer =
        "uniform highp vec4 _Color;\n"
        "uniform highp vec4 _Normal;\n"
        "void main() {\n"
        "  albedo = vec4(_Color.rgb, 1.0);\n"
        "  specular = vec4(0.0);\n"
        "  normal = vec4(_Normal.xyz * 0.5 + 0.5, 1.0);\n"
        "  // Emits what the forward base pass draws, in the accumulation's encoding.\n"
        "  light = vec4(exp2(-_Color.rgb), 1.0);\n"
        "}";
    return TestShader(
        "Tests/DeferredGeometry",
        TestGLES3Pass(TestLightMode("ForwardBase") + " Cull Off", TestMvpVertex(), TestColorFragment()) +
            TestGLES3Pass(TestLightMode("PrePassBase") + " Cull Off", TestMvpVertex(), normal) +
            TestGLES3Pass(TestLightMode("PrePassFinal") + " Cull Off", TestMvpVertex(), TestColorFragment()) +
            TestGBufferPass(TestLightMode("Deferred") + " Cull Off", TestMvpVertex(), gbuffer),
        properties.c_str(), tags);
}

// A flat colour with only a forward pass, left to the forward loop.
const std::string kForwardOnlyShader =
    TestShader("Tests/GeometryForwardOnly", TestGLES3Pass(TestLightMode("ForwardBase") + " Cull Off", TestMvpVertex(),
                                                          "void main() { _glesFragData = vec4(0.2, 0.4, 0.6, 1.0); }"));

// The render settings the loops read, with the fog flag's changes kept.
class FakeLighting final : public ILightingEnvironment
{
public:
    void GetAmbientSH(float sh[27]) override { std::copy(ambientSH, ambientSH + 27, sh); }
    void GetAmbientSkyColor(float color[4]) override { std::copy(sky, sky + 4, color); }
    bool GetUseFog() override { return fog; }
    void SetUseFog(bool on) override
    {
        fog = on;
        fogChanges.push_back(on);
    }
    const LightmapSetupData* GetLightmapSetupData() override { return &lightmaps; }
    // An ambient light of no zero coefficient.
    void SetAmbientRamp()
    {
        for (int i = 0; i < 27; ++i)
            ambientSH[i] = 0.01f * float(i + 1);
    }
    const LightProbes* GetLightProbes() override { return probes; }
    void GetLightProbePresence(bool& baked, bool& realtime) override { baked = realtime = probes != nullptr; }

    LightProbes* probes = nullptr;
    float ambientSH[27] = {};
    float sky[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool fog = false;
    std::vector<bool> fogChanges;
    LightmapSetupData lightmaps;
};

class FakeColorSpace final : public IActiveColorSpaceProvider
{
public:
    int ProvideColorSpace() override { return space; }
    int space = 0;
};

int Builtin(const char* name)
{
    int index = -1;
    return FindBuiltinVector(name, &index) ? index : -1;
}

// What the device held when one object was drawn.
struct DrawSnapshot
{
    Vector4f lightmapST;
    Vector4f lightmapFade;
    Vector4f sh[7];
    bool fog = false;
};

// A square in the plane z that lets the batch renderer merge it with its
// neighbours, and notes every draw and batch and the values it was drawn
// with.
class RecordingQuad final : public QuadRenderer
{
public:
    RecordingQuad(Vantu::Material* material, float halfSize, float x, int layer = 0, float z = 0.0f)
        : QuadRenderer(material, Vector3f(x, 0, z), halfSize, layer)
    {
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        batches.push_back(1);
        Note();
        Draw(channels);
    }
    bool SupportsBatchedDraw() const override { return true; }
    void DrawBatched(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels) override
    {
        batches.push_back(count);
        GfxDevice& device = *GetGfxDevice();
        for (int i = 0; i < count; ++i)
        {
            static_cast<RecordingQuad*>(entries[i].renderer)->Note();
            SetupObjectMatrix(device, entries[i].worldMatrix, entries[i].transformType);
            Draw(channels);
        }
    }

    // The sizes of the draws this quad started: 1 for a draw of its own.
    std::vector<int> batches;
    std::vector<DrawSnapshot> draws;
    FakeLighting* lighting = nullptr;

private:
    void Note()
    {
        const BuiltinShaderValues& values = GetGfxDevice()->GetBuiltinParamValues();
        DrawSnapshot snapshot;
        snapshot.lightmapST = values.vectors[Builtin("vantu_LightmapST")];
        snapshot.lightmapFade = values.vectors[Builtin("vantu_LightmapFade")];
        const char* const names[7] = {"vantu_SHAr", "vantu_SHAg", "vantu_SHAb", "vantu_SHBr",
                                      "vantu_SHBg", "vantu_SHBb", "vantu_SHC"};
        for (int i = 0; i < 7; ++i)
            snapshot.sh[i] = values.vectors[Builtin(names[i])];
        snapshot.fog = lighting != nullptr && lighting->fog;
        draws.push_back(snapshot);
    }
    static void Draw(const ChannelAssigns& channels) { DrawTestSquare(*GetGfxDevice(), channels); }
};

class CameraDeferredGeometryGLES : public CameraDeferredGLESTest
{
protected:
    CameraDeferredGeometryGLES() { m_RegisterServices = true; }
    // A forward render, then one by deferred shading with every quad's draws
    // cleared before it: the watched quad's forward draws.
    std::vector<DrawSnapshot> ForwardDrawsThenDeferred(Camera& camera, const RecordingQuad& watched,
                                                       std::initializer_list<RecordingQuad*> quads)
    {
        RenderIntoTarget(camera, Camera::kRenderPathForward);
        const std::vector<DrawSnapshot> forward = watched.draws;
        for (RecordingQuad* quad : quads)
            quad->draws.clear();
        RenderIntoTarget(camera, Camera::kRenderPathDeferredShading);
        ClearScene();
        return forward;
    }
};

std::vector<int> Sorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values;
}
}  // namespace

// Three squares of one material share a batch in every geometry pass; a
// shader that disables batching draws each alone, and a square whose layer
// writes another stencil code breaks the run.
TEST_F(CameraDeferredGeometryGLES, RecordsOfOneDrawStateShareABatchUntilTheStencilCodeOrTheShaderSaysOtherwise)
{
    const struct
    {
        const char* name;
        const char* tags;
        int middleLayer;
        int path;
        std::vector<int> batches;
    } cases[] = {
        {"one run per pre-pass pass", "", 0, Camera::kRenderPathDeferredLighting, {3, 3}},
        {"one run, G-buffer", "", 0, Camera::kRenderPathDeferredShading, {3}},
        {"batching disabled", R"("DisableBatching" = "True")", 0, Camera::kRenderPathDeferredShading, {1, 1, 1}},
        {"a layer channel between", "", 8, Camera::kRenderPathDeferredShading, {1, 1, 1}},
        // The final pass writes no stencil: its run stays whole.
        {"a layer channel, pre-pass", "", 8, Camera::kRenderPathDeferredLighting, {1, 1, 1, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vantu::Material* material = MakeMaterial(GeometryShaderWithTags(c.tags), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        // At three depths, so that the middle one is drawn between the others.
        RecordingQuad left(material, 0.5f, -1.5f, 0, 0.0f), middle(material, 0.5f, 0.0f, c.middleLayer, 0.5f),
            right(material, 0.5f, 1.5f, 0, 1.0f);
        Add(left);
        Add(middle);
        Add(right);
        // Layer 8 gets a stencil channel: a light leaves it out.
        Light* light = MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 10);
        light->SetCullingMask(~(1u << 8));
        Camera* camera = MakeCamera();
        RenderIntoTarget(*camera, c.path);
        ClearScene();
        std::vector<int> all = left.batches;
        all.insert(all.end(), middle.batches.begin(), middle.batches.end());
        all.insert(all.end(), right.batches.begin(), right.batches.end());
        EXPECT_EQ(Sorted(all), c.batches);
        DestroyObjectHighLevel(light->GetGameObject());
        DestroyObjectHighLevel(camera->GetGameObject());
        m_Objects.clear();
    }
}

// Each object of the G-buffer pass is drawn with its own lightmap
// scale-offset and the SH light the forward base pass gives it; the pass sees
// the lightmap fade without its shadow part.
TEST_F(CameraDeferredGeometryGLES, EachObjectIsDrawnWithItsOwnLightmapAndProbeValues)
{
    FakeLighting lighting;
    lighting.SetAmbientRamp();
    lighting.lightmaps.lightmaps.resize(1);
    ScopedModuleInterface<ILightingEnvironment> scoped(&lighting);
    Vantu::Material* material = MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    RecordingQuad first(material, 0.5f, -1.0f), second(material, 0.5f, 1.0f), unlit(material, 0.5f, 0.0f);
    const Vector4f firstST(0.5f, 0.5f, 0.0f, 0.0f), secondST(0.25f, 0.25f, 0.5f, 0.5f);
    first.SetLightmapIndex(0);
    first.SetLightmapScaleOffset(firstST);
    second.SetLightmapIndex(0);
    second.SetLightmapScaleOffset(secondST);
    for (RecordingQuad* quad : {&first, &second, &unlit})
        Add(*quad);
    Camera* camera = MakeCamera();
    const std::vector<DrawSnapshot> forwardDraws = ForwardDrawsThenDeferred(*camera, unlit, {&first, &second, &unlit});
    ASSERT_EQ(forwardDraws.size(), 1u);
    const DrawSnapshot& forward = forwardDraws[0];

    ASSERT_EQ(first.draws.size(), 1u);
    ASSERT_EQ(second.draws.size(), 1u);
    ASSERT_EQ(unlit.draws.size(), 1u);
    EXPECT_TRUE(first.draws[0].lightmapST == firstST);
    EXPECT_TRUE(second.draws[0].lightmapST == secondST);
    EXPECT_TRUE(unlit.draws[0].lightmapST == Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(unlit.draws[0].sh[i] == forward.sh[i]);
        EXPECT_FALSE(unlit.draws[0].sh[i] == Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    EXPECT_EQ(unlit.draws[0].lightmapFade.z, 1.0f);
    EXPECT_EQ(unlit.draws[0].lightmapFade.w, 1.0f);
}

// An object lit by a light probe takes the probe's light on top of the
// ambient light in the G-buffer pass, as the forward base pass gives it.
TEST_F(CameraDeferredGeometryGLES, AProbeLitObjectTakesItsProbesLightInTheGeometryPass)
{
    FakeLighting lighting;
    lighting.SetAmbientRamp();
    LightProbes* probes = m_Made->Make<LightProbes>();
    for (int i = 0; i < 3; ++i)
    {
        probes->GetWritableData().m_Positions.push_back(LightProbeVector(float(i), 0.0f, 0.0f));
        LightProbeCoefficients coefficients;
        for (int k = 0; k < 27; ++k)
            coefficients.GetPtr()[k] = 0.1f * float(i + 1) + 0.001f * float(k);
        probes->GetBakedCoefficients().push_back(coefficients);
    }
    lighting.probes = probes;
    ScopedModuleInterface<ILightingEnvironment> scoped(&lighting);
    Vantu::Material* material = MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    RecordingQuad probeLit(material, 0.5f, -1.0f), unlit(material, 0.5f, 1.0f);
    // Usage 2: the probe at the stored index.
    probeLit.SetLightProbeUsage(2);
    probeLit.SetLightProbeIndex(1);
    Add(probeLit);
    Add(unlit);
    Camera* camera = MakeCamera();
    const std::vector<DrawSnapshot> forwardDraws = ForwardDrawsThenDeferred(*camera, probeLit, {&probeLit, &unlit});
    ASSERT_EQ(forwardDraws.size(), 1u);
    const DrawSnapshot& forward = forwardDraws[0];
    ASSERT_EQ(probeLit.draws.size(), 1u);
    ASSERT_EQ(unlit.draws.size(), 1u);
    bool differsFromAmbient = false;
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(probeLit.draws[0].sh[i] == forward.sh[i]);
        differsFromAmbient = differsFromAmbient || !(probeLit.draws[0].sh[i] == unlit.draws[0].sh[i]);
    }
    EXPECT_TRUE(differsFromAmbient);
}

// "vantu_Ambient" is the sky colour times its intensity, made linear in a
// linear project with alpha as it is.
TEST_F(CameraDeferredGeometryGLES, TheAmbientValueIsTheSkyColourInTheProjectsColourSpace)
{
    FakeLighting lighting;
    const float sky[4] = {0.5f, 0.02f, 1.5f, 0.5f};
    std::copy(sky, sky + 4, lighting.sky);
    ScopedModuleInterface<ILightingEnvironment> scopedLighting(&lighting);
    FakeColorSpace colorSpace;
    ScopedModuleInterface<IActiveColorSpaceProvider> scopedSpace(&colorSpace);
    Vantu::Material* material = MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    RecordingQuad quad(material, 1.0f, 0.0f);
    Add(quad);
    Camera* camera = MakeCamera();
    const struct
    {
        int space;
        int path;
        Vector4f expected;
    } cases[] = {
        {0, Camera::kRenderPathDeferredShading, Vector4f(0.5f, 0.02f, 1.5f, 0.5f)},
        {0, Camera::kRenderPathDeferredLighting, Vector4f(0.5f, 0.02f, 1.5f, 0.5f)},
        {1, Camera::kRenderPathDeferredShading,
         Vector4f(std::pow(0.555f / 1.055f, 2.4f), 0.02f / 12.92f, std::pow(1.5f, 2.2f), 0.5f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.space * 10 + c.path);
        colorSpace.space = c.space;
        RenderIntoTarget(*camera, c.path);
        const Vector4f& ambient = m_Device->GetBuiltinParamValues().vectors[Builtin("vantu_Ambient")];
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(ambient[i], c.expected[i], 1e-5f) << i;
    }
    ClearScene();
}

// The objects deferred shading leaves to the forward loop are drawn with the
// fog off, and the flag is back on after; the light pre-pass leaves fog be.
TEST_F(CameraDeferredGeometryGLES, DeferredShadingLeavesItsForwardObjectsWithoutFog)
{
    FakeLighting lighting;
    ScopedModuleInterface<ILightingEnvironment> scoped(&lighting);
    RecordingQuad forwardOnly(MakeMaterial(kForwardOnlyShader, ColorRGBAf(1, 1, 1, 1)), 0.5f, 0.0f);
    forwardOnly.lighting = &lighting;
    Add(forwardOnly);
    Camera* camera = MakeCamera();
    const struct
    {
        int path;
        bool fogWhileDrawn;
        std::vector<bool> changes;
    } cases[] = {
        {Camera::kRenderPathDeferredShading, false, {false, true}},
        {Camera::kRenderPathDeferredLighting, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        lighting.fog = true;
        lighting.fogChanges.clear();
        forwardOnly.draws.clear();
        RenderIntoTarget(*camera, c.path);
        ASSERT_EQ(forwardOnly.draws.size(), 1u);
        EXPECT_EQ(forwardOnly.draws[0].fog, c.fogWhileDrawn);
        EXPECT_EQ(lighting.fogChanges, c.changes);
        EXPECT_TRUE(lighting.fog);
    }
    // Without fog there is nothing to switch.
    lighting.fog = false;
    lighting.fogChanges.clear();
    RenderIntoTarget(*camera, Camera::kRenderPathDeferredShading);
    EXPECT_TRUE(lighting.fogChanges.empty());
    ClearScene();
}

namespace
{
// The camera's depth-normals texture as the final image filter finds it.
std::vector<uint8_t> s_DepthNormals;
void ReadDepthNormals(Object* behaviour, Object*, Object*)
{
    RenderTexture* texture = static_cast<Camera*>(behaviour)->GetBuiltinRenderTexture(kBuiltinTextureDepthNormals);
    s_DepthNormals.clear();
    if (texture == nullptr)
        return;
    RenderTexture::SetActive(texture);
    // The device binds targets at its next use of them; this read is not one.
    BindPendingRenderTargets();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    s_DepthNormals.resize(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, s_DepthNormals.data());
}
}  // namespace

// The combined depth-normals texture of a deferred camera: a plane facing the
// camera at view depth 5 whose G-buffer holds a given world normal comes out
// as that normal in view space, stereographically projected (red, green),
// and its linear depth over the far plane in two bytes (blue, alpha). An
// object left to the forward loop still lands in the camera's target after.
TEST_F(CameraDeferredGeometryGLES, TheCombinedDepthNormalsHoldTheViewNormalAndLinearDepth)
{
    const struct
    {
        Vector3f normal;
        float far;
        int path;
    } cases[] = {{Vector3f(0.5f, 0.0f, -0.8660254f), 20.0f, Camera::kRenderPathDeferredShading},
                 {Vector3f(0.0f, -0.6f, -0.8f), 50.0f, Camera::kRenderPathDeferredShading},
                 {Vector3f(0.5f, 0.0f, -0.8660254f), 20.0f, Camera::kRenderPathDeferredLighting}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.far << " path " << c.path);
        Vantu::Material* material = MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        material->SetColor(FastPropertyName::Intern("_Normal"), ColorRGBAf(c.normal.x, c.normal.y, c.normal.z, 0.0f));
        RecordingQuad plane(material, 3.0f, 0.0f);
        Add(plane);
        RecordingQuad forwardOnly(MakeMaterial(kForwardOnlyShader, ColorRGBAf(1, 1, 1, 1)), 0.3f, 1.5f, 0, -1.0f);
        Add(forwardOnly);
        Camera* camera = MakeCamera();
        camera->SetFar(c.far);
        camera->SetDepthTextureMode(2);
        camera->AddImageFilter(ImageFilter{camera, ReadDepthNormals, false, false});
        RenderIntoTarget(*camera, c.path);
        const Vector3f onForward = camera->WorldToScreenPoint(Vector3f(1.5f, 0.0f, -1.0f));
        ClearScene();
        ASSERT_EQ(s_DepthNormals.size(), size_t(kWidth) * kHeight * 4);
        // The forward object went to the camera's target, not over the
        // depth-normals.
        EXPECT_FALSE(forwardOnly.batches.empty());
        const uint8_t* under = &s_DepthNormals[size_t(int(onForward.y) * kWidth + int(onForward.x)) * 4];
        EXPECT_FALSE(std::abs(under[0] - 51) <= 2 && std::abs(under[1] - 102) <= 2 && std::abs(under[2] - 153) <= 2);

        // The camera looks down +z unrotated: the view normal is the world
        // one, its z made to face the viewer.
        const float nz = std::fabs(c.normal.z);
        const float expected[2] = {c.normal.x / (nz + 1.0f) / 1.7777f * 0.5f + 0.5f,
                                   c.normal.y / (nz + 1.0f) / 1.7777f * 0.5f + 0.5f};
        const float depth = 5.0f / c.far;
        for (const int x : {kWidth / 2, kWidth / 2 - 5, kWidth / 2 + 5})
        {
            const uint8_t* pixel = &s_DepthNormals[size_t((kHeight / 2) * kWidth + x) * 4];
            EXPECT_NEAR(pixel[0] / 255.0f, expected[0], 2.0f / 255.0f) << x;
            EXPECT_NEAR(pixel[1] / 255.0f, expected[1], 2.0f / 255.0f) << x;
            const float decoded = pixel[2] / 255.0f + pixel[3] / (255.0f * 255.0f);
            EXPECT_NEAR(decoded, depth, 1.0f / (255.0f * 255.0f) + 1e-4f) << x;
        }
        camera->RemoveImageFilter(camera, ReadDepthNormals);
        DestroyObjectHighLevel(camera->GetGameObject());
        m_Objects.clear();
    }
}

// A deferred camera that clears depth only or nothing draws over what its
// target holds: the target is copied into its intermediate texture first,
// so the picture is the forward one, drawn straight into the target.
TEST_F(CameraDeferredGeometryGLES, ACameraThatKeepsItsTargetsColourDrawsOverItDeferredToo)
{
    RecordingQuad quad(MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.8f, 0.4f, 0.2f, 1)), 1.0f, 0.0f);
    Add(quad);
    Camera* camera = MakeCamera();
    const float old[4] = {0.1f, 0.6f, 0.3f, 1.0f};
    auto renderOver = [&](int path) { return RenderOver(*camera, path, old); };
    for (const uint32_t clearFlags : {3u, 4u})
    {
        SCOPED_TRACE(clearFlags);
        camera->SetClearFlags(clearFlags);
        const std::vector<uint8_t> forward = renderOver(Camera::kRenderPathForward);
        // The corner keeps the old colour, the centre has the square.
        EXPECT_NEAR(forward[1], 153, 2);
        EXPECT_NEAR(forward[size_t((kHeight / 2) * kWidth + kWidth / 2) * 4], 204, 2);
        for (const int path : {Camera::kRenderPathDeferredShading, Camera::kRenderPathDeferredLighting})
        {
            SCOPED_TRACE(path);
            const std::vector<uint8_t> deferred = renderOver(path);
            const int matching = Agreeing(forward, deferred);
            EXPECT_GE(matching, Required()) << matching;
        }
    }
    ClearScene();
}

// A deferred camera given target buffers instead of a target texture copies
// its picture onto those buffers, as a forward one draws into them.
TEST_F(CameraDeferredGeometryGLES, ACameraWithTargetBuffersGetsItsDeferredPictureThere)
{
    RecordingQuad quad(MakeMaterial(GeometryShaderWithTags(""), ColorRGBAf(0.8f, 0.4f, 0.2f, 1)), 1.0f, 0.0f);
    Add(quad);
    Camera* camera = MakeCamera();
    RenderSurfaceHandle color = m_Target->GetColorSurface();
    camera->SetTargetBuffers(nullptr, 1, &color, m_Target->GetDepthSurface(), nullptr);
    auto render = [&](int path)
    {
        RenderTexture::SetActive(m_Target);
        const float old[4] = {0.1f, 0.6f, 0.3f, 1.0f};
        m_Device->Clear(1, old, 1.0f, 0);
        camera->SetRenderingPath(path);
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        return ReadTarget();
    };
    const std::vector<uint8_t> forward = render(Camera::kRenderPathForward);
    // The camera cleared to black and drew the square in the centre.
    EXPECT_EQ(forward[1], 0);
    EXPECT_NEAR(forward[size_t((kHeight / 2) * kWidth + kWidth / 2) * 4], 204, 2);
    const std::vector<uint8_t> deferred = render(Camera::kRenderPathDeferredShading);
    const int matching = Agreeing(forward, deferred);
    EXPECT_GE(matching, Required()) << matching;
    ClearScene();
}
