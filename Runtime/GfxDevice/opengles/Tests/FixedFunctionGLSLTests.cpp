/*
 * Builds fixed-function state records and checks the GLSL vertex and fragment text generated from
 * them, as plain string comparisons. A test starts from State(), overwrites the fields it is
 * about, calls one or both generators with a GLSL version (200 or 300) and compares either the
 * whole text or a piece of it. Whole-text tests pin the order and spacing of each line, while
 * table-driven tests search for the few lines that a combiner, alpha test, fog or lighting setting
 * changes. The transform block override is state shared between tests, so the fixture sets it
 * before each one and sets it again afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLSL.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Combiner words: scale << 24 | first argument (operand << 18 | source << 16)
// | operation << 8 | second argument (operand << 2 | source).
constexpr uint32_t Word(int op, int src0, int opnd0, int src1 = 0, int opnd1 = 0, int scale = 1)
{
    // A source takes two bits, so a word can only name sources 0 to 3: previous result, texture,
    // environment colour, vertex colour. Arguments are not masked, and a source of 4 or more would
    // spill into the operand bits. For example Word(2, 1, 0, 3, 0, 2), texture plus vertex colour
    // scaled by 2, is 0x02010203.
    return uint32_t(scale) << 24 | uint32_t(opnd0) << 18 | uint32_t(src0) << 16 | uint32_t(op) << 8 |
           uint32_t(opnd1) << 2 | uint32_t(src1);
}
// Three-argument forms: bit 15, multiply-add when bits 13-14 are set; the
// third source in bits 8-9.
constexpr uint32_t Lerp(int src0, int src1, int src2, int opnd0 = 0, int opnd1 = 0)
{
    // The scale is fixed at 1. In the expected text the third source always supplies its alpha as
    // the weight of the first argument: Lerp(1, 0, 2) becomes mix(prev, texture, environment
    // alpha), so a weight of 1 gives pure texture. The arguments of mix therefore stand in the
    // reverse order of src0 and src1.
    return 1u << 24 | uint32_t(opnd0) << 18 | uint32_t(src0) << 16 | 0x8000u | uint32_t(src2) << 8 |
           uint32_t(opnd1) << 2 | uint32_t(src1);
}
// Reuses the Lerp layout and adds bit 13, which turns 0x8000 into 0xA000. The result reads src0 *
// alpha of src2 + src1, so src1 is the term added and src2 the factor, not the order in which the
// arguments are written.
constexpr uint32_t MulAdd(int src0, int src1, int src2)
{
    return Lerp(src0, src1, src2) | 0x2000u;
}

// Texture times previous result at scale 1, the word 0x01010100. State() gives it to each stage in
// use.
const uint32_t kModulateTexture = Word(1, 1, 0, 0, 0);
// Only the first argument counts for operation 0, so the second one is left at zero.
const uint32_t kReplaceTexture = Word(0, 1, 0);

// Unused stage words and light nibbles are all ones, as the device fills
// them: the generators must not read past the counts.
FixedFunctionState State(uint8_t flags = 0, int stages = 0, int lights = 0, int fog = 0, int alphaTest = 0)
{
    FixedFunctionState s;
    // Must come before the assignments below, which then replace the fields a test relies on.
    // Whatever is not assigned stays all ones, so a generator reading a stage word beyond
    // stageCount would meet 0xFFFFFFFF and give text that differs from the expected one.
    std::memset(&s, 0xFF, sizeof(s));
    s.flags = flags;
    s.stageCount = uint8_t(stages);
    s.lightCount = uint8_t(lights);
    s.fogMode = int8_t(fog);
    s.alphaTestFunc = uint8_t(alphaTest);
    // One bit per stage, bit 0 for stage 0. It has to be cleared after the fill, since all ones
    // would mark each stage as a cube map and change its sampler and coordinate types.
    s.cubeStageMask = 0;
    // One nibble per light, light 0 in the lowest: 0 is a spot light, 1 directional, 2 a point
    // light. The default makes all eight directional; tests that need other types overwrite the
    // field afterwards.
    s.lightTypes = 0x11111111u;
    // Colour and alpha get the same word, which lets the fragment text write the stage as one
    // four-component statement instead of separate rgb and a lines.
    for (int i = 0; i < stages; ++i)
        s.stageColorCombiner[i] = s.stageAlphaCombiner[i] = kModulateTexture;
    return s;
}

// Fixes the transform block override at 0 so that matrices are expected as plain uniforms whatever
// ran before. TearDown also runs when an assertion has ended a test early, so a test may set the
// override to 1 without restoring it.
class openglesFixedFunctionGLSL : public ::testing::Test
{
protected:
    void SetUp() override { SetFixedFunctionTransformBlockOverrideGLSL(0); }
    void TearDown() override { SetFixedFunctionTransformBlockOverrideGLSL(-1); }
};

TEST_F(openglesFixedFunctionGLSL, PlainStateWritesOnlyPositionPointSizeAndColour)
{
    // No lighting, stages, fog or alpha test: the smallest text either generator is expected to
    // give. The normal attribute is still declared although nothing in main reads it, so its line
    // belongs to the expected text.
    const FixedFunctionState s = State();
    EXPECT_EQ(GenerateFixedFunctionVertexGLSL(s, 200),
              "    uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n"
              "{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    gl_PointSize = 1.0;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n");
    EXPECT_EQ(GenerateFixedFunctionFragmentGLSL(s, 200),
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n"
              "{\n"
              "    lowp vec4 color = v_color;\n"
              "    gl_FragColor = color;\n"
              "}\n");
    // The same state at 300 shows what depends on the version alone: the #version line, in for
    // varying, and a declared output that takes the place of gl_FragColor. The output is declared
    // last, after the inputs.
    EXPECT_EQ(GenerateFixedFunctionFragmentGLSL(s, 300),
              "#version 300 es\n"
              "in lowp vec4 v_color;\n"
              "out lowp vec4 _glesFragColor;\n"
              "\nvoid main()\n"
              "{\n"
              "    lowp vec4 color = v_color;\n"
              "    _glesFragColor = color;\n"
              "}\n");
}

TEST_F(openglesFixedFunctionGLSL, TransformBlockWrapsTheMatricesAtVersion300)
{
    // Replaces the 0 from SetUp and has to precede the generator call. With 1, version 300 text
    // puts the matrices inside a uniform block instead of declaring them one by one.
    SetFixedFunctionTransformBlockOverrideGLSL(1);
    // The no-vertex-colour flag turns the colour attribute into the uniform _glesFFColor, which is
    // why the expected prefix has a uniform line between the inputs and the output.
    FixedFunctionState s = State(FixedFunctionState::kFlagLighting | FixedFunctionState::kFlagNoVertexColor, 0, 1);
    s.lightTypes = 0x2;  // a point light: the eye position is needed
    const std::string text = GenerateFixedFunctionVertexGLSL(s, 300);
    const std::string prefix =
        "#version 300 es\n"
        "uniform _ffTransform {\n"
        "     highp mat4 glstate_matrix_mvp;\n"
        "     highp mat4 glstate_matrix_modelview0;\n"
        "};\n"
        "in highp vec4 _glesVertex;\n"
        "in mediump vec3 _glesNormal;\n"
        "uniform lowp vec4 _glesFFColor;\n"
        "out lowp vec4 v_color;\n";
    // Only the declarations at the start are compared, so changes to the lighting code further
    // down do not affect this test. A text shorter than the prefix simply compares unequal,
    // because substr from position 0 cuts the length to what is there.
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
}

TEST_F(openglesFixedFunctionGLSL, LitFoggedTwoStageStateAsAWhole)
{
    // Spot light 0 and directional light 1, specular, colour material
    // ambient-and-diffuse, exponential-squared fog, a cube stage 1 and the
    // greater alpha test.
    FixedFunctionState s = State(FixedFunctionState::kFlagLighting | FixedFunctionState::kFlagSpecular |
                                     FixedFunctionState::kFlagColorMaterialAmbientDiffuse,
                                 2, 2, 3, 5);
    // Read from the lowest nibble: light 0 is 0 (spot) and light 1 is 1 (directional). The other
    // six nibbles are ones and must not be read, since lightCount is 2.
    s.lightTypes = 0xFFFFFF10u;
    // The value 2 sets bit 1, so stage 1 is the cube stage. It gets a highp vec3 coordinate copied
    // without scale and offset and a samplerCube, while stage 0 keeps its vec2 with the
    // _glesTextureST0 transform.
    s.cubeStageMask = 2;
    // The colour and alpha words now differ, which splits stage 1 into an rgb line and an a line:
    // the colour blends by the environment alpha and the alpha is passed on from the previous
    // stage.
    s.stageColorCombiner[1] = Lerp(1, 0, 2);
    s.stageAlphaCombiner[1] = Word(0, 0, 1);
    // The uniforms of all eight lights are declared although two are used; only the light0 and
    // light1 blocks in main follow the count. Colour material puts vertexColor where the
    // material's ambient and diffuse would stand, also for alpha. Attenuation works on squared
    // distance: with atten.z of 1 and a light 2 units away, att is 1 / (1 + 4) = 0.2. The spot
    // factor is (rho - atten.x) * atten.y clamped to 0..1, so it is zero at or below a cosine of
    // atten.x when atten.y is positive.
    const std::string expectedVertex =
        "    uniform highp mat4 glstate_matrix_mvp;\n"
        "    uniform highp mat4 glstate_matrix_modelview0;\n"
        "attribute highp vec4 _glesVertex;\n"
        "attribute mediump vec3 _glesNormal;\n"
        "attribute lowp vec4 _glesColor;\n"
        "varying lowp vec4 v_color;\n"
        "uniform highp vec4 _glesFogParams;\n"
        "uniform lowp vec4 _glesFogColor;\n"
        "varying lowp vec4 _glesFogColorPreMul;\n"
        "varying lowp vec4 _glesFogVar;\n"
        "attribute mediump vec4 _glesMultiTexCoord0;\n"
        "uniform highp vec4 _glesTextureST0;\n"
        "varying mediump vec2 v_texCoord0;\n"
        "attribute mediump vec4 _glesMultiTexCoord1;\n"
        "uniform highp vec4 _glesTextureST1;\n"
        "varying highp vec3 v_texCoord1;\n"
        "struct LightModelParameters {\n"
        "    vec4 ambient;\n"
        "};\n"
        "struct MaterialParameters {\n"
        "    vec4 emission;\n"
        "    vec4 ambient;\n"
        "    vec4 diffuse;\n"
        "    vec4 specular;\n"
        "    float shininess;\n"
        "};\n"
        "uniform LightModelParameters _glesLightModel;\n"
        "uniform MaterialParameters _glesFrontMaterial;\n"
        "struct LightSourceParameters {\n"
        "    vec4 diffuse;\n"
        "    vec4 position;\n"
        "    vec3 spotDirection;\n"
        "    vec4 atten;\n"
        "};\n"
        "uniform vec4 glstate_lightmodel_ambient;\n"
        "uniform vec4 _glesLightColor0;\nuniform vec4 vantu_LightPosition0;\n"
        "uniform vec4 vantu_SpotDirection0;\nuniform vec4 vantu_LightAtten0;\n"
        "uniform vec4 _glesLightColor1;\nuniform vec4 vantu_LightPosition1;\n"
        "uniform vec4 vantu_SpotDirection1;\nuniform vec4 vantu_LightAtten1;\n"
        "uniform vec4 _glesLightColor2;\nuniform vec4 vantu_LightPosition2;\n"
        "uniform vec4 vantu_SpotDirection2;\nuniform vec4 vantu_LightAtten2;\n"
        "uniform vec4 _glesLightColor3;\nuniform vec4 vantu_LightPosition3;\n"
        "uniform vec4 vantu_SpotDirection3;\nuniform vec4 vantu_LightAtten3;\n"
        "uniform vec4 _glesLightColor4;\nuniform vec4 vantu_LightPosition4;\n"
        "uniform vec4 vantu_SpotDirection4;\nuniform vec4 vantu_LightAtten4;\n"
        "uniform vec4 _glesLightColor5;\nuniform vec4 vantu_LightPosition5;\n"
        "uniform vec4 vantu_SpotDirection5;\nuniform vec4 vantu_LightAtten5;\n"
        "uniform vec4 _glesLightColor6;\nuniform vec4 vantu_LightPosition6;\n"
        "uniform vec4 vantu_SpotDirection6;\nuniform vec4 vantu_LightAtten6;\n"
        "uniform vec4 _glesLightColor7;\nuniform vec4 vantu_LightPosition7;\n"
        "uniform vec4 vantu_SpotDirection7;\nuniform vec4 vantu_LightAtten7;\n"
        "uniform mat3 _glesNormalMatrix;\n"
        "\nvec3 direction(vec4 from, vec4 to)\n"
        "{\n"
        "    return (to.xyz * from.w - from.xyz * to.w);\n"
        "}\n"
        "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n"
        "{\n"
        "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
        "    vec3 color = NdotL * vertexColor.rgb * light.diffuse.rgb;\n"
        "    if (NdotL > 0.0)\n"
        "    {\n"
        "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
        "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
        "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * "
        "light.diffuse.rgb;\n"
        "    }\n"
        "    return color;\n"
        "}\n"
        "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n"
        "{\n"
        "    vec3 dirToLight = light.position.xyz;\n"
        "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
        "}\n"
        "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n"
        "{\n"
        "    vec3 dirToLight = direction(eyePosition, light.position);\n"
        "    float distSqr = dot(dirToLight, dirToLight);\n"
        "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
        "    dirToLight *= inversesqrt(distSqr);\n"
        "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
        "}\n"
        "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n"
        "{\n"
        "    vec3 dirToLight = direction(eyePosition, light.position);\n"
        "    float distSqr = dot(dirToLight, dirToLight);\n"
        "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
        "    dirToLight *= inversesqrt(distSqr);\n"
        "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
        "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
        "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
        "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
        "}\n"
        "\nvoid main()\n"
        "{\n"
        "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
        "    gl_PointSize = 1.0;\n"
        "    vec4 vertexColor = _glesColor;\n"
        "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"
        "    v_texCoord0 = _glesMultiTexCoord0.xy * _glesTextureST0.xy + _glesTextureST0.zw;\n"
        "    v_texCoord1 = _glesMultiTexCoord1.xyz;\n"
        "    float _patchFog = _glesFogParams.x * gl_Position.z;\n"
        "    _patchFog = _patchFog * _patchFog;\n"
        "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n"
        "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n"
        "    vec3 color        = _glesFrontMaterial.emission.rgb + vertexColor.rgb * _glesLightModel.ambient.rgb;\n"
        "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n"
        "    LightSourceParameters light0;\n"
        "    light0.diffuse = _glesLightColor0;\n"
        "    light0.position = vantu_LightPosition0;\n"
        "    light0.spotDirection = vantu_SpotDirection0.xyz;\n"
        "    light0.atten = vantu_LightAtten0;\n"
        "    color += computeSpotLight(light0, eyePosition, eyeNormal, vertexColor);\n"
        "    LightSourceParameters light1;\n"
        "    light1.diffuse = _glesLightColor1;\n"
        "    light1.position = vantu_LightPosition1;\n"
        "    light1.spotDirection = vantu_SpotDirection1.xyz;\n"
        "    light1.atten = vantu_LightAtten1;\n"
        "    color += computeDirLight(light1, eyeNormal, vertexColor);\n"
        "    float alpha = vertexColor.a;\n"
        "    v_color = vec4(color, alpha);\n"
        "}\n";
    // The vertex text is compared at 200 and the fragment text at 300, so this one state covers
    // both forms of the declarations.
    EXPECT_EQ(GenerateFixedFunctionVertexGLSL(s, 200), expectedVertex);

    // The alpha test reads color.a, the combiner result, and not the fogged output. Fog does not
    // change alpha anyway: the vertex text sets _glesFogVar.a to 1, which makes the alpha of
    // _glesFogColorPreMul zero. The discard follows the colour write, and that order is part of
    // the comparison.
    const std::string expectedFragment =
        "#version 300 es\n"
        "in lowp vec4 v_color;\n"
        "uniform lowp float _glesAlphaTestReference;\n"
        "in lowp vec4 _glesFogColorPreMul;\n"
        "in lowp vec4 _glesFogVar;\n"
        "in mediump vec2 v_texCoord0;\n"
        "uniform sampler2D u_sampler0;\n"
        "uniform lowp vec4 _glesTextureEnvColor0;\n"
        "in highp vec3 v_texCoord1;\n"
        "uniform samplerCube u_sampler1;\n"
        "uniform lowp vec4 _glesTextureEnvColor1;\n"
        "out lowp vec4 _glesFragColor;\n"
        "\nvoid main()\n"
        "{\n"
        "    lowp vec4 color = v_color;\n"
        "    {\n        /* Combiner 0 */\n"
        "        lowp vec4 texture = texture(u_sampler0, v_texCoord0);\n"
        "        lowp vec4 prev = v_color;\n"
        "        color = (texture).rgba * (prev).rgba;\n"
        "    }\n"
        "    {\n        /* Combiner 1 */\n"
        "        lowp vec4 texture = texture(u_sampler1, v_texCoord1);\n"
        "        lowp vec4 prev = color;\n"
        "        color.rgb = mix((prev).rgb, (texture).rgb, (_glesTextureEnvColor1).a);\n"
        "        color.a = (prev).a;\n"
        "    }\n"
        "    _glesFragColor = color * _glesFogVar + _glesFogColorPreMul;\n"
        "    if (color.a <=_glesAlphaTestReference)\n"
        "        discard;\n"
        "}\n";
    EXPECT_EQ(GenerateFixedFunctionFragmentGLSL(s, 300), expectedFragment);
}

// One combiner word as the fragment text writes it (stage 2, whole colour
// unless the alpha word differs).
struct CombinerCase
{
    // Printed when the case fails, because all cases run inside one test.
    const char* name;
    uint32_t color;
    uint32_t alpha;
    // Full lines with their indentation and final newline; the test joins them directly to the
    // lines before and after.
    const char* statements;
};

// Operands select what is read from a source: 0 the colour, 1 its alpha in each component, 2 and 3
// the same taken from one minus the source, 4 no swizzle. When colour and alpha are split, the rgb
// line uses .rgb or .aaa and the a line ends in .a for operand 0 as well as 1. A scale of 1 adds
// no factor. Sums are bracketed so that a scale multiplies the whole of them: (texture + v_color)
// * float(2.0).
const CombinerCase kCombinerCases[] = {
    {"replace", kReplaceTexture, kReplaceTexture, "        color = (texture).rgba;\n"},
    {"modulate", kModulateTexture, kModulateTexture, "        color = (texture).rgba * (prev).rgba;\n"},
    {"add primary, scale 2", Word(2, 1, 0, 3, 0, 2), Word(2, 1, 0, 3, 0, 2),
     "        color = ((texture).rgba + (v_color).rgba) * float(2.0);\n"},
    {"subtract one minus colour", Word(4, 2, 2, 0, 1), Word(4, 2, 2, 0, 1),
     "        color = ((vec4(1.0) - _glesTextureEnvColor2).rgba - (prev).aaaa);\n"},
    {"one minus alpha", Word(0, 1, 3), Word(0, 1, 3), "        color = (vec4(1.0) - texture).aaaa;\n"},
    {"operand without swizzle", Word(0, 1, 4), Word(0, 1, 4), "        color = (texture);\n"},
    {"lerp third on alpha", Lerp(1, 0, 3), Lerp(1, 0, 3),
     "        color = mix((prev).rgba, (texture).rgba, (v_color).a);\n"},
    {"multiply-add", MulAdd(1, 2, 0), MulAdd(1, 2, 0),
     "        color = ((texture).rgba * (prev).aaaa + (_glesTextureEnvColor2).rgba);\n"},
    {"split colour and alpha", Word(1, 1, 0, 3, 0, 4), Word(0, 2, 1),
     "        color.rgb = (texture).rgb * (v_color).rgb * float(4.0);\n"
     "        color.a = (_glesTextureEnvColor2).a;\n"},
    {"alpha operands on the colour target", Word(1, 1, 1, 0, 3), Word(0, 1, 0),
     "        color.rgb = (texture).aaa * (vec4(1.0) - prev).aaa;\n"
     "        color.a = (texture).a;\n"},
};

TEST_F(openglesFixedFunctionGLSL, CombinerStatementsByOperation)
{
    for (const CombinerCase& c : kCombinerCases)
    {
        // Three stages are needed to reach stage 2. Stages 0 and 1 keep the modulate word, and
        // stage 2 takes color as its previous value, where stage 0 would take v_color.
        FixedFunctionState s = State(0, 3);
        s.stageColorCombiner[2] = c.color;
        s.stageAlphaCombiner[2] = c.alpha;
        const std::string text = GenerateFixedFunctionFragmentGLSL(s, 200);
        // The closing brace is part of the searched text, so an extra statement after the expected
        // ones makes the case fail. The search also ties the stage number to the comment, the
        // sampler and the coordinate.
        const std::string block = std::string("        lowp vec4 prev = color;\n") + c.statements + "    }\n";
        EXPECT_NE(
            text.find("/* Combiner 2 */\n        lowp vec4 texture = texture2D(u_sampler2, v_texCoord2);\n" + block),
            std::string::npos)
            << c.name << "\n"
            << text;
    }
}

TEST_F(openglesFixedFunctionGLSL, UnknownOperationAndSourceStillGiveCompilableText)
{
    // Has to exist before the generator runs, as the messages checked below are written during
    // generation.
    ConsoleCapture console;
    FixedFunctionState s = State(0, 1);
    // Operations 3 and 9 are used because the generator does not know them. Different words for
    // colour and alpha make each one report its own message and fall back to a constant of the
    // right width, vec3 for rgb and float for a, so the text stays valid GLSL.
    s.stageColorCombiner[0] = Word(3, 1, 0);
    s.stageAlphaCombiner[0] = Word(9, 1, 0);
    const std::string text = GenerateFixedFunctionFragmentGLSL(s, 200);
    EXPECT_NE(text.find("        color.rgb = vec3(1.0);\n        color.a = float(1.0);\n"), std::string::npos) << text;
    EXPECT_NE(console.Text().find("Error: Unknown combiner operation 3\n"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("Error: Unknown combiner operation 9\n"), std::string::npos);

    std::ostringstream out;
    // Calls the argument writer directly because a two-bit source field cannot hold 7. The
    // unsupported source is replaced by white and still gets its swizzle, so the surrounding
    // expression keeps its type.
    WriteCombinerArgumentGLSL(out, 0, 1, 0, 7);
    EXPECT_EQ(out.str(), "(vec4(1.0)).rgb");
    EXPECT_NE(console.Text().find("Error: Unsupported combiner source 7\n"), std::string::npos);
}

// The alpha test: the failing comparison per function, none for 0 and 8.
TEST_F(openglesFixedFunctionGLSL, AlphaTestDiscardsOnTheFailingComparison)
{
    const struct
    {
        // The comparison function as stored in alphaTestFunc; it is also printed on failure.
        int function;
        // The end of the fragment text, starting at the colour write or at the comparison. For
        // example function 5 passes only greater values, so the text discards on <=: with a
        // reference of 0.5 an alpha of 0.5 is dropped and 0.6 is kept. Function 1 discards without
        // a comparison.
        const char* tail;
    } cases[] = {
        {0, "    gl_FragColor = color;\n}\n"},
        {8, "    gl_FragColor = color;\n}\n"},
        {1, "    gl_FragColor = color;\n        discard;\n}\n"},
        {2, "    if (color.a >=_glesAlphaTestReference)\n        discard;\n}\n"},
        {3, "    if (color.a !=_glesAlphaTestReference)\n        discard;\n}\n"},
        {4, "    if (color.a >_glesAlphaTestReference)\n        discard;\n}\n"},
        {5, "    if (color.a <=_glesAlphaTestReference)\n        discard;\n}\n"},
        {6, "    if (color.a ==_glesAlphaTestReference)\n        discard;\n}\n"},
        {7, "    if (color.a <_glesAlphaTestReference)\n        discard;\n}\n"},
    };
    for (const auto& c : cases)
    {
        const std::string text = GenerateFixedFunctionFragmentGLSL(State(0, 0, 0, 0, c.function), 200);
        const std::string tail = c.tail;
        // Guards the subtraction below: with a text shorter than the tail the unsigned difference
        // would wrap and substr would throw.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.function;
        const bool declares = text.find("uniform lowp float _glesAlphaTestReference;\n") != std::string::npos;
        // The reference uniform goes with the test as such, not with its use. Function 1 declares
        // it too, although its discard reads no reference.
        EXPECT_EQ(declares, c.function != 0 && c.function != 8) << c.function;
    }
}

// Fog: the vertex lines per mode.
TEST_F(openglesFixedFunctionGLSL, FogLinesPerMode)
{
    // Shared by the three fog modes. It must follow the line that sets _glesFogVar, since it
    // multiplies the fog colour by one minus that factor.
    const std::string preMul = "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    // The factor is the share of the surface colour that remains. Alpha is forced to 1 after the
    // clamp so that fog leaves the fragment's alpha alone.
    const std::string fogVar = "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
    // Indexed by fog mode: none, linear, exponential, exponential-squared, reading _glesFogParams
    // zw, y and x. If the product with gl_Position.z is 2, mode 2 gives exp2(-2) = 0.25 and mode 3
    // squares it first and gives exp2(-4) = 0.0625.
    const std::string expected[4] = {
        "",
        "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); "
        "_glesFogVar.a = 1.0;\n" +
            preMul,
        "    float _patchFog = _glesFogParams.y * gl_Position.z;\n" + fogVar + preMul,
        "    float _patchFog = _glesFogParams.x * gl_Position.z;\n    _patchFog = _patchFog * _patchFog;\n" + fogVar +
            preMul,
    };
    const std::string head = "    vec4 vertexColor = _glesColor;\n";
    for (int mode = 0; mode < 4; ++mode)
    {
        const std::string text = GenerateFixedFunctionVertexGLSL(State(0, 0, 0, mode), 200);
        // Head, fog lines and final colour line are searched as one string, so nothing else may
        // stand between them. In mode 0 the two colour lines must be adjacent.
        EXPECT_NE(text.find(head + expected[mode] + "    v_color = vertexColor;\n}\n"), std::string::npos)
            << mode << "\n"
            << text;
        // Without fog the parameters may appear nowhere, neither as a declaration nor in main.
        EXPECT_EQ(text.find("_glesFogParams") != std::string::npos, mode > 0);
        const std::string fragment = GenerateFixedFunctionFragmentGLSL(State(0, 0, 0, mode), 200);
        EXPECT_EQ(fragment.find("    gl_FragColor = color * _glesFogVar + _glesFogColorPreMul;\n") != std::string::npos,
                  mode > 0);
    }
}

// Lighting variants: colour-material sources, light functions by type,
// eye position only when a non-directional light needs it.
struct LightingCase
{
    const char* name;
    uint8_t flags;
    int lights;
    // Nibbles of the lights in use only; the test fills the ones above them.
    uint32_t types;
    // Pieces that must each occur somewhere in the vertex text; their order is not checked.
    std::vector<const char*> present;
    // Pieces that must not occur at all. The match is case-sensitive, so light1 does not hit names
    // such as _glesLightColor1.
    std::vector<const char*> absent;
};

TEST_F(openglesFixedFunctionGLSL, LightingVariants)
{
    const uint8_t L = FixedFunctionState::kFlagLighting;
    // Without colour material, alpha comes from the material's diffuse; with ambient-and-diffuse
    // it comes from vertexColor. The emission flag replaces only the emission term and leaves
    // diffuse with the material. Type 7 is handled as a point light, like type 2. The directional
    // case searches for "eyePosition  =" with two spaces, which is the assignment in main and not
    // a function parameter of that name. Its missing NdotL branch comes from the specular flag
    // being unset.
    const LightingCase cases[] = {
        {"lit without lights",
         L,
         0,
         0,
         {"    vec3 color        = _glesFrontMaterial.emission.rgb + _glesFrontMaterial.ambient.rgb * "
          "_glesLightModel.ambient.rgb;\n    float alpha = _glesFrontMaterial.diffuse.a;\n    v_color = vec4(color, "
          "alpha);\n}\n",
          "uniform MaterialParameters _glesFrontMaterial;\n\nvoid main()\n"},
         {"struct LightSourceParameters", "eyeNormal", "eyePosition", "glstate_matrix_modelview0"}},
        {"emission from the vertex colour",
         L | FixedFunctionState::kFlagColorMaterialEmission,
         1,
         0x1,
         {"    vec3 color        = vertexColor.rgb + _glesFrontMaterial.ambient.rgb * _glesLightModel.ambient.rgb;\n",
          "    vec3 color = NdotL * _glesFrontMaterial.diffuse.rgb * light.diffuse.rgb;\n"},
         {}},
        {"directional lights only skip the eye position",
         L | FixedFunctionState::kFlagDirectionalLightsOnly,
         2,
         0x11,
         {"    color += computeDirLight(light1, eyeNormal, vertexColor);\n"},
         {"eyePosition  =", "glstate_matrix_modelview0", "if (NdotL > 0.0)"}},
        {"point light type 7",
         L,
         1,
         0x7,
         {"    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n",
          "    color += computePointLight(light0, eyePosition, eyeNormal, vertexColor);\n"},
         {"light1"}},
        {"uniform colour",
         L | FixedFunctionState::kFlagNoVertexColor | FixedFunctionState::kFlagColorMaterialAmbientDiffuse,
         1,
         0x1,
         {"uniform lowp vec4 _glesFFColor;\n", "    vec4 vertexColor = _glesFFColor;\n",
          "    float alpha = vertexColor.a;\n"},
         {"_glesColor;"}},
        {"unlit ignores lights", 0, 3, 0, {"    v_color = vertexColor;\n}\n"}, {"struct", "eyePosition", "light0"}},
    };
    for (const LightingCase& c : cases)
    {
        FixedFunctionState s = State(c.flags, 0, c.lights);
        // Puts ones above the lights in use: two lights with 0x11 give 0xFFFFFF11, and no lights
        // give all ones. The light count must stay below 8 here, because a shift by 32 bits is
        // undefined for a 32-bit value.
        s.lightTypes = c.types | (0xFFFFFFFFu << (4 * c.lights));
        const std::string text = GenerateFixedFunctionVertexGLSL(s, 200);
        for (const char* piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << c.name << ": " << piece << "\n" << text;
        for (const char* piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << c.name << ": " << piece;
    }
}

TEST_F(openglesFixedFunctionGLSL, EightLightsEachCallTheirTypesFunction)
{
    // Eight is the count at which each nibble of lightTypes is in use, so no filler is left in it.
    FixedFunctionState s = State(FixedFunctionState::kFlagLighting, 0, 8);
    s.lightTypes = 0x21021021u;  // light i: 1, 2, 0, 1, 2, 0, 1, 2
    const std::string text = GenerateFixedFunctionVertexGLSL(s, 300);
    // Each entry stops after the second argument, enough to show the function chosen and whether
    // it receives the eye position; directional lights go straight to the normal.
    const char* calls[8] = {"computeDirLight(light0, eyeNormal",     "computePointLight(light1, eyePosition",
                            "computeSpotLight(light2, eyePosition",  "computeDirLight(light3, eyeNormal",
                            "computePointLight(light4, eyePosition", "computeSpotLight(light5, eyePosition",
                            "computeDirLight(light6, eyeNormal",     "computePointLight(light7, eyePosition"};
    size_t at = 0;
    for (const char* call : calls)
    {
        // Searching on from the previous hit makes the calls appear in light order. The light
        // number in each entry keeps a search from finding the same call again.
        at = text.find(std::string("    color += ") + call, at);
        // Ends the test at the first missing call, since npos would be no useful start for the
        // next search.
        ASSERT_NE(at, std::string::npos) << call;
    }
    // Shows that the light blocks stop at the count.
    EXPECT_EQ(text.find("LightSourceParameters light8"), std::string::npos);
}
}  // namespace
