#pragma once

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// An entry of "animatorControllers": parameters, states and their clips;
// the clips are the controller's companions.
MadeAsset MakeAnimatorControllerAsset(const AssetContext& context);
}  // namespace ContentWriter
