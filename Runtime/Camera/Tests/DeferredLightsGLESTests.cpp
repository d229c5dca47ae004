#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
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
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
const int kWidth = kCameraGLESTestWidth;
const int kHeight = kCameraGLESTestHeight;

// One program text with its keywords; the text's own #defines pick the
// variant's code.
std::string Variant(const char* keywords, const std::string& body)
{
    std::string defines;
    std::string list;
    std::string rest = keywords;
    while (!rest.empty())
    {
        const size_t space = rest.find(' ');
        const std::string word = rest.substr(0, space);
        defines += "#define " + word + "\n";
        list += " \"" + word + "\"";
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    return "SubProgram \"gles3 \" {" + (list.empty() ? std::string() : " Keywords {" + list + " }") +
           " Bind \"vertex\" Vertex \"!!GLES3#version 300 es\n" + defines + body + "\" }\n";
}

std::string Pass(const std::string& tags, const std::vector<const char*>& keywordSets, const std::string& body)
{
    std::string programs;
    for (const char* keywords : keywordSets)
        programs += Variant(keywords, body);
    return "Pass { " + tags + "\n  Program \"vp\" { " + programs +
           "}\n  Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n}\n";
}

const std::string kVertexWithWorld = std::string("#ifdef VERTEX\n") + TestMvpWorldVertex() + "\n#endif\n";

// The forward receivers' shadow term, as the deferred lights compute it: the
// screen-space texture, or the map at the surface through "_World2Shadow".
const char kForwardShadow[] = R"(
#if defined(SHADOWS_SCREEN) && !defined(SHADOWS_NATIVE)
uniform highp sampler2D _LightShadowMap;
#elif defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _LightShadowMap;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _LightShadowMap;
uniform highp vec4 _LightPositionRange;
#endif
uniform highp vec4 _LightShadowData;
uniform highp vec4 _ScreenParams;
highp float Shadow(highp vec3 world) {
#if defined(SHADOWS_SCREEN) && !defined(SHADOWS_NATIVE)
  return texture(_LightShadowMap, gl_FragCoord.xy / _ScreenParams.xy).r;
#elif defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
  return mix(_LightShadowData.x, 1.0, textureProj(_LightShadowMap, _World2Shadow * vec4(world, 1.0)));
#elif defined(SHADOWS_CUBE)
  highp vec3 fromLight = world - _LightPositionRange.xyz;
  return texture(_LightShadowMap, fromLight).r < length(fromLight) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#else
  return 1.0;
#endif
}
)";

// A surface facing the camera (normal -z) lit as the built-in deferred
// lights light it: the sun in the base pass, a spot or point light per
// additive pass (range from "_InvRangeSq"; a spot light's cone is left to
// scenes whose lit part lies inside it), with the light's shadow; the
// deferred passes leave the same surface to the deferred lights. In HDR
// the light buffers hold plain light instead of exp2(-light).
std::string LitShader(bool deferredPasses)
{
    const std::vector<const char*> shadowed = {"",
                                               "SHADOWS_SCREEN",
                                               "SHADOWS_SCREEN SHADOWS_NATIVE",
                                               "SHADOWS_DEPTH",
                                               "SHADOWS_DEPTH SHADOWS_NATIVE",
                                               "SHADOWS_CUBE"};
    const std::vector<const char*> hdr = {"", "VANTU_HDR_ON"};
    const std::string base = kVertexWithWorld + "#ifdef FRAGMENT\n" + kForwardShadow + R"(
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp float ndl = max(0.0, dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz));
  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl * Shadow(worldPosition), 1.0);
}
#endif
)";
    const std::string add = kVertexWithWorld + "#ifdef FRAGMENT\n" + kForwardShadow + R"(
uniform highp vec4 _Color;
uniform highp float _InvRangeSq;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
  highp vec3 offset = _WorldSpaceLightPos0.xyz - worldPosition;
  highp float x = dot(offset, offset) * _InvRangeSq;
  highp float atten = 1.0 / (1.0 + 25.0 * x);
  if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);
  highp float ndl = max(0.0, -normalize(offset).z);
  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl * atten * Shadow(worldPosition), 1.0);
}
#endif
)";
    const std::string prePassBase = kVertexWithWorld + R"(#ifdef FRAGMENT
out highp vec4 _glesFragData;
void main() { _glesFragData = vec4(0.5, 0.5, 0.0, 1.0); }
#endif
)";
    const std::string prePassFinal = kVertexWithWorld + R"(#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _LightBuffer;
out highp vec4 _glesFragData;
void main() {
  highp vec3 stored = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef VANTU_HDR_ON
  highp vec3 light = stored;
#else
  highp vec3 light = -log2(max(stored, vec3(1e-5)));
#endif
  _glesFragData = vec4(_Color.rgb * light, 1.0);
}
#endif
)";
    const std::string gbuffer =
        kVertexWithWorld + "#ifdef FRAGMENT\nuniform highp vec4 _Color;\n" + TestGBufferOutputs() + R"(void main() {
  albedo = vec4(_Color.rgb, 1.0);
  specular = vec4(0.0);
  normal = vec4(0.5, 0.5, 0.0, 1.0);
#ifdef VANTU_HDR_ON
  light = vec4(0.0);
#else
  light = vec4(1.0);
#endif
}
#endif
)";
    // A point light's cube map holds the distance from the light over its
    // range.
    const std::string caster = kVertexWithWorld + R"(#ifdef FRAGMENT
uniform highp vec4 _LightPositionRange;
in highp vec3 worldPosition;
out highp vec4 _glesFragData;
void main() {
#ifdef SHADOWS_CUBE
  _glesFragData = vec4(length(worldPosition - _LightPositionRange.xyz) * _LightPositionRange.w);
#else
  _glesFragData = vec4(1.0);
#endif
}
#endif
)";
    const std::string deferred = deferredPasses
                                     ? Pass(TestLightMode("PrePassBase") + " Cull Off", {""}, prePassBase) +
                                           Pass(TestLightMode("PrePassFinal") + " Cull Off", hdr, prePassFinal) +
                                           Pass(TestLightMode("Deferred") + " Cull Off", hdr, gbuffer)
                                     : std::string();
    const std::string properties = std::string(TestColorProperty()) + " _InvRangeSq (\"\", Float) = 0";
    return TestShader(
        "Tests/DeferredLightsLit",
        Pass(TestLightMode("ForwardBase") + " Cull Off", shadowed, base) +
            Pass(TestLightMode("ForwardAdd") + " Blend One One ZWrite Off Cull Off", shadowed, add) + deferred +
            Pass("Name \"CASTER\" " + TestLightMode("ShadowCaster") + " Cull Off", {"", "SHADOWS_CUBE"}, caster),
        properties.c_str());
}

class CameraDeferredLightsGLES : public CameraDeferredGLESTest
{
protected:
    // Each test makes its target in the format it renders in.
    CameraDeferredLightsGLES()
    {
        m_RegisterServices = true;
        m_TargetInSetUp = false;
    }
    void SetUp() override
    {
        CameraDeferredGLESTest::SetUp();
        if (m_Device == nullptr || IsSkipped())
            return;
        // Stable fit: the sun's map does not depend on which path gathered
        // the receivers.
        m_Quality.quality.shadows = 1;
        m_Quality.quality.resolution = 3;
        m_Quality.quality.distance = 10.0f;
        m_Quality.quality.projection = 1;
        m_Quality.quality.cascades = 1;
        m_ScopedQuality = std::make_unique<ScopedModuleInterface<IQualityOptions>>(&m_Quality);
        m_LitShader = MakeShader(LitShader(true).c_str());
        ASSERT_TRUE(m_LitShader->IsSupported());
        m_ForwardShader = MakeShader(LitShader(false).c_str());
        // The screen-space collector is found by name.
        m_PreviousMapper = GetManagerSlot(kScriptMapperSlot);
        m_Mapper = MakeLiveObject<ScriptMapper>();
        SetManagerSlot(kScriptMapperSlot, m_Mapper);
        m_Mapper->AddShader(MakeShader(GetBuiltinShaderText("Internal-PrePassCollectShadows.shader")),
                            "Hidden/ScreenSpaceShadows");
    }
    void TearDown() override
    {
        if (m_Mapper != nullptr)
        {
            SetManagerSlot(kScriptMapperSlot, m_PreviousMapper);
            DestroySingleObject(m_Mapper);
        }
        m_ScopedQuality.reset();
        CameraDeferredGLESTest::TearDown();
    }
    Vantu::Material* LitMaterial(const ColorRGBAf& color, bool deferredPasses = true)
    {
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(deferredPasses ? m_LitShader : m_ForwardShader);
        material->SetColor(FastPropertyName::Intern("_Color"), color);
        return material;
    }
    // The camera's render by the path, read back as RGBA8 (HDR clamped).
    std::vector<uint8_t> RenderWith(Camera& camera, int path)
    {
        RenderIntoTarget(camera, path);
        return ReadTarget();
    }
    static int Red(const std::vector<uint8_t>& pixels, const Camera& camera, const Vector3f& world)
    {
        const Vector3f screen = camera.WorldToScreenPoint(world);
        const int x = std::min(std::max(int(screen.x), 0), kWidth - 1);
        const int y = std::min(std::max(int(screen.y), 0), kHeight - 1);
        return pixels[size_t(y * kWidth + x) * 4];
    }
    // The two deferred paths against the forward one: pixels agree, every
    // pool texture and stored shadow map is back, and no stencil or colour
    // mask state is left to what draws next.
    void ExpectDeferredMatchesForward(Camera& camera, const std::vector<uint8_t>& forward)
    {
        RenderTexturePool& pool = *GetRenderTexturePool();
        const size_t taken = pool.GetTakenCount();
        for (int path : {Camera::kRenderPathDeferredShading, Camera::kRenderPathDeferredLighting})
        {
            SCOPED_TRACE(path == Camera::kRenderPathDeferredShading ? "deferred shading" : "deferred lighting");
            const std::vector<uint8_t> deferred = RenderWith(camera, path);
            const int matching = Agreeing(forward, deferred);
            EXPECT_GE(matching, Required()) << matching << " of " << kWidth * kHeight;
            EXPECT_EQ(pool.GetTakenCount(), taken);
            EXPECT_EQ(camera.GetShadowMapCache().GetCount(), 0u);
            EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
            GLboolean mask[4] = {};
            glGetBooleanv(GL_COLOR_WRITEMASK, mask);
            EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
            EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        }
    }

    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    CameraTestQuality m_Quality;
    std::unique_ptr<ScopedModuleInterface<IQualityOptions>> m_ScopedQuality;
    Shader* m_LitShader = nullptr;
    Shader* m_ForwardShader = nullptr;
};

// A quad that only throws a shadow: above the view, between the light and
// the plane.
class CasterQuad final : public QuadRenderer
{
public:
    CasterQuad(Vantu::Material* material, const Vector3f& centre, float half) : QuadRenderer(material, centre, half)
    {
        SetCastShadows(1);
        // The deferred lights shadow every pixel; the forward receivers
        // must include the caster to match.
        SetReceiveShadows(true);
    }
};
}  // namespace

// A shadowed sun (collected to the screen where the device has the
// collector pass, its map read directly where not), a shadowed spot light
// and a shadowed point light: both deferred paths draw the shadow the forward path draws, and
// give every map back to the pool.
TEST_F(CameraDeferredLightsGLES, ShadowedLightsMatchTheForwardPath)
{
    MakeTarget(kRTFormatARGB32);
    struct Case
    {
        const char* name;
        int type;
        bool collector;
        Vector3f position;
        Vector3f euler;
        Vector3f caster;
        float casterHalf;
        float intensity;
        Vector3f shadowed;
        Vector3f lit;
    };
    const Case cases[] = {
        {"sun, screen-space", kLightDirectional, true, Vector3f(0, 10, -10), Vector3f(60, 0, 0),
         Vector3f(0, 1.5f, -1.5f), 0.5f, 1.0f, Vector3f(0, -1.1f, 0), Vector3f(2.5f, -1.1f, 0)},
        {"sun, map", kLightDirectional, false, Vector3f(0, 10, -10), Vector3f(60, 0, 0), Vector3f(0, 1.5f, -1.5f), 0.5f,
         1.0f, Vector3f(0, -1.1f, 0), Vector3f(2.5f, -1.1f, 0)},
        {"spot", kLightSpot, false, Vector3f(0, 3.5f, -2.0f), Vector3f(45, 0, 0), Vector3f(0, 2.9f, -1.6f), 0.15f, 8.0f,
         Vector3f(0, 0.5f, 0), Vector3f(1.5f, 0.5f, 0)},
        {"point", kLightPoint, false, Vector3f(0, 0.5f, -2.5f), Vector3f(0, 0, 0), Vector3f(0, 0.5f, -1.5f), 0.4f, 8.0f,
         Vector3f(0.8f, 0.5f, 0), Vector3f(2.2f, 0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().hasShadowCollectorPass = c.collector;
        Vantu::Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1));
        QuadRenderer plane(white, 3.0f, 0.0f);
        plane.SetReceiveShadows(true);
        plane.SetCastShadows(0);
        CasterQuad caster(white, c.caster, c.casterHalf);
        Add(plane);
        Add(caster);
        Light* light = MakeLight(c.type, c.position, c.euler, ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 5.5f);
        light->SetSpotAngle(150.0f);
        light->SetIntensity(c.intensity);
        light->GetShadows().m_Type = 1;
        light->RecalculateDerivedData();
        white->SetFloat(FastPropertyName::Intern("_InvRangeSq"), 1.0f / (5.5f * 5.5f));
        Camera* camera = MakeCamera();

        const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
        EXPECT_GT(caster.draws, 0) << "drawn into the light's map";
        EXPECT_GE(Red(forward, *camera, c.lit) - Red(forward, *camera, c.shadowed), 60) << "the scene shows a shadow";
        ExpectDeferredMatchesForward(*camera, forward);
        ClearScene();
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

// Lights accumulate in the light buffers by adding in HDR and multiplying
// exp2(-light) in LDR: a sun and two overlapping point lights (both closed
// volumes, marked before they light, so a mark one left behind would cost
// the other its overlap) match the forward path in both.
TEST_F(CameraDeferredLightsGLES, AccumulationInHDRAndLDRMatchesTheForwardPath)
{
    for (const bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        MakeTarget(hdr ? kRTFormatARGBHalf : kRTFormatARGB32);
        if (hdr && !GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
            GTEST_SKIP() << "no half-float render textures";
        Vantu::Material* material = LitMaterial(ColorRGBAf(0.8f, 0.7f, 0.9f, 1));
        material->SetFloat(FastPropertyName::Intern("_InvRangeSq"), 1.0f / (2.5f * 2.5f));
        QuadRenderer plane(material, 3.0f, 0.0f);
        Add(plane);
        MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(30, 0, 0), ColorRGBAf(0.3f, 0.25f, 0.2f, 1), 10);
        MakeLight(kLightPoint, Vector3f(-0.6f, 0.3f, -1.0f), Vector3f(0, 0, 0), ColorRGBAf(0.5f, 0.6f, 0.4f, 1), 2.5f);
        MakeLight(kLightPoint, Vector3f(0.6f, -0.2f, -1.0f), Vector3f(0, 0, 0), ColorRGBAf(0.6f, 0.3f, 0.5f, 1), 2.5f);
        Camera* camera = MakeCamera();
        camera->SetHDR(hdr);
        // The light pre-pass accumulates in HDR; deferred shading does only
        // where the device mixes target bit depths, else it runs as LDR.
        camera->SetRenderingPath(Camera::kRenderPathDeferredLighting);
        EXPECT_EQ(camera->GetUsingHDR(), hdr);
        const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
        ExpectDeferredMatchesForward(*camera, forward);
        // Where both point lights reach, their sum shows.
        const uint8_t* centre = &forward[size_t((kHeight / 2) * kWidth + kWidth / 2) * 4];
        EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 150);
        ClearScene();
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

// A mixed light leaves the objects with a lightmap to their lightmap and
// lights the others; a real-time light lights both.
TEST_F(CameraDeferredLightsGLES, AMixedLightSkipsLightmappedObjects)
{
    MakeTarget(kRTFormatARGB32);
    for (const bool mixed : {true, false})
    {
        SCOPED_TRACE(mixed ? "mixed" : "real-time");
        Vantu::Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1));
        QuadRenderer lightmapped(white, 1.0f, 0.0f);
        lightmapped.GetWritableTransformInfo().worldMatrix.Get(0, 3) = -2.0f;
        lightmapped.GetWritableTransformInfo().worldAABB.m_Center.x = -2.0f;
        lightmapped.SetLightmapIndex(0);
        QuadRenderer plain(white, 1.0f, 0.0f);
        plain.GetWritableTransformInfo().worldMatrix.Get(0, 3) = 2.0f;
        plain.GetWritableTransformInfo().worldAABB.m_Center.x = 2.0f;
        Add(lightmapped);
        Add(plain);
        Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 10);
        sun->SetLightmapping(1);
        sun->SetActuallyLightmapped(mixed);
        Camera* camera = MakeCamera();
        for (int path : {Camera::kRenderPathDeferredShading, Camera::kRenderPathDeferredLighting})
        {
            SCOPED_TRACE(path);
            const std::vector<uint8_t> pixels = RenderWith(*camera, path);
            EXPECT_EQ(Red(pixels, *camera, Vector3f(-2.0f, 0, 0)) >= 250, !mixed);
            EXPECT_GE(Red(pixels, *camera, Vector3f(2.0f, 0, 0)), 250);
        }
        ClearScene();
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

// A spot light's map serves the objects the deferred paths leave to the
// forward loop: rendered once by the deferred light, kept in the camera's
// store for the forward receivers, and back in the pool after the render.
// A sun's screen-space texture is not kept: the forward loop renders its own
// from the deferred depth, which the forward receiver is drawn into first
// (its two draws: without its depth it would take the shadow of what lies
// behind it).
TEST_F(CameraDeferredLightsGLES, ASpotMapIsKeptForTheForwardReceivers)
{
    MakeTarget(kRTFormatARGB32);
    GetGraphicsCaps().hasShadowCollectorPass = true;
    struct Case
    {
        const char* name;
        int type;
        Vector3f position;
        Vector3f euler;
        Vector3f caster;
        float casterHalf;
        bool casterInView;
        int maps;
        int frontPasses;
    };
    const Case cases[] = {
        {"spot", kLightSpot, Vector3f(0, 3.5f, -2.0f), Vector3f(45, 0, 0), Vector3f(0, 2.9f, -1.6f), 0.15f, false, 1,
         2},
        {"sun", kLightDirectional, Vector3f(0, 10, -10), Vector3f(60, 0, 0), Vector3f(0, 1.5f, -1.5f), 0.5f, true, 2,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vantu::Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1));
        Vantu::Material* forwardOnly = LitMaterial(ColorRGBAf(0.9f, 0.9f, 0.9f, 1), false);
        for (Vantu::Material* material : {white, forwardOnly})
            material->SetFloat(FastPropertyName::Intern("_InvRangeSq"), 1.0f / (5.5f * 5.5f));
        QuadRenderer plane(white, 3.0f, 0.0f);
        plane.SetReceiveShadows(true);
        plane.SetCastShadows(0);
        QuadRenderer front(forwardOnly, 1.2f, -0.2f);
        front.SetReceiveShadows(true);
        front.SetCastShadows(0);
        CasterQuad caster(white, c.caster, c.casterHalf);
        Add(plane);
        Add(front);
        Add(caster);
        Light* light = MakeLight(c.type, c.position, c.euler, ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 5.5f);
        light->SetSpotAngle(150.0f);
        light->SetIntensity(c.type == kLightSpot ? 8.0f : 1.0f);
        light->GetShadows().m_Type = 1;
        light->RecalculateDerivedData();
        Camera* camera = MakeCamera();
        const std::vector<uint8_t> forward = RenderWith(*camera, Camera::kRenderPathForward);
        for (int path : {Camera::kRenderPathDeferredShading, Camera::kRenderPathDeferredLighting})
        {
            SCOPED_TRACE(path);
            const int draws = caster.draws;
            const int frontDraws = front.draws;
            RenderTexturePool& pool = *GetRenderTexturePool();
            const size_t taken = pool.GetTakenCount();
            const std::vector<uint8_t> deferred = RenderWith(*camera, path);
            EXPECT_EQ(front.draws - frontDraws, c.frontPasses) << "drawn by the forward loop";
            // Besides the maps, a caster in view is drawn by the deferred
            // passes: the G-buffer pass, or the pre-pass's base and final.
            const int viewDraws = c.casterInView ? (path == Camera::kRenderPathDeferredShading ? 1 : 2) : 0;
            EXPECT_EQ(caster.draws - draws - viewDraws, c.maps) << "into the shadow maps";
            EXPECT_GE(Agreeing(forward, deferred), Required());
            EXPECT_EQ(pool.GetTakenCount(), taken);
            EXPECT_EQ(camera->GetShadowMapCache().GetCount(), 0u);
        }
        ClearScene();
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

// Without the lighting material an HDR light pre-pass reads the black
// built-in texture as its light buffer (an LDR one the white).
TEST_F(CameraDeferredLightsGLES, WithoutItsMaterialAnHDRLightPrePassReadsBlack)
{
    if (!GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
        GTEST_SKIP() << "no half-float render textures";
    // The built-in textures of this test's device, not of an earlier one.
    ResetBuiltinTexturesForTests();
    CreateBuiltinTextures();
    ASSERT_NE(GetBlackTexture(), nullptr);
    MakeTarget(kRTFormatARGBHalf);
    m_Services.prePass = nullptr;
    QuadRenderer plane(LitMaterial(ColorRGBAf(0.8f, 0.6f, 0.9f, 1)), 3.0f, 0.0f);
    Add(plane);
    MakeLight(kLightDirectional, Vector3f(0, 0, -10), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 10);
    Camera* camera = MakeCamera();
    camera->SetHDR(true);
    const size_t taken = GetRenderTexturePool()->GetTakenCount();
    const std::vector<uint8_t> pixels = RenderWith(*camera, Camera::kRenderPathDeferredLighting);
    ClearScene();
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), taken);
    const Shadrel::TexEnvEntry* bound =
        GetShaderGlobalState().globalProperties.FindTexEnv(FastPropertyName::Intern("_LightBuffer"));
    ASSERT_TRUE(bound != nullptr && bound->slot != nullptr);
    EXPECT_EQ(bound->slot->textureID, GetBlackTexture()->GetTextureID());
    EXPECT_LE(Red(pixels, *camera, Vector3f(0, 0, 0)), 1) << "no light";
    for (const char* name : {"VantuWhite", "VantuBlack"})
    {
        if (Object* object = Object::IDToPointer(GetBuiltinTextureInstanceID(name)))
            DestroySingleObject(object);
    }
    ResetBuiltinTexturesForTests();
}
