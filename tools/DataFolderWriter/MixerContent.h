#pragma once

// Mixers: a tree of groups, each at a volume in decibels, which the game's
// audio sources play into. Written as the mixer asset with its groups and
// its one snapshot, and the constant the mixer runtime builds from.
#include <string>

#include "tools/DataFolderWriter/AssetKinds.h"

class AudioMixerGroup;

namespace ContentWriter
{
// An entry of "mixers".
MadeAsset MakeMixerAsset(const AssetContext& context);

// The group of that name in a mixer this kind made; null when the object is
// not such a mixer or has no group of the name.
AudioMixerGroup* FindMixerGroup(Object* mixer, const std::string& groupName);
}  // namespace ContentWriter
