/*
 * Looks up by name the indices of the built-in vectors that fixed-function emulation fills, and
 * hands callers of the getter one shared table; the lookup runs at the getter's first call, not at
 * program start.
 */
#include "Runtime/GfxDevice/FixedFunctionValues.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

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
    // A local static is constructed once even when threads race here, and the reference stays
    // valid until exit.
    static const FixedFunctionBuiltinIndices s_Indices;
    return s_Indices;
}
