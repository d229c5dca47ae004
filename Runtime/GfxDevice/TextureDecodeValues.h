#pragma once

#include "Runtime/Math/Vector4.h"

// The "_HDR" decode vector of a texture: how a shader turns its stored values
// into colours. Plain textures decode to (multiplier, 1, 0, 0); encoded HDR
// usage modes scale by the multiplier raised for linear colour space.
Vector4f GetTextureDecodeValues(int usageMode, int colorSpace, float multiplier);
