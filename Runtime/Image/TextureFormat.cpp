#include "Runtime/Image/TextureFormat.h"

namespace
{
struct FormatInfo
{
    uint8_t bytesPerPixel;
    uint8_t minBlockSize;
    bool valid;
    bool block4x4;
    bool alpha;
};

// Indexed by id 0..59. Id 23 keeps a size of 12 although it is no format:
// old data sized with it still reads the same.
constexpr FormatInfo kFormats[kTexFormatTotalCount] = {
    {0, 1, false, false, false},   // 0
    {1, 1, true, false, true},     // Alpha8
    {2, 1, true, false, true},     // ARGB4444
    {3, 1, true, false, false},    // RGB24
    {4, 1, true, false, true},     // RGBA32
    {4, 1, true, false, true},     // ARGB32
    {16, 1, true, false, true},    // ARGBFloat
    {2, 1, true, false, false},    // RGB565
    {3, 1, true, false, false},    // BGR24
    {2, 1, true, false, true},     // R16
    {0, 4, true, true, false},     // DXT1
    {0, 4, true, true, true},      // DXT3
    {0, 4, true, true, true},      // DXT5
    {2, 1, true, false, true},     // RGBA4444
    {4, 1, true, false, true},     // BGRA32
    {2, 1, true, false, false},    // RHalf
    {4, 1, true, false, false},    // RGHalf
    {8, 1, true, false, true},     // RGBAHalf
    {4, 1, true, false, false},    // RFloat
    {8, 1, true, false, false},    // RGFloat
    {16, 1, true, false, true},    // RGBAFloat
    {2, 1, true, false, false},    // YUY2
    {0, 1, true, false, false},    // 22
    {12, 1, false, false, false},  // 23
    {0, 1, false, false, false},   // 24
    {0, 1, false, false, false},   // 25
    {0, 1, false, false, false},   // 26
    {0, 1, false, false, false},   // 27
    {0, 1, false, false, false},   // 28
    {0, 1, false, false, false},   // 29
    {0, 16, true, false, false},   // PVRTC_RGB2
    {0, 16, true, false, true},    // PVRTC_RGBA2
    {0, 8, true, false, false},    // PVRTC_RGB4
    {0, 8, true, false, true},     // PVRTC_RGBA4
    {0, 4, true, true, false},     // ETC_RGB4
    {0, 4, true, true, false},     // ATC_RGB4
    {0, 4, true, true, true},      // ATC_RGBA8
    {0, 1, false, false, false},   // 37
    {0, 1, false, false, false},   // 38
    {0, 1, false, false, false},   // 39
    {0, 1, false, false, false},   // 40
    {0, 4, true, true, false},     // EAC_R
    {0, 4, true, true, false},     // EAC_R_SIGNED
    {0, 4, true, true, false},     // EAC_RG
    {0, 4, true, true, false},     // EAC_RG_SIGNED
    {0, 4, true, true, false},     // ETC2_RGB
    {0, 4, true, true, true},      // ETC2_RGBA1
    {0, 4, true, true, true},      // ETC2_RGBA8
    {0, 1, true, false, false},    // ASTC_RGB_4x4
    {0, 1, true, false, false},    // ASTC_RGB_5x5
    {0, 1, true, false, false},    // ASTC_RGB_6x6
    {0, 1, true, false, false},    // ASTC_RGB_8x8
    {0, 1, true, false, false},    // ASTC_RGB_10x10
    {0, 1, true, false, false},    // ASTC_RGB_12x12
    {0, 1, true, false, true},     // ASTC_RGBA_4x4
    {0, 1, true, false, true},     // ASTC_RGBA_5x5
    {0, 1, true, false, true},     // ASTC_RGBA_6x6
    {0, 1, true, false, true},     // ASTC_RGBA_8x8
    {0, 1, true, false, true},     // ASTC_RGBA_10x10
    {0, 1, true, false, true},     // ASTC_RGBA_12x12
};

constexpr FormatInfo kNoFormat = {0, 1, false, false, false};

const FormatInfo& Info(TextureFormat format)
{
    if (format < 0 || format >= kTexFormatTotalCount)
        return kNoFormat;
    return kFormats[format];
}
}  // namespace

uint32_t GetBytesPerPixel(TextureFormat format)
{
    return Info(format).bytesPerPixel;
}

uint32_t GetRowBytesFromWidthAndFormat(uint32_t width, TextureFormat format)
{
    return width * GetBytesPerPixel(format);
}

uint32_t GetImageAllocationPadding()
{
    return 16;
}

bool IsValidTextureFormat(TextureFormat format)
{
    return Info(format).valid;
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
}

bool IsUncompressedLayoutTextureFormat(TextureFormat format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) ||
           (format >= kTexFormatRGBA4444 && format <= kTexFormatYUY2);
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRFloat && format <= kTexFormatRGBAFloat);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    return Info(format).alpha;
}

int GetTextureFormatBlockSize(TextureFormat format)
{
    return Info(format).block4x4 ? 4 : 1;
}

int GetTextureFormatMinBlockSize(TextureFormat format)
{
    return Info(format).minBlockSize;
}

int GetASTCBlockSize(TextureFormat format)
{
    static const int kSizes[6] = {4, 5, 6, 8, 10, 12};
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGB_12x12)
        return kSizes[format - kTexFormatASTC_RGB_4x4];
    if (format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return kSizes[format - kTexFormatASTC_RGBA_4x4];
    return 0;
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

bool IsHalfOrDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == kRTFormatARGBHalf || format == kRTFormatRGHalf || format == kRTFormatRHalf ||
           IsDepthRenderTextureFormat(format);
}
