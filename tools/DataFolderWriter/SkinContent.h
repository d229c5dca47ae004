#pragma once

#include "Runtime/Math/ColorRGBA.h"
#include "tools/DataFolderWriter/AssetKinds.h"

class Texture2D;

namespace ContentWriter
{
// The colours of a generated control image: a rim of `rimWidth` pixels, a
// lighter line under its top edge, the fill, and for a toggle that is on a
// mark in the middle.
struct FrameLook
{
    ColorRGBA32 rim;
    ColorRGBA32 fill;
    bool marked;
};

// A nine-slice frame image of that size.
Texture2D* MakeFrameTexture(int width, int height, const FrameLook& look, int rimWidth);

// An entry of "skins": an immediate-mode GUI skin whose buttons, boxes,
// toggles, text fields, sliders, scroll bars and windows draw generated
// frames for their normal, hover, active and focused states, its text in
// the entry's colours.
MadeAsset MakeSkinAsset(const AssetContext& context);
}  // namespace ContentWriter
