#include "Runtime/GfxDevice/FixedFunctionValues.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TexEnv.h"

FixedFunctionBuiltinIndices::FixedFunctionBuiltinIndices()
{
    FindBuiltinVector("_glesFFColor", &ffColor);
    FindBuiltinVector("_glesTextureEnvColor0", &textureEnvColor0);
    FindBuiltinVector("_glesTextureST0", &textureST0);
    FindBuiltinVector("_glesFrontMaterial.emission", &emission);
    FindBuiltinVector("_glesFrontMaterial.ambient", &ambient);
    FindBuiltinVector("_glesFrontMaterial.diffuse", &diffuse);
    FindBuiltinVector("_glesFrontMaterial.specular", &specular);
    FindBuiltinVector("_glesFrontMaterial.shininess", &shininess);
    FindBuiltinVector("_glesAlphaTestReference", &alphaRef);
    FindBuiltinVector("_glesFogColor", &fogColor);
    FindBuiltinVector("_glesFogParams", &fogParams);
    FindBuiltinVector("_glesLightColor0", &lightColor0);
    FindBuiltinVector("glstate_lightmodel_ambient", &lightModelAmbient);
}

const FixedFunctionBuiltinIndices& GetFixedFunctionBuiltinIndices()
{
    static const FixedFunctionBuiltinIndices s_Indices;
    return s_Indices;
}

float (*ResolveTextureCombinerValues(const TextureCombinerDescription* stages, int blockStages, int resolvedStages,
                                     const Shadrel::PropertySheet* sheet, const void* passParameters,
                                     std::vector<uint8_t>& block))[4]
{
    // The pass parameters are the shader global state the pass draws with.
    const Shadrel::PropertySheet* globals =
        passParameters != nullptr ? &static_cast<const ShaderGlobalState*>(passParameters)->globalProperties : nullptr;
    block.assign(size_t(blockStages) * 48, 0);
    Shadrel::TextureBinding* bindings = reinterpret_cast<Shadrel::TextureBinding*>(block.data());
    float(*colors)[4] = reinterpret_cast<float(*)[4]>(block.data() + size_t(blockStages) * 16);
    float(*vectors)[4] = colors + blockStages;
    for (int i = 0; i < resolvedStages && i < blockStages; ++i)
    {
        const TextureCombinerDescription& stage = stages[i];
        int kind = 0;
        const Shadrel::TexEnv* env = Shadrel::PropertySheet::FindTextureSource(sheet, globals, stage.textureProperty,
                                                                               Shadrel::kTexDimAny, &kind);
        vectors[i][0] = 1.0f;
        vectors[i][1] = 1.0f;
        if (env != nullptr)
        {
            // A slot without a texture binds the default of its declared
            // dimension, as the slot's own binding would.
            TextureID id = env->effectiveTextureID;
            int dimension = env->dimension;
            if (id == 0)
            {
                id = Shadrel::GetDefaultTextureIDForDimensionSlot(env->declaredDimension);
                if (dimension == Shadrel::kTexDimNone || dimension == Shadrel::kTexDimAny)
                    dimension = Shadrel::kTexDim2D;
            }
            bindings[i].textureID = id;
            bindings[i].mipBias = env->mipBias;
            bindings[i].flags = uint8_t(dimension & 0x0F);
            vectors[i][0] = env->scale[0] * env->uvScale[0];
            vectors[i][1] = env->scale[1] * env->uvScale[1];
            vectors[i][2] = env->offset[0];
            vectors[i][3] = env->offset[1];
        }
        if (stage.colorVectorProperty != -1)
        {
            const float* v = Shadrel::PropertySheet::FindVectorSource(sheet, globals, stage.colorVectorProperty, &kind);
            if (v != nullptr)
                std::memcpy(colors[i], v, sizeof(colors[i]));
            continue;
        }
        for (int c = 0; c < 4; ++c)
        {
            const TextureCombinerDescription::ColorComponent& component = stage.color[c];
            if (component.floatProperty == -1)
                colors[i][c] = component.value;
            else
            {
                const float* f =
                    Shadrel::PropertySheet::FindFloatSource(sheet, globals, component.floatProperty, &kind);
                colors[i][c] = f != nullptr ? *f : 0.0f;
            }
        }
    }
    return colors;
}
