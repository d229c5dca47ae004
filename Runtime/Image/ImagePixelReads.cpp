/*
 * Reads colours out of raw pixel data as floats or bytes: one pixel, a bilinear sample or a
 * rectangle at a time. Uncompressed formats go through ReadUncompressed or ReadUncompressed32,
 * which convert the pixel at a given address. Compressed formats go through DecompressImageArea,
 * which decodes the blocks around the request into a temporary RGBA32 buffer that has to be
 * released with FreeDecompressedImageArea. Single pixel reads answer white when nothing can be
 * read, whereas rectangle reads check their bounds and return false.
 */
#include "Runtime/Image/ImagePixelReads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char* const kUnsupportedFormat =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool IsDecodableBlockFormat(TextureFormat format)
{
    return IsCompressedTextureFormat(format);
}

// Relies on the PVRTC formats having consecutive values in the enum.
bool IsPvrtcFormat(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

// Block edge in pixels, used for both directions. ASTC is asked first because its footprint varies
// with the format; zero means another block family.
int AreaBlockSize(TextureFormat format)
{
    if (int n = GetASTCBlockSize(format))
        return n;
    return GetTextureFormatBlockSize(format);
}

// Brings a coordinate into 0..size-1. The remainder keeps the sign of the dividend, so wrapping -1
// in a size of 4 gives -1 first and 3 after the correction, while clamping gives 0. An empty side
// answers 0, which also avoids dividing by zero.
int MapCoordinate(int value, int size, bool clamp)
{
    if (size <= 0)
        return 0;
    if (clamp)
        return std::clamp(value, 0, size - 1);
    int r = value % size;
    return r < 0 ? r + size : r;
}

float Byte(uint8_t v)
{
    return v / 255.0f;
}

// Repeats the top bits in the low ones so that the full byte range is reached: 31 becomes 248 | 7
// = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave full intensity at 248.
int Widen5(int v)
{
    return (v << 3) | (v >> 2);
}

int Widen6(int v)
{
    return (v << 2) | (v >> 4);
}

// Float colour of one pixel; false for formats without a conversion.
bool ReadUncompressed(const uint8_t* p, TextureFormat format, bool allowFourBit, ColorRGBAf& c)
{
    // The 16-bit word of the packed formats; one-byte pixels have no second byte.
    uint32_t v = GetBytesPerPixel(format) >= 2 ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) : p[0];
    switch (format)
    {
        case kTexFormatAlpha8:
            c = ColorRGBAf(1, 1, 1, Byte(p[0]));
            return true;
        case kTexFormatRGB24:
            c = ColorRGBAf(Byte(p[0]), Byte(p[1]), Byte(p[2]), 1);
            return true;
        case kTexFormatRGBA32:
            c = ColorRGBAf(Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3]));
            return true;
        case kTexFormatARGB32:
            c = ColorRGBAf(Byte(p[1]), Byte(p[2]), Byte(p[3]), Byte(p[0]));
            return true;
        case kTexFormatBGRA32:
            c = ColorRGBAf(Byte(p[2]), Byte(p[1]), Byte(p[0]), Byte(p[3]));
            return true;
        case kTexFormatRGB565:
            c = ColorRGBAf(Widen5((v >> 11) & 31) / 255.0f, Widen6((v >> 5) & 63) / 255.0f, Widen5(v & 31) / 255.0f, 1);
            return true;
        case kTexFormatRGBAHalf:
        {
            uint16_t h[4];
            // Copied rather than read through a cast pointer, since p need not be aligned for
            // 16-bit access.
            std::memcpy(h, p, 8);
            c = ColorRGBAf(HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3]));
            return true;
        }
        case kTexFormatRGBAFloat:
            // Needs ColorRGBAf to be four packed floats in red, green, blue, alpha order.
            std::memcpy(&c, p, 16);
            return true;
        case kTexFormatARGB4444:
            // Single pixel reads allow the four-bit formats and rectangle reads do not, so
            // GetImagePixel can read a format that GetImagePixelBlock refuses.
            if (!allowFourBit)
                return false;
            c = ColorRGBAf(((v >> 8) & 15) * 17 / 255.0f, (v & 0xF0) / 255.0f, (v & 15) * 17 / 255.0f,
                           ((v >> 8) & 0xF0) / 255.0f);
            return true;
        case kTexFormatRGBA4444:
            if (!allowFourBit)
                return false;
            c = ColorRGBAf(((v >> 8) & 0xF0) / 255.0f, ((v >> 8) & 15) * 17 / 255.0f, (v & 0xF0) / 255.0f,
                           (v & 15) * 17 / 255.0f);
            return true;
        default:
            return false;
    }
}

// Byte counterpart of ReadUncompressed: 8-bit channels are moved without a trip through float, and
// the four-bit formats have no case here.
bool ReadUncompressed32(const uint8_t* p, TextureFormat format, ColorRGBA32& c)
{
    // The 16-bit word of the packed formats; one-byte pixels have no second byte.
    uint32_t v = GetBytesPerPixel(format) >= 2 ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) : p[0];
    switch (format)
    {
        case kTexFormatAlpha8:
            c = ColorRGBA32(255, 255, 255, p[0]);
            return true;
        case kTexFormatRGB24:
            c = ColorRGBA32(p[0], p[1], p[2], 255);
            return true;
        case kTexFormatRGBA32:
            c = ColorRGBA32(p[0], p[1], p[2], p[3]);
            return true;
        case kTexFormatARGB32:
            c = ColorRGBA32(p[1], p[2], p[3], p[0]);
            return true;
        case kTexFormatBGRA32:
            c = ColorRGBA32(p[2], p[1], p[0], p[3]);
            return true;
        case kTexFormatRGB565:
            c = ColorRGBA32((uint8_t)Widen5((v >> 11) & 31), (uint8_t)Widen6((v >> 5) & 63), (uint8_t)Widen5(v & 31),
                            255);
            return true;
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
        {
            // The float reader handles both of these formats, so its result needs no check. The
            // conversion clamps to 0..1 and rounds: 0.5 becomes 128 and 2.0 becomes 255.
            ColorRGBAf f;
            ReadUncompressed(p, format, false, f);
            c = ConvertColorToColor32(f);
            return true;
        }
        default:
            return false;
    }
}

// The checks GetImagePixelBlock and GetImagePixelBlock32 share.
bool CheckBlockRequest(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    std::string message;
    if (x < 0)
        message = "Texture rectangle is out of bounds (" + std::to_string(x) + " < 0)";
    if (y < 0)
        message = "Texture rectangle is out of bounds (" + std::to_string(y) + " < 0)";
    // Summed in 64 bits because x + blockWidth could overflow an int. Each failing test overwrites
    // the message, so the last failure is the one logged.
    if ((int64_t)x + blockWidth > width)
        message = "Texture rectangle is out of bounds (" + std::to_string(x) + " + " + std::to_string(blockWidth) +
                  " > " + std::to_string(width) + ")";
    if ((int64_t)y + blockHeight > height)
        message = "Texture rectangle is out of bounds (" + std::to_string(y) + " + " + std::to_string(blockHeight) +
                  " > " + std::to_string(height) + ")";
    if (!message.empty())
    {
        ErrorString(message);
        return false;
    }
    return true;
}

// Takes image coordinates, which must lie within the area. With origin (4, 4) and an area width of
// 8, pixel (5, 6) is at byte (2 * 8 + 1) * 4 = 68.
const uint8_t* AreaPixel(const DecompressedImageArea& area, int x, int y)
{
    return area.pixels + ((size_t)(y - area.originY) * area.width + (x - area.originX)) * 4;
}
// Decodes the rectangle's blocks and hands each pixel, row by row, to store.
template <class Store>
bool ReadDecodedBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, Store store)
{
    DecompressedImageArea area = DecompressImageArea(pixels, width, height, format, x, y, blockWidth, blockHeight);
    if (area.pixels == nullptr)
        return false;
    // The pointer given to store is valid only during the call, since the area is freed after the
    // loop.
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            store((size_t)j * blockWidth + i, AreaPixel(area, x + i, y + j));
    FreeDecompressedImageArea(area);
    return true;
}
}  // namespace

DecompressedImageArea DecompressImageArea(const uint8_t* pixels, int width, int height, TextureFormat format, int x,
                                          int y, int areaWidth, int areaHeight)
{
    DecompressedImageArea area = {nullptr, 0, 0, 1, 0, 0};
    if (pixels == nullptr || !IsDecodableBlockFormat(format) || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        areaWidth < 1 || areaHeight < 1 || (int64_t)x + areaWidth > width || (int64_t)y + areaHeight > height)
        return area;
    if (IsPvrtcFormat(format))
    {
        // PVRTC blends data from neighbouring blocks, so a rectangle cannot be decoded from its
        // own blocks alone. The whole image is decoded instead, and the area keeps origin (0, 0)
        // and block size 1.
        uint8_t* decoded = (uint8_t*)VANTU_MALLOC(kMemTempAlloc, (size_t)width * height * 4);
        if (!DecompressTextureData(format, width, height, 0, pixels, width, height, decoded))
        {
            // Sizes the decoder refuses (PVRTC sides that are not powers of
            // two) read as no area rather than as uninitialised pixels.
            VANTU_FREE(kMemTempAlloc, decoded);
            return area;
        }
        area.pixels = decoded;
        area.width = width;
        area.height = height;
        return area;
    }
    const int b = AreaBlockSize(format);
    // Rounds the near corner down and the far edge up to whole blocks. With 4-pixel blocks, x = 3
    // and areaWidth = 2 give x0 = 0 and w = (5 + 3) / 4 * 4 = 8, which is two blocks.
    const int x0 = x / b * b, y0 = y / b * b;
    const int w = (x + areaWidth - x0 + b - 1) / b * b;
    const int h = (y + areaHeight - y0 + b - 1) / b * b;
    const size_t blockBytes = GetASTCBlockSize(format) != 0 ? 16 : (size_t)GetCompressedBlockBytes(format);
    // Blocks in one row of the full image, counting a partial last one: a width of 10 with 4-pixel
    // blocks has 13 / 4 = 3.
    const size_t rowBlocks = (size_t)(std::max(width, b) + b - 1) / b;
    uint8_t* decoded = (uint8_t*)VANTU_MALLOC(kMemTempAlloc, (size_t)w * h * 4);
    // Decodes one row of blocks per pass: the wanted blocks are contiguous within a row, but the
    // next row starts rowBlocks blocks further on. The area is filled in only after the last pass,
    // so a failure returns null pixels.
    for (int row = 0; row < h; row += b)
    {
        const uint8_t* source = pixels + blockBytes * (((size_t)(y0 + row) / b) * rowBlocks + (size_t)x0 / b);
        if (!DecompressTextureData(format, w, b, 0, source, w, b, decoded + (size_t)row * w * 4))
        {
            VANTU_FREE(kMemTempAlloc, decoded);
            return area;
        }
    }
    area.pixels = decoded;
    area.width = w;
    area.height = h;
    area.blockSize = b;
    area.originX = x0;
    area.originY = y0;
    return area;
}

// Has to use the label that DecompressImageArea allocated with.
void FreeDecompressedImageArea(DecompressedImageArea& area)
{
    VANTU_FREE(kMemTempAlloc, area.pixels);
    area.pixels = nullptr;
}

ColorRGBAf GetImagePixelUncompressed(const ImageRef& image, int x, int y)
{
    ColorRGBAf colour;
    static const uint8_t kZero[16] = {};
    // Probing with a zero pixel separates an unsupported format, which is logged, from a bad image
    // or coordinate, which gives white silently. Sixteen bytes cover the largest pixel read,
    // RGBAFloat.
    if (!ReadUncompressed(kZero, image.GetFormat(), true, colour))
    {
        ErrorString(kUnsupportedFormat);
        return kWhite;
    }
    if (!image.IsValid() || x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return kWhite;
    ReadUncompressed(image.GetRowPtr(y) + (size_t)x * GetBytesPerPixel(image.GetFormat()), image.GetFormat(), true,
                     colour);
    return colour;
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp, int x, int y)
{
    if (x < 0 || x >= width)
        x = MapCoordinate(x, width, clamp);
    if (y < 0 || y >= height)
        y = MapCoordinate(y, height, clamp);
    if (IsDecodableBlockFormat(format))
    {
        // The blocks are decoded anew for each call, so reading many neighbouring pixels is
        // cheaper through GetImagePixelBlock.
        DecompressedImageArea area = DecompressImageArea(pixels, width, height, format, x, y, 1, 1);
        if (area.pixels == nullptr)
            return kWhite;
        const uint8_t* p = AreaPixel(area, x, y);
        ColorRGBAf colour(Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3]));
        FreeDecompressedImageArea(area);
        return colour;
    }
    // Computed in 64 bits; a row too long for ImageRef yields a view without pixels, and so white.
    // The cast only satisfies the constructor, as the view is just read from.
    uint64_t rowBytes = (uint64_t)std::max(width, 0) * GetBytesPerPixel(format);
    ImageRef view(width, height, rowBytes > INT32_MAX ? 0 : (int32_t)rowBytes, format,
                  rowBytes > INT32_MAX ? nullptr : const_cast<uint8_t*>(pixels));
    return GetImagePixelUncompressed(view, x, y);
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, bool clamp,
                                 float u, float v)
{
    float fx = u * width, fy = v * height;
    float floorX = std::floor(fx), floorY = std::floor(fy);
    // Out-of-range samples (huge or not-a-number coordinates) wrap or clamp
    // from a representable position.
    if (!(std::fabs(floorX) < 1e9f))
        floorX = 0.0f;
    if (!(std::fabs(floorY) < 1e9f))
        floorY = 0.0f;
    // Both values are below 1e9 in magnitude here, so neither the conversion nor the + 1 below can
    // overflow. For u = 0.375 and width 4, fx is 1.5, x0 is 1 and a is 0.5: equal parts of texels
    // 1 and 2.
    const int x0 = (int)floorX, y0 = (int)floorY;
    float a = fx - floorX, b = fy - floorY;
    // After a reset of floorX to 0 the fraction may be huge or NaN; the negated test catches both.
    if (!(a >= 0.0f && a <= 1.0f))
        a = 0.0f;
    if (!(b >= 0.0f && b <= 1.0f))
        b = 0.0f;
    ColorRGBAf c[4];
    // With all four neighbours inside the image, a block format is decoded once instead of four
    // times. At the edges the neighbours need clamping or wrapping, which GetImagePixelBlock would
    // reject as out of bounds. Both branches fill c in the same order, x first.
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height;
    if (IsDecodableBlockFormat(format) && inside)
        GetImagePixelBlock(pixels, width, height, format, x0, y0, 2, 2, c);
    else
    {
        c[0] = GetImagePixel(pixels, width, height, format, clamp, x0, y0);
        c[1] = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0);
        c[2] = GetImagePixel(pixels, width, height, format, clamp, x0, y0 + 1);
        c[3] = GetImagePixel(pixels, width, height, format, clamp, x0 + 1, y0 + 1);
    }
    ColorRGBAf result;
    for (int k = 0; k < 4; ++k)
        result[k] = (c[0][k] * (1 - a) + c[1][k] * a) * (1 - b) + (c[2][k] * (1 - a) + c[3][k] * a) * b;
    return result;
}

// colours must have room for blockWidth * blockHeight entries, and the source rows are taken as
// unpadded. The format is probed once up front so the loop can ignore the result of each read.
// Null pixels return false without a log entry.
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                        int blockWidth, int blockHeight, ColorRGBAf* colours)
{
    if (!CheckBlockRequest(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsDecodableBlockFormat(format))
        return ReadDecodedBlock(pixels, width, height, format, x, y, blockWidth, blockHeight,
                                [&](size_t n, const uint8_t* p)
                                { colours[n] = ColorRGBAf(Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3])); });
    ColorRGBAf probe;
    static const uint8_t kZero[16] = {};
    if (!ReadUncompressed(kZero, format, false, probe))
    {
        ErrorString(kUnsupportedFormat);
        return false;
    }
    if (pixels == nullptr)
        return false;
    const size_t bpp = GetBytesPerPixel(format), rowBytes = (size_t)width * bpp;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            ReadUncompressed(pixels + (size_t)(y + j) * rowBytes + (size_t)(x + i) * bpp, format, false,
                             colours[(size_t)j * blockWidth + i]);
    return true;
}

bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y,
                          int blockWidth, int blockHeight, ColorRGBA32* colours)
{
    if (!CheckBlockRequest(width, height, x, y, blockWidth, blockHeight))
        return false;
    // Decoded pixels are already RGBA bytes, so they are copied as they are; this needs
    // ColorRGBA32 to be four bytes in that order.
    if (IsDecodableBlockFormat(format))
        return ReadDecodedBlock(pixels, width, height, format, x, y, blockWidth, blockHeight,
                                [&](size_t n, const uint8_t* p) { std::memcpy(&colours[n], p, 4); });
    ColorRGBA32 probe;
    static const uint8_t kZero[16] = {};
    if (!ReadUncompressed32(kZero, format, probe))
    {
        ErrorString(kUnsupportedFormat);
        return false;
    }
    if (pixels == nullptr)
        return false;
    const size_t bpp = GetBytesPerPixel(format), rowBytes = (size_t)width * bpp;
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
            ReadUncompressed32(pixels + (size_t)(y + j) * rowBytes + (size_t)(x + i) * bpp, format,
                               colours[(size_t)j * blockWidth + i]);
    return true;
}
