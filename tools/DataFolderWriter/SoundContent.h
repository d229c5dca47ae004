#pragma once

// Sounds: clips synthesised by the writer (footsteps, a shot, a hit, a
// pick-up, crafting, an animal, wind), encoded as Ogg Vorbis and written as
// files of their own in the data folder, which the clips name.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/DataFolderWriter/AssetKinds.h"

namespace ContentWriter
{
// The synthesised samples of a kind of sound (mono, at the given rate, from
// -1 to 1); empty for a kind there is none of.
std::vector<float> SynthesiseSound(const std::string& kind, float seconds, int rate, uint32_t seed);

// An entry of "sounds".
MadeAsset MakeSoundAsset(const AssetContext& context);
}  // namespace ContentWriter
