#pragma once

// Terrains: a heightmap from noise, splat layers blended by slope and noise,
// grass details and trees of generated prototypes, written as one terrain
// asset with its alphamaps, grass texture and tree prefabs beside it.
#include <cstddef>

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// The terrain's shaders by the names the terrain engine looks up, with their
// built-in resource files: the main data's shader map lists them. The
// trees' own shader is not among them: its materials name it, and it is
// parsed as they load, once the map can resolve its billboard shader.
struct TerrainShader
{
    const char* name;
    const char* resource;
};
extern const TerrainShader kTerrainShaders[];
extern const size_t kTerrainShaderCount;

// The built-in shader the generated trees' materials use.
extern const char kTreeShaderResource[];

// An entry of "terrains".
MadeAsset MakeTerrainAsset(const AssetContext& context);
}  // namespace ContentWriter
