#pragma once

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// An entry of "textures": a procedural picture.
MadeAsset MakeTextureAsset(const AssetContext& context);
}  // namespace ContentWriter
