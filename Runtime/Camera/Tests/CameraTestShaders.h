#pragma once

// Shader texts and small fakes the camera tests and benchmarks share: GLES3
// test passes are written as their state and the bodies of their two
// programs, so that a test shows only what its pass does differently. Free of
// the test framework, so that the benchmarks render the same scenes.

#include <cstdint>
#include <string>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

// Paints each vertex's colour, on both device kinds.
inline const char* TestVertexColorShader()
{
    return R"(Shader "Tests/VertexColor" {
SubShader { Pass { Cull Off ZWrite Off ZTest Always
    Program "vp" {
        SubProgram "gles " { Bind "vertex" Vertex Bind "color" Color "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
varying lowp vec4 color;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
varying lowp vec4 color;
void main() { gl_FragColor = color; }
#endif
" }
        SubProgram "gles3 " { Bind "vertex" Vertex Bind "color" Color "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 color;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
in lowp vec4 color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles " { "!!GLES" } SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";
}

// The vertex program most test passes use: the object through the MVP matrix.
inline const char* TestMvpVertex()
{
    return "in highp vec4 _glesVertex;\n"
           "uniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }";
}

// The same with the world position handed to the fragment program as
// "worldPosition".
inline const char* TestMvpWorldVertex()
{
    return "in highp vec4 _glesVertex;\n"
           "uniform highp mat4 glstate_matrix_mvp;\n"
           "uniform highp mat4 _Object2World;\n"
           "out highp vec3 worldPosition;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; "
           "worldPosition = (_Object2World * _glesVertex).xyz; }";
}

// A fragment program that writes the material's "_Color".
inline const char* TestColorFragment()
{
    return "uniform highp vec4 _Color;\n"
           "void main() { _glesFragData = _Color; }";
}

// The G-buffer pass's four outputs, in the order of the deferred targets.
inline const char* TestGBufferOutputs()
{
    return "layout(location = 0) out highp vec4 albedo;\n"
           "layout(location = 1) out highp vec4 specular;\n"
           "layout(location = 2) out highp vec4 normal;\n"
           "layout(location = 3) out highp vec4 light;\n";
}

// One pass with a GLES3 program: its state (tags, render state), the
// declarations and main of each stage, and the fragment stage's outputs.
inline std::string TestGLES3PassWithOutputs(const std::string& state, const std::string& vertex,
                                            const std::string& outputs, const std::string& fragment)
{
    return "  Pass { " + state +
           "\n    Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3#version 300 es\n"
           "#ifdef VERTEX\n" +
           vertex + "\n#endif\n#ifdef FRAGMENT\n" + outputs + fragment +
           "\n#endif\n\" } }\n    Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n  }\n";
}

// The same writing "_glesFragData", declared here.
inline std::string TestGLES3Pass(const std::string& state, const std::string& vertex, const std::string& fragment)
{
    return TestGLES3PassWithOutputs(state, vertex, "out highp vec4 _glesFragData;\n", fragment);
}

// A G-buffer pass: the fragment stage writes the outputs above.
inline std::string TestGBufferPass(const std::string& state, const std::string& vertex, const std::string& fragment)
{
    return TestGLES3PassWithOutputs(state, vertex, TestGBufferOutputs(), fragment);
}

// The tags of a pass of the given light mode.
inline std::string TestLightMode(const char* mode)
{
    return std::string("Tags { \"LightMode\" = \"") + mode + "\" }";
}

// A surface facing the camera (normal -z) in the colour of "_Color" lit by
// the sun of a forward base pass.
inline const char* TestSunLitFragment()
{
    return "uniform highp vec4 _Color;\n"
           "uniform highp vec4 _WorldSpaceLightPos0;\n"
           "uniform highp vec4 _LightColor0;\n"
           "void main() {\n"
           "  highp float ndl = max(0.0, dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz));\n"
           "  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl, 1.0);\n"
           "}";
}

// The same surface lit by a point light of a forward additive pass, whose
// vertex program hands on "worldPosition": the falloff code given sets
// "atten" from "x", the squared distance in the light's space (1 at its
// range).
inline std::string TestPointLitFragment(const char* falloff)
{
    return std::string(
               "uniform highp vec4 _Color;\n"
               "uniform highp vec4 _WorldSpaceLightPos0;\n"
               "uniform highp vec4 _LightColor0;\n"
               "uniform highp mat4 _LightMatrix0;\n"
               "in highp vec3 worldPosition;\n"
               "void main() {\n"
               "  highp vec3 lightCoord = (_LightMatrix0 * vec4(worldPosition, 1.0)).xyz;\n"
               "  highp float x = dot(lightCoord, lightCoord);\n") +
           falloff +
           "  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - worldPosition);\n"
           "  highp float ndl = max(0.0, -toLight.z);\n"
           "  _glesFragData = vec4(_Color.rgb * _LightColor0.rgb * ndl * atten, 1.0);\n"
           "}";
}

// The falloff of the engine's point lights: 1 / (1 + 25 x), faded to 0 over
// the last fifth of the range.
inline const char* TestPointLightFalloff()
{
    return "  highp float atten = 1.0 / (1.0 + 25.0 * x);\n"
           "  if (x >= 0.64) atten = x > 1.0 ? 0.0 : atten * ((x - 0.64) / -0.36 + 1.0);\n";
}

// The same surface in the G-buffer: "_Color" as albedo, no specular, the
// normal -z, and no light of its own in the accumulation's LDR encoding.
inline const char* TestFacingGBufferFragment()
{
    return "uniform highp vec4 _Color;\n"
           "void main() {\n"
           "  albedo = vec4(_Color.rgb, 1.0);\n"
           "  specular = vec4(0.0);\n"
           "  normal = vec4(0.5, 0.5, 0.0, 1.0);\n"
           "  light = vec4(1.0);\n"
           "}";
}

// A shader of one subshader holding the given passes.
inline std::string TestShader(const char* name, const std::string& passes, const char* properties = "",
                              const char* subShaderTags = "")
{
    std::string text = std::string("Shader \"") + name + "\" {\n";
    if (properties[0] != '\0')
        text += std::string("Properties { ") + properties + " }\n";
    text += "SubShader {\n";
    if (subShaderTags[0] != '\0')
        text += std::string("  Tags { ") + subShaderTags + " }\n";
    return text + passes + "}\n}\n";
}

// A "_Color" property, white by default.
inline const char* TestColorProperty()
{
    return "_Color (\"Color\", Color) = (1, 1, 1, 1)";
}

// An unlit fixed-function surface in the colour of "_Color"; the pass's tags
// (say, its light mode) when given.
inline std::string TestUnlitShader(const char* passTags = "")
{
    const std::string tags = passTags[0] != '\0' ? std::string("Tags { ") + passTags + " } " : std::string();
    return TestShader("Tests/Unlit",
                      "  Pass { " + tags +
                          "Cull Off ZTest Always ZWrite Off\n"
                          "    SetTexture [_Dummy] { constantColor [_Color] combine constant }\n  }\n",
                      TestColorProperty());
}

// A depth-only shadow-caster pass whose render state the test gives.
inline std::string TestCasterShader(const char* name, const char* state)
{
    return TestShader(name,
                      TestGLES3Pass(std::string("Name \"CASTER\" Tags { \"LightMode\" = \"ShadowCaster\" } ") + state,
                                    TestMvpVertex(), "void main() { _glesFragData = vec4(1.0); }"));
}

// Two triangles over the square of the given half size around the object's
// origin: in its x-y plane, wound to face a camera that looks down +z, or in
// its x-z plane (the ground), wound to face one that looks down from above.
inline void DrawTestSquare(GfxDevice& device, const ChannelAssigns& channels, float half = 1.0f, bool ground = false)
{
    device.ImmediateBegin(kPrimitiveTriangles, &channels);
    const float corners[6][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    for (const auto& corner : corners)
    {
        if (ground)
            device.ImmediateVertex(corner[0] * half, 0.0f, corner[1] * half);
        else
            device.ImmediateVertex(corner[0] * half, corner[1] * half, 0.0f);
    }
    device.ImmediateEnd();
}

// A square of the given half size facing the camera, around its centre (or
// in the plane z), in one layer; it counts its draws.
class QuadRenderer : public BaseRenderer
{
public:
    QuadRenderer(Vantu::Material* material, const Vector3f& centre, float halfSize, int layer = 0)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Layer(layer)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetScale(Vector3f(halfSize, halfSize, 1.0f));
        info.worldMatrix.Get(0, 3) = centre.x;
        info.worldMatrix.Get(1, 3) = centre.y;
        info.worldMatrix.Get(2, 3) = centre.z;
        info.worldAABB = AABB{centre, Vector3f(halfSize, halfSize, 0.01f)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 0.01f)};
    }
    QuadRenderer(Vantu::Material* material, float halfSize, float z, int distanceSortOrder = 0)
        : QuadRenderer(material, Vector3f(0, 0, z), halfSize)
    {
        m_DistanceSortOrder = int16_t(distanceSortOrder);
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        ++draws;
        DrawTestSquare(*GetGfxDevice(), channels);
    }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    int16_t GetDistanceSortOrder() const override { return m_DistanceSortOrder; }
    void UpdateTransformInfo() override {}
    int draws = 0;

private:
    Vantu::Material* m_Material;
    int m_Layer;
    int16_t m_DistanceSortOrder = 0;
};

// Answers the deferred and light pre-pass settings with the shaders given,
// or with nothing.
class CameraTestRendererServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer&) override {}
    int AddHalo() override { return 0; }
    void UpdateHalo(int, const ColorRGBA32&, uint32_t, const Vector3f&, float) override {}
    void DeleteHalo(int) override {}
    int AddFlare() override { return -1; }
    void UpdateFlare(int, int, const Vector3f&, bool, const ColorRGBAf&, uint32_t, uint32_t, float, float) override {}
    void DeleteFlare(int) override {}
    void UpdateBuiltinShaderMaterial(int setting, Vantu::Material*& slot, int) override
    {
        Shader* shader = setting == kBuiltinShaderDeferred ? deferred : prePass;
        if (shader == nullptr)
            slot = nullptr;
        else if (slot == nullptr)
            slot = Vantu::Material::CreateMaterial(shader, 61);
        else if (slot->GetShader() != shader)
            slot->SetShader(shader);
    }
    Shader* deferred = nullptr;
    Shader* prePass = nullptr;
};

// Quality options a test sets field by field.
class CameraTestQuality final : public IQualityOptions
{
public:
    bool GetSoftVegetation() override { return softVegetation; }
    int GetShadowResolution() override { return quality.resolution; }
    int GetAntiAliasing() override { return antiAliasing; }
    bool GetSoftParticles() override { return false; }
    int GetPixelLightCount() override { return pixelLightCount; }
    ShadowQuality GetShadowQuality() override { return quality; }

    bool softVegetation = false;
    int antiAliasing = 0;
    int pixelLightCount = 4;
    ShadowQuality quality;
};
