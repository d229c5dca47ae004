#pragma once

#include <cstdint>

#include "Runtime/Image/TextureFormat.h"

// Decodes one level of a block-compressed texture into RGBA32 pixels (R, G,
// B, A bytes, rows destinationWidth x 4 bytes apart). Decoded: DXT1/3/5,
// PVRTC, ETC1, ETC2, EAC (R and RG, unsigned and signed), ATC and ASTC;
// every other format answers false and writes nothing. The source must hold
// CalculateImageSize of the level with each side raised to the format's
// minimum block size. Pixels beyond the destination are not written. The mip
// level is not used.
//
// Signed EAC channels map -1..1 to bytes 0..255 (round((v + 1) / 2 x 255), so
// 0 reads as 128). EAC_R gives (r, 0, 0, 255), EAC_RG (r, g, 0, 255).
bool DecompressTextureData(TextureFormat format, int width, int height, int mipLevel, const uint8_t* source,
                           int destinationWidth, int destinationHeight, uint8_t* destination);

// The bytes DecompressTextureData reads for a level, 0 when the format is not
// decoded or the size does not fit 32 bits.
uint32_t GetDecompressSourceSize(TextureFormat format, int width, int height);
