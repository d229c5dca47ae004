#pragma once

#include <cstdint>

#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorRGBA.h"

class ImageRef;

// Reads of one mip level's raw data on the CPU, row 0 at the bottom. Block
// formats are decoded on the fly; clamp selects clamped coordinates, else
// they wrap.

ColorRGBAf GetImagePixelUncompressed(const ImageRef& image, int x, int y);
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp, int x, int y);
// Texel (i, j) is sampled exactly at (i / width, j / height).
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp,
                                 float u, float v);
// Fill blockWidth x blockHeight colours row by row, or log and answer false.
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                        int blockWidth, int blockHeight, ColorRGBAf* colours);
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                          int blockWidth, int blockHeight, ColorRGBA32* colours);

// A decoded RGBA32 area covering a requested rectangle in whole blocks.
// Pixel (x, y) of the image is at (x - originX, y - originY) in rows of
// width pixels. The caller frees pixels with the temporary memory label.
struct DecompressedImageArea
{
    uint8_t* pixels;
    int width;
    int height;
    int blockSize;
    int originX;
    int originY;
};
// Null pixels when the format is not a block format or the area lies
// outside the image.
DecompressedImageArea DecompressImageArea(const uint8_t* pixels, int width, int height, TextureFormat format, int x,
                                          int y, int areaWidth, int areaHeight);
void FreeDecompressedImageArea(DecompressedImageArea& area);

// Each channel clamped to 0..1 (NaN to 0), times 255, plus 0.5, truncated.
// Inline: per-vertex colour paths call it once a vertex.
inline ColorRGBA32 ConvertColorToColor32(const ColorRGBAf& colour)
{
    uint8_t out[4];
    const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int k = 0; k < 4; ++k)
    {
        // NaN fails both comparisons and ends at 0.
        const float v = channels[k] > 0.0f ? (channels[k] < 1.0f ? channels[k] : 1.0f) : 0.0f;
        out[k] = (uint8_t)(v * 255.0f + 0.5f);
    }
    return ColorRGBA32(out[0], out[1], out[2], out[3]);
}
