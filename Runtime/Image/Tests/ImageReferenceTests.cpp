/*
 * Exercises image views, owning image buffers and the free functions that size images, build mip
 * levels, move compressed blocks and pad edges. ImageRef wraps memory that the test owns, while
 * ImageBuffer allocates its own block and replaces it as its size or format changes. Both answer
 * IsValid with false when they cannot hold the requested image. Results are compared byte for byte
 * with values worked out by hand, and one test reads the texture allocator's counters to see that
 * old blocks are given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

TEST(ImageReference, ViewsKeepPixelsOnlyForUsableFormatsAndSizes)
{
    uint8_t pixels[64] = {};
    struct Row
    {
        int width, height, format;
        bool valid;
    };
    // Block-compressed formats are refused because a view addresses single pixels through a row
    // stride. R16 is refused too, though it is not compressed, while YUY2 is accepted. The bare
    // numbers 0, 22 and 100 must be turned down without trouble.
    const Row rows[] = {
        {2, 2, kTexFormatRGBA32, true},
        {2, 2, kTexFormatYUY2, true},
        {2, 2, kTexFormatAlpha8, true},
        {2, 2, kTexFormatDXT1, false},
        {0, 2, kTexFormatRGBA32, false},
        {2, -1, kTexFormatRGBA32, false},
        {2, 2, kTexFormatR16, false},
        {2, 2, 22, false},
        {2, 2, 0, false},
        {2, 2, kTexFormatETC2_RGB, false},
        {2, 2, 100, false},
    };
    for (const Row& row : rows)
    {
        ImageRef view(row.width, row.height, 8, row.format, pixels);
        EXPECT_EQ(row.valid, view.IsValid()) << row.format;
        // A refused view still reports the size, stride and format it was given, so callers have
        // to ask IsValid and cannot judge by the dimensions.
        EXPECT_EQ(row.width, view.GetWidth());
        EXPECT_EQ(row.height, view.GetHeight());
        EXPECT_EQ(8, view.GetRowBytes());
        EXPECT_EQ(row.format, view.GetFormat());
    }
    // An empty view on either side makes a blit do nothing.
    uint8_t target[4] = {7, 7, 7, 7};
    ImageRef(1, 1, 4, kTexFormatRGBA32, target).BlitImage(ImageRef(1, 1, 8, kTexFormatDXT1, pixels));
    ImageRef(1, 1, 4, kTexFormatDXT1, target).BlitImage(ImageRef(1, 1, 4, kTexFormatRGBA32, pixels));
    // The source bytes are zero, so a blit that ran would have replaced the 7.
    EXPECT_EQ(7, target[0]);
}

TEST(ImageReference, ClipRect)
{
    uint8_t pixels[10 * 4 * 3] = {};
    ImageRef view(10, 4, 30, kTexFormatRGB24, pixels);
    // A negative start moves to 0 without shortening the rectangle: -5 with width 3 still gives
    // three columns, not an empty view.
    ImageRef left = view.ClipRect(-5, 0, 3, 2);
    EXPECT_EQ(pixels, left.GetImageData());
    EXPECT_EQ(3, left.GetWidth());
    EXPECT_EQ(2, left.GetHeight());
    // Two columns and one row remain from (8, 3) in a 10x4 image. The data pointer moves by 3 x 30
    // + 8 x 3 = 114 bytes, and the stride stays 30 because the rows are still the parent's.
    ImageRef inner = view.ClipRect(8, 3, 5, 5);
    EXPECT_EQ(pixels + 3 * 30 + 8 * 3, inner.GetImageData());
    EXPECT_EQ(2, inner.GetWidth());
    EXPECT_EQ(1, inner.GetHeight());
    EXPECT_EQ(30, inner.GetRowBytes());
    // A start past the right edge must give width 0, not the negative 10 - 11.
    ImageRef beyond = view.ClipRect(11, 0, 3, 3);
    EXPECT_FALSE(beyond.IsValid());
    EXPECT_EQ(0, beyond.GetWidth());
    // Clipping an invalid view gives a blank one: the stride of 30 and the height of 4 are dropped
    // as well, unlike in the constructor.
    ImageRef fromEmpty = ImageRef(0, 4, 30, kTexFormatRGB24, pixels).ClipRect(0, 0, 2, 2);
    EXPECT_FALSE(fromEmpty.IsValid());
    EXPECT_EQ(0, fromEmpty.GetWidth());
    EXPECT_EQ(0, fromEmpty.GetHeight());
    EXPECT_EQ(0, fromEmpty.GetRowBytes());
    // Huge sizes do not overflow the right edge.
    ImageRef wide = view.ClipRect(5, 0, INT32_MAX, INT32_MAX);
    EXPECT_EQ(5, wide.GetWidth());
    EXPECT_EQ(4, wide.GetHeight());
}

TEST(ImageReference, MipCountsAndImageSizes)
{
    struct CountRow
    {
        int w, h, d, levels;
    };
    // The largest dimension decides, halved and rounded down until it reaches 1. 1000 goes through
    // 500, 250, 125, 62, 31, 15, 7 and 3 to 1, which is 10 levels. A size of zero has no levels.
    const CountRow counts[] = {{0, 0, 0, 0},   {1, 1, 1, 1},   {2, 1, 1, 2},     {3, 1, 1, 2},
                               {256, 1, 1, 9}, {5, 300, 1, 9}, {1000, 1, 1, 10}, {1, 1, 64, 7}};
    for (const CountRow& row : counts)
        EXPECT_EQ(row.levels, CalculateMipMapCount3D(row.w, row.h, row.d)) << row.w << "x" << row.h << "x" << row.d;

    struct SizeRow
    {
        int w, h, format;
        uint32_t bytes;
    };
    // Block formats round up to whole blocks: 5x5 DXT5 takes 2 x 2 blocks of 16 bytes, or 64, and
    // 13x13 ASTC 6x6 takes 3 x 3, or 144. PVRTC has a minimum size instead, 16x8 at 2 bits and 8x8
    // at 4 bits, so 4x4 at 4 bits still costs 32 bytes. Unknown formats, negative sizes and totals
    // beyond 32 bits give 0, which callers must treat as no size.
    const SizeRow sizes[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {5, 5, kTexFormatATC_RGBA8, 64},
        {5, 5, kTexFormatATC_RGB4, 32},
        {8, 8, kTexFormatPVRTC_RGB2, 32},
        {32, 16, kTexFormatPVRTC_RGBA2, 128},
        {4, 4, kTexFormatPVRTC_RGB4, 32},
        {16, 8, kTexFormatPVRTC_RGBA4, 64},
        {1, 1, kTexFormatETC_RGB4, 8},
        {6, 6, kTexFormatETC2_RGB, 32},
        {6, 6, kTexFormatEAC_R_SIGNED, 32},
        {6, 6, kTexFormatETC2_RGBA8, 64},
        {6, 6, kTexFormatEAC_RG, 64},
        {8, 8, kTexFormatETC2_RGBA1, 32},
        {13, 13, kTexFormatASTC_RGB_12x12, 64},
        {13, 13, kTexFormatASTC_RGBA_6x6, 144},
        {3, 5, kTexFormatYUY2, 30},
        {3, 5, kTexFormatRGB24, 45},
        {3, 5, kTexFormatRGBAFloat, 240},
        {3, 5, 22, 0},
        {-1, 5, kTexFormatRGB24, 0},
        {65536, 65536, kTexFormatRGBAFloat, 0},
        {65536 * 4, 65536 * 4, kTexFormatDXT5, 0},
    };
    for (const SizeRow& row : sizes)
        EXPECT_EQ(row.bytes, CalculateImageSize(row.w, row.h, row.format))
            << row.w << "x" << row.h << " format " << row.format;

    // The levels 4x4, 2x2 and 1x1 add up to 64 + 16 + 4 = 84 bytes.
    EXPECT_EQ(84u, CalculateMipChainSize(4, 4, kTexFormatRGBA32));
    // The 2x2 and 1x1 levels still take a whole 8-byte block.
    EXPECT_EQ(8u + 8 + 8, CalculateMipChainSize(4, 4, kTexFormatDXT1));
    EXPECT_EQ(64u + 16, CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 2));
    EXPECT_EQ(0u, CalculateImageMipMapSize(4, 0, kTexFormatRGBA32, 2));
    EXPECT_EQ(0u, CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 0));
    // A chain whose sum passes 32 bits has no size rather than a wrapped one.
    EXPECT_EQ(0u, CalculateMipChainSize(32768, 32768, kTexFormatRGBA32));
}

TEST(ImageReference, BuffersOwnUnpaddedRowsAndRefuseOversizedImages)
{
    ImageBuffer image(3, 2, kTexFormatRGB24);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(9, image.GetRowBytes());
    EXPECT_EQ(0u, (uintptr_t)image.GetImageData() % 16);
    std::memset(image.GetImageData(), 1, 9 * 2 + 16);  // the padding is writable

    ImageBuffer compressed(4, 4, kTexFormatDXT1);
    EXPECT_FALSE(compressed.IsValid());
    // 70000 x 70000 x 4 is about 19.6 billion bytes, more than a 32-bit size can express.
    ImageBuffer huge(70000, 70000, kTexFormatRGBA32);
    EXPECT_FALSE(huge.IsValid());
    // A single row can be too large as well: INT32_MAX pixels of 16 bytes overflow an int stride
    // although the height is 1.
    ImageBuffer wideRows(INT32_MAX, 1, kTexFormatRGBAFloat);
    EXPECT_FALSE(wideRows.IsValid());

    // Kept so that comparing pointers afterwards shows whether Reformat moved the pixels to
    // another block.
    uint8_t* block = image.GetImageData();
    // Going from 18 bytes of pixels to 12 fits the existing block, so with the last argument false
    // it is reused and just the layout changes.
    image.Reformat(2, 2, kTexFormatRGB24, false);
    EXPECT_EQ(block, image.GetImageData());
    EXPECT_EQ(6, image.GetRowBytes());
    image.Reformat(2, 2, kTexFormatRGB24, true);
    EXPECT_EQ(block, image.GetImageData()) << "equal sums keep the block";
    image.Reformat(1, 1, kTexFormatRGB24, true);
    EXPECT_TRUE(image.IsValid());
    image.Reformat(1, 0, kTexFormatRGB24, false);
    EXPECT_FALSE(image.IsValid()) << "an empty size keeps no block";
    // A buffer that has become empty can be brought back into use; its stride is again unpadded,
    // 64 x 4 = 256.
    image.Reformat(64, 64, kTexFormatRGBA32, false);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(256, image.GetRowBytes());
    image.Reformat(4, 4, kTexFormatDXT5, false);
    EXPECT_FALSE(image.IsValid());
}

TEST(ImageReference, AssignResizeAndConvert)
{
    uint8_t pixels[4 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    ImageRef source(2, 2, 6, kTexFormatRGB24, pixels);
    ImageBuffer image;
    image.AssignFrom(source);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(0, std::memcmp(pixels, image.GetImageData(), 12));
    // Assigning a buffer to itself must not release or overwrite the pixels before they are
    // copied.
    image.AssignFrom(image);
    EXPECT_EQ(0, std::memcmp(pixels, image.GetImageData(), 12));

    // The size stays the same and the format changes, so this converts in place from the caller's
    // view. RGB24 has no alpha, and the new channel is filled with 255.
    image.Resize(2, 2, kTexFormatRGBA32, kBlitCopy);
    const uint8_t expected[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    EXPECT_EQ(0, std::memcmp(expected, image.GetImageData(), 16));
    image.Resize(4, 4, kTexFormatRGBA32, kBlitPointScale);
    EXPECT_EQ(16, image.GetRowBytes());
    // Opposite corners are enough to show the scale: the first pixel stays first, and source pixel
    // (1, 1) at byte 12 ends up at (3, 3), byte 3 x 16 + 3 x 4 = 60.
    EXPECT_EQ(0, std::memcmp(expected, image.GetImageData(), 4));
    EXPECT_EQ(0, std::memcmp(expected + 12, image.GetImageData() + 3 * 16 + 3 * 4, 4));
}

// Resizing gives the old block back: only the buffer's current block stays
// allocated under the texture label, and nothing once the buffer is gone.
TEST(ImageReference, ResizeAndBlitGivesBackTheOldBlock)
{
    BaseAllocator* allocator = GetLabelledMemoryManager().GetAllocator(kMemTexture);
    ASSERT_NE(nullptr, allocator);
    // The allocator may already hold other textures, so the test compares against these starting
    // values and not against zero.
    const size_t bytesBefore = allocator->GetAllocatedMemorySize();
    const int allocationsBefore = allocator->GetNumberOfAllocations();
    {
        Bytes pixels(16, 7);
        ImageRef source(2, 2, 8, kTexFormatRGBA32, pixels.data());
        ImageBuffer buffer;
        buffer.ResizeAndBlit(source, 4, 4, kTexFormatRGBA32, kBlitPointScale);
        buffer.ResizeAndBlit(source, 2, 2, kTexFormatRGB24, kBlitCopy);
        // The buffer is its own source here, so the old block has to stay alive until the blit has
        // read it and can be freed only then.
        buffer.ResizeAndBlit(buffer, 3, 3, kTexFormatRGBA32, kBlitPointScale);
        EXPECT_EQ(allocationsBefore + 1, allocator->GetNumberOfAllocations());
    }
    EXPECT_EQ(bytesBefore, allocator->GetAllocatedMemorySize());
    EXPECT_EQ(allocationsBefore, allocator->GetNumberOfAllocations());
}

TEST(ImageReference, CreateMipMapsFilters2DAndVolumes)
{
    // 2x2 RGBA32 to 1x1 averages the four pixels.
    uint8_t flat[(4 + 1) * 4] = {0, 0, 0, 0, 100, 100, 100, 100, 50, 50, 50, 50, 250, 250, 250, 250};
    CreateMipMaps(flat, 2, 2, 1, kTexFormatRGBA32);
    // Byte 16 is the first byte of the smaller level: (0 + 100 + 50 + 250) / 4 = 100.
    EXPECT_EQ(100, flat[16]);

    // 4x4x2 Alpha8: slice 0 holds 0, slice 1 holds 200; the 2x2x1 level is
    // their per-byte average, the 1x1x1 level its filtered value.
    Bytes volume(32 + 4 + 1, 0xEE);
    std::memset(volume.data(), 0, 16);
    std::memset(volume.data() + 16, 200, 16);
    CreateMipMaps(volume.data(), 4, 4, 2, kTexFormatAlpha8);
    EXPECT_EQ(Bytes({100, 100, 100, 100, 100}), Bytes(volume.begin() + 32, volume.end()));

    // Compressed formats are left alone.
    Bytes dxt(24, 0x5A);
    CreateMipMaps(dxt.data(), 4, 4, 1, kTexFormatDXT1);
    EXPECT_EQ(Bytes(24, 0x5A), dxt);
}

TEST(ImageReference, CompressedBlockHelpers)
{
    // A 5x4 DXT1 image (2 blocks across, one row) into an 8x8 destination.
    Bytes source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = (uint8_t)(i + 1);
    Bytes destination(2 * 2 * 8, 0xEE);
    CopyCompressedBlockRows(kTexFormatDXT1, source.data(), 5, 4, destination.data(), 8, 8, true);
    EXPECT_EQ(Bytes(source), Bytes(destination.begin(), destination.begin() + 16));
    EXPECT_EQ(Bytes(16, 0), Bytes(destination.begin() + 16, destination.end()));
    // A wider destination row keeps its tail without zeroRest.
    Bytes wide(3 * 16, 0xEE);
    // The single 16-byte source block goes into a row three blocks wide, so byte 16 is the first
    // one the copy must leave alone.
    CopyCompressedBlockRows(kTexFormatETC2_RGBA8, source.data(), 4, 4, wide.data(), 12, 4, false);
    EXPECT_EQ(0xEE, wide[16]);

    Bytes dxt5(2 * 16, 0);
    const uint8_t* end = ConvertDXT1BlocksToDXT5(source.data(), 8, 4, dxt5.data(), 8);
    // The returned pointer is just past the blocks that were read, which lets a caller go straight
    // on to the next mip level.
    EXPECT_EQ(source.data() + 16, end);
    // Eight 0xFF bytes form a DXT5 alpha block in which both end points are 255 and every index is
    // 7, and that decodes to fully opaque. The DXT1 colour block follows unchanged.
    EXPECT_EQ(Bytes(8, 0xFF), Bytes(dxt5.begin(), dxt5.begin() + 8));
    EXPECT_EQ(Bytes(source.begin(), source.begin() + 8), Bytes(dxt5.begin() + 8, dxt5.begin() + 16));
    EXPECT_EQ(Bytes(source.begin() + 8, source.end()), Bytes(dxt5.begin() + 24, dxt5.end()));
    // A 5x5 level holds 2 x 2 blocks.
    Bytes level(32);
    for (int i = 0; i < 32; ++i)
        level[i] = (uint8_t)(i + 1);
    Bytes level5(4 * 16, 0);
    EXPECT_EQ(level.data() + 32, ConvertDXT1BlocksToDXT5(level.data(), 5, 5, level5.data(), 5));
    for (int block = 0; block < 4; ++block)
    {
        // The output grows twice as fast as the input: block n is read at 8 x n and written at 16
        // x n, so block 3 goes from byte 24 to byte 48.
        EXPECT_EQ(Bytes(8, 0xFF), Bytes(level5.begin() + block * 16, level5.begin() + block * 16 + 8));
        EXPECT_EQ(Bytes(level.begin() + block * 8, level.begin() + block * 8 + 8),
                  Bytes(level5.begin() + block * 16 + 8, level5.begin() + block * 16 + 16));
    }
    EXPECT_EQ(8, GetCompressedBlockBytes(kTexFormatEAC_R_SIGNED));
    EXPECT_EQ(16, GetCompressedBlockBytes(kTexFormatEAC_RG));
}

TEST(ImageReference, ReplicateImageEdges)
{
    // 4x3 Alpha8 with a used 2x2 corner.
    Bytes pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    ImageRef view(4, 3, 4, kTexFormatAlpha8, pixels.data());
    // Columns 2 and 3 take the last used value of their row, and row 2 repeats row 1 with its
    // padded columns, so the unused corner becomes 4.
    ReplicateImageEdges(view, 2, 2);
    EXPECT_EQ(Bytes({1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}), pixels);
    Bytes before = pixels;
    // A used width of 0 has no edge to repeat, and 5 is wider than the view's 4 columns. Both
    // calls must leave the pixels as they are.
    ReplicateImageEdges(view, 0, 2);
    ReplicateImageEdges(view, 5, 2);
    EXPECT_EQ(before, pixels);
}

TEST(ImageReference, FloatToHalfArrayTruncates)
{
    // 1.0009765 lies just below 1 + 1/1024, the next half float after 1.0. Rounding to nearest
    // would give 0x3C01, while dropping the extra bits gives 0x3C00. 65519 becomes 65504, the
    // largest finite half, not infinity.
    const float floats[5] = {1.0f, 65519.0f, -2.0f, 0.0f, 1.0009765f};
    uint16_t halves[5] = {};
    FloatToHalfArray(5, floats, halves);
    const uint16_t expected[5] = {0x3C00, 0x7BFF, 0xC000, 0x0000, 0x3C00};
    EXPECT_EQ(0, std::memcmp(expected, halves, sizeof(halves)));
}
}  // namespace
