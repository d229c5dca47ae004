/*
 * Checks the Metal source generated from fixed-function state records, and the parameter lists
 * that describe its uniform blocks. Small helpers pack combiner words and build zeroed records,
 * and shared string constants hold text that several expectations have in common. Two tests
 * compare complete shader texts, a table test looks for pieces that must or must not appear, and
 * the last two cover error fallbacks and byte offsets. The whole-text comparisons are exact, so a
 * changed tab, space or blank line in the generator fails them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/FixedFunctionMetal.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Packs a two-argument combiner: src1 in bits 0-1, opnd1 from bit 2, op from bit 8, src0 in bits
// 16-17, opnd0 from bit 18, scale from bit 24. Nothing is masked, so a source above 3 would spill
// into its operand. In the expected texts sources 0 to 3 read the previous colour, texture,
// environment colour and primary colour; operands 0 to 3 take colour, alpha, one minus colour and
// one minus alpha. Word(1, 1, 0, 0, 0) is 0x01010100, texture times previous.
constexpr uint32_t Word(int op, int src0, int opnd0, int src1 = 0, int opnd1 = 0, int scale = 1)
{
    return uint32_t(scale) << 24 | uint32_t(opnd0) << 18 | uint32_t(src0) << 16 | uint32_t(op) << 8 |
           uint32_t(opnd1) << 2 | uint32_t(src1);
}
// Bit 15 marks the interpolating form, whose third source sits in bits 8-9, where the other form
// keeps its operation. Lerp(3, 0, 2) is 0x01038200 and comes out as mix(previous, primary,
// environment alpha): src1 is the start, src0 the end and src2 the weight.
constexpr uint32_t Lerp(int src0, int src1, int src2)
{
    return 1u << 24 | uint32_t(src0) << 16 | 0x8000u | uint32_t(src2) << 8 | uint32_t(src1);
}

// The Metal device fills unused parts with zero bytes.
FixedFunctionState State(uint8_t flags = 0, int stages = 0, int lights = 0, int fog = 0, int alphaTest = 0)
{
    FixedFunctionState s;
    // Also zeroes the fields this helper has no argument for, such as lightTypes and
    // cubeStageMask, which tests set afterwards.
    std::memset(&s, 0, sizeof(s));
    s.flags = flags;
    s.stageCount = uint8_t(stages);
    s.lightCount = uint8_t(lights);
    s.fogMode = int8_t(fog);
    s.alphaTestFunc = uint8_t(alphaTest);
    // Each active stage starts as texture times previous colour. Equal colour and alpha words come
    // out as one rgba assignment. The index is not checked, so stages must not exceed the length
    // of the arrays.
    for (int i = 0; i < stages; ++i)
        s.stageColorCombiner[i] = s.stageAlphaCombiner[i] = Word(1, 1, 0, 0, 0);
    return s;
}

// Three matrices of 64 bytes and 45 vectors of 16 make 192 + 720 = 912 bytes, the size the
// parameter list test expects. The plain and the lit text share this block unchanged, so members a
// state does not use still hold their offsets; adding or moving one shifts all that follow it.
const char* const kVertexUniform =
    "struct ffpMtlVProgUniform\n{\n"
    "\tfloat4x4\tmvp;\n\tfloat4x4\tmv;\n\tfloat4x4\tnormalMatrix;\n"
    "\tfloat4\ttextureST0;\n\tfloat4\ttextureST1;\n\tfloat4\ttextureST2;\n\tfloat4\ttextureST3;\n"
    "\tfloat4\tfogColor;\n\tfloat4\tfogParams;\n\tfloat4\tlightmodel_ambient;\n\tfloat4\tff_color;\n"
    "\tfloat4\tmat_ambient;\n\tfloat4\tmat_diffuse;\n\tfloat4\tmat_specular;\n\tfloat4\tmat_shininess;\n"
    "\tfloat4\tmat_emission;\n"
    "\tfloat4\tlight0Diffuse;\n\tfloat4\tlight1Diffuse;\n\tfloat4\tlight2Diffuse;\n\tfloat4\tlight3Diffuse;\n"
    "\tfloat4\tlight4Diffuse;\n\tfloat4\tlight5Diffuse;\n\tfloat4\tlight6Diffuse;\n\tfloat4\tlight7Diffuse;\n"
    "\tfloat4\tlight0Position;\n\tfloat4\tlight1Position;\n\tfloat4\tlight2Position;\n\tfloat4\tlight3Position;\n"
    "\tfloat4\tlight4Position;\n\tfloat4\tlight5Position;\n\tfloat4\tlight6Position;\n\tfloat4\tlight7Position;\n"
    "\tfloat4\tlight0SpotDirection;\n\tfloat4\tlight1SpotDirection;\n\tfloat4\tlight2SpotDirection;\n"
    "\tfloat4\tlight3SpotDirection;\n\tfloat4\tlight4SpotDirection;\n\tfloat4\tlight5SpotDirection;\n"
    "\tfloat4\tlight6SpotDirection;\n\tfloat4\tlight7SpotDirection;\n"
    "\tfloat4\tlight0Atten;\n\tfloat4\tlight1Atten;\n\tfloat4\tlight2Atten;\n\tfloat4\tlight3Atten;\n"
    "\tfloat4\tlight4Atten;\n\tfloat4\tlight5Atten;\n\tfloat4\tlight6Atten;\n\tfloat4\tlight7Atten;\n"
    "};\n";

// Expected even in the unlit text. spotDirection is a float3 here but a float4 in the uniform
// block, hence the .xyz where the lit text copies it; shininess likewise comes from the x of its
// vector.
const char* const kStructs =
    "struct LightSourceParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tposition;\n\tfloat4\tatten;\n"
    "\tfloat3\tspotDirection;\n};\n"
    "struct MaterialParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tspecular;\n\tfloat\tshininess;\n};\n\n";

// Stops inside the argument list of the fragment function: the texture and sampler arguments of
// the stages follow, then the uniform block, which closes the list.
const char* const kFragmentHead =
    "struct ffpMtlFShaderOutput\n{\n\tfloat4 fragData0 [[color(0)]];\n};\n"
    "struct ffpMtlFShaderUniform\n{\n"
    "\tfloat4\ttextureEnvColor0;\n\tfloat4\ttextureEnvColor1;\n\tfloat4\ttextureEnvColor2;\n"
    "\tfloat4\ttextureEnvColor3;\n\tfloat4\talphaTestReference;\n};\n"
    "fragment ffpMtlFShaderOutput ffpMtlFShaderMain(\n\tffpMtlFShaderInput mtl_i [[stage_in]],\n";

TEST(GfxDeviceFixedFunctionMetal, PlainStateLibraryAsAWhole)
{
    // With no lighting, stages, fog or alpha test, the vertex colour passes straight through both
    // shaders.
    const std::string expected =
        std::string(
            "#include <metal_stdlib>\nusing namespace metal;\n\n\n/* Vertex Program */\n\n"
            "struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(0)]];\n\tfloat4 color [[attribute(1)]];\n};\n"
            "struct ffpMtlVProgOutput\n{\n\tfloat4\tscreen_pos [[position]];\n\tfloat4\tv_color;\n"
            "\tfloat\tpoint_sz [[point_size]];\n};\n\n") +
        kStructs + kVertexUniform +
        "vertex ffpMtlVProgOutput ffpMtlVProgMain(ffpMtlVProgInput mtl_i [[stage_in]], constant ffpMtlVProgUniform& "
        "mtl_u [[buffer(0)]])\n{\n"
        "\tffpMtlVProgOutput mtl_o;\n\tmtl_o.screen_pos = mtl_u.mvp * mtl_i.pos;\n\tmtl_o.point_sz = 1.0f;\n"
        "\tfloat4 vertexColor = mtl_i.color;\n"
        "    mtl_o.v_color = vertexColor;\n"
        "\treturn mtl_o;\n};\n"
        "\n\n/* Fragment Shader */\n\n"
        "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n};\n" +
        kFragmentHead +
        "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n"
        "\tffpMtlFShaderOutput mtl_o;\n    float4 color = mtl_i.v_color;\n"
        "\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n";
    const FixedFunctionState s = State();
    EXPECT_EQ(GenerateFixedFunctionMetalLibrary(s), expected);
    // The single-stage texts carry the same two heading lines.
    const std::string vertex = GenerateFixedFunctionMetalVertex(s);
    // The heading is 24 + 23 = 47 characters with both newlines, so the shader's own text begins
    // at position 47.
    EXPECT_EQ(vertex.substr(0, 47), "#include <metal_stdlib>\nusing namespace metal;\n");
    const size_t vertexStart = expected.find("struct ffpMtlVProgInput");
    // Three newlines precede the fragment heading. The search matches the last two, so the cut
    // keeps the one that ends the vertex function.
    EXPECT_EQ(vertex.substr(47), expected.substr(vertexStart, expected.find("\n\n/* Fragment") - vertexStart));
    const std::string fragment = GenerateFixedFunctionMetalFragment(s);
    EXPECT_EQ(fragment.substr(47), expected.substr(expected.find("struct ffpMtlFShaderInput")));
}

TEST(GfxDeviceFixedFunctionMetal, LitTexturedFoggedStateAsAWhole)
{
    // Lighting with normals and specular, one spot and one point light,
    // vertex colour for emission, linear fog; stage 0 samples a cube map,
    // stage 1 only mixes previous and primary colours; alpha test less.
    FixedFunctionState s =
        State(FixedFunctionState::kFlagLighting | FixedFunctionState::kFlagSpecular |
                  FixedFunctionState::kFlagColorMaterialEmission | FixedFunctionState::kFlagHasNormals,
              2, 2, 1, 2);
    // Four bits per light, the lowest for light 0: light 0 has 0, a spot light, and light 1 has 2,
    // a point light. The directional row of the table uses 1.
    s.lightTypes = 0x20;
    // Bit 0 makes stage 0 a cube map: its coordinate becomes a float3, passed on without the
    // textureST scale and offset that a 2D coordinate gets.
    s.cubeStageMask = 1;
    // Differing colour and alpha words split the stage into separate rgb and a assignments.
    // Neither word reads the texture, so tex1 is still declared but there is no texcoord1.
    s.stageColorCombiner[1] = Lerp(3, 0, 2);
    s.stageAlphaCombiner[1] = Word(0, 0, 1);
    const std::string vertex = GenerateFixedFunctionMetalVertex(s);
    // Attribute numbers run without gaps through position, colour, normal and texture coordinate.
    // The colour is needed because it replaces mat_emission in the starting sum. Each light adds a
    // term clamped to 0..1, but the sum is not clamped. The fog factor gets alpha 1, so the
    // premultiplied fog colour has alpha fogColor.a * (1 - 1) = 0 and fog leaves the fragment's
    // alpha unchanged for the alpha test.
    const std::string expectedVertex =
        std::string(
            "#include <metal_stdlib>\nusing namespace metal;\n"
            "struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(0)]];\n\tfloat4 color [[attribute(1)]];\n"
            "\tfloat3 normal [[attribute(2)]];\n\tfloat3 texcoord0 [[attribute(3)]];\n};\n"
            "struct ffpMtlVProgOutput\n{\n\tfloat4\tscreen_pos [[position]];\n\tfloat4\tv_color;\n"
            "\tfloat3 texcoord0;\n    float4 fogColorPreMul;\n    float4 fogVar;\n"
            "\tfloat\tpoint_sz [[point_size]];\n};\n\n") +
        kStructs +
        "float3 direction(float4 from, float4 to);\n"
        "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters "
        "mat);\n"
        "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat);\n"
        "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
        "MaterialParameters mat);\n"
        "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
        "MaterialParameters mat);\n"
        "float3 direction(float4 from, float4 to)\n{\n\treturn (to.xyz * from.w - from.xyz * to.w);\n}\n\n"
        "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, MaterialParameters "
        "mat)\n{\n"
        "\tfloat NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
        "\tfloat3 color = NdotL * mat.diffuse.rgb * light.diffuse.rgb;\n"
        "\tif (NdotL > 0.0)\n\t{\n"
        "\t\tfloat3 h = normalize(dirToLight + float3(0.0, 0.0, 1.0));\n"
        "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
        "\t\tcolor += pow(HdotN, mat.shininess) * mat.specular.rgb * light.diffuse.rgb;\n"
        "    }\n"
        "\treturn color;\n}\n\n"
        "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat)\n{\n"
        "    float3 dirToLight = light.position.xyz;\n"
        "    return clamp(computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n"
        "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
        "MaterialParameters mat)\n{\n"
        "    float3 dirToLight = direction(eyePosition, light.position);\n"
        "    float distSqr = dot(dirToLight, dirToLight);\n"
        "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
        "    dirToLight *= rsqrt(distSqr);\n"
        "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n"
        "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
        "MaterialParameters mat)\n{\n"
        "    float3 dirToLight = direction(eyePosition, light.position);\n"
        "    float distSqr = dot(dirToLight, dirToLight);\n"
        "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
        "    dirToLight *= rsqrt(distSqr);\n"
        "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
        "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
        "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
        "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n" +
        kVertexUniform +
        "vertex ffpMtlVProgOutput ffpMtlVProgMain(ffpMtlVProgInput mtl_i [[stage_in]], constant ffpMtlVProgUniform& "
        "mtl_u [[buffer(0)]])\n{\n"
        "\tffpMtlVProgOutput mtl_o;\n\tmtl_o.screen_pos = mtl_u.mvp * mtl_i.pos;\n\tmtl_o.point_sz = 1.0f;\n"
        "\tmtl_o.texcoord0 = mtl_i.texcoord0;\n"
        "\tfloat4 vertexColor = mtl_i.color;\n"
        "\tfloat3 color = vertexColor.rgb + mtl_u.mat_ambient.rgb * mtl_u.lightmodel_ambient.rgb;\n"
        "\tMaterialParameters mat;\n\tmat.diffuse = mtl_u.mat_diffuse;\n\tmat.specular = mtl_u.mat_specular;\n"
        "\tmat.shininess = mtl_u.mat_shininess.x;\n"
        "\tfloat3 eyeNormal = normalize(mtl_u.normalMatrix * float4(mtl_i.normal, 0.0f)).xyz;\n"
        "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n"
        "\tLightSourceParameters light0;\n\tlight0.diffuse = mtl_u.light0Diffuse;\n"
        "\tlight0.position = mtl_u.light0Position;\n\tlight0.spotDirection = mtl_u.light0SpotDirection.xyz;\n"
        "\tlight0.atten = mtl_u.light0Atten;\n"
        "\tcolor += computeSpotLight(light0, eyePosition, eyeNormal, mat);\n"
        "\tLightSourceParameters light1;\n\tlight1.diffuse = mtl_u.light1Diffuse;\n"
        "\tlight1.position = mtl_u.light1Position;\n\tlight1.spotDirection = mtl_u.light1SpotDirection.xyz;\n"
        "\tlight1.atten = mtl_u.light1Atten;\n"
        "\tcolor += computePointLight(light1, eyePosition, eyeNormal, mat);\n"
        "    float alpha = mtl_u.mat_diffuse.a;\n"
        "    mtl_o.v_color = float4(color, alpha);\n"
        "\tmtl_o.fogVar = float4(clamp (mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w, 0.0, 1.0));\n"
        "\tmtl_o.fogVar.a = 1.0;\n"
        "\tmtl_o.fogColorPreMul = mtl_u.fogColor * (float4(1.0)-mtl_o.fogVar);\n"
        "\treturn mtl_o;\n};\n";
    EXPECT_EQ(vertex, expectedVertex);

    // Stage 0 has no earlier stage, so its prev is the interpolated colour; stage 1 takes the
    // running color. Fog is blended after the combiners and before the alpha test. That test is
    // written inverted: function 2 passes on less, so a fragment is discarded when its alpha is
    // greater than or equal to the reference.
    const std::string expectedFragment =
        std::string(
            "#include <metal_stdlib>\nusing namespace metal;\n"
            "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n\tfloat3 texcoord0;\n"
            "    float4 fogColorPreMul;\n    float4 fogVar;\n};\n") +
        kFragmentHead +
        "\ttexturecube<float> tex0 [[texture(0)]], sampler smp0 [[sampler(0)]],\n"
        "\ttexture2d<float> tex1 [[texture(1)]], sampler smp1 [[sampler(1)]],\n"
        "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n"
        "\tffpMtlFShaderOutput mtl_o;\n    float4 color = mtl_i.v_color;\n"
        "    {\n        /* Combiner 0 */\n"
        "\t\tfloat4 texture = tex0.sample(smp0, mtl_i.texcoord0);\n"
        "\t\tfloat4 prev = mtl_i.v_color;\n\t\t(void)prev;\n"
        "        color = (texture).rgba * (prev).rgba;\n"
        "    }\n"
        "    {\n        /* Combiner 1 */\n"
        "\t\tfloat4 prev = color;\n\t\t(void)prev;\n"
        "        color.rgb = mix((prev).rgb, (mtl_i.v_color).rgb, (mtl_u.textureEnvColor1).a);\n"
        "        color.a = (prev).a;\n"
        "    }\n"
        "\tcolor = color * mtl_i.fogVar + mtl_i.fogColorPreMul;\n"
        "    if(color.a >= mtl_u.alphaTestReference.a)\n"
        "        discard_fragment();\n"
        "\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n";
    EXPECT_EQ(GenerateFixedFunctionMetalFragment(s), expectedFragment);
}

// Pieces of the Metal texts that depend on one part of the record.
struct MetalCase
{
    const char* name;
    FixedFunctionState state;
    std::vector<const char*> present;
    // None of these may occur in either shader, so a piece must be specific enough not to match
    // text that is expected anyway, such as the LightSourceParameters struct.
    std::vector<const char*> absent;
};

// Edits its own copy and returns it, so a table row can set further fields inside its initialiser.
// The parameter is a plain function pointer, so only lambdas without captures convert to it.
FixedFunctionState With(FixedFunctionState s, void (*edit)(FixedFunctionState&))
{
    edit(s);
    return s;
}

TEST(GfxDeviceFixedFunctionMetal, TextsByStateTable)
{
    const uint8_t L = FixedFunctionState::kFlagLighting;
    const uint8_t N = FixedFunctionState::kFlagHasNormals;
    // Fog modes 2 and 3 scale the depth by fogParams.y and fogParams.x, and only 3 squares the
    // product. Alpha functions 1, 6 and 8 give an unconditional discard, a discard on equality and
    // no discard. The directional row searches for the assignment to eyePosition, with its two
    // spaces, since helper functions can carry the same name as a parameter.
    const MetalCase cases[] = {
        {"lit without colour material drops the colour attribute; the normal takes attribute 1",
         State(L | N, 0, 1),
         {"\tfloat3 normal [[attribute(1)]];\n", "\tfloat3 color = mtl_u.mat_emission.rgb + mtl_u.mat_ambient.rgb"},
         {"color [[attribute", "vertexColor"}},
        {"without normals lighting is emission plus ambient only",
         State(L | FixedFunctionState::kFlagColorMaterialAmbientDiffuse, 0, 3),
         {"\tfloat3 color = mtl_u.mat_emission.rgb + vertexColor.rgb * mtl_u.lightmodel_ambient.rgb;\n"
          "    float alpha = vertexColor.a;\n"},
         {"MaterialParameters mat;", "LightSourceParameters light0", "normal [[", "if (NdotL"}},
        {"uniform colour",
         State(FixedFunctionState::kFlagNoVertexColor),
         {"\tfloat4 vertexColor = mtl_u.ff_color;\n    mtl_o.v_color = vertexColor;\n"},
         {"color [[attribute"}},
        {"directional lights only: no eye position",
         With(State(L | N | FixedFunctionState::kFlagDirectionalLightsOnly, 0, 2),
              [](FixedFunctionState& s) { s.lightTypes = 0x11; }),
         {"\tcolor += computeDirLight(light1, eyeNormal, mat);\n"},
         {"eyePosition  ="}},
        {"a stage that reads no texture declares its texture argument only",
         With(State(0, 1),
              [](FixedFunctionState& s) { s.stageColorCombiner[0] = s.stageAlphaCombiner[0] = Word(1, 0, 0, 3, 0); }),
         {"\ttexture2d<float> tex0 [[texture(0)]], sampler smp0 [[sampler(0)]],\n",
          "        color = (prev).rgba * (mtl_i.v_color).rgba;\n"},
         {"texcoord0", ".sample("}},
        {"a texture read through an unsupported operation does not count",
         With(State(0, 1),
              [](FixedFunctionState& s) { s.stageColorCombiner[0] = s.stageAlphaCombiner[0] = Word(3, 1, 0); }),
         {"        color = float4(1.0);\n"},
         {"texcoord0"}},
        {"texture read only by the alpha word",
         With(State(0, 1),
              [](FixedFunctionState& s)
              {
                  // Operation 0 passes one source through. The colour word takes the environment
                  // colour, so only the alpha word reads the texture.
                  s.stageColorCombiner[0] = Word(0, 2, 0);
                  // This single read is enough to bring in the texture coordinate, which gets
                  // attribute 2 after position and colour.
                  s.stageAlphaCombiner[0] = Word(0, 1, 1);
              }),
         {"\tfloat2 texcoord0 [[attribute(2)]];\n",
          "\tmtl_o.texcoord0 = mtl_i.texcoord0 * mtl_u.textureST0.xy + mtl_u.textureST0.zw;\n",
          "        color.rgb = (mtl_u.textureEnvColor0).rgb;\n        color.a = (texture).a;\n"},
         {}},
        {"exponential fog",
         State(0, 0, 0, 2),
         {"\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n"
          "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n\tmtl_o.fogVar.a = 1.0;\n"},
         {"_patchFog * _patchFog"}},
        {"exponential squared fog",
         State(0, 0, 0, 3),
         {"\tfloat _patchFog = mtl_u.fogParams.x * mtl_o.screen_pos.z;\n\t_patchFog = _patchFog * _patchFog;\n"},
         {}},
        {"alpha test never",
         State(0, 0, 0, 0, 1),
         {"    float4 color = mtl_i.v_color;\n        discard_fragment();\n\tmtl_o.fragData0"},
         {"if(color.a"}},
        {"alpha test always", State(0, 0, 0, 0, 8), {}, {"discard_fragment"}},
        {"alpha test not equal", State(0, 0, 0, 0, 6), {"    if(color.a == mtl_u.alphaTestReference.a)\n"}, {}},
        {"one minus operand and scale",
         With(State(0, 1), [](FixedFunctionState& s)
              { s.stageColorCombiner[0] = s.stageAlphaCombiner[0] = Word(2, 1, 3, 2, 2, 2); }),
         {"        color = ((float4(1.0) - texture).aaaa + (float4(1.0) - mtl_u.textureEnvColor0).rgba) * "
          "float(2.0);\n"},
         {}},
    };
    // The checks are non-fatal, so one failing piece does not hide the others. A missing piece
    // also prints the whole generated text.
    for (const MetalCase& c : cases)
    {
        const std::string text = GenerateFixedFunctionMetalLibrary(c.state);
        for (const char* piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << c.name << ": " << piece << "\n" << text;
        for (const char* piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << c.name << ": " << piece;
    }
}

TEST(GfxDeviceFixedFunctionMetal, UnknownSourceAndOperationAreReported)
{
    // Has to exist before the writers run, to catch what they report.
    ConsoleCapture console;
    std::ostringstream out;
    // An unknown source is written as float4(1.0) and operand 2 still applies to it, giving one
    // minus one, so the text remains a valid expression.
    WriteCombinerArgumentMetal(out, 1, 0, 2, 6);
    EXPECT_EQ(out.str(), "(float4(1.0) - float4(1.0)).rgba");
    // The stream is not cleared, so the next expectation starts with the text already written.
    // Operation 7 falls back to 1.0 without writing its arguments, while the scale of 4 still
    // applies.
    WriteCombinerMetal(out, 0, Word(7, 1, 0, 0, 0, 4), 2);
    EXPECT_EQ(out.str(), "(float4(1.0) - float4(1.0)).rgba        color.a = float(1.0) * float(4.0);\n");
    EXPECT_NE(console.Text().find("Error: Unsupported combiner source 6\n"), std::string::npos);
    EXPECT_NE(console.Text().find("Error: Unknown combiner operation 7\n"), std::string::npos);
}

TEST(GfxDeviceFixedFunctionMetal, ParameterListsDescribeBothBlocks)
{
    GpuProgramParameters vertex, fragment;
    BuildFixedFunctionMetalParameters(vertex, fragment);
    ASSERT_EQ(vertex.m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(vertex.m_ConstantBuffers[0].nameId, FastPropertyName::Intern("ffpMtlVProgUniform"));
    EXPECT_EQ(vertex.m_ConstantBuffers[0].size, 912);
    // The three matrices are built-in program matrices at 0, 64 and 128.
    EXPECT_EQ(vertex.m_Builtins.mat[kShaderInstanceMatMVP].location, 0);
    EXPECT_EQ(vertex.m_Builtins.mat[kShaderInstanceMatMV].location, 64);
    EXPECT_EQ(vertex.m_Builtins.mat[kShaderInstanceMatNormalMatrix].location, 128);
    // The key ties the matrix to this buffer; its location is just an offset within it.
    EXPECT_EQ(vertex.m_Builtins.mat[kShaderInstanceMatMVP].constantBufferKey, vertex.m_ConstantBuffers[0].Key());
    const std::vector<GpuProgramParameters::ValueParameter>& vectors = vertex.m_ConstantBuffers[0].valueParams;
    // Eight texture, fog, ambient and colour vectors, five for the material and four groups of
    // eight for the lights: 8 + 5 + 32 = 45. The matrices are not among them.
    ASSERT_EQ(vectors.size(), 45u);
    // Offsets follow the member order: the 45 vectors from 192, 16 apart.
    const struct
    {
        const char* name;
        int offset;
    } checks[] = {{"_glesTextureST0", 192},
                  {"_glesFogColor", 256},
                  {"glstate_lightmodel_ambient", 288},
                  {"_glesFrontMaterial.emission", 384},
                  {"_glesLightColor0", 400},
                  {"vantu_LightPosition0", 528},
                  {"vantu_LightAtten7", 896}};
    for (const auto& check : checks)
    {
        const int32_t id = FastPropertyName::Intern(check.name);
        // Found by id, so the offsets are checked without relying on the order of the list.
        auto found = std::find_if(vectors.begin(), vectors.end(), [id](const auto& p) { return p.nameId == id; });
        // Fatal, because the iterator is dereferenced next.
        ASSERT_NE(found, vectors.end()) << check.name;
        EXPECT_EQ(found->index, check.offset) << check.name;
    }

    ASSERT_EQ(fragment.m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(fragment.m_ConstantBuffers[0].nameId, FastPropertyName::Intern("ffpMtlFShaderUniform"));
    EXPECT_EQ(fragment.m_ConstantBuffers[0].size, 912);
    const std::vector<GpuProgramParameters::ValueParameter>& fragmentVectors =
        fragment.m_ConstantBuffers[0].valueParams;
    // Four environment colours and the alpha reference; the builder takes no state, so the count
    // does not vary with the stages in use.
    ASSERT_EQ(fragmentVectors.size(), 5u);
    const int32_t alphaRef = FastPropertyName::Intern("_glesAlphaTestReference");
    auto found = std::find_if(fragmentVectors.begin(), fragmentVectors.end(),
                              [alphaRef](const auto& p) { return p.nameId == alphaRef; });
    ASSERT_NE(found, fragmentVectors.end());
    // Four environment colours of 16 bytes come first: 4 * 16 = 64.
    EXPECT_EQ(found->index, 64);
}
}  // namespace
