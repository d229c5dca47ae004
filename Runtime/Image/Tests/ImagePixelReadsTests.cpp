/*
 * Checks how colours are read out of raw texture memory as single pixels, bilinear samples and
 * rectangular blocks, in float and 8-bit form. Tiny hand-made images pin down coordinate handling,
 * channel order and refused requests, whose messages are caught through ConsoleCapture. Compressed
 * formats are compared with DecompressTextureData's decode of the whole level, so that test proves
 * the two paths agree, not that the decoded colours are right in themselves.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

const char* const kUnsupported =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
    "supported compressed formats.";

// EXPECT_FLOAT_EQ allows a few units in the last place and accepts infinity against infinity,
// which the half-float row needs. A NaN on either side would fail.
void ExpectColour(const ColorRGBAf& expected, const ColorRGBAf& actual)
{
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(expected[k], actual[k]) << "channel " << k;
}

// 3x2 Alpha8 image whose alpha tells the column and row: 10 x column + row.
const uint8_t kAlphaImage[6] = {0, 10, 20, 1, 11, 21};

TEST(ImagePixelReads, CoordinateModes)
{
    struct Row
    {
        bool clamp;
        int x, y;
        int expectedAlpha;
    };
    // With clamp false, coordinates wrap, negative ones included: (-4, -1) becomes column 2, row 1
    // and reads 21. With clamp true they stop at the edge: (-7, 0) reads column 0, and (9, 9)
    // reads column 2, row 1.
    const Row rows[] = {
        {false, -1, 0, 20}, {false, 3, 0, 0}, {false, -4, -1, 21}, {false, 7, 5, 11},
        {true, -7, 0, 0},   {true, 9, 9, 21}, {true, 1, -1, 10},   {false, 2, 1, 21},
    };
    for (const Row& row : rows)
    {
        ColorRGBAf c = GetImagePixel(kAlphaImage, 3, 2, kTexFormatAlpha8, row.clamp, row.x, row.y);
        EXPECT_FLOAT_EQ(row.expectedAlpha / 255.0f, c.a) << row.clamp << " " << row.x << "," << row.y;
        // Alpha8 stores no colour, so the read must fill in white rather than black.
        EXPECT_EQ(1.0f, c.r);
    }
}

TEST(ImagePixelReads, UncompressedConversions)
{
    struct Row
    {
        int format;
        Bytes pixel;
        ColorRGBAf expected;
    };
    // As half floats these are 1.0, the smallest subnormal (2 to the power -24), -1.0 and
    // infinity, so the conversion has to handle more than normal numbers.
    uint16_t halves[4] = {0x3C00, 0x0001, 0xBC00, 0x7C00};
    float floats[4] = {0.25f, 2.0f, -1.0f, 0.5f};
    Bytes halfBytes(8), floatBytes(16);
    std::memcpy(halfBytes.data(), halves, 8);
    std::memcpy(floatBytes.data(), floats, 16);
    // The 4-bit rows fix an uneven expansion. A nibble in the high half of its byte stays in place
    // with zero low bits, while one in the low half is repeated. For 0x1234 as RGBA4444 that gives
    // 0x10, 0x22, 0x30 and 0x44, or 16, 34, 48 and 68. This is why full white in ARGB4444 reads
    // 240 in green and alpha. The RGB24, RGBA32, ARGB32 and BGRA32 rows describe one colour in
    // different byte orders.
    const Row rows[] = {
        {kTexFormatARGB4444, {0xFF, 0xFF}, ColorRGBAf(1.0f, 240 / 255.0f, 1.0f, 240 / 255.0f)},
        {kTexFormatRGBA4444, {0x34, 0x12}, ColorRGBAf(16 / 255.0f, 34 / 255.0f, 48 / 255.0f, 68 / 255.0f)},
        {kTexFormatRGB565, {0xFF, 0xFF}, ColorRGBAf(1, 1, 1, 1)},
        {kTexFormatRGB565, {0x1F, 0x84}, ColorRGBAf(132 / 255.0f, 130 / 255.0f, 1, 1)},
        {kTexFormatRGB24, {51, 102, 153}, ColorRGBAf(0.2f, 0.4f, 0.6f, 1)},
        {kTexFormatRGBA32, {51, 102, 153, 204}, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
        {kTexFormatARGB32, {204, 51, 102, 153}, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
        {kTexFormatBGRA32, {153, 102, 51, 204}, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)},
        {kTexFormatRGBAHalf, halfBytes, ColorRGBAf(1.0f, std::ldexp(1.0f, -24), -1.0f, INFINITY)},
        {kTexFormatRGBAFloat, floatBytes, ColorRGBAf(0.25f, 2.0f, -1.0f, 0.5f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        ExpectColour(row.expected, GetImagePixel(row.pixel.data(), 1, 1, row.format, true, 0, 0));
    }
}

TEST(ImagePixelReads, UnsupportedSinglePixelFormatsReadWhite)
{
    // Eight bytes are enough for the largest format in the list, RGFloat with its two 32-bit
    // floats.
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int formats[] = {kTexFormatR16, kTexFormatRHalf, kTexFormatYUY2, kTexFormatRGFloat};
    for (int format : formats)
    {
        ConsoleCapture console;
        ExpectColour(ColorRGBAf(1, 1, 1, 1), GetImagePixel(pixels, 1, 1, format, true, 0, 0));
        EXPECT_NE(std::string::npos, console.Text().find(kUnsupported)) << format;
    }
}

TEST(ImagePixelReads, BilinearSamplesTexelsAtTheirCorners)
{
    // 2x2 RGBA32: red ramps along x, green along y.
    const uint8_t pixels[16] = {0, 0, 0, 255, 200, 0, 0, 255, 0, 100, 0, 255, 200, 100, 0, 255};
    ExpectColour(ColorRGBAf(0, 0, 0, 1), GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, true, 0, 0));
    // The coordinate is a texel position divided by the width. Position 0.5 lies halfway between
    // columns 0 and 1, so red is (0 + 200) / 2 = 100. Sampling at texel centres would need a
    // different coordinate for the same blend.
    ColorRGBAf half = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, true, 0.5f / 2, 0);
    EXPECT_FLOAT_EQ(100 / 255.0f, half.r);
    EXPECT_FLOAT_EQ(0.0f, half.g);
    // Past the last texel: clamp keeps the edge, repeat blends with column 0.
    ColorRGBAf clamped = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, true, 0.75f, 0);
    EXPECT_FLOAT_EQ(200 / 255.0f, clamped.r);
    // 0.75 x 2 = 1.5, so column 1 with 200 and the wrapped column 0 with 0 weigh the same and give
    // 100.
    ColorRGBAf wrapped = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, false, 0.75f, 0);
    EXPECT_FLOAT_EQ(100 / 255.0f, wrapped.r);
    // Halfway on both axes the four texels weigh a quarter each: red is 400 / 4 = 100 and green is
    // 200 / 4 = 50.
    ColorRGBAf middle = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, true, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(100 / 255.0f, middle.r);
    EXPECT_FLOAT_EQ(50 / 255.0f, middle.g);
    // Hostile coordinates answer a colour of the image.
    ColorRGBAf nan = GetImagePixelBilinear(pixels, 2, 2, kTexFormatRGBA32, false, NAN, 1e30f);
    // Converting NaN or a value near 1e30 to int is undefined in C++, so the sampler has to bring
    // coordinates into range before it forms a texel index.
    EXPECT_FALSE(std::isnan(nan.r));
}

TEST(ImagePixelReads, BlockReadChecksAndMessages)
{
    // Sixteen entries cover the small rectangles used here, but the INT32_MAX row would run far
    // past them, so a refusal must come before the first write.
    ColorRGBAf colours[16];
    ColorRGBA32 colours32[16];
    struct Row
    {
        int x, y, w, h;
        const char* message;
    };
    // The row {-1, 0, 5, 1} breaks the left and the right bound at once and expects the right-hand
    // message, which fixes the order of the checks. In the last row 2 + INT32_MAX does not fit in
    // an int, so the comparison must not depend on that sum in 32 bits.
    const Row rows[] = {
        {0, 0, 0, 5, "Width and height must be positive"},
        {0, 0, 2, -1, "Width and height must be positive"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 5, 1, "Texture rectangle is out of bounds (-1 + 5 > 3)"},
        {0, 1, 1, 2, "Texture rectangle is out of bounds (1 + 2 > 2)"},
        {2, 0, INT32_MAX, 1, "Texture rectangle is out of bounds (2 + 2147483647 > 3)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        {
            ConsoleCapture console;
            EXPECT_FALSE(GetImagePixelBlock(kAlphaImage, 3, 2, kTexFormatAlpha8, row.x, row.y, row.w, row.h, colours));
            std::string text = console.Text();
            EXPECT_NE(std::string::npos, text.find(row.message)) << text;
            // The search starts just past the expected message, because a bounds message contains
            // these words itself. Any further hit would be a second complaint about the same
            // rectangle.
            EXPECT_EQ(std::string::npos, text.find("out of bounds", text.find(row.message) + strlen(row.message)))
                << "one message";
        }
        ConsoleCapture console;
        EXPECT_FALSE(GetImagePixelBlock32(kAlphaImage, 3, 2, kTexFormatAlpha8, row.x, row.y, row.w, row.h, colours32));
        EXPECT_NE(std::string::npos, console.Text().find(row.message));
    }
    // The 4-bit formats read pixel by pixel only; R16 has no read at all.
    const uint8_t pixels[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int format : {kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatR16})
    {
        SCOPED_TRACE(format);
        {
            ConsoleCapture console;
            // Two 16-bit pixels fill the buffer and the rectangle fits the image, so the format is
            // what gets refused.
            EXPECT_FALSE(GetImagePixelBlock(pixels, 2, 1, format, 0, 0, 2, 1, colours));
            EXPECT_NE(std::string::npos, console.Text().find(kUnsupported));
        }
        ConsoleCapture console;
        EXPECT_FALSE(GetImagePixelBlock32(pixels, 2, 1, format, 0, 0, 2, 1, colours32));
        EXPECT_NE(std::string::npos, console.Text().find(kUnsupported));
    }
}

TEST(ImagePixelReads, UncompressedBlocks)
{
    ColorRGBAf colours[4];
    ASSERT_TRUE(GetImagePixelBlock(kAlphaImage, 3, 2, kTexFormatAlpha8, 1, 0, 2, 2, colours));
    // The block is written row by row and packed to its own width of 2, not to the image width of
    // 3. Source bytes 1, 2, 4 and 5 therefore land next to each other.
    const int expected[4] = {10, 20, 11, 21};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i] / 255.0f, colours[i].a);

    ColorRGBA32 colours32[4];
    ASSERT_TRUE(GetImagePixelBlock32(kAlphaImage, 3, 2, kTexFormatAlpha8, 1, 1, 2, 1, colours32));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 11), colours32[0]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 21), colours32[1]);

    // Going to 8 bits clamps and rounds: 1.5 becomes 255, -0.25 becomes 0, 0.5 becomes 127.5 and
    // rounds up to 128, and NaN becomes 0.
    const float floats[4] = {1.5f, -0.25f, 0.5f, NAN};
    ASSERT_TRUE(GetImagePixelBlock32((const uint8_t*)floats, 1, 1, kTexFormatRGBAFloat, 0, 0, 1, 1, colours32));
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), colours32[0]);
    // Read low byte first this is 0x841F, with fields 16, 32 and 31. Repeating the high bits below
    // gives 128 + 4 = 132 for red, 128 + 2 = 130 for green and 255 for blue.
    const uint8_t rgb565[2] = {0x1F, 0x84};
    ASSERT_TRUE(GetImagePixelBlock32(rgb565, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, colours32));
    EXPECT_EQ(ColorRGBA32(132, 130, 255, 255), colours32[0]);
}

// Gives each channel its own pattern, so mixed-up channels or positions change the result. Alpha
// falls by 8 per column and would wrap past 32 columns; the widest image made here has 12.
Bytes Gradient(int width, int height)
{
    Bytes image((size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &image[((size_t)y * width + x) * 4];
            p[0] = (uint8_t)(x * 255 / width);
            p[1] = (uint8_t)(y * 255 / height);
            p[2] = (uint8_t)((x * y) & 255);
            p[3] = (uint8_t)(255 - x * 8);
        }
    return image;
}

// Every block read must agree with a decode of the whole level.
TEST(ImagePixelReads, CompressedReadsMatchTheWholeDecode)
{
    struct Row
    {
        int format, width, height;
    };
    // ETC2 at 10x9 and ASTC 6x6 at 13x11 do not divide evenly into blocks, so their last column
    // and row of blocks are only partly inside the image.
    const Row rows[] = {{kTexFormatDXT5, 12, 8},  {kTexFormatDXT1, 4, 4},         {kTexFormatETC2_RGBA8, 10, 9},
                        {kTexFormatEAC_RG, 8, 8}, {kTexFormatPVRTC_RGBA4, 16, 8}, {kTexFormatASTC_RGBA_6x6, 13, 11}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        Bytes blocks(GetDecompressSourceSize(row.format, row.width, row.height));
        // The DXT rows get real compressed content. squish does not produce the other formats, and
        // arbitrary bytes serve there because both paths only have to decode them alike.
        if (row.format == kTexFormatDXT5 || row.format == kTexFormatDXT1)
            squish::CompressImage(Gradient(row.width, row.height).data(), row.width, row.height, blocks.data(),
                                  row.format == kTexFormatDXT5 ? squish::kDxt5 : squish::kDxt1);
        else
            for (size_t i = 0; i < blocks.size(); ++i)
                blocks[i] = (uint8_t)(i * 37 + 11);
        Bytes whole((size_t)row.width * row.height * 4);
        ASSERT_TRUE(DecompressTextureData(row.format, row.width, row.height, 0, blocks.data(), row.width, row.height,
                                          whole.data()));
        auto expected = [&](int x, int y)
        {
            return ColorRGBA32(whole[((size_t)y * row.width + x) * 4], whole[((size_t)y * row.width + x) * 4 + 1],
                               whole[((size_t)y * row.width + x) * 4 + 2], whole[((size_t)y * row.width + x) * 4 + 3]);
        };
        // Puts the 3x2 rectangle against the bottom right corner. At 10x9 it starts at (7, 7) and
        // touches four different 4x4 blocks, two of them cut off by the right edge.
        const int x = row.width - 3, y = row.height - 2;
        ColorRGBA32 block32[6];
        ASSERT_TRUE(GetImagePixelBlock32(blocks.data(), row.width, row.height, row.format, x, y, 3, 2, block32));
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(expected(x + i, y + j), block32[j * 3 + i]) << i << "," << j;
        // With wrapping, column width + 1 becomes 1 and row -1 becomes height - 1, so wrapping
        // must happen before the block is chosen.
        ColorRGBAf single = GetImagePixel(blocks.data(), row.width, row.height, row.format, false, row.width + 1, -1);
        ColorRGBA32 wrapped = expected(1, row.height - 1);
        EXPECT_FLOAT_EQ(wrapped.r / 255.0f, single.r);
        EXPECT_FLOAT_EQ(wrapped.a / 255.0f, single.a);
        ColorRGBAf floatBlock[6];
        ASSERT_TRUE(GetImagePixelBlock(blocks.data(), row.width, row.height, row.format, 0, 0, 3, 2, floatBlock));
        // Index 5 is row 1, column 2 of a block packed three wide.
        EXPECT_FLOAT_EQ(expected(2, 1).g / 255.0f, floatBlock[5].g);
        // A bilinear sample inside the image blends the four decoded texels.
        ColorRGBAf blended =
            GetImagePixelBilinear(blocks.data(), row.width, row.height, row.format, true, 1.5f / row.width, 0);
        // Position 1.5 blends columns 1 and 2 equally, and row 1 has no weight because the
        // vertical coordinate is 0. The tolerance covers 1.5 / width times width not coming back
        // exactly in float.
        EXPECT_NEAR((expected(1, 0).r + expected(2, 0).r) / 2.0f / 255.0f, blended.r, 1e-5f);
    }
}
}  // namespace
