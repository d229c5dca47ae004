// Debian ships the shared library, whose functions have C linkage.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Decodes a whole level into a destination of its own size plus guard bytes
// that must stay untouched.
Bytes Decode(int format, int width, int height, const Bytes& blocks, bool expectSuccess = true)
{
    // The buffer holds four bytes per pixel for the destination plus 16 guard bytes. Filling
    // everything with 0xCD lets the caller's pixel checks catch a pixel that was never written, as
    // well as a write past the end.
    Bytes out((size_t)width * height * 4 + 16, 0xCD);
    // Source and destination sizes are the same here, so nothing is cropped. Googletest allows
    // fatal assertions only in functions returning void, so a mismatch is recorded here and the
    // function still returns the buffer.
    EXPECT_EQ(expectSuccess, DecompressTextureData(format, width, height, 0, blocks.data(), width, height, out.data()));
    EXPECT_EQ(Bytes(16, 0xCD), Bytes(out.end() - 16, out.end())) << "wrote past the destination";
    out.erase(out.end() - 16, out.end());
    return out;
}

// Copies out the four RGBA bytes of one pixel. The width is the image's row length in pixels, so a
// wrong one reads a different pixel without failing: with width 6, pixel (4, 5) starts at byte (5
// * 6 + 4) * 4 = 136.
Bytes Pixel(const Bytes& image, int width, int x, int y)
{
    return Bytes(image.begin() + ((size_t)y * width + x) * 4, image.begin() + ((size_t)y * width + x) * 4 + 4);
}

// Builds a level whose blocks are all equal, so the expected pixels do not depend on the order in
// which a format stores its blocks.
Bytes Repeat(const Bytes& block, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// One compressed block together with a single pixel to check in its decoded 4x4 image. The same
// block appears in several rows of the table when more than one of its pixels matters.
struct BlockCase
{
    const char* name;
    int format;
    // Holds 8 or 16 bytes depending on the format. In the 16-byte formats with alpha the alpha
    // half comes first and the colour half second.
    Bytes block;
    // Position inside the block, each from 0 to 3, with y counting downwards in the decoded image.
    int x, y;
    // Red, green, blue and alpha, compared exactly with no tolerance, so the rounding of each
    // format is part of what is checked.
    Bytes expected;
};

// Decodes as planar because only its blue sum leaves 0 to 31: byte 0x15 holds base 2 and delta 5,
// which means -3, giving -1. The red sum is 12 and the green sum 3, so neither the T nor the H
// mode is chosen first.
const Bytes kPlanarBlock = {0x4B, 0x27, 0x15, 0x5B, 0xCD, 0xDB, 0x53, 0x66};
// Bit 55 is the top bit of the second byte, 0xEA, and is set here. A decoder that took it as part
// of the green origin would get a value other than 53, which a block with that bit clear could not
// show.
const Bytes kPlanarGapBlock = {0x32, 0xEA, 0x15, 0xE6, 0x55, 0x64, 0x27, 0x1E};

// Hand-built blocks with values worked out from the formats' descriptions.
const BlockCase kBlockCases[] = {
    {"ETC1 individual, first half",
     kTexFormatETC_RGB4,
     {0xF0, 0x80, 0x0F, 0x00, 0x10, 0, 0x10, 0},
     0,
     0,
     {255, 138, 2, 255}},
    {"ETC1 individual, second half",
     kTexFormatETC_RGB4,
     {0xF0, 0x80, 0x0F, 0x00, 0x10, 0, 0x10, 0},
     2,
     1,
     {2, 2, 255, 255}},
    {"ETC1 individual, index 3",
     kTexFormatETC_RGB4,
     {0xF0, 0x80, 0x0F, 0x00, 0x10, 0, 0x10, 0},
     3,
     0,
     {0, 0, 247, 255}},
    {"ETC2 individual matches ETC1",
     kTexFormatETC2_RGB,
     {0xF0, 0x80, 0x0F, 0x00, 0x10, 0, 0x10, 0},
     3,
     0,
     {0, 0, 247, 255}},
    {"ETC1 differential, first half",
     kTexFormatETC_RGB4,
     {0x83, 0x80, 0x80, 0x23, 0, 0, 0, 0},
     0,
     0,
     {137, 137, 137, 255}},
    {"ETC1 differential, flipped second half",
     kTexFormatETC_RGB4,
     {0x83, 0x80, 0x80, 0x23, 0, 0, 0, 0},
     0,
     3,
     {158, 134, 134, 255}},
    {"ETC2 T mode, paint 0", kTexFormatETC2_RGB, {0xF9, 0x00, 0x80, 0x06, 0, 0, 0, 0x20}, 0, 0, {0xDD, 0, 0, 255}},
    {"ETC2 T mode, paint 1", kTexFormatETC2_RGB, {0xF9, 0x00, 0x80, 0x06, 0, 0, 0, 0x20}, 1, 1, {0x93, 11, 11, 255}},
    {"ETC2 planar origin", kTexFormatETC2_RGB, {0x00, 0x00, 0xF9, 0x02, 0, 0, 0, 0}, 0, 0, {0, 0, 105, 255}},
    {"ETC2 planar slope", kTexFormatETC2_RGB, {0x00, 0x00, 0xF9, 0x02, 0, 0, 0, 0}, 1, 0, {0, 0, 79, 255}},
    {"ETC2 planar clamps", kTexFormatETC2_RGB, {0x00, 0x00, 0xF9, 0x02, 0, 0, 0, 0}, 3, 3, {0, 0, 0, 255}},
    // Every planar field with its top and bottom bits set apart: origin
    // (37, 83, 50), horizontal (45, 102, 59), vertical (26, 77, 38).
    {"ETC2 planar full origin", kTexFormatETC2_RGB, kPlanarBlock, 0, 0, {150, 167, 203, 255}},
    {"ETC2 planar full horizontal", kTexFormatETC2_RGB, kPlanarBlock, 1, 0, {158, 177, 212, 255}},
    {"ETC2 planar full vertical", kTexFormatETC2_RGB, kPlanarBlock, 0, 1, {139, 164, 191, 255}},
    {"ETC2 planar full both", kTexFormatETC2_RGB, kPlanarBlock, 2, 1, {155, 183, 209, 255}},
    {"ETC2 planar full far corner", kTexFormatETC2_RGB, kPlanarBlock, 3, 3, {140, 187, 193, 255}},
    // Bit 55 lies between the green origin's two parts and belongs to neither:
    // origin (25, 53, 19), horizontal (50, 42, 44), vertical (33, 28, 30).
    {"ETC2 planar skips bit 55", kTexFormatETC2_RGB, kPlanarGapBlock, 0, 0, {101, 106, 77, 255}},
    {"ETC2 planar skips bit 55, far corner", kTexFormatETC2_RGB, kPlanarGapBlock, 3, 3, {202, 52, 186, 255}},
    {"ETC2 H mode, paint 0", kTexFormatETC2_RGB, {0x00, 0x04, 0x78, 0x02, 0, 0, 0, 0}, 0, 0, {3, 3, 3, 255}},
    {"ETC2 H mode, paint 3", kTexFormatETC2_RGB, {0x00, 0x04, 0x78, 0x02, 0, 0x01, 0, 0x01}, 0, 0, {252, 0, 0, 255}},
    {"punch-through transparent", kTexFormatETC2_RGBA1, {0x80, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0, 0}, 2, 3, {0, 0, 0, 0}},
    {"punch-through index 0 keeps the base",
     kTexFormatETC2_RGBA1,
     {0x80, 0x80, 0x80, 0x00, 0, 0, 0, 0},
     1,
     2,
     {0x84, 0x84, 0x84, 255}},
    {"punch-through opaque uses the table",
     kTexFormatETC2_RGBA1,
     {0x80, 0x80, 0x80, 0x02, 0, 0, 0, 0},
     1,
     2,
     {0x86, 0x86, 0x86, 255}},
    {"EAC alpha multiplier 0 is the base",
     kTexFormatETC2_RGBA8,
     {77, 0x0B, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0},
     3,
     2,
     {2, 2, 255, 77}},
    {"EAC alpha first pixel",
     kTexFormatETC2_RGBA8,
     {100, 0x20, 0x72, 0x49, 0x24, 0x92, 0x49, 0x24, 0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0},
     0,
     0,
     {255, 138, 2, 70}},
    {"EAC alpha other pixels",
     kTexFormatETC2_RGBA8,
     {100, 0x20, 0x72, 0x49, 0x24, 0x92, 0x49, 0x24, 0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0},
     0,
     1,
     {255, 138, 2, 104}},
    {"EAC R", kTexFormatEAC_R, {128, 0x10, 0, 0, 0, 0, 0, 0}, 1, 1, {125, 0, 0, 255}},
    {"EAC R upper", kTexFormatEAC_R, {128, 0x10, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24}, 1, 1, {130, 0, 0, 255}},
    {"EAC R signed zero",
     kTexFormatEAC_R_SIGNED,
     {0, 0x00, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24},
     2,
     2,
     {128, 0, 0, 255}},
    {"EAC RG signed",
     kTexFormatEAC_RG_SIGNED,
     {0, 0x00, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0x80, 0x00, 0, 0, 0, 0, 0, 0},
     0,
     0,
     {128, 0, 0, 255}},
    {"EAC RG unsigned",
     kTexFormatEAC_RG,
     {255, 0xF0, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24, 0, 0x10, 0, 0, 0, 0, 0, 0},
     0,
     0,
     {255, 0, 0, 255}},
    {"DXT1 four colours", kTexFormatDXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0}, 2, 0, {170, 0, 85, 255}},
    {"DXT1 three colours", kTexFormatDXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0}, 3, 0, {0, 0, 0, 255}},
    {"DXT1 three colours mean", kTexFormatDXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0}, 2, 0, {127, 0, 127, 255}},
    {"DXT3 alpha",
     kTexFormatDXT3,
     {0x5F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     1,
     0,
     {255, 0, 0, 85}},
    {"DXT5 alpha eight steps",
     kTexFormatDXT5,
     {200, 60, 0x0A, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     0,
     0,
     {255, 0, 0, 180}},
    {"DXT5 alpha six steps",
     kTexFormatDXT5,
     {60, 200, 0x37, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     1,
     0,
     {255, 0, 0, 0}},
    {"DXT5 equal alphas take the six-step palette's 0",
     kTexFormatDXT5,
     {90, 90, 0x3E, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     0,
     0,
     {255, 0, 0, 0}},
    {"DXT5 equal alphas take the six-step palette's 255",
     kTexFormatDXT5,
     {90, 90, 0x3E, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
     1,
     0,
     {255, 0, 0, 255}},
    {"DXT5 ignores three-colour order",
     kTexFormatDXT5,
     {255, 255, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0x0F, 0, 0, 0},
     1,
     0,
     {170, 0, 85, 255}},
    {"ATC interpolates 5/8", kTexFormatATC_RGB4, {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0}, 1, 0, {159, 0, 95, 255}},
    {"ATC second mix", kTexFormatATC_RGB4, {0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0}, 2, 0, {95, 0, 159, 255}},
    {"ATC mode 1 black", kTexFormatATC_RGB4, {0x00, 0xFC, 0x1F, 0x00, 0xE4, 0, 0, 0}, 0, 0, {0, 0, 0, 255}},
    {"ATC mode 1 subtracts a quarter",
     kTexFormatATC_RGB4,
     {0x00, 0xFC, 0xFF, 0xFF, 0xE4, 0, 0, 0},
     1,
     0,
     {255 - 63, 0, 0, 255}},
    {"ATC RGBA alpha",
     kTexFormatATC_RGBA8,
     {90, 90, 0, 0, 0, 0, 0, 0, 0x00, 0x7C, 0x1F, 0x00, 0xE4, 0, 0, 0},
     3,
     0,
     {0, 0, 255, 90}},
};

// Decodes each row as a 4x4 level, which is exactly one block, and looks at one pixel. Since
// Decode also checks the guard bytes, every row tests for writes past 64 bytes too.
TEST(ImageDecompression, HandBuiltBlocks)
{
    for (const BlockCase& c : kBlockCases)
    {
        // Adds the row's name to any failure below, including the ones raised inside Decode, which
        // otherwise would not tell which block was at fault.
        SCOPED_TRACE(c.name);
        Bytes image = Decode(c.format, 4, 4, c.block);
        // For the first row, the bases are the 4-bit values 15, 8 and 0, extended to 255, 136 and
        // 0. Index 0 of table 0 adds 2, and 257 clamps to 255, giving (255, 138, 2).
        EXPECT_EQ(c.expected, Pixel(image, 4, c.x, c.y));
    }
}

// Every row of the ETC1 intensity modifier table, published as (a, b) with
// pixel indices 0-3 meaning +a, +b, -a, -b. Individual mode with bases red
// 187, green 68 and blue 136, so each value shows unclamped in some channel;
// the first four pixels (column 0) take indices 0 to 3.
TEST(ImageDecompression, ETCIntensityModifierTables)
{
    const int kPublished[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    // These are the nibbles 0xB, 0x4 and 0x8 repeated into a byte. For the largest modifier, 183,
    // green gives 68 + 183 = 251 and red gives 187 - 183 = 4, so both signs are seen without
    // clamping.
    const int kBase[3] = {187, 68, 136};
    for (int table = 0; table < 8; ++table)
    {
        SCOPED_TRACE(table);
        // Both nibbles of each colour byte are equal, so the two halves share one base, and the
        // fourth byte puts the same table number in both halves while leaving the differential and
        // flip bits clear. In the last four bytes, 0x0C sets the high index bit of pixels 2 and 3,
        // and 0x0A the low bit of pixels 1 and 3.
        const Bytes block = {0xBB, 0x44, 0x88, (uint8_t)(table << 5 | table << 2), 0x00, 0x0C, 0x00, 0x0A};
        Bytes image = Decode(kTexFormatETC_RGB4, 4, 4, block);
        const int modifiers[4] = {kPublished[table][0], kPublished[table][1], -kPublished[table][0],
                                  -kPublished[table][1]};
        for (int index = 0; index < 4; ++index)
        {
            // Filling with 255 sets the expected alpha; the loop below replaces only the three
            // colour channels.
            Bytes expected(4, 255);
            for (int c = 0; c < 3; ++c)
                expected[c] = (uint8_t)std::clamp(kBase[c] + modifiers[index], 0, 255);
            EXPECT_EQ(expected, Pixel(image, 4, 0, index)) << "index " << index;
        }
    }
}

// Every row of the alpha modifier table: base 100, multiplier 3, and the
// first eight pixels (column by column) take indices 0 to 7.
TEST(ImageDecompression, EACAlphaModifierTables)
{
    // Each entry is 100 plus three times a modifier. In the first row, -3 gives 91 and 14 gives
    // 142. No entry comes near 0 or 255, so clamping cannot hide a wrong modifier.
    const uint8_t kExpected[16][8] = {
        {91, 82, 73, 55, 106, 115, 124, 142}, {91, 79, 70, 61, 106, 118, 127, 136},
        {94, 85, 76, 61, 103, 112, 121, 136}, {94, 88, 82, 61, 103, 109, 115, 136},
        {91, 82, 76, 64, 106, 115, 121, 133}, {91, 79, 73, 67, 106, 118, 124, 130},
        {88, 79, 76, 67, 109, 118, 121, 130}, {91, 85, 76, 67, 106, 112, 121, 130},
        {94, 82, 76, 70, 103, 115, 121, 127}, {94, 85, 76, 70, 103, 112, 121, 127},
        {94, 88, 76, 70, 103, 109, 121, 127}, {94, 85, 79, 70, 103, 112, 118, 127},
        {91, 88, 79, 70, 106, 109, 118, 127}, {97, 94, 91, 70, 100, 103, 106, 127},
        {88, 82, 76, 73, 109, 115, 121, 124}, {91, 85, 79, 73, 106, 112, 118, 124},
    };
    for (int table = 0; table < 16; ++table)
    {
        SCOPED_TRACE(table);
        // The second byte carries multiplier 3 in its high nibble and the table number in its low
        // one. The bytes 0x05, 0x39, 0x77 are the 3-bit values 0 to 7 in order, most significant
        // first, and are repeated for the last eight pixels. The colour half is zero because only
        // alpha is compared.
        const Bytes block = {100, (uint8_t)(0x30 | table), 0x05, 0x39, 0x77, 0x05, 0x39, 0x77, 0, 0, 0, 0, 0, 0, 0, 0};
        Bytes image = Decode(kTexFormatETC2_RGBA8, 4, 4, block);
        // EAC numbers its pixels down the columns, so index 5 is found at x = 1, y = 1.
        for (int index = 0; index < 8; ++index)
            EXPECT_EQ(kExpected[table][index], Pixel(image, 4, index / 4, index % 4)[3]) << "index " << index;
    }
}

TEST(ImageDecompression, PartialBlocksAreClippedToTheDestination)
{
    // 6x6 ETC2: 2x2 blocks of 8 bytes; all 36 pixels opaque.
    Bytes blocks = Repeat({0xF0, 0x80, 0x0F, 0x00, 0, 0, 0, 0}, 4);
    Bytes image = Decode(kTexFormatETC2_RGB, 6, 6, blocks);
    // An unwritten pixel would still hold the 0xCD fill in its alpha byte, so this also proves
    // that the clipped right and bottom blocks cover the whole image.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(255, image[i * 4 + 3]);
    // Pixel (4, 5) lies in the last block at local position (0, 1), which is in the left half, so
    // it has the first base colour.
    EXPECT_EQ(Bytes({255, 138, 2, 255}), Pixel(image, 6, 4, 5));
    // A destination smaller than the level gets only its own pixels.
    Bytes small(3 * 2 * 4 + 8, 0xCD);
    // A 3x2 destination touches only the first of the four blocks, and its rows are 3 pixels long
    // rather than the level's 6.
    EXPECT_TRUE(DecompressTextureData(kTexFormatETC2_RGB, 6, 6, 0, blocks.data(), 3, 2, small.data()));
    EXPECT_EQ(Bytes(8, 0xCD), Bytes(small.end() - 8, small.end()));
    // Byte 8 is pixel (2, 0), the first one of the block's right half, and so takes the second
    // base colour.
    EXPECT_EQ(Bytes({2, 2, 255, 255}), Bytes(small.begin() + 8, small.begin() + 12));
}

TEST(ImageDecompression, RefusesWhatItCannotDecode)
{
    Bytes blocks(64, 0);
    Bytes out(64, 0xCD);
    // Uncompressed formats are refused as well as ids that name no decodable format: this decoder
    // is not a general pixel converter.
    const int formats[] = {kTexFormatRGBA32, kTexFormatR16, 22, 0, 100};
    for (int format : formats)
        EXPECT_FALSE(DecompressTextureData(format, 4, 4, 0, blocks.data(), 4, 4, out.data())) << format;
    EXPECT_FALSE(DecompressTextureData(kTexFormatDXT1, 0, 4, 0, blocks.data(), 4, 4, out.data()));
    EXPECT_FALSE(DecompressTextureData(kTexFormatDXT1, 4, 4, 0, nullptr, 4, 4, out.data()));
    EXPECT_FALSE(DecompressTextureData(kTexFormatDXT1, 4, 4, 0, blocks.data(), 0, 4, out.data()));
    // PVRTC needs both sides to be powers of two, and 12 is not.
    EXPECT_FALSE(DecompressTextureData(kTexFormatPVRTC_RGB4, 12, 8, 0, blocks.data(), 12, 8, out.data()));
    // The 4x4 destination passes its own check, so the refusal has to come from
    // GetDecompressSourceSize returning 0 for a level this large.
    EXPECT_FALSE(DecompressTextureData(kTexFormatDXT5, 1 << 30, 1 << 30, 0, blocks.data(), 4, 4, out.data()));
    // Here the level is fine, but the destination would need 65536 * 65536 * 4 = 2^34 bytes, more
    // than 32 bits can count.
    EXPECT_FALSE(DecompressTextureData(kTexFormatDXT5, 4, 4, 0, blocks.data(), 1 << 16, 1 << 16, out.data()));
    // With 12x12 blocks the compressed data is under 2 GB and its size fits 32 bits, but the
    // decoded level would take 2^36 bytes. This is refused by ASTC's own check, before the
    // temporary buffer is allocated.
    EXPECT_FALSE(
        DecompressTextureData(kTexFormatASTC_RGBA_12x12, 1 << 17, 1 << 17, 0, blocks.data(), 4, 4, out.data()));
    // One buffer serves all the calls above, so this shows that no refusal wrote anything.
    EXPECT_EQ(Bytes(64, 0xCD), out);
    EXPECT_EQ(0u, GetDecompressSourceSize(kTexFormatRGBA32, 4, 4));
    // The sides are raised to the format's minimum first: 8 * 8 pixels at 4 bits are 32 bytes.
    EXPECT_EQ(32u, GetDecompressSourceSize(kTexFormatPVRTC_RGB4, 4, 4));
    // The 2-bit minimum of 16 applies to both sides, so the size is that of 16 * 16 pixels at 2
    // bits, 64 bytes.
    EXPECT_EQ(64u, GetDecompressSourceSize(kTexFormatPVRTC_RGB2, 4, 4));
    EXPECT_EQ(8u, GetDecompressSourceSize(kTexFormatEAC_R, 1, 1));
}

// A given seed gives the same image on every run, so a failing comparison can be repeated. It
// fills all four channels, alpha included.
Bytes RandomImage(int width, int height, unsigned seed)
{
    Bytes image((size_t)width * height * 4);
    for (uint8_t& b : image)
    {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so the byte is taken from
        // bits 16 to 23.
        b = (uint8_t)(seed >> 16);
    }
    // Smooth it a little so blocks are not all noise.
    for (size_t i = 4; i < image.size(); ++i)
        image[i] = (uint8_t)((image[i] + image[i - 4]) / 2);
    return image;
}

// Compresses an image with libsquish, then decodes the same blocks with both decoders. The
// compressor's quality does not matter, since neither result is compared with the source.
TEST(ImageDecompression, DXTAgreesWithLibsquish)
{
    struct Row
    {
        int format, flags;
        // False for DXT1: libsquish makes the fourth colour of a three-colour block transparent,
        // while DecompressTextureData returns alpha 255 for the whole format.
        bool compareAlpha;
    };
    const Row rows[] = {{kTexFormatDXT1, squish::kDxt1, false},
                        {kTexFormatDXT3, squish::kDxt3, true},
                        {kTexFormatDXT5, squish::kDxt5, true}};
    // Both sides are multiples of 4, so there are no partial blocks here; clipping has its own
    // test.
    const int width = 12, height = 8;
    Bytes source = RandomImage(width, height, 7);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        Bytes blocks(CalculateImageSize(width, height, row.format));
        squish::CompressImage(source.data(), width, height, blocks.data(), row.flags | squish::kColourRangeFit);
        Bytes reference((size_t)width * height * 4);
        squish::DecompressImage(reference.data(), width, height, blocks.data(), row.flags);
        Bytes ours = Decode(row.format, width, height, blocks);
        for (size_t i = 0; i < ours.size(); ++i)
        {
            if (i % 4 == 3 && !row.compareAlpha)
            {
                EXPECT_EQ(255, ours[i]);
                continue;
            }
            // The bytes are promoted to int before the subtraction, so a negative difference is
            // handled. The tolerance of 1 leaves room for different rounding of the mixed palette
            // colours.
            EXPECT_LE(std::abs(ours[i] - reference[i]), 1) << "byte " << i;
        }
    }
}

// ASTC goes through libastcenc: the wrapper's rows, crop and alpha rule
// must match a direct decode of the same blocks.
TEST(ImageDecompression, ASTCMatchesLibastcenc)
{
    // Neither side is a multiple of 4, 6 or 12, so every format listed below has partial blocks at
    // the right and bottom edges.
    const int width = 13, height = 11;
    Bytes source = RandomImage(width, height, 3);
    const int formats[] = {kTexFormatASTC_RGBA_6x6, kTexFormatASTC_RGB_6x6, kTexFormatASTC_RGBA_4x4,
                           kTexFormatASTC_RGBA_12x12};
    for (int format : formats)
    {
        SCOPED_TRACE(format);
        const int n = GetASTCBlockSize(format);
        astcenc_config config;
        // The flags are 0 because this context has to compress as well as decompress, unlike the
        // decoder's own contexts, which are decode-only.
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_config_init(ASTCENC_PRF_LDR, n, n, 1, ASTCENC_PRE_FASTEST, 0, &config));
        astcenc_context* context = nullptr;
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
        // libastcenc takes an array with one pointer per depth slice, and a 2D image has a single
        // slice.
        void* slices[1] = {source.data()};
        astcenc_image image = {(unsigned)width, (unsigned)height, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        Bytes blocks(CalculateImageSize(width, height, format));
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_compress_image(context, &image, &identity, blocks.data(), blocks.size(), 0));
        astcenc_compress_reset(context);
        Bytes reference((size_t)width * height * 4);
        void* outSlices[1] = {reference.data()};
        astcenc_image out = {(unsigned)width, (unsigned)height, 1, ASTCENC_TYPE_U8, outSlices};
        ASSERT_EQ(ASTCENC_SUCCESS, astcenc_decompress_image(context, blocks.data(), blocks.size(), &out, &identity, 0));
        astcenc_context_free(context);
        // For the RGB formats the decoder puts a constant 1 in alpha, whatever the block holds, so
        // the reference is changed to match before the exact comparison.
        if (!HasAlphaTextureFormat(format))
            for (size_t i = 3; i < reference.size(); i += 4)
                reference[i] = 255;
        EXPECT_EQ(reference, Decode(format, width, height, blocks));
    }
}

// PVRTC colour words: B in the high half, A in the low half, bit 0 the mode.
uint32_t PvrtcColourWord(uint16_t b, uint16_t a, bool mode)
{
    // The mode flag takes the place of A's lowest bit, so that bit of the argument is dropped. For
    // 0xFC00 and 0x801E the word is 0xFC00801E without the flag and 0xFC00801F with it.
    return ((uint32_t)b << 16) | (a & 0xFFFE) | (mode ? 1 : 0);
}

// Lays out the modulation word first and the colour word second, the order in which
// UnpackPvrtcBlock reads them.
Bytes PvrtcBlock(uint32_t modulation, uint32_t colour)
{
    Bytes out(8);
    std::memcpy(out.data(), &modulation, 4);
    std::memcpy(out.data() + 4, &colour, 4);
    return out;
}

TEST(ImageDecompression, PVRTCWorkedValues)
{
    // Opaque blue A (4-bit blue 15) and opaque red B everywhere.
    const uint32_t colours = PvrtcColourWord(0xFC00, 0x801E, false);
    struct Row
    {
        const char* name;
        int format, width, height;
        // The patterns used repeat the same bits for every pixel: 0x55555555 gives index 1, weight
        // 3, throughout, and 0xAAAAAAAA gives index 2.
        uint32_t modulation;
        bool mode;
        Bytes expected;
    };
    const Row rows[] = {
        {"weight 0 is A", kTexFormatPVRTC_RGB4, 8, 8, 0x00000000, false, {0, 0, 255, 255}},
        {"weight 8 is B", kTexFormatPVRTC_RGBA4, 8, 8, 0xFFFFFFFF, false, {255, 0, 0, 255}},
        {"weight 3", kTexFormatPVRTC_RGBA4, 8, 8, 0x55555555, false, {95, 0, 159, 255}},
        {"punch-through clears alpha", kTexFormatPVRTC_RGBA4, 8, 8, 0xAAAAAAAA, true, {127, 0, 127, 0}},
        {"2-bit one bit per pixel", kTexFormatPVRTC_RGBA2, 16, 8, 0xFFFFFFFF, false, {255, 0, 0, 255}},
        {"2-bit zero bits", kTexFormatPVRTC_RGB2, 16, 8, 0x00000000, false, {0, 0, 255, 255}},
        {"2-bit mode 1 averages stored neighbours", kTexFormatPVRTC_RGBA2, 16, 8, 0xFFFFFFFF, true, {255, 0, 0, 255}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        uint32_t word = row.mode ? (colours | 1) : colours;
        // All the sizes in the table make a grid of 2x2 blocks. As these are equal, interpolation
        // gives plain A and B everywhere, and only the weight differs between rows.
        Bytes blocks = Repeat(PvrtcBlock(row.modulation, word), 4);
        Bytes image = Decode(row.format, row.width, row.height, blocks);
        // Pixel (1, 2) has an odd coordinate sum, so in 2-bit mode 1 it takes the mean of its
        // neighbours instead of a weight of its own.
        EXPECT_EQ(row.expected, Pixel(image, row.width, 1, 2));
        // The last pixel blends with the first column and row of blocks, so the wrap at the edges
        // is covered too.
        EXPECT_EQ(row.expected, Pixel(image, row.width, row.width - 1, row.height - 1));
    }

    // 2-bit mode 1: a stored weight of 3 beside stored weights of 8 gives
    // the unstored pixel between them their rounded mean.
    Bytes mixed = Repeat(PvrtcBlock(0xFFFFFFFE, colours | 1), 4);  // pixel (0, 0) of each block stores weight 5
    Bytes image = Decode(kTexFormatPVRTC_RGBA2, 16, 8, mixed);
    // Pixel (1, 0) is unstored: neighbours (0,0)=5, (2,0)=8, (1,-1)=8, (1,1)=8 -> (29 + 2) / 4 = 7.
    EXPECT_EQ(Bytes({(uint8_t)((255 * 7) >> 3), 0, (uint8_t)((8 * 255 - 255 * 7) >> 3), 255}), Pixel(image, 16, 1, 0));

    // A 4x4 level still reads a grid of 2x2 blocks; pixel (0, 0) blends all
    // four, pixel (2, 2) sits on block (0, 0) alone.
    Bytes grid = Repeat(PvrtcBlock(0, PvrtcColourWord(0x8000, 0x8000, false)), 4);
    // Gives block (0, 0) an opaque A with red 31 while the other three stay black, so the red of a
    // pixel shows how much that block contributes.
    const uint32_t redA = PvrtcColourWord(0x8000, 0xFC00, false);
    // Offset 4 skips the modulation word of the first block, which stays 0 so that every pixel
    // shows colour A alone.
    std::memcpy(grid.data() + 4, &redA, 4);
    Bytes small = Decode(kTexFormatPVRTC_RGB4, 4, 4, grid);
    // A quarter of red 31 comes out as 62 on the interpolator's 8-bit scale, and adding 62 >> 5 =
    // 1 gives 63.
    EXPECT_EQ(Bytes({63, 0, 0, 255}), Pixel(small, 4, 0, 0));
    EXPECT_EQ(Bytes({255, 0, 0, 255}), Pixel(small, 4, 2, 2));
}
}  // namespace
