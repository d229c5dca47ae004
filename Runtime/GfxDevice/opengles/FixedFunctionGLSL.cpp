#include "Runtime/GfxDevice/opengles/FixedFunctionGLSL.h"

#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
int s_TransformBlockOverride = -1;

bool UseTransformBlock()
{
    if (s_TransformBlockOverride >= 0)
        return s_TransformBlockOverride != 0;
    return GetGraphicsCapsGLES().ffTransformsInUniformBuffer != 0;
}

const CombinerSyntax kGlslSyntax = {
    {"vec4", "vec3", "float"}, "vec4(1.0) - ", "_glesTextureEnvColor", "v_color", "vec4(1.0)"};

// The comparison under which a fragment fails the alpha test, by function.
const char* AlphaFailOperator(int function)
{
    switch (function)
    {
        case 2:
            return ">=";
        case 3:
            return "!=";
        case 4:
            return ">";
        case 5:
            return "<=";
        case 6:
            return "==";
        case 7:
            return "<";
        default:
            return nullptr;
    }
}
}  // namespace

void SetFixedFunctionTransformBlockOverrideGLSL(int useBlock)
{
    s_TransformBlockOverride = useBlock;
}

void WriteCombinerArgumentGLSL(std::ostringstream& out, int stage, int targetType, int operand, int source)
{
    WriteFixedFunctionCombinerArgument(out, kGlslSyntax, stage, targetType, operand, source);
}

void WriteCombinerGLSL(std::ostringstream& out, int stage, uint32_t combiner, int target)
{
    WriteFixedFunctionCombiner(out, kGlslSyntax, stage, combiner, target);
}

std::string GenerateFixedFunctionVertexGLSL(const FixedFunctionState& state, int languageVersion)
{
    const bool v300 = languageVersion >= 300;
    const char* in = v300 ? "in " : "attribute ";
    const char* outKw = v300 ? "out " : "varying ";
    const bool lighting = (state.flags & FixedFunctionState::kFlagLighting) != 0;
    const bool eye =
        lighting && state.lightCount > 0 && (state.flags & FixedFunctionState::kFlagDirectionalLightsOnly) == 0;
    const bool block = UseTransformBlock();
    const int stages = state.stageCount < 4 ? int(state.stageCount) : 4;

    std::ostringstream o;
    if (v300)
        o << "#version " << languageVersion << " es\n";
    if (block)
        o << "uniform _ffTransform {\n";
    const char* uniformKw = block ? " " : "uniform ";
    o << "    " << uniformKw << "highp mat4 glstate_matrix_mvp;\n";
    if (eye)
        o << "    " << uniformKw << "highp mat4 glstate_matrix_modelview0;\n";
    if (block)
        o << "};\n";
    o << in << "highp vec4 _glesVertex;\n" << in << "mediump vec3 _glesNormal;\n";
    if (state.flags & FixedFunctionState::kFlagNoVertexColor)
        o << "uniform lowp vec4 _glesFFColor;\n";
    else
        o << in << "lowp vec4 _glesColor;\n";
    o << outKw << "lowp vec4 v_color;\n";
    if (state.fogMode > 0)
    {
        o << "uniform highp vec4 _glesFogParams;\n"
          << "uniform lowp vec4 _glesFogColor;\n"
          << outKw << "lowp vec4 _glesFogColorPreMul;\n"
          << outKw << "lowp vec4 _glesFogVar;\n";
    }
    for (int i = 0; i < stages; ++i)
    {
        o << in << "mediump vec4 _glesMultiTexCoord" << i << ";\n";
        o << "uniform highp vec4 _glesTextureST" << i << ";\n";
        if (state.cubeStageMask & (1u << i))
            o << outKw << "highp vec3 v_texCoord" << i << ";\n";
        else
            o << outKw << "mediump vec2 v_texCoord" << i << ";\n";
    }

    const bool ambDif = (state.flags & FixedFunctionState::kFlagColorMaterialAmbientDiffuse) != 0;
    const char* amb = ambDif ? "vertexColor" : "_glesFrontMaterial.ambient";
    const char* dif = ambDif ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const char* emi =
        (state.flags & FixedFunctionState::kFlagColorMaterialEmission) ? "vertexColor" : "_glesFrontMaterial.emission";

    if (lighting)
    {
        o << "struct LightModelParameters {\n"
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
             "uniform MaterialParameters _glesFrontMaterial;\n";
        if (state.lightCount > 0)
        {
            o << "struct LightSourceParameters {\n"
                 "    vec4 diffuse;\n"
                 "    vec4 position;\n"
                 "    vec3 spotDirection;\n"
                 "    vec4 atten;\n"
                 "};\n"
                 "uniform vec4 glstate_lightmodel_ambient;\n";
            for (int i = 0; i < 8; ++i)
            {
                o << "uniform vec4 _glesLightColor" << i << ";\n"
                  << "uniform vec4 vantu_LightPosition" << i << ";\n"
                  << "uniform vec4 vantu_SpotDirection" << i << ";\n"
                  << "uniform vec4 vantu_LightAtten" << i << ";\n";
            }
            o << "uniform mat3 _glesNormalMatrix;\n"
                 "\nvec3 direction(vec4 from, vec4 to)\n"
                 "{\n"
                 "    return (to.xyz * from.w - from.xyz * to.w);\n"
                 "}\n"
                 "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 "
                 "vertexColor)\n"
                 "{\n"
                 "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n"
              << "    vec3 color = NdotL * " << dif << ".rgb * light.diffuse.rgb;\n";
            if (state.flags & FixedFunctionState::kFlagSpecular)
            {
                o << "    if (NdotL > 0.0)\n"
                     "    {\n"
                     "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n"
                     "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"
                     "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * "
                     "light.diffuse.rgb;\n"
                     "    }\n";
            }
            const char* pointHead =
                "    vec3 dirToLight = direction(eyePosition, light.position);\n"
                "    float distSqr = dot(dirToLight, dirToLight);\n"
                "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                "    dirToLight *= inversesqrt(distSqr);\n";
            o << "    return color;\n"
                 "}\n"
                 "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n"
                 "{\n"
                 "    vec3 dirToLight = light.position.xyz;\n"
                 "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
                 "}\n"
                 "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 "
                 "vertexColor)\n"
                 "{\n"
              << pointHead
              << "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n"
                 "}\n"
                 "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 "
                 "vertexColor)\n"
                 "{\n"
              << pointHead
              << "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n"
                 "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n"
                 "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n"
                 "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, "
                 "1.0);\n"
                 "}\n";
        }
    }

    o << "\nvoid main()\n"
         "{\n"
         "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
         "    gl_PointSize = 1.0;\n";
    if (state.flags & FixedFunctionState::kFlagNoVertexColor)
        o << "    vec4 vertexColor = _glesFFColor;\n";
    else
        o << "    vec4 vertexColor = _glesColor;\n";
    if (eye)
        o << "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n";
    for (int i = 0; i < stages; ++i)
    {
        if (state.cubeStageMask & (1u << i))
            o << "    v_texCoord" << i << " = _glesMultiTexCoord" << i << ".xyz;\n";
        else
            o << "    v_texCoord" << i << " = _glesMultiTexCoord" << i << ".xy * _glesTextureST" << i
              << ".xy + _glesTextureST" << i << ".zw;\n";
    }
    const char* fogVar = "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
    const char* preMul = "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    switch (state.fogMode)
    {
        case 3:
            o << "    float _patchFog = _glesFogParams.x * gl_Position.z;\n"
                 "    _patchFog = _patchFog * _patchFog;\n"
              << fogVar << preMul;
            break;
        case 2:
            o << "    float _patchFog = _glesFogParams.y * gl_Position.z;\n" << fogVar << preMul;
            break;
        case 1:
            o << "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); "
                 "_glesFogVar.a = 1.0;\n"
              << preMul;
            break;
        default:
            break;
    }
    if (lighting)
    {
        o << "    vec3 color        = " << emi << ".rgb + " << amb << ".rgb * _glesLightModel.ambient.rgb;\n";
        if (state.lightCount > 0)
        {
            o << "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            const int lights = state.lightCount < 8 ? state.lightCount : 8;
            for (int i = 0; i < lights; ++i)
            {
                o << "    LightSourceParameters light" << i << ";\n"
                  << "    light" << i << ".diffuse = _glesLightColor" << i << ";\n"
                  << "    light" << i << ".position = vantu_LightPosition" << i << ";\n"
                  << "    light" << i << ".spotDirection = vantu_SpotDirection" << i << ".xyz;\n"
                  << "    light" << i << ".atten = vantu_LightAtten" << i << ";\n";
                const int type = state.GetLightType(i);
                if (type == 0)
                    o << "    color += computeSpotLight(light" << i << ", eyePosition, eyeNormal, vertexColor);\n";
                else if (type == 1)
                    o << "    color += computeDirLight(light" << i << ", eyeNormal, vertexColor);\n";
                else
                    o << "    color += computePointLight(light" << i << ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        o << "    float alpha = " << dif << ".a;\n"
          << "    v_color = vec4(color, alpha);\n";
    }
    else
        o << "    v_color = vertexColor;\n";
    o << "}\n";
    return o.str();
}

std::string GenerateFixedFunctionFragmentGLSL(const FixedFunctionState& state, int languageVersion)
{
    const bool v300 = languageVersion >= 300;
    const char* in = v300 ? "in " : "varying ";
    const char* target = v300 ? "_glesFragColor" : "gl_FragColor";
    const bool test = state.alphaTestFunc != 0 && state.alphaTestFunc != 8;
    const int stages = state.stageCount < 4 ? int(state.stageCount) : 4;

    std::ostringstream o;
    if (v300)
        o << "#version " << languageVersion << " es\n";
    o << in << "lowp vec4 v_color;\n";
    if (test)
        o << "uniform lowp float _glesAlphaTestReference;\n";
    if (state.fogMode > 0)
        o << in << "lowp vec4 _glesFogColorPreMul;\n" << in << "lowp vec4 _glesFogVar;\n";
    for (int i = 0; i < stages; ++i)
    {
        if (state.cubeStageMask & (1u << i))
            o << in << "highp vec3 v_texCoord" << i << ";\n"
              << "uniform samplerCube u_sampler" << i << ";\n";
        else
            o << in << "mediump vec2 v_texCoord" << i << ";\n"
              << "uniform sampler2D u_sampler" << i << ";\n";
        o << "uniform lowp vec4 _glesTextureEnvColor" << i << ";\n";
    }
    if (v300)
        o << "out lowp vec4 _glesFragColor;\n";
    o << "\nvoid main()\n"
         "{\n"
         "    lowp vec4 color = v_color;\n";
    for (int i = 0; i < stages; ++i)
    {
        const bool cube = (state.cubeStageMask & (1u << i)) != 0;
        const char* sample = v300 ? "texture" : (cube ? "textureCube" : "texture2D");
        o << "    {\n        /* Combiner " << i << " */\n"
          << "        lowp vec4 texture = " << sample << "(u_sampler" << i << ", v_texCoord" << i << ");\n"
          << "        lowp vec4 prev = " << (i == 0 ? "v_color" : "color") << ";\n";
        if (state.stageColorCombiner[i] == state.stageAlphaCombiner[i])
            WriteCombinerGLSL(o, i, state.stageColorCombiner[i], 0);
        else
        {
            WriteCombinerGLSL(o, i, state.stageColorCombiner[i], 1);
            WriteCombinerGLSL(o, i, state.stageAlphaCombiner[i], 2);
        }
        o << "    }\n";
    }
    if (state.fogMode > 0)
        o << "    " << target << " = color * _glesFogVar + _glesFogColorPreMul;\n";
    else
        o << "    " << target << " = color;\n";
    if (test)
    {
        if (const char* op = AlphaFailOperator(state.alphaTestFunc))
            o << "    if (color.a " << op << "_glesAlphaTestReference)\n";
        o << "        discard;\n";
    }
    o << "}\n";
    return o.str();
}
