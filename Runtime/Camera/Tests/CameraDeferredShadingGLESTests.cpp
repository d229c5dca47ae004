#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraDeferredTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kWidth = kCameraGLESTestWidth;
const int kHeight = kCameraGLESTestHeight;

// The forward passes (sun in the base pass, one point light per additive
// pass), the light pre-pass base and final passes and a G-buffer pass that
// leave the same surface to the deferred lights; the surface is a plane
// facing the camera (normal -z).
const std::string kLitShader = TestShader(
    "Tests/DeferredLit",
    TestGLES3Pass(TestLightMode("ForwardBase") + " Cull Off", TestMvpVertex(), TestSunLitFragment()) +
        TestGLES3Pass(TestLightMode("ForwardAdd") + " Blend One One ZWrite Off Cull Off", TestMvpWorldVertex(),
                      TestPointLitFragment(TestPointLightFalloff())) +
        TestGLES3Pass(TestLightMode("PrePassBase") + " Cull Off", TestMvpVertex(),
                      "void main() { _glesFragData = vec4(0.5, 0.5, 0.0, 1.0); }") +
        TestGLES3Pass(TestLightMode("PrePassFinal") + " Cull Off", TestMvpVertex(),
                      "uniform highp vec4 _Color;\n"
                      "uniform highp vec4 _ScreenParams;\n"
                      "uniform highp sampler2D _LightBuffer;\n"
                      "void main() {\n"
                      "  highp vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / "
                      "_ScreenParams.xy).rgb, vec3(1e-5)));\n"
                      "  _glesFragData = vec4(_Color.rgb * light, 1.0);\n"
                      "}") +
        TestGBufferPass(TestLightMode("Deferred") + " Cull Off", TestMvpVertex(), TestFacingGBufferFragment()),
    TestColorProperty());

// A flat colour with only a forward pass: the deferred path must leave it
// to the forward loop.
const std::string kForwardOnlyShader =
    TestShader("Tests/ForwardOnly",
               TestGLES3Pass(TestLightMode("ForwardBase") + " Cull Off", TestMvpVertex(), TestColorFragment()),
               TestColorProperty());

// The deferred paths, and how many passes of the lit shader each draws the
// plane with: the G-buffer pass, or the pre-pass's base and final.
const struct
{
    int path;
    int planeDraws;
} kDeferredPaths[] = {{Camera::kRenderPathDeferredShading, 1}, {Camera::kRenderPathDeferredLighting, 2}};

class CameraDeferredShadingGLES : public CameraDeferredGLESTest
{
protected:
    // Not the picture of an earlier render: a deferred camera's reaches the
    // target only through its intermediate texture's copy.
    std::vector<uint8_t> RenderWith(Camera& camera, int path)
    {
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        return RenderOver(camera, path, green);
    }
};
}  // namespace

// A plane under a tilted sun and a point light, with a forward-only quad
// in front of it: both deferred paths draw what the forward path draws,
// hand the quad to the forward loop, and give every pool texture back.
TEST_F(CameraDeferredShadingGLES, ALitSceneMatchesTheForwardPath)
{
    CameraTestRendererServices services;
    services.deferred = m_DeferredShader;
    services.prePass = m_PrePassShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    QuadRenderer front(MakeMaterial(kForwardOnlyShader, ColorRGBAf(0.2f, 0.4f, 0.6f, 1)), 0.4f, -1.0f);
    Add(plane);
    Add(front);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(30, 0, 0), ColorRGBAf(0.5f, 0.4f, 0.3f, 1), 10);
    MakeLight(kLightPoint, Vector3f(1.0f, 0.5f, -1.0f), Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.6f, 0.4f, 1), 3);
    Camera* camera = MakeCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();

    const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
    const size_t taken = pool.GetTakenCount();
    for (const auto& c : kDeferredPaths)
    {
        SCOPED_TRACE(c.path);
        const int planeDraws = plane.draws, frontDraws = front.draws;
        const std::vector<uint8_t> deferred = RenderWith(*camera, c.path);
        EXPECT_EQ(plane.draws - planeDraws, c.planeDraws) << "the deferred passes only";
        EXPECT_EQ(front.draws - frontDraws, 1) << "the forward-only quad is left to the forward loop";
        EXPECT_EQ(pool.GetTakenCount(), taken);
        const int matching = Agreeing(forward, deferred);
        EXPECT_GE(matching, Required()) << matching << " of " << kWidth * kHeight;
        // The scene is lit enough that a missing light would show.
        const uint8_t* centre = &deferred[size_t((kHeight / 2) * kWidth + kWidth / 4) * 4];
        EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 60);
    }
    ClearScene();
}

// Without the deferred material (no setting, or a shader of one pass) the
// opaque objects are all drawn by the forward loop instead of vanishing.
TEST_F(CameraDeferredShadingGLES, AMissingMaterialHandsEveryObjectToTheForwardLoop)
{
    const char kOnePass[] = R"(Shader "Tests/OnePass" { SubShader { Pass { } } })";
    CameraTestRendererServices services;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    Add(plane);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(20, 0, 0), ColorRGBAf(0.6f, 0.5f, 0.4f, 1), 10);
    Camera* camera = MakeCamera();
    int draws = plane.draws;
    const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
    const int forwardDraws = plane.draws - draws;
    for (Shader* shader : {static_cast<Shader*>(nullptr), MakeShader(kOnePass)})
    {
        SCOPED_TRACE(shader == nullptr ? "no setting" : "one pass");
        services.deferred = shader;
        draws = plane.draws;
        const std::vector<uint8_t> deferred = RenderWith(*camera, Camera::kRenderPathDeferredShading);
        EXPECT_EQ(plane.draws - draws, forwardDraws);
        EXPECT_GE(Agreeing(forward, deferred), Required());
    }
    ClearScene();
}

// A deferred camera that draws to the screen renders into an intermediate
// texture of the pool, which shares its depth with the deferred buffers and
// is copied onto the camera's rectangle of the screen at the end: the
// picture is the forward one, the plane takes the deferred passes only, and
// every texture goes back.
TEST_F(CameraDeferredShadingGLES, AScreenCameraDrawnDeferredMatchesTheForwardRender)
{
    CameraTestRendererServices services;
    services.deferred = m_DeferredShader;
    services.prePass = m_PrePassShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    Add(plane);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(30, 0, 0), ColorRGBAf(0.7f, 0.6f, 0.5f, 1), 10);
    MakeLight(kLightPoint, Vector3f(1.0f, 0.5f, -1.0f), Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.6f, 0.4f, 1), 3);
    Camera* camera = MakeCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();
    auto onScreen = [&](int path)
    {
        // The screen starts from another picture, so that a copy that never
        // reached it, or reached past the camera's rectangle, would show.
        RenderTexture::SetActive(nullptr);
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_Device->Clear(1, green, 1.0f, 0);
        camera->SetRenderingPath(path);
        camera->SetTargetTexture(nullptr);
        CullResults results;
        camera->Cull(results);
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        RenderTexture::SetActive(nullptr);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        return ReadPixels();
    };
    for (const Rectf& viewport : {Rectf{0, 0, 1, 1}, Rectf{0.5f, 0.25f, 0.5f, 0.75f}})
    {
        SCOPED_TRACE(viewport.x);
        camera->SetNormalizedViewportRect(viewport);
        const std::vector<uint8_t> forward = onScreen(Camera::kRenderPathForward);
        const size_t taken = pool.GetTakenCount();
        for (const auto& c : kDeferredPaths)
        {
            SCOPED_TRACE(c.path);
            const int draws = plane.draws;
            const std::vector<uint8_t> pixels = onScreen(c.path);
            EXPECT_EQ(plane.draws - draws, c.planeDraws) << "the deferred passes, not the forward one";
            EXPECT_EQ(pool.GetTakenCount(), taken);
            const int matching = Agreeing(forward, pixels);
            EXPECT_GE(matching, Required()) << matching << " of " << kWidth * kHeight;
        }
    }
    ClearScene();
}

// A light whose culling mask leaves out a layer with a stencil channel does
// not light that layer's objects; of five excluded layers the fifth has no
// channel, and its objects are lit.
TEST_F(CameraDeferredShadingGLES, ALightSkipsTheLayersItExcludesWhileTheyHaveAChannel)
{
    CameraTestRendererServices services;
    services.deferred = m_DeferredShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    Vantu::Material* white = MakeMaterial(kLitShader, ColorRGBAf(1, 1, 1, 1));
    QuadRenderer channelled(white, Vector3f(-2.0f, 0.0f, 0.0f), 1.0f, 8);
    QuadRenderer fifth(white, Vector3f(2.0f, 0.0f, 0.0f), 1.0f, 12);
    Add(channelled);
    Add(fifth);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 10);
    sun->SetCullingMask(~0x1F00u);
    Camera* camera = MakeCamera();
    const std::vector<uint8_t> pixels = RenderWith(*camera, Camera::kRenderPathDeferredShading);
    ClearScene();
    const auto red = [&](float worldX)
    {
        // The view is 60 degrees high at distance 5, twice as wide as high.
        const float halfWidth = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f) * float(kWidth) / float(kHeight);
        const int x = int((worldX / (2.0f * halfWidth) + 0.5f) * kWidth);
        return int(pixels[size_t((kHeight / 2) * kWidth + x) * 4]);
    };
    EXPECT_LE(red(-2.0f), 2) << "the channelled layer stays unlit";
    EXPECT_GE(red(2.0f), 250) << "a fifth excluded layer has no channel to skip it by";
}

// Without the lighting material the light pre-pass still draws its objects,
// reading the white built-in texture as an LDR light buffer.
TEST_F(CameraDeferredShadingGLES, TheLightPrePassWithoutItsMaterialReadsAWhiteLightBuffer)
{
    // The built-in textures of this test's device, not of an earlier one.
    ResetBuiltinTexturesForTests();
    CreateBuiltinTextures();
    ASSERT_NE(GetWhiteTexture(), nullptr);
    CameraTestRendererServices services;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    Add(plane);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 10);
    Camera* camera = MakeCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t taken = pool.GetTakenCount();
    const int draws = plane.draws;
    RenderWith(*camera, Camera::kRenderPathDeferredLighting);
    ClearScene();
    EXPECT_EQ(plane.draws - draws, 2) << "base and final pass";
    EXPECT_EQ(pool.GetTakenCount(), taken);
    const Shadrel::TexEnvEntry* bound =
        GetShaderGlobalState().globalProperties.FindTexEnv(FastPropertyName::Intern("_LightBuffer"));
    ASSERT_TRUE(bound != nullptr && bound->slot != nullptr);
    EXPECT_EQ(bound->slot->textureID, GetWhiteTexture()->GetTextureID());
    for (const char* name : {"VantuWhite", "VantuBlack"})
    {
        if (Object* object = Object::IDToPointer(GetBuiltinTextureInstanceID(name)))
            DestroySingleObject(object);
    }
    ResetBuiltinTexturesForTests();
}
