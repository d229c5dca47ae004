#pragma once

// Shader texts and small fakes the camera tests share: GLES3 test passes are
// written as their state and the bodies of their two programs, so that a
// test shows only what its pass does differently.

#include <string>

#include "Runtime/Camera/IQualityOptions.h"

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

// One pass with a GLES3 program: its state (tags, render state) and the
// declarations and main of each stage. The fragment stage writes
// "_glesFragData", declared here.
inline std::string TestGLES3Pass(const std::string& state, const std::string& vertex, const std::string& fragment)
{
    return "  Pass { " + state +
           "\n    Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3#version 300 es\n"
           "#ifdef VERTEX\n" +
           vertex + "\n#endif\n#ifdef FRAGMENT\nout highp vec4 _glesFragData;\n" + fragment +
           "\n#endif\n\" } }\n    Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n  }\n";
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
