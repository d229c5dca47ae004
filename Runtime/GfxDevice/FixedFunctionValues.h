#pragma once

// What the devices' fixed-function emulations share: the built-in vectors
// they publish (the texture-stage values come from
// ResolveTextureCombinerStages in FixedFunctionState.h).

// Indices of the built-in vectors the emulation fills, found by name once.
struct FixedFunctionBuiltinIndices
{
    int ffColor, textureEnvColor0, textureST0, emission, ambient, diffuse, specular, shininess, alphaRef, fogColor,
        fogParams, lightColor0, lightModelAmbient;
    FixedFunctionBuiltinIndices();
};
const FixedFunctionBuiltinIndices& GetFixedFunctionBuiltinIndices();
