/*
 * Compares the texture-format queries and the blitter pixel layouts with expected answers written
 * out as literals. Two tests walk tables of rows and ask every question about each format id, so a
 * row fails on its own with its id in the trace. A third test runs over a range of render-texture
 * format numbers and works out the expected answer from the named constants. The tables are
 * constant and no state passes between the tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// The answers are independent of each other and none can be derived from the rest: id 22 is valid
// with 0 bytes per pixel, while id 23 is not valid but still reports 12.
struct FormatRow
{
    // A plain int, so that rows can hold negative numbers and ids that have no named constant.
    int id;
    // 0 for every compressed format, whose pixels have no whole size of their own.
    uint32_t bytesPerPixel;
    bool valid;
    bool compressed;
    // 4 for the DXT, ATC, ETC and EAC rows, and 1 for PVRTC and ASTC although they are compressed
    // as well. The decompressor relies on this: it sends formats with a 4 here down its 4x4-block
    // path.
    int blockSize;
    // The smallest side a level is counted with: 8 for 4-bit PVRTC and 16 for 2-bit.
    // GetDecompressSourceSize raises smaller levels to it.
    int minBlockSize;
    bool alpha;
    // True only for the 32-bit float formats; the half-float rows are false.
    bool isFloat;
};

// Named formats are mixed with ids on both sides of the range and in its gaps, such as -1, 24 and
// 60, to pin down the answers for unknown ids.
const FormatRow kFormatRows[] = {
    {-1, 0, false, false, 1, 1, false, false},
    {0, 0, false, false, 1, 1, false, false},
    {kTexFormatAlpha8, 1, true, false, 1, 1, true, false},
    {kTexFormatARGB4444, 2, true, false, 1, 1, true, false},
    {kTexFormatRGB24, 3, true, false, 1, 1, false, false},
    {kTexFormatRGBA32, 4, true, false, 1, 1, true, false},
    {kTexFormatARGB32, 4, true, false, 1, 1, true, false},
    {kTexFormatARGBFloat, 16, true, false, 1, 1, true, true},
    {kTexFormatRGB565, 2, true, false, 1, 1, false, false},
    {kTexFormatBGR24, 3, true, false, 1, 1, false, false},
    {kTexFormatR16, 2, true, false, 1, 1, true, false},
    {kTexFormatDXT1, 0, true, true, 4, 4, false, false},
    {kTexFormatDXT3, 0, true, true, 4, 4, true, false},
    {kTexFormatDXT5, 0, true, true, 4, 4, true, false},
    {kTexFormatRGBA4444, 2, true, false, 1, 1, true, false},
    {kTexFormatBGRA32, 4, true, false, 1, 1, true, false},
    {kTexFormatRHalf, 2, true, false, 1, 1, false, false},
    {kTexFormatRGHalf, 4, true, false, 1, 1, false, false},
    {kTexFormatRGBAHalf, 8, true, false, 1, 1, true, false},
    {kTexFormatRFloat, 4, true, false, 1, 1, false, true},
    {kTexFormatRGFloat, 8, true, false, 1, 1, false, true},
    {kTexFormatRGBAFloat, 16, true, false, 1, 1, true, true},
    {kTexFormatYUY2, 2, true, false, 1, 1, false, false},
    {22, 0, true, false, 1, 1, false, false},
    {23, 12, false, false, 1, 1, false, false},
    {24, 0, false, false, 1, 1, false, false},
    {26, 0, false, false, 1, 1, false, false},
    {29, 0, false, false, 1, 1, false, false},
    {kTexFormatPVRTC_RGB2, 0, true, true, 1, 16, false, false},
    {kTexFormatPVRTC_RGBA2, 0, true, true, 1, 16, true, false},
    {kTexFormatPVRTC_RGB4, 0, true, true, 1, 8, false, false},
    {kTexFormatPVRTC_RGBA4, 0, true, true, 1, 8, true, false},
    {kTexFormatETC_RGB4, 0, true, true, 4, 4, false, false},
    {kTexFormatATC_RGB4, 0, true, true, 4, 4, false, false},
    {kTexFormatATC_RGBA8, 0, true, true, 4, 4, true, false},
    {37, 0, false, false, 1, 1, false, false},
    {38, 0, false, false, 1, 1, false, false},
    {40, 0, false, false, 1, 1, false, false},
    {kTexFormatEAC_R, 0, true, true, 4, 4, false, false},
    {kTexFormatEAC_R_SIGNED, 0, true, true, 4, 4, false, false},
    {kTexFormatEAC_RG, 0, true, true, 4, 4, false, false},
    {kTexFormatEAC_RG_SIGNED, 0, true, true, 4, 4, false, false},
    {kTexFormatETC2_RGB, 0, true, true, 4, 4, false, false},
    {kTexFormatETC2_RGBA1, 0, true, true, 4, 4, true, false},
    {kTexFormatETC2_RGBA8, 0, true, true, 4, 4, true, false},
    {kTexFormatASTC_RGB_4x4, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGB_5x5, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGB_6x6, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGB_8x8, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGB_10x10, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGB_12x12, 0, true, true, 1, 1, false, false},
    {kTexFormatASTC_RGBA_4x4, 0, true, true, 1, 1, true, false},
    {kTexFormatASTC_RGBA_5x5, 0, true, true, 1, 1, true, false},
    {kTexFormatASTC_RGBA_6x6, 0, true, true, 1, 1, true, false},
    {kTexFormatASTC_RGBA_8x8, 0, true, true, 1, 1, true, false},
    {kTexFormatASTC_RGBA_10x10, 0, true, true, 1, 1, true, false},
    {kTexFormatASTC_RGBA_12x12, 0, true, true, 1, 1, true, false},
    {60, 0, false, false, 1, 1, false, false},
};

TEST(ImageTextureFormat, TableAnswersEveryQuery)
{
    for (const FormatRow& row : kFormatRows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.bytesPerPixel, GetBytesPerPixel(row.id));
        EXPECT_EQ(row.valid, IsValidTextureFormat(row.id));
        EXPECT_EQ(row.compressed, IsCompressedTextureFormat(row.id));
        EXPECT_EQ(row.blockSize, GetTextureFormatBlockSize(row.id));
        EXPECT_EQ(row.minBlockSize, GetTextureFormatMinBlockSize(row.id));
        EXPECT_EQ(row.alpha, HasAlphaTextureFormat(row.id));
        EXPECT_EQ(row.isFloat, IsFloatTextureFormat(row.id));
    }
    // 10 pixels of 3 bytes each, with no row alignment added.
    EXPECT_EQ(30u, GetRowBytesFromWidthAndFormat(10, kTexFormatRGB24));
    // A compressed format has 0 bytes per pixel, so its row size is 0 too and must not be used to
    // size a buffer.
    EXPECT_EQ(0u, GetRowBytesFromWidthAndFormat(10, kTexFormatDXT1));
    EXPECT_EQ(16u, GetImageAllocationPadding());
}

TEST(ImageTextureFormat, RenderTextureFormatPredicates)
{
    // Starts at -1 so that a negative number is shown to satisfy neither predicate.
    for (int format = -1; format < 21; ++format)
    {
        SCOPED_TRACE(format);
        bool depth = format == kRTFormatDepth || format == kRTFormatShadowMap;
        bool half = format == kRTFormatARGBHalf || format == kRTFormatRGHalf || format == kRTFormatRHalf;
        EXPECT_EQ(depth, IsDepthRenderTextureFormat(format));
        // The second predicate must accept everything the first one accepts, plus the three
        // half-float formats.
        EXPECT_EQ(depth || half, IsHalfOrDepthRenderTextureFormat(format));
    }
}

struct LayoutRow
{
    int format;
    // The bits per pixel joined with flags for the number type and for colour or luminance; 0
    // means that the format has no layout.
    uint32_t kind;
    // For integer formats these are bit masks within the pixel. For half and float formats each
    // component has a single bit giving its place: ARGBFloat has alpha 1, red 2, green 4 and blue
    // 8. A missing channel is 0.
    uint32_t red, green, blue, alpha;
};

const uint32_t kInt = kBlitterKindInteger | kBlitterKindColor;
const uint32_t kHalf = kBlitterKindHalf | kBlitterKindColor;
const uint32_t kFloat = kBlitterKindFloat | kBlitterKindColor;

// The rows with all zeros include compressed formats and R16, for which GetBlitterPixelFormat must
// return an empty layout and not a guess.
const LayoutRow kLayoutRows[] = {
    {kTexFormatAlpha8, 8 | kBlitterKindInteger | kBlitterKindLuminance, 0, 0, 0, 0xFF},
    {kTexFormatARGB4444, 16 | kInt, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {kTexFormatRGB24, 24 | kInt, 0xFF, 0xFF00, 0xFF0000, 0},
    {kTexFormatRGBA32, 32 | kInt, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
    {kTexFormatARGB32, 32 | kInt, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF},
    {kTexFormatARGBFloat, 128 | kFloat, 2, 4, 8, 1},
    {kTexFormatRGB565, 16 | kInt, 0xF800, 0x07E0, 0x001F, 0},
    {kTexFormatBGR24, 24 | kInt, 0xFF0000, 0xFF00, 0xFF, 0},
    {kTexFormatRGBA4444, 16 | kInt, 0xF000, 0x0F00, 0x00F0, 0x000F},
    {kTexFormatBGRA32, 32 | kInt, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    {kTexFormatRHalf, 16 | kHalf, 1, 0, 0, 0},
    {kTexFormatRGHalf, 32 | kHalf, 1, 2, 0, 0},
    {kTexFormatRGBAHalf, 64 | kHalf, 1, 2, 4, 8},
    {kTexFormatRFloat, 32 | kFloat, 1, 0, 0, 0},
    {kTexFormatRGFloat, 64 | kFloat, 1, 2, 0, 0},
    {kTexFormatRGBAFloat, 128 | kFloat, 1, 2, 4, 8},
    {kTexFormatYUY2, 16 | kInt, 0xFF00, 0x00FF, 0, 0},
    {kTexFormatR16, 0, 0, 0, 0, 0},
    {kTexFormatDXT5, 0, 0, 0, 0, 0},
    {22, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {45, 0, 0, 0, 0, 0},
};

TEST(ImageTextureFormat, PixelLayouts)
{
    for (const LayoutRow& row : kLayoutRows)
    {
        SCOPED_TRACE(row.format);
        BlitterPixelFormat l = GetBlitterPixelFormat(row.format);
        EXPECT_EQ(row.kind, l.kind);
        EXPECT_EQ(row.red, l.redMask);
        EXPECT_EQ(row.green, l.greenMask);
        EXPECT_EQ(row.blue, l.blueMask);
        EXPECT_EQ(row.alpha, l.alphaMask);
    }
    BlitterPixelFormat rgb565 = GetBlitterPixelFormat(kTexFormatRGB565);
    // The order is red, green, blue, alpha. The expected positions equal 15 minus the lowest bit
    // of each mask: red 0xF800 starts at bit 11, giving 4, green at bit 5, giving 10, and blue at
    // bit 0, giving 15. The absent alpha has a count of 0 and position 0xFF.
    const uint8_t kCounts565[4] = {5, 6, 5, 0}, kTops565[4] = {4, 10, 15, 0xFF};
    EXPECT_EQ(0, std::memcmp(kCounts565, rgb565.bitCount, 4));
    EXPECT_EQ(0, std::memcmp(kTops565, rgb565.topBit, 4));
    BlitterPixelFormat argbFloat = GetBlitterPixelFormat(kTexFormatARGBFloat);
    // Float masks have one bit per component, so each count is 1.
    const uint8_t kTopsFloat[4] = {3, 2, 1, 0}, kCountsFloat[4] = {1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(kTopsFloat, argbFloat.topBit, 4));
    EXPECT_EQ(0, std::memcmp(kCountsFloat, argbFloat.bitCount, 4));
    // Equality looks at kind and masks only.
    BlitterPixelFormat copy = rgb565;
    // Only a derived field is changed, so the two layouts must still compare equal.
    copy.topBit[0] = 0;
    EXPECT_TRUE(copy.Equals(rgb565));
    // Both have 32 bits and the same flags, so only the masks can tell them apart.
    EXPECT_FALSE(GetBlitterPixelFormat(kTexFormatARGB32).Equals(GetBlitterPixelFormat(kTexFormatBGRA32)));
}

}  // namespace
