#pragma once

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// An entry of "materials": a material with the shader whose text a file
// beside the asset file holds; the shader is its companion.
MadeAsset MakeMaterialAsset(const AssetContext& context);
}  // namespace ContentWriter
