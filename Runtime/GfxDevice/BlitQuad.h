#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The unit quad of full-screen blits, drawn in immediate mode over 0..1 at
// depth 0.1; flipped, the v range runs top to bottom.
void DrawBlitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float uMax, float vMax);
