#pragma once

// What the devices' fixed-function emulations share: the built-in vectors
// they publish, and the texture-stage values a pass resolves from its sheets.

#include <cstdint>
#include <vector>

struct TextureCombinerDescription;
namespace Shadrel
{
class PropertySheet;
}

// Indices of the built-in vectors the emulation fills, found by name once.
struct FixedFunctionBuiltinIndices
{
    int ffColor, textureEnvColor0, textureST0, emission, ambient, diffuse, specular, shininess, alphaRef, fogColor,
        fogParams, lightColor0, lightModelAmbient;
    FixedFunctionBuiltinIndices();
};
const FixedFunctionBuiltinIndices& GetFixedFunctionBuiltinIndices();

// Fills block with blockStages texture bindings, then as many colours, then
// as many scale-and-offset vectors (16 bytes each: the layout the threaded
// client records and SetTextureCombinersThreadable reads), resolving the
// first resolvedStages stages against the sheet and the pass's globals.
// Returns the start of the colours.
float (*ResolveTextureCombinerValues(const TextureCombinerDescription* stages, int blockStages, int resolvedStages,
                                     const Shadrel::PropertySheet* sheet, const void* passParameters,
                                     std::vector<uint8_t>& block))[4];
