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
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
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
const char kLitShader[] = R"(Shader "Tests/DeferredLit" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader {
  Pass { Tags { "LightMode" = "ForwardBase" } Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
out highp vec4 _glesFragData;
void main() {
  highp float ndl = max(0.0, dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz));
  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl, 1.0);
}
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
  Pass { Tags { "LightMode" = "ForwardAdd" } Blend One One ZWrite Off Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 worldPosition;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; worldPosition = (_Object2World * _glesVertex).xyz; }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec3 lightCoord = (_LightMatrix0 * vec4(worldPosition, 1.0)).xyz;
  highp float x = dot(lightCoord, lightCoord);
  highp float atten = 1.0 / (1.0 + 25.0 * x);
  if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - worldPosition);
  highp float ndl = max(0.0, -toLight.z);
  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl * atten, 1.0);
}
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
  Pass { Tags { "LightMode" = "PrePassBase" } Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragData;
void main() { _glesFragData = vec4(0.5, 0.5, 0.0, 1.0); }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
  Pass { Tags { "LightMode" = "PrePassFinal" } Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _LightBuffer;
out highp vec4 _glesFragData;
void main() {
  highp vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1e-5)));
  _glesFragData = vec4(_Color.rgb * light, 1.0);
}
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
  Pass { Tags { "LightMode" = "Deferred" } Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
layout(location = 0) out highp vec4 albedo;
layout(location = 1) out highp vec4 specular;
layout(location = 2) out highp vec4 normal;
layout(location = 3) out highp vec4 light;
void main() {
  albedo = vec4(_Color.rgb, 1.0);
  specular = vec4(0.0);
  normal = vec4(0.5, 0.5, 0.0, 1.0);
  light = vec4(1.0);
}
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
}
}
)";

// A flat colour with only a forward pass: the deferred path must leave it
// to the forward loop.
const char kForwardOnlyShader[] = R"(Shader "Tests/ForwardOnly" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader {
  Pass { Tags { "LightMode" = "ForwardBase" } Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
out highp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
}
}
)";

// Answers the deferred setting with the project's deferred shader, or with
// nothing.
class DeferredServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer&) override {}
    int AddHalo() override { return 0; }
    void UpdateHalo(int, const ColorRGBA32&, uint32_t, const Vector3f&, float) override {}
    void RemoveHalo(int) override {}
    int AddFlare() override { return -1; }
    void UpdateFlare(int, int, const Vector3f&, bool, const ColorRGBAf&, uint32_t, uint32_t, float, float) override {}
    void RemoveFlare(int) override {}
    void UpdateBuiltinShaderMaterial(int setting, Vantu::Material*& slot, int) override
    {
        Shader* shader = setting == kBuiltinShaderDeferred ? this->shader : prePassShader;
        if (shader == nullptr)
            slot = nullptr;
        else if (slot == nullptr)
            slot = Vantu::Material::CreateMaterial(shader, 61);
        else if (slot->GetShader() != shader)
            slot->SetShader(shader);
    }
    Shader* shader = nullptr;
    Shader* prePassShader = nullptr;
};

// A square of the given half size in the plane z, in one layer.
class LayerQuad final : public BaseRenderer
{
public:
    LayerQuad(Vantu::Material* material, float halfSize, float z, int layer, float x)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Layer(layer)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetScale(Vector3f(halfSize, halfSize, 1.0f));
        info.worldMatrix.Get(0, 3) = x;
        info.worldMatrix.Get(2, 3) = z;
        info.worldAABB = AABB{Vector3f(x, 0, z), Vector3f(halfSize, halfSize, 0.01f)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.01f)};
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        GfxDevice& device = *GetGfxDevice();
        device.ImmediateBegin(kPrimitiveTriangles, &channels);
        const float corners[6][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
        for (const auto& corner : corners)
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        device.ImmediateEnd();
    }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

private:
    Vantu::Material* m_Material;
    int m_Layer;
};

class CameraDeferredShadingGLES : public CameraGLESTest
{
protected:
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        if (m_Device == nullptr || IsSkipped())
            return;
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.supportsDeferredShading = true;
        caps.supportsDeferredLighting = true;
        m_Target = m_Made->Make<RenderTexture>();
        m_Target->SetWidth(kWidth);
        m_Target->SetHeight(kHeight);
        m_Target->SetColorFormat(kRTFormatARGB32);
        m_Target->SetDepthFormat(kDepthFormat24);
        ASSERT_TRUE(m_Target->Create());
        m_DeferredShader = MakeShader(GetBuiltinShaderText("Internal-DeferredShading.shader"));
        m_PrePassShader = MakeShader(GetBuiltinShaderText("Internal-PrePassLighting.shader"));
    }
    void Add(BaseRenderer& renderer)
    {
        m_Handles.push_back(GetRendererScene().AddRenderer(renderer));
        renderer.SetSceneHandle(m_Handles.back());
    }
    // Before the test's renderers go out of scope; the scene moves its last
    // node into a removed one's place, so the last goes first.
    void ClearScene()
    {
        while (!m_Handles.empty())
        {
            GetRendererScene().RemoveNode(m_Handles.back());
            m_Handles.pop_back();
        }
    }
    std::vector<uint8_t> RenderWith(Camera& camera, int path)
    {
        camera.SetRenderingPath(path);
        camera.SetTargetTexture(m_Target);
        // Not the picture of an earlier render: a deferred camera's reaches
        // the target only through its intermediate texture's copy.
        RenderTexture::SetActive(m_Target);
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_Device->Clear(1, green, 1.0f, 0);
        CullResults results;
        camera.Cull(results);
        camera.Render(results, Camera::kRenderFlagSetupTarget);
        RenderTexture::SetActive(m_Target);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> pixels = ReadPixels();
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    // How many pixels agree within 2/255 in every colour channel.
    static int Agreeing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int matching = 0;
        for (size_t p = 0; p + 3 < a.size(); p += 4)
        {
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(int(a[p + c]) - int(b[p + c])) <= 2;
            matching += close ? 1 : 0;
        }
        return matching;
    }
    static int Required() { return int(std::ceil(0.999 * kWidth * kHeight)); }

    RenderTexture* m_Target = nullptr;
    Shader* m_DeferredShader = nullptr;
    Shader* m_PrePassShader = nullptr;
    std::vector<SceneHandle> m_Handles;
};
}  // namespace

// A plane under a tilted sun and a point light, with a forward-only quad
// in front of it: both deferred paths draw what the forward path draws,
// hand the quad to the forward loop, and give every pool texture back.
TEST_F(CameraDeferredShadingGLES, ALitSceneMatchesTheForwardPath)
{
    DeferredServices services;
    services.shader = m_DeferredShader;
    services.prePassShader = m_PrePassShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeShaderMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    QuadRenderer front(MakeShaderMaterial(kForwardOnlyShader, ColorRGBAf(0.2f, 0.4f, 0.6f, 1)), 0.4f, -1.0f);
    Add(plane);
    Add(front);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(30, 0, 0), ColorRGBAf(0.5f, 0.4f, 0.3f, 1), 10);
    MakeLight(kLightPoint, Vector3f(1.0f, 0.5f, -1.0f), Vector3f(0, 0, 0), ColorRGBAf(0.2f, 0.6f, 0.4f, 1), 3);
    Camera* camera = MakeCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();

    const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
    const size_t taken = pool.GetTakenCount();
    const struct
    {
        int path;
        int planeDraws;
    } cases[] = {{Camera::kRenderPathDeferredShading, 1}, {Camera::kRenderPathDeferredLighting, 2}};
    for (const auto& c : cases)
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
    DeferredServices services;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeShaderMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    Add(plane);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(20, 0, 0), ColorRGBAf(0.6f, 0.5f, 0.4f, 1), 10);
    Camera* camera = MakeCamera();
    int draws = plane.draws;
    const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
    const int forwardDraws = plane.draws - draws;
    for (Shader* shader : {static_cast<Shader*>(nullptr), MakeShader(kOnePass)})
    {
        SCOPED_TRACE(shader == nullptr ? "no setting" : "one pass");
        services.shader = shader;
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
    DeferredServices services;
    services.shader = m_DeferredShader;
    services.prePassShader = m_PrePassShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeShaderMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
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
        const struct
        {
            int path;
            int planeDraws;
        } cases[] = {{Camera::kRenderPathDeferredShading, 1}, {Camera::kRenderPathDeferredLighting, 2}};
        for (const auto& c : cases)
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
    DeferredServices services;
    services.shader = m_DeferredShader;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    Vantu::Material* white = MakeShaderMaterial(kLitShader, ColorRGBAf(1, 1, 1, 1));
    LayerQuad channelled(white, 1.0f, 0.0f, 8, -2.0f);
    LayerQuad fifth(white, 1.0f, 0.0f, 12, 2.0f);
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
    DeferredServices services;
    ScopedModuleInterface<IRendererServices> scoped(&services);
    QuadRenderer plane(MakeShaderMaterial(kLitShader, ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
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
