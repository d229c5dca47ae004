#include "tools/DataFolderWriter/AssetKinds.h"

#include "tools/DataFolderWriter/AnimationContent.h"
#include "tools/DataFolderWriter/MaterialContent.h"
#include "tools/DataFolderWriter/MeshContent.h"
#include "tools/DataFolderWriter/TextureContent.h"
#include "tools/DataFolderWriter/UIContent.h"

namespace ContentWriter
{
const AssetKind kAssetKinds[] = {
    {"meshes", MakeMeshAsset},
    {"textures", MakeTextureAsset},
    {"animatorControllers", MakeAnimatorControllerAsset},
    {"materials", MakeMaterialAsset},
    {"sprites", MakeSpriteAsset},
};
const size_t kAssetKindCount = sizeof(kAssetKinds) / sizeof(kAssetKinds[0]);
}  // namespace ContentWriter
