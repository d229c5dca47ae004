#pragma once

#include <cstdint>

// The one numbering of pixel formats: texture assets, image views, the
// blitter, the block decoders and the device uploads all select their work by
// it. Ids 23 to 29, 37 to 40 and above 59 are not formats.
typedef int32_t TextureFormat;

enum
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatTotalCount = 60,
};

// Render textures number their colour formats separately.
typedef int32_t RenderTextureFormat;
enum
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatARGB2101010 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatARGBFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatARGBInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
};

// Every query answers for any id: outside the table a format has no size,
// block size 1 and no property.
uint32_t GetBytesPerPixel(TextureFormat format);
uint32_t GetRowBytesFromWidthAndFormat(uint32_t width, TextureFormat format);
// Spare bytes image buffers of uncompressed formats keep after their pixels.
uint32_t GetImageAllocationPadding();
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
// 1 to 8 and 13 to 21: the formats the blitter can hold.
bool IsUncompressedLayoutTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
// 4 for formats stored in 4x4 blocks, else 1 (PVRTC and ASTC included): the
// unit sub-rectangles of a compressed image are aligned to before copying.
int GetTextureFormatBlockSize(TextureFormat format);
// The smallest width and height a level of the format occupies in memory.
int GetTextureFormatMinBlockSize(TextureFormat format);
// The block edge of an ASTC format (4 to 12), 0 for every other format.
int GetASTCBlockSize(TextureFormat format);

bool IsDepthRenderTextureFormat(RenderTextureFormat format);
// Half and depth render textures are point filtered unless the device says
// it can filter them.
bool IsHalfOrDepthRenderTextureFormat(RenderTextureFormat format);
