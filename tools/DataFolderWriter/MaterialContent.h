#pragma once

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// An entry of "shaders": a shader whose text a file beside the asset file
// holds, for the materials that name it.
MadeAsset MakeShaderAsset(const AssetContext& context);
// An entry of "materials": a material with a listed shader (by name) or the
// shader of a file beside the asset file (its companion), and optionally a
// texture ("_MainTex", with its tiling) and a colour ("_Color").
MadeAsset MakeMaterialAsset(const AssetContext& context);
}  // namespace ContentWriter
