/*
 * Ties the list keys an asset file may use to the functions that make their entries, in the order
 * ReadAssets works through them.
 */
#include "tools/DataFolderWriter/AssetKinds.h"

#include "tools/DataFolderWriter/AnimationContent.h"
#include "tools/DataFolderWriter/BodyContent.h"
#include "tools/DataFolderWriter/MaterialContent.h"
#include "tools/DataFolderWriter/MeshContent.h"
#include "tools/DataFolderWriter/MixerContent.h"
#include "tools/DataFolderWriter/SkinContent.h"
#include "tools/DataFolderWriter/SoundContent.h"
#include "tools/DataFolderWriter/TerrainContent.h"
#include "tools/DataFolderWriter/TextureContent.h"
#include "tools/DataFolderWriter/UIContent.h"

namespace ContentWriter
{
// Row order is lookup order: an entry finds assets made by rows above it, by earlier entries of
// its own list or by asset files read before, so a kind that names another must stand below it.
const AssetKind kAssetKinds[] = {
    {"meshes", MakeMeshAsset},
    {"bodyParts", MakeBodyPartAsset},
    {"textures", MakeTextureAsset},
    {"animatorControllers", MakeAnimatorControllerAsset},
    {"shaders", MakeShaderAsset},
    {"materials", MakeMaterialAsset},
    {"sprites", MakeSpriteAsset},
    {"terrains", MakeTerrainAsset},
    {"sounds", MakeSoundAsset},
    {"mixers", MakeMixerAsset},
    {"skins", MakeSkinAsset},
};
// Counted here, where the array's bound is known: the header declares the array without one, so
// sizeof could not be used on it there.
const size_t kAssetKindCount = sizeof(kAssetKinds) / sizeof(kAssetKinds[0]);
}  // namespace ContentWriter
