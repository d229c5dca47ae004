#include "Runtime/GfxDevice/FixedFunctionMetal.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
#define FF_LIGHT_MEMBERS(kind, builtin)                                                 \
    {"float4", "light0" kind, builtin "0"}, {"float4", "light1" kind, builtin "1"},     \
        {"float4", "light2" kind, builtin "2"}, {"float4", "light3" kind, builtin "3"}, \
        {"float4", "light4" kind, builtin "4"}, {"float4", "light5" kind, builtin "5"}, \
        {"float4", "light6" kind, builtin "6"},                                         \
    {                                                                                   \
        "float4", "light7" kind, builtin "7"                                            \
    }

const FixedFunctionMetalMember kVertexMembers[kFixedFunctionMetalVertexMemberCount] = {
    {"float4x4", "mvp", "glstate_matrix_mvp"},
    {"float4x4", "mv", "glstate_matrix_modelview0"},
    {"float4x4", "normalMatrix", "_glesNormalMatrix"},
    {"float4", "textureST0", "_glesTextureST0"},
    {"float4", "textureST1", "_glesTextureST1"},
    {"float4", "textureST2", "_glesTextureST2"},
    {"float4", "textureST3", "_glesTextureST3"},
    {"float4", "fogColor", "_glesFogColor"},
    {"float4", "fogParams", "_glesFogParams"},
    {"float4", "lightmodel_ambient", "glstate_lightmodel_ambient"},
    {"float4", "ff_color", "_glesFFColor"},
    {"float4", "mat_ambient", "_glesFrontMaterial.ambient"},
    {"float4", "mat_diffuse", "_glesFrontMaterial.diffuse"},
    {"float4", "mat_specular", "_glesFrontMaterial.specular"},
    {"float4", "mat_shininess", "_glesFrontMaterial.shininess"},
    {"float4", "mat_emission", "_glesFrontMaterial.emission"},
    FF_LIGHT_MEMBERS("Diffuse", "_glesLightColor"),
    FF_LIGHT_MEMBERS("Position", "vantu_LightPosition"),
    FF_LIGHT_MEMBERS("SpotDirection", "vantu_SpotDirection"),
    FF_LIGHT_MEMBERS("Atten", "vantu_LightAtten"),
};
#undef FF_LIGHT_MEMBERS

const FixedFunctionMetalMember kFragmentMembers[kFixedFunctionMetalFragmentMemberCount] = {
    {"float4", "textureEnvColor0", "_glesTextureEnvColor0"},
    {"float4", "textureEnvColor1", "_glesTextureEnvColor1"},
    {"float4", "textureEnvColor2", "_glesTextureEnvColor2"},
    {"float4", "textureEnvColor3", "_glesTextureEnvColor3"},
    {"float4", "alphaTestReference", "_glesAlphaTestReference"},
};

const CombinerSyntax kMetalSyntax = {
    {"float4", "float3", "float"}, "float4(1.0) - ", "mtl_u.textureEnvColor", "mtl_i.v_color", "float4(1.0)"};

int StageCount(const FixedFunctionState& state)
{
    return state.stageCount < 4 ? int(state.stageCount) : 4;
}

const char* CoordType(const FixedFunctionState& state, int stage)
{
    return (state.cubeStageMask & (1u << stage)) ? "float3" : "float2";
}

bool WordReadsTexture(uint32_t word)
{
    const DecodedCombiner c = DecodeCombinerWord(word);
    if (!IsSupportedCombinerOperation(c.operation))
        return false;
    return c.sources[0] == 1 || c.sources[1] == 1 || c.sources[2] == 1;
}
}  // namespace

const FixedFunctionMetalMember* GetFixedFunctionMetalVertexMembers()
{
    return kVertexMembers;
}

const FixedFunctionMetalMember* GetFixedFunctionMetalFragmentMembers()
{
    return kFragmentMembers;
}

bool FixedFunctionStageUsesTexture(const FixedFunctionState& state, int stage)
{
    return WordReadsTexture(state.stageColorCombiner[stage]) || WordReadsTexture(state.stageAlphaCombiner[stage]);
}

void WriteCombinerArgumentMetal(std::ostringstream& out, int stage, int targetType, int operand, int source)
{
    WriteFixedFunctionCombinerArgument(out, kMetalSyntax, stage, targetType, operand, source);
}

void WriteCombinerMetal(std::ostringstream& out, int stage, uint32_t combiner, int target)
{
    WriteFixedFunctionCombiner(out, kMetalSyntax, stage, combiner, target);
}

void GenerateFixedFunctionVertexSource(std::ostringstream& o, const FixedFunctionState& state)
{
    const uint8_t flags = state.flags;
    const bool lighting = (flags & FixedFunctionState::kFlagLighting) != 0;
    const bool noColor = (flags & 0x31) == 1;
    const bool normals = (flags & FixedFunctionState::kFlagHasNormals) != 0;
    const int stages = StageCount(state);

    o << "struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(" << 0 << ")]];\n";
    int attribute = 1;
    if ((flags & FixedFunctionState::kFlagNoVertexColor) == 0 && !noColor)
        o << "\tfloat4 color [[attribute(" << attribute++ << ")]];\n";
    if (normals)
        o << "\tfloat3 normal [[attribute(" << attribute++ << ")]];\n";
    for (int i = 0; i < stages; ++i)
    {
        if (FixedFunctionStageUsesTexture(state, i))
            o << "\t" << CoordType(state, i) << " texcoord" << i << " [[attribute(" << attribute++ << ")]];\n";
    }
    o << "};\n";

    o << "struct ffpMtlVProgOutput\n{\n\tfloat4\tscreen_pos [[position]];\n\tfloat4\tv_color;\n";
    for (int i = 0; i < stages; ++i)
    {
        if (FixedFunctionStageUsesTexture(state, i))
            o << "\t" << CoordType(state, i) << " texcoord" << i << ";\n";
    }
    if (state.fogMode > 0)
        o << "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    o << "\tfloat\tpoint_sz [[point_size]];\n};\n\n";

    o << "struct LightSourceParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tposition;\n\tfloat4\tatten;\n"
         "\tfloat3\tspotDirection;\n};\n"
         "struct MaterialParameters\n{\n\tfloat4\tdiffuse;\n\tfloat4\tspecular;\n\tfloat\tshininess;\n};\n\n";

    if (lighting)
    {
        o << "float3 direction(float4 from, float4 to);\n"
             "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, "
             "MaterialParameters mat);\n"
             "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat);\n"
             "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
             "MaterialParameters mat);\n"
             "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
             "MaterialParameters mat);\n"
             "float3 direction(float4 from, float4 to)\n{\n"
             "\treturn (to.xyz * from.w - from.xyz * to.w);\n}\n\n"
             "float3 computeLighting(LightSourceParameters light, float3 dirToLight, float3 eyeNormal, "
             "MaterialParameters mat)\n{\n"
             "\tfloat NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
             "\tfloat3 color = NdotL * mat.diffuse.rgb * light.diffuse.rgb;\n";
        if (flags & FixedFunctionState::kFlagSpecular)
        {
            o << "\tif (NdotL > 0.0)\n\t{\n"
                 "\t\tfloat3 h = normalize(dirToLight + float3(0.0, 0.0, 1.0));\n"
                 "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                 "\t\tcolor += pow(HdotN, mat.shininess) * mat.specular.rgb * light.diffuse.rgb;\n"
                 "    }\n";
        }
        const char* pointHead =
            "    float3 dirToLight = direction(eyePosition, light.position);\n"
            "    float distSqr = dot(dirToLight, dirToLight);\n"
            "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
            "    dirToLight *= rsqrt(distSqr);\n";
        o << "\treturn color;\n}\n\n"
             "float3 computeDirLight(LightSourceParameters light, float3 eyeNormal, MaterialParameters mat)\n{\n"
             "    float3 dirToLight = light.position.xyz;\n"
             "    return clamp(computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n"
             "float3 computePointLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
             "MaterialParameters mat)\n{\n"
          << pointHead
          << "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n\n"
             "float3 computeSpotLight(LightSourceParameters light, float4 eyePosition, float3 eyeNormal, "
             "MaterialParameters mat)\n{\n"
          << pointHead
          << "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
             "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
             "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
             "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, mat), 0.0, 1.0);\n}\n";
    }

    o << "struct ffpMtlVProgUniform\n{\n";
    for (const FixedFunctionMetalMember& m : kVertexMembers)
        o << "\t" << m.type << "\t" << m.member << ";\n";
    o << "};\n";

    o << "vertex ffpMtlVProgOutput ffpMtlVProgMain(ffpMtlVProgInput mtl_i [[stage_in]], constant "
         "ffpMtlVProgUniform& mtl_u [[buffer(0)]])\n{\n"
         "\tffpMtlVProgOutput mtl_o;\n"
         "\tmtl_o.screen_pos = mtl_u.mvp * mtl_i.pos;\n"
         "\tmtl_o.point_sz = 1.0f;\n";
    for (int i = 0; i < stages; ++i)
    {
        if (!FixedFunctionStageUsesTexture(state, i))
            continue;
        o << "\tmtl_o.texcoord" << i << " = mtl_i.texcoord" << i;
        if (state.cubeStageMask & (1u << i))
            o << ";\n";
        else
            o << " * mtl_u.textureST" << i << ".xy + mtl_u.textureST" << i << ".zw;\n";
    }
    if (!noColor)
    {
        if (flags & FixedFunctionState::kFlagNoVertexColor)
            o << "\tfloat4 vertexColor = mtl_u.ff_color;\n";
        else
            o << "\tfloat4 vertexColor = mtl_i.color;\n";
    }
    if (lighting)
    {
        const bool ambDif = (flags & FixedFunctionState::kFlagColorMaterialAmbientDiffuse) != 0;
        const char* dif = ambDif ? "vertexColor" : "mtl_u.mat_diffuse";
        const char* amb = ambDif ? "vertexColor" : "mtl_u.mat_ambient";
        const char* emi =
            (flags & FixedFunctionState::kFlagColorMaterialEmission) ? "vertexColor" : "mtl_u.mat_emission";
        o << "\tfloat3 color = " << emi << ".rgb + " << amb << ".rgb * mtl_u.lightmodel_ambient.rgb;\n";
        if (state.lightCount > 0 && normals)
        {
            o << "\tMaterialParameters mat;\n"
              << "\tmat.diffuse = " << dif << ";\n"
              << "\tmat.specular = mtl_u.mat_specular;\n"
                 "\tmat.shininess = mtl_u.mat_shininess.x;\n"
                 "\tfloat3 eyeNormal = normalize(mtl_u.normalMatrix * float4(mtl_i.normal, 0.0f)).xyz;\n";
            if ((flags & FixedFunctionState::kFlagDirectionalLightsOnly) == 0)
                o << "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n";
            const int lights = state.lightCount < 8 ? state.lightCount : 8;
            for (int i = 0; i < lights; ++i)
            {
                o << "\tLightSourceParameters light" << i << ";\n"
                  << "\tlight" << i << ".diffuse = mtl_u.light" << i << "Diffuse;\n"
                  << "\tlight" << i << ".position = mtl_u.light" << i << "Position;\n"
                  << "\tlight" << i << ".spotDirection = mtl_u.light" << i << "SpotDirection.xyz;\n"
                  << "\tlight" << i << ".atten = mtl_u.light" << i << "Atten;\n";
                const int type = state.GetLightType(i);
                if (type == 0)
                    o << "\tcolor += computeSpotLight(light" << i << ", eyePosition, eyeNormal, mat);\n";
                else if (type == 1)
                    o << "\tcolor += computeDirLight(light" << i << ", eyeNormal, mat);\n";
                else
                    o << "\tcolor += computePointLight(light" << i << ", eyePosition, eyeNormal, mat);\n";
            }
        }
        o << "    float alpha = " << dif << ".a;\n"
          << "    mtl_o.v_color = float4(color, alpha);\n";
    }
    else
        o << "    mtl_o.v_color = vertexColor;\n";

    switch (state.fogMode)
    {
        case 3:
            o << "\tfloat _patchFog = mtl_u.fogParams.x * mtl_o.screen_pos.z;\n"
                 "\t_patchFog = _patchFog * _patchFog;\n"
                 "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
            break;
        case 2:
            o << "\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n"
                 "\tmtl_o.fogVar = float4(clamp (exp2(-_patchFog), 0.0, 1.0));\n";
            break;
        case 1:
            o << "\tmtl_o.fogVar = float4(clamp (mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w, 0.0, "
                 "1.0));\n";
            break;
        default:
            break;
    }
    if (state.fogMode >= 1 && state.fogMode <= 3)
        o << "\tmtl_o.fogVar.a = 1.0;\n"
             "\tmtl_o.fogColorPreMul = mtl_u.fogColor * (float4(1.0)-mtl_o.fogVar);\n";
    o << "\treturn mtl_o;\n};\n";
}

void GenerateFixedFunctionFragmentSource(std::ostringstream& o, const FixedFunctionState& state)
{
    const int stages = StageCount(state);
    o << "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n";
    for (int i = 0; i < stages; ++i)
    {
        if (FixedFunctionStageUsesTexture(state, i))
            o << "\t" << CoordType(state, i) << " texcoord" << i << ";\n";
    }
    if (state.fogMode > 0)
        o << "    float4 fogColorPreMul;\n    float4 fogVar;\n";
    o << "};\n";
    o << "struct ffpMtlFShaderOutput\n{\n\tfloat4 fragData0 [[color(0)]];\n};\n";
    o << "struct ffpMtlFShaderUniform\n{\n";
    for (const FixedFunctionMetalMember& m : kFragmentMembers)
        o << "\t" << m.type << "\t" << m.member << ";\n";
    o << "};\n";
    o << "fragment ffpMtlFShaderOutput ffpMtlFShaderMain(\n\tffpMtlFShaderInput mtl_i [[stage_in]],\n";
    for (int i = 0; i < stages; ++i)
    {
        o << "\t" << ((state.cubeStageMask & (1u << i)) ? "texturecube<float>" : "texture2d<float>") << " tex" << i
          << " [[texture(" << i << ")]], sampler smp" << i << " [[sampler(" << i << ")]],\n";
    }
    o << "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n"
         "\tffpMtlFShaderOutput mtl_o;\n"
         "    float4 color = mtl_i.v_color;\n";
    for (int i = 0; i < stages; ++i)
    {
        o << "    {\n        /* Combiner " << i << " */\n";
        if (FixedFunctionStageUsesTexture(state, i))
            o << "\t\tfloat4 texture = tex" << i << ".sample(smp" << i << ", mtl_i.texcoord" << i << ");\n";
        o << "\t\tfloat4 prev = " << (i == 0 ? "mtl_i.v_color" : "color") << ";\n\t\t(void)prev;\n";
        if (state.stageColorCombiner[i] == state.stageAlphaCombiner[i])
            WriteCombinerMetal(o, i, state.stageColorCombiner[i], 0);
        else
        {
            WriteCombinerMetal(o, i, state.stageColorCombiner[i], 1);
            WriteCombinerMetal(o, i, state.stageAlphaCombiner[i], 2);
        }
        o << "    }\n";
    }
    if (state.fogMode > 0)
        o << "\tcolor = color * mtl_i.fogVar + mtl_i.fogColorPreMul;\n";
    static const char* const kFailOps[8] = {nullptr, nullptr, " >= ", " != ", " > ", " <= ", " == ", " < "};
    const int func = state.alphaTestFunc;
    if (func == 1)
        o << "        discard_fragment();\n";
    else if (func >= 2 && func <= 7)
        o << "    if(color.a" << kFailOps[func] << "mtl_u.alphaTestReference.a)\n"
          << "        discard_fragment();\n";
    o << "\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n";
}

std::string GenerateFixedFunctionMetalLibrary(const FixedFunctionState& state)
{
    std::ostringstream o;
    o << "#include <metal_stdlib>\n"
         "using namespace metal;\n"
         "\n\n/* Vertex Program */\n\n";
    GenerateFixedFunctionVertexSource(o, state);
    o << "\n\n/* Fragment Shader */\n\n";
    GenerateFixedFunctionFragmentSource(o, state);
    return o.str();
}

std::string GenerateFixedFunctionMetalVertex(const FixedFunctionState& state)
{
    std::ostringstream o;
    o << "#include <metal_stdlib>\nusing namespace metal;\n";
    GenerateFixedFunctionVertexSource(o, state);
    return o.str();
}

std::string GenerateFixedFunctionMetalFragment(const FixedFunctionState& state)
{
    std::ostringstream o;
    o << "#include <metal_stdlib>\nusing namespace metal;\n";
    GenerateFixedFunctionFragmentSource(o, state);
    return o.str();
}

void BuildFixedFunctionMetalParameters(GpuProgramParameters& vertex, GpuProgramParameters& fragment)
{
    // Vector and matrix types: 0 is float in the parameter lists.
    vertex.m_ConstantBuffers.clear();
    const int vertexBlock = vertex.AddConstantBuffer("ffpMtlVProgUniform", kFixedFunctionMetalVertexUniformSize);
    int offset = 0;
    for (const FixedFunctionMetalMember& m : kVertexMembers)
    {
        if (m.type[6] == 'x')
        {
            vertex.AddMatrixParam(offset, 0, m.builtin, 4, 4, vertexBlock, nullptr);
            offset += 64;
        }
        else
        {
            vertex.AddVectorParam(offset, 0, 4, m.builtin, vertexBlock, nullptr);
            offset += 16;
        }
    }
    vertex.MakeReady();

    fragment.m_ConstantBuffers.clear();
    const int fragmentBlock = fragment.AddConstantBuffer("ffpMtlFShaderUniform", kFixedFunctionMetalVertexUniformSize);
    offset = 0;
    for (const FixedFunctionMetalMember& m : kFragmentMembers)
    {
        fragment.AddVectorParam(offset, 0, 4, m.builtin, fragmentBlock, nullptr);
        offset += 16;
    }
    fragment.MakeReady();
}
