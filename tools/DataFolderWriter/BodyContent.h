#pragma once

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// An entry of "bodyParts": a part of a character's body (torso, head, limb)
// of one of the mesh shapes, placed so that its "joint" (a point of the
// shape, from its centre) sits at its object's origin: the part's object
// stands at the joint, and a clip that turns the object swings the part
// about it as a limb swings about its hip or shoulder.
MadeAsset MakeBodyPartAsset(const AssetContext& context);
}  // namespace ContentWriter
