/*
 * Small images written out byte by byte go through ImageRef and Blitter, and the bytes that come
 * back are compared with values worked out by hand. Most blit tests describe a run as a
 * ConversionCase and hand it to RunBlit, which builds both views and returns the destination.
 * Tests of refusals and empty images check instead that the destination keeps its old contents,
 * and where a message is due they read it through ConsoleCapture. The rest call the half and float
 * helpers, rectangle intersection, clearing, flipping and placed copies directly. Packed pixels
 * and float bit patterns are spelled low byte first, so the expectations assume a little-endian
 * machine.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Image/ImageBlitter.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Packs the values in list order, so the list must already follow the channel order of the format
// under test. Comparing the packed bytes is stricter than comparing floats: 0.0f and -0.0f are
// equal as numbers but differ here.
Bytes Floats(std::initializer_list<float> values)
{
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Takes raw 16-bit half patterns, not numbers to convert: 0x3C00 stands for 1.0 and 0x3800 for
// 0.5.
Bytes Halves(std::initializer_list<uint16_t> values)
{
    Bytes out(values.size() * 2);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Builds a float from its exact bits, so an expectation does not depend on how a decimal literal
// rounds. The copy through memcpy avoids reading an integer object as a float.
float FloatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The tables fill this by position, so the field order matters. The source must hold at least
// width * height * bytes per pixel, since RunBlit does not check it.
struct ConversionCase
{
    const char* name;
    int sourceFormat;
    int sourceWidth, sourceHeight;
    Bytes source;
    int destinationFormat;
    int destinationWidth, destinationHeight;
    BlitMode mode;
    // Covers the whole destination, including bytes that must stay 0xEE. RunBlit does not read it,
    // so tests that judge a run in another way leave it empty.
    Bytes expected;
};

// Runs one blit between unpadded images and answers the destination bytes;
// the destination starts filled with 0xEE so unwritten bytes show.
Bytes RunBlit(const ConversionCase& c)
{
    // ImageRef has one non-const pixel pointer for both roles, hence the cast. The table rows are
    // const objects, so a blit that wrote to its source would be undefined behaviour.
    ImageRef source(c.sourceWidth, c.sourceHeight, c.sourceWidth * GetBytesPerPixel(c.sourceFormat), c.sourceFormat,
                    const_cast<uint8_t*>(c.source.data()));
    // The parentheses pick the count-and-value constructor; with braces this would be a list of
    // two bytes.
    Bytes out(c.destinationWidth * c.destinationHeight * GetBytesPerPixel(c.destinationFormat), 0xEE);
    ImageRef destination(c.destinationWidth, c.destinationHeight,
                         c.destinationWidth * GetBytesPerPixel(c.destinationFormat), c.destinationFormat, out.data());
    destination.BlitImage(source, c.mode);
    return out;
}

// Red 255, green 128, blue 1 become the 5-6-5 fields 31, 32, 0, so 0xFC00, stored as 0x00, 0xFC.
// Widening 31 gives 248 by zero-filling or 255 by repeating bits; the format pair and the mode
// decide which, and rows pin both. Bilinear enlargement maps ends to ends, so 0 and 101 over three
// pixels give 0, 50, 101. Reduction samples centres, so 0, 100, 200, 250 give 50 and 225. In half
// output, 65520 is the first value that rounds to infinity, and 2^-25 still rounds up to 0x0001.
const ConversionCase kConversions[] = {
    {"RGB24 to RGBA32 fills alpha",
     kTexFormatRGB24,
     1,
     1,
     {255, 128, 1},
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {255, 128, 1, 255}},
    {"RGB24 to RGBA32 in a row of five",
     kTexFormatRGB24,
     5,
     1,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     kTexFormatRGBA32,
     5,
     1,
     kBlitCopy,
     {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255}},
    {"RGB24 to RGB565 keeps top bits",
     kTexFormatRGB24,
     1,
     1,
     {255, 128, 1},
     kTexFormatRGB565,
     1,
     1,
     kBlitCopy,
     {0x00, 0xFC}},
    {"RGB565 to RGBA32 zero-fills",
     kTexFormatRGB565,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {248, 252, 248, 255}},
    {"RGB565 to RGB24 repeats bits",
     kTexFormatRGB565,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatRGB24,
     1,
     1,
     kBlitCopy,
     {255, 255, 255}},
    {"RGB565 to BGR24 repeats bits",
     kTexFormatRGB565,
     1,
     1,
     {0x1F, 0x00},
     kTexFormatBGR24,
     1,
     1,
     kBlitCopy,
     {255, 0, 0}},
    {"RGB565 to RGB24 point scaled zero-fills",
     kTexFormatRGB565,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatRGB24,
     2,
     1,
     kBlitPointScale,
     {248, 252, 248, 248, 252, 248}},
    {"ARGB4444 to BGRA32 repeats bits",
     kTexFormatARGB4444,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatBGRA32,
     1,
     1,
     kBlitCopy,
     {255, 255, 255, 255}},
    {"RGBA4444 to RGBA32 repeats bits",
     kTexFormatRGBA4444,
     1,
     1,
     {0x34, 0x12},
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {0x11, 0x22, 0x33, 0x44}},
    {"ARGB4444 to RGB24 zero-fills",
     kTexFormatARGB4444,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatRGB24,
     1,
     1,
     kBlitCopy,
     {240, 240, 240}},
    {"ARGB4444 to BGRA32 point scaled repeats alpha only",
     kTexFormatARGB4444,
     1,
     1,
     {0xFF, 0xFF},
     kTexFormatBGRA32,
     2,
     1,
     kBlitPointScale,
     {240, 240, 240, 255, 240, 240, 240, 255}},
    {"RGB24 to Alpha8 is opaque", kTexFormatRGB24, 1, 1, {255, 255, 255}, kTexFormatAlpha8, 1, 1, kBlitCopy, {255}},
    {"RGBA32 to Alpha8 keeps alpha", kTexFormatRGBA32, 1, 1, {1, 2, 3, 77}, kTexFormatAlpha8, 1, 1, kBlitCopy, {77}},
    {"Alpha8 to RGBA32 is black", kTexFormatAlpha8, 1, 1, {200}, kTexFormatRGBA32, 1, 1, kBlitCopy, {0, 0, 0, 200}},
    {"ARGB32 to RGBA32 reorders",
     kTexFormatARGB32,
     1,
     1,
     {4, 1, 2, 3},
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {1, 2, 3, 4}},
    {"BGRA32 to BGR24 drops alpha", kTexFormatBGRA32, 1, 1, {1, 2, 3, 4}, kTexFormatBGR24, 1, 1, kBlitCopy, {1, 2, 3}},
    {"point halving samples columns 1 and 3",
     kTexFormatAlpha8,
     4,
     1,
     {10, 20, 30, 40},
     kTexFormatAlpha8,
     2,
     1,
     kBlitPointScale,
     {20, 40}},
    {"point doubling repeats columns",
     kTexFormatAlpha8,
     4,
     1,
     {10, 20, 30, 40},
     kTexFormatAlpha8,
     8,
     1,
     kBlitPointScale,
     {10, 10, 20, 20, 30, 30, 40, 40}},
    {"bilinear enlargement keeps the ends",
     kTexFormatAlpha8,
     2,
     1,
     {0, 101},
     kTexFormatAlpha8,
     3,
     1,
     kBlitBilinearScale,
     {0, 50, 101}},
    {"bilinear reduction samples between pixels",
     kTexFormatAlpha8,
     4,
     1,
     {0, 100, 200, 250},
     kTexFormatAlpha8,
     2,
     1,
     kBlitBilinearScale,
     {50, 225}},
    {"bilinear of a single row uses it as its own neighbour",
     kTexFormatRGBA32,
     1,
     1,
     {9, 8, 7, 6},
     kTexFormatRGBA32,
     2,
     2,
     kBlitBilinearScale,
     {9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6}},
    {"RGB565 bilinear interpolates 5-bit red",
     kTexFormatRGB565,
     2,
     1,
     {0x00, 0x00, 0x00, 0xF8},
     kTexFormatRGB565,
     3,
     1,
     kBlitBilinearScale,
     {0x00, 0x00, 0x00, 0x78, 0x00, 0xF8}},
    {"BGRA32 bilinear truncates",
     kTexFormatBGRA32,
     2,
     1,
     {0, 0, 0, 0, 255, 255, 255, 255},
     kTexFormatBGRA32,
     3,
     1,
     kBlitBilinearScale,
     {0, 0, 0, 0, 127, 127, 127, 127, 255, 255, 255, 255}},
    {"mode 2 across layouts point samples",
     kTexFormatRGB24,
     2,
     1,
     {10, 20, 30, 40, 50, 60},
     kTexFormatRGBA32,
     4,
     1,
     kBlitBilinearScale,
     {10, 20, 30, 255, 10, 20, 30, 255, 40, 50, 60, 255, 40, 50, 60, 255}},
    {"mode 0 copies only the corner",
     kTexFormatAlpha8,
     2,
     1,
     {1, 2},
     kTexFormatAlpha8,
     3,
     2,
     kBlitCopy,
     {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}},
    {"mode 0 crops a larger source",
     kTexFormatRGB24,
     2,
     2,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {1, 2, 3, 255}},
    {"RGBA32 to RGBAFloat",
     kTexFormatRGBA32,
     1,
     1,
     {255, 128, 0, 64},
     kTexFormatRGBAFloat,
     1,
     1,
     kBlitCopy,
     Floats({1.0f, 0.50196081f, 0.0f, 0.25098041f})},
    {"RGBAFloat to RGBA32 clamps and zeroes NaN",
     kTexFormatRGBAFloat,
     1,
     1,
     Floats({1.5f, -0.2f, 0.5f, NAN}),
     kTexFormatRGBA32,
     1,
     1,
     kBlitCopy,
     {255, 0, 128, 0}},
    {"RGBAHalf one to float", kTexFormatRGBAHalf, 1, 1, Halves({0x3C00, 0, 0x8000, 0x3800}), kTexFormatRGBAFloat, 1, 1,
     kBlitCopy, Floats({1.0f, 0.0f, -0.0f, 0.5f})},
    {"float to half rounds and saturates", kTexFormatRGBAFloat, 1, 1, Floats({1.0f, 65519.0f, 65520.0f, 65504.0f}),
     kTexFormatRGBAHalf, 1, 1, kBlitCopy, Halves({0x3C00, 0x7BFF, 0x7C00, 0x7BFF})},
    {"tiny floats become zero or the smallest denormal", kTexFormatRGBAFloat, 1, 1,
     Floats({-0.0f, -1e-9f, 2.98023224e-8f, -INFINITY}), kTexFormatRGBAHalf, 1, 1, kBlitCopy,
     Halves({0x0000, 0x0000, 0x0001, 0xFC00})},
    {"RHalf to RGBAHalf fills ones", kTexFormatRHalf, 1, 1, Halves({0x1234}), kTexFormatRGBAHalf, 1, 1, kBlitCopy,
     Halves({0x1234, 0x3C00, 0x3C00, 0x3C00})},
    {"RHalf to RGBAFloat fills ones", kTexFormatRHalf, 1, 1, Halves({0x3800}), kTexFormatRGBAFloat, 1, 1, kBlitCopy,
     Floats({0.5f, 1.0f, 1.0f, 1.0f})},
    {"RFloat to RGB24 fills 255",
     kTexFormatRFloat,
     1,
     1,
     Floats({0.5f}),
     kTexFormatRGB24,
     1,
     1,
     kBlitCopy,
     {128, 255, 255}},
    {"RGBAFloat to ARGBFloat reorders", kTexFormatRGBAFloat, 1, 1, Floats({1, 2, 3, 4}), kTexFormatARGBFloat, 1, 1,
     kBlitCopy, Floats({4, 1, 2, 3})},
    {"Alpha8 to RGBAFloat through BGRA32",
     kTexFormatAlpha8,
     1,
     1,
     {255},
     kTexFormatRGBAFloat,
     1,
     1,
     kBlitCopy,
     Floats({0, 0, 0, 1})},
    {"RGB24 to RGBAHalf",
     kTexFormatRGB24,
     1,
     1,
     {255, 128, 0},
     kTexFormatRGBAHalf,
     1,
     1,
     kBlitCopy,
     Halves({0x3C00, 0x3804, 0x0000, 0x3C00})},
    {"RGBAFloat to RGB565 through BGRA32",
     kTexFormatRGBAFloat,
     1,
     1,
     Floats({1, 0.5f, 0, 1}),
     kTexFormatRGB565,
     1,
     1,
     kBlitCopy,
     {0x00, 0xFC}},
    {"float mode 0 converts the overlap only",
     kTexFormatRGBAFloat,
     1,
     1,
     Floats({0, 1, 0, 1}),
     kTexFormatRGB24,
     2,
     1,
     kBlitCopy,
     {0, 255, 0, 0xEE, 0xEE, 0xEE}},
    {"float bilinear doubles", kTexFormatRGBAFloat, 2, 1, Floats({0, 0, 0, 0, 1, 2, 3, 4}), kTexFormatRGBAFloat, 3, 1,
     kBlitPointScale, Floats({0, 0, 0, 0, 0.5f, 1, 1.5f, 2, 1, 2, 3, 4})},
    {"empty layout does nothing", kTexFormatRGBA32, 1, 1, {1, 2, 3, 4}, kTexFormatR16, 1, 1, kBlitCopy, {0xEE, 0xEE}},
};

TEST(ImageBlitter, ConversionsAndScaling)
{
    for (const ConversionCase& c : kConversions)
    {
        SCOPED_TRACE(c.name);
        // Comparing whole buffers also catches writes outside the overlap, as in the row where a 2
        // x 1 source must leave four of the six destination bytes at 0xEE.
        EXPECT_EQ(c.expected, RunBlit(c));
    }
}

// Halving samples each 2 x 2 block at its middle: every 8-bit channel is the
// truncated mean of its two rows' truncated means. Widths of 1, 7 and 9 put
// pixels past every group of four; random bytes reach each carry.
TEST(ImageBlitter, BilinearHalvingOfByteLayoutsAveragesEachBlock)
{
    const int formats[] = {kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32,
                           kTexFormatRGB24,  kTexFormatBGR24,  kTexFormatAlpha8};
    const int widths[] = {1, 7, 9};
    // The fixed start makes failures repeatable. The seed runs on across formats and widths, so
    // each combination gets different bytes.
    uint32_t seed = 12345;
    for (int format : formats)
        for (int width : widths)
        {
            SCOPED_TRACE(std::to_string(format) + " at " + std::to_string(width));
            const int bytes = GetBytesPerPixel(format), height = 3;
            ConversionCase c = {"", format, 2 * width, 2 * height, {}, format, width, height, kBlitBilinearScale, {}};
            // The source is twice as large both ways, hence the factor 4: width 7 in RGB24 needs
            // 14 * 6 * 3 = 252 bytes.
            c.source.resize(size_t(4 * width * height * bytes));
            for (uint8_t& b : c.source)
            {
                // Unsigned arithmetic wraps modulo 2^32, which is well defined and is what this
                // generator relies on.
                seed = seed * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of a generator modulo a power of two
                // repeat after short periods.
                b = uint8_t(seed >> 24);
            }
            const size_t row = size_t(2 * width * bytes);
            // The loops run by row, pixel and channel, the order in which an unpadded image lies
            // in memory, so push_back builds the expected image directly.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < bytes; ++k)
                    {
                        // Points at channel k of the block's first pixel. From there, bytes steps
                        // to the same channel of the next pixel and row to the same channel one
                        // row up.
                        const uint8_t* top = &c.source[size_t(2 * y) * row + size_t(2 * x * bytes + k)];
                        // Truncating in two stages is not the same as one mean over four. A block
                        // of 0, 1 over 1, 2 has row means 0 and 1 and gives 0, while the plain
                        // mean 4 / 4 would be 1.
                        const int upper = (top[0] + top[bytes]) / 2, lower = (top[row] + top[row + bytes]) / 2;
                        c.expected.push_back(uint8_t((upper + lower) / 2));
                    }
            EXPECT_EQ(c.expected, RunBlit(c));
        }
}

// Conversions into and out of the float layouts go through temporaries on the
// calling thread's temporary stack; each one must be handed back.
TEST(ImageBlitter, FloatPathsHandBackTheirTemporaries)
{
    // The temporary allocator belongs to the calling thread, so it must be fetched on the thread
    // that runs the blits. The cast below is unchecked and holds only while that allocator is a
    // TLSAllocator.
    BaseAllocator* temporary = GetLabelledMemoryManager().GetThreadTemporaryAllocator();
    StackAllocator* stack = static_cast<TLSAllocator*>(temporary)->GetCurrentAllocator();
    // A fatal assertion, because the loop below dereferences the pointer.
    ASSERT_NE(nullptr, stack);
    // The rows go into and out of RGBAFloat, each once at equal size and once scaled. The
    // resulting pixels are not compared.
    const ConversionCase cases[] = {
        {"Alpha8 to RGBAFloat", kTexFormatAlpha8, 2, 1, {7, 9}, kTexFormatRGBAFloat, 2, 1, kBlitCopy, {}},
        {"RGBAFloat to RGB565", kTexFormatRGBAFloat, 1, 1, Floats({1, 0, 0, 1}), kTexFormatRGB565, 1, 1, kBlitCopy, {}},
        {"RGB24 to RGBAFloat scaled",
         kTexFormatRGB24,
         1,
         1,
         {1, 2, 3},
         kTexFormatRGBAFloat,
         2,
         2,
         kBlitBilinearScale,
         {}},
        {"RGBAFloat to RGBA32 scaled",
         kTexFormatRGBAFloat,
         1,
         1,
         Floats({1, 0, 0, 1}),
         kTexFormatRGBA32,
         2,
         2,
         kBlitBilinearScale,
         {}},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both figures are read before each case and compared with themselves afterwards, not with
        // zero, as the thread's stack may already hold allocations that are not the blitter's.
        const size_t bytesBefore = stack->GetAllocatedMemorySize();
        const int allocationsBefore = stack->GetNumberOfAllocations();
        RunBlit(c);
        EXPECT_EQ(bytesBefore, stack->GetAllocatedMemorySize());
        EXPECT_EQ(allocationsBefore, stack->GetNumberOfAllocations());
    }
}

TEST(ImageBlitter, HalfTableAndByteConstantsAreExact)
{
    EXPECT_EQ(1.0f, BlitterByteToFloat(255));
    // 0x3B808081 is the float nearest to 1/255.
    EXPECT_EQ(FloatBits(0x3B808081), BlitterByteToFloat(1));
    // 128/255 is about 0.50196, or 0.5 * (1 + 4.016 / 1024). The mantissa rounds to 4, and 0x3800
    // + 4 is 0x3804.
    EXPECT_EQ(0x3804, BlitterFloatToHalf(BlitterByteToFloat(128)));
    EXPECT_TRUE(std::isinf(BlitterHalfToFloat(0x7C00)));
    float nan = BlitterHalfToFloat(0x7E01);
    // A NaN compares unequal even to itself, so the test has to look at its bits. The mantissa
    // 0x201 shifted up 13 is 0x402000, which joined with the exponent 0x7F800000 gives 0x7FC02000.
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    EXPECT_EQ(0x7FC02000u, nanBits);  // the payload moved up 13 bits
    EXPECT_EQ(std::ldexp(1.0f, -24), BlitterHalfToFloat(0x0001));
    EXPECT_EQ(0x7E01, BlitterFloatToHalf(FloatBits(0x7FC02000)));
    // Half denormals count in steps of 2^-24, and 2^-15 is 512 of those steps, hence 0x0200.
    EXPECT_EQ(0x0200, BlitterFloatToHalf(std::ldexp(1.0f, -15)));  // exponent 112: denormal path
    // A quarter of the smallest denormal goes to zero, whereas half of it, 2^-25, still rounds up
    // to 0x0001 in the conversion table.
    EXPECT_EQ(0x0000, BlitterFloatToHalf(std::ldexp(1.0f, -26)));  // below the denormals
}

struct RefusalCase
{
    int sourceFormat, destinationFormat;
    BlitMode mode;
    const char* message;
};

TEST(ImageBlitter, FloatScalingRefusalsLeaveTheDestination)
{
    const char* onlyRGBA = "Bilinear floating-point blitter is only supported for RGBA float formats";
    const char* different = "Bilinear floating-point blitter is not supported for different pixel formats";
    // Two unlike float or half layouts give the "different" message. The other text covers equal
    // layouts other than RGBAFloat, and a byte layout paired with any float or half layout but
    // RGBAFloat. RGBAHalf is refused despite its four channels, and point mode is refused just
    // like bilinear.
    const RefusalCase cases[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, kBlitPointScale, onlyRGBA},
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, kBlitBilinearScale, onlyRGBA},
        {kTexFormatRGBAFloat, kTexFormatARGBFloat, kBlitBilinearScale, different},
        {kTexFormatRGBAHalf, kTexFormatRGBAFloat, kBlitPointScale, different},
        {kTexFormatRHalf, kTexFormatRGBAHalf, kBlitPointScale, different},
        {kTexFormatRGBAFloat, kTexFormatRGBAHalf, kBlitPointScale, different},
        {kTexFormatRGB24, kTexFormatRGBAHalf, kBlitPointScale, onlyRGBA},
        {kTexFormatRGBAHalf, kTexFormatRGB24, kBlitPointScale, onlyRGBA},
        {kTexFormatRFloat, kTexFormatRFloat, kBlitBilinearScale, onlyRGBA},
        {kTexFormatRGFloat, kTexFormatRGBA32, kBlitPointScale, onlyRGBA},
        {kTexFormatRGBA32, kTexFormatRFloat, kBlitPointScale, onlyRGBA},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sourceFormat << " to " << c.destinationFormat);
        // 16 bytes is one RGBAFloat pixel, the widest used here, so the same block is large enough
        // for a 2 x 2 source in each format.
        Bytes source(2 * 2 * 16, 0x11);
        // Going from 2 x 2 to 3 x 3 makes scaling necessary; conversion between these layouts at
        // equal size is supported.
        ConversionCase run = {"", c.sourceFormat, 2, 2, source, c.destinationFormat, 3, 3, c.mode, {}};
        // The capture must exist before the blit runs, or the message would not be in its text.
        ConsoleCapture console;
        Bytes out = RunBlit(run);
        // The refusal has to come before the first write, so no pixel may be partly converted.
        EXPECT_EQ(Bytes(out.size(), 0xEE), out);
        std::string text = console.Text();
        EXPECT_NE(std::string::npos, text.find(c.message)) << text;
        // The first and last positions agree when the text occurs once. They would also agree if
        // it were missing, which the check above rules out.
        EXPECT_EQ(text.find(c.message), text.rfind(c.message)) << "logged once";
    }
}

TEST(ImageBlitter, IntegerToFloatScaleConvertsFirstThenFilters)
{
    const Bytes source = {0, 0, 0, 255, 255, 255, 10, 20, 30, 255, 0, 128};
    ConversionCase run = {"", kTexFormatRGB24, 2, 2, source, kTexFormatRGBAFloat, 3, 3, kBlitBilinearScale, {}};
    Bytes out = RunBlit(run);
    const float* f = (const float*)out.data();
    // Exact equality is possible only where a sample falls right on a source pixel, since blending
    // would bring in rounding.
    auto expectPixel = [&](int index, int r, int g, int b)
    {
        EXPECT_EQ(BlitterByteToFloat(r), f[index * 4 + 0]);
        EXPECT_EQ(BlitterByteToFloat(g), f[index * 4 + 1]);
        EXPECT_EQ(BlitterByteToFloat(b), f[index * 4 + 2]);
        // RGB24 has no alpha, so the conversion must supply 1.0.
        EXPECT_EQ(1.0f, f[index * 4 + 3]);
    };
    // Indices 0, 2, 6 and 8 are the corners of the 3 x 3 result (y * 3 + x). Enlargement maps them
    // onto the four source pixels, so they come through unblended.
    expectPixel(0, 0, 0, 0);
    expectPixel(2, 255, 255, 255);
    expectPixel(6, 10, 20, 30);
    expectPixel(8, 255, 0, 128);
    // And back: a float source scaled into bytes filters, then converts.
    ConversionCase back = {"", kTexFormatRGBAFloat, 3, 3, out, kTexFormatRGBA32, 2, 2, kBlitBilinearScale, {}};
    Bytes bytes = RunBlit(back);
    // Byte 3 is the alpha of the first pixel. The alpha going in is 1.0, so blending leaves it at
    // 1.0 whatever the weights, and it converts to 255.
    EXPECT_EQ(255, bytes[3]);
}

TEST(ImageBlitter, BlankImagesAreIgnored)
{
    uint8_t pixels[4] = {1, 2, 3, 4}, target[4] = {9, 9, 9, 9};
    BlitterImage source, destination;
    BlitterImage::Init(source, 1, 1, 4, GetBlitterPixelFormat(kTexFormatRGBA32), pixels);
    // The pointer and row size are usable, so the zero width alone has to stop the blit.
    BlitterImage::Init(destination, 0, 1, 4, GetBlitterPixelFormat(kTexFormatRGBA32), target);
    Blitter::Blit(destination, source, kBlitCopy);
    // The destination is valid again and in another layout, so the next two blits depend on a
    // blank source being noticed before any conversion: first zero height, then null pixels.
    BlitterImage::Init(destination, 1, 1, 4, GetBlitterPixelFormat(kTexFormatBGRA32), target);
    BlitterImage::Init(source, 1, 0, 4, GetBlitterPixelFormat(kTexFormatRGBA32), pixels);
    Blitter::Blit(destination, source, kBlitCopy);
    BlitterImage::Init(source, 1, 1, 4, GetBlitterPixelFormat(kTexFormatRGBA32), nullptr);
    Blitter::Blit(destination, source, kBlitCopy);
    const uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(0, std::memcmp(untouched, target, 4));
}

TEST(ImageBlitter, SpanConverterRefusesWideLayoutsAndUnknownOperations)
{
    SpanConverter c;
    Blitter::SetupSpanConverter(c, GetBlitterPixelFormat(kTexFormatRGBAHalf), GetBlitterPixelFormat(kTexFormatRGBA32),
                                Blitter::kOpConvert);
    // A null routine is how a refusal is reported, so a caller has to test it before using the
    // converter. RGBAHalf takes 8 bytes a pixel.
    EXPECT_EQ(nullptr, c.routine);
    Blitter::SetupSpanConverter(c, GetBlitterPixelFormat(kTexFormatBGRA32), GetBlitterPixelFormat(kTexFormatRGBA32), 4);
    EXPECT_EQ(nullptr, c.routine);
    Blitter::SetupSpanConverter(c, GetBlitterPixelFormat(kTexFormatBGRA32), GetBlitterPixelFormat(kTexFormatRGB24),
                                Blitter::kOpConvert);
    EXPECT_NE(nullptr, c.routine);
    // RGB24 carries no alpha and BGRA32 keeps it in its fourth byte, which is the top byte of a
    // little-endian 32-bit word, so the fill is 0xFF000000.
    EXPECT_EQ(0xFF000000u, c.alphaFill);
}

// Rows carry two bytes of padding so row stepping and untouched tails show.
struct ClearCase
{
    int format;
    // Red, green, blue, alpha in that order whatever the image format; the clear does the
    // reordering, so BGRA32 receives 1, 2, 3 as 3, 2, 1.
    uint8_t colour[4];
    int flags;
    // What each pixel holds before the clear. Its length also serves as the bytes per pixel, so it
    // must match the format.
    Bytes pixel;
    Bytes expected;
};

TEST(ImageBlitter, ClearWritesSelectedChannels)
{
    // Partial clears must merge with the old pixel. For ARGB4444, old 0x5000 with colour AB, CD,
    // EF and flag 1 keeps alpha 5 and takes the top nibbles: 0x5ACE, stored as 0xCE, 0x5A. With
    // flag 2, old 0x1321 and alpha 0x70 become 0x7321. A flag for channels the format lacks
    // changes nothing, as with RGB565 and flag 2.
    const ClearCase cases[] = {
        {kTexFormatRGB565, {255, 128, 0, 9}, 3, {0x12, 0x34}, {0x00, 0xFC}},
        {kTexFormatRGB565, {255, 128, 0, 9}, 2, {0x12, 0x34}, {0x12, 0x34}},
        {kTexFormatARGB4444, {0xAB, 0xCD, 0xEF, 0x00}, 1, {0x00, 0x50}, {0xCE, 0x5A}},
        {kTexFormatARGB4444, {0xAB, 0xCD, 0xEF, 0x70}, 2, {0x21, 0x13}, {0x21, 0x73}},
        {kTexFormatAlpha8, {1, 2, 3, 200}, 2, {7}, {200}},
        {kTexFormatAlpha8, {1, 2, 3, 200}, 3, {7}, {200}},
        {kTexFormatAlpha8, {1, 2, 3, 200}, 1, {7}, {7}},
        {kTexFormatRGB24, {1, 2, 3, 4}, 3, {9, 9, 9}, {1, 2, 3}},
        {kTexFormatBGRA32, {1, 2, 3, 4}, 1, {9, 9, 9, 9}, {3, 2, 1, 9}},
        {kTexFormatARGB32, {1, 2, 3, 4}, 3, {9, 9, 9, 9}, {4, 1, 2, 3}},
    };
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " flags " << c.flags);
        const int bpp = (int)c.pixel.size();
        const int rowBytes = 2 * bpp + 2;
        Bytes image(rowBytes * 2, 0xAA);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 2; ++x)
                std::memcpy(&image[row * rowBytes + x * bpp], c.pixel.data(), bpp);
        ImageRef(2, 2, rowBytes, c.format, image.data()).ClearImage(c.colour, c.flags);
        for (int row = 0; row < 2; ++row)
        {
            // The end index of the last pixel is still inside the vector, because two padding
            // bytes follow it.
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(c.expected, Bytes(&image[row * rowBytes + x * bpp], &image[row * rowBytes + (x + 1) * bpp]));
            // A clear that ran on through the row as one block would overwrite this first padding
            // byte.
            EXPECT_EQ(0xAA, image[row * rowBytes + 2 * bpp]);
        }
    }
}

TEST(ImageBlitter, ClearingHalfImagesIsRefused)
{
    uint16_t pixels[4] = {1, 2, 3, 4};
    const uint8_t colour[4] = {255, 255, 255, 255};
    ConsoleCapture console;
    ImageRef(1, 1, 8, kTexFormatRGBAHalf, pixels).ClearImage(colour, 3);
    EXPECT_NE(std::string::npos, console.Text().find("Clearing float images not supported in player"));
    // The first and last channels are checked, so a clear that had begun at either end of the
    // pixel would show.
    EXPECT_EQ(1, pixels[0]);
    EXPECT_EQ(4, pixels[3]);
}

TEST(ImageBlitter, FlipExchangesRowsAndKeepsPadding)
{
    // 3 rows of 2 RGB24 pixels, rows 8 bytes apart.
    Bytes image = {1, 1, 1, 1, 1, 1, 0xA0, 0xA1, 2, 2, 2, 2, 2, 2, 0xB0, 0xB1, 3, 3, 3, 3, 3, 3, 0xC0, 0xC1};
    // Three rows need one exchange, of the outer two, and the middle row stays. Only the 6 pixel
    // bytes of a row move, so each padding pair keeps its place in memory.
    ImageRef(2, 3, 8, kTexFormatRGB24, image.data()).FlipImageY();
    const Bytes flipped = {3, 3, 3, 3, 3, 3, 0xA0, 0xA1, 2, 2, 2, 2, 2, 2, 0xB0, 0xB1, 1, 1, 1, 1, 1, 1, 0xC0, 0xC1};
    EXPECT_EQ(flipped, image);
    Bytes single = {1, 2, 3, 4};
    ImageRef(1, 1, 4, kTexFormatRGBA32, single.data()).FlipImageY();
    EXPECT_EQ(Bytes({1, 2, 3, 4}), single);
    // Flipping works for half layouts, unlike clearing: each one-pixel row is 8 bytes and moves
    // unchanged.
    Bytes halves = Halves({1, 2, 3, 4, 5, 6, 7, 8});
    ImageRef(1, 2, 8, kTexFormatRGBAHalf, halves.data()).FlipImageY();
    EXPECT_EQ(Halves({5, 6, 7, 8, 1, 2, 3, 4}), halves);
}

TEST(ImageBlitter, IntersectRects)
{
    struct Row
    {
        Rect32 a, b;
        bool overlaps;
        Rect32 expected;
    };
    // For {-2, 6, 4, 4} against 8 x 8, x runs from 0 to 2 and y from 6 to 8, giving {0, 6, 2, 2}.
    // Rectangles that only touch, such as one starting at x = 8, do not overlap. In the last row x
    // + width does not fit 32 bits, and the answer must still be no overlap.
    const Row rows[] = {
        {{0, 0, 8, 8}, {-2, 6, 4, 4}, true, {0, 6, 2, 2}}, {{0, 0, 8, 8}, {8, 0, 4, 4}, false, {}},
        {{0, 0, 8, 8}, {7, 7, 4, 4}, true, {7, 7, 1, 1}},  {{0, 0, 8, 8}, {-4, 0, 4, 4}, false, {}},
        {{0, 0, 8, 8}, {2, 2, 2, 2}, true, {2, 2, 2, 2}},  {{0, 0, 8, 8}, {INT32_MAX - 1, 0, 4, 4}, false, {}},
    };
    for (const Row& row : rows)
    {
        Rect32 result = {};
        EXPECT_EQ(row.overlaps, IntersectRects(row.a, row.b, result));
        // The result rectangle is checked only when there is an overlap; the empty expected values
        // in the other rows are never compared.
        if (row.overlaps)
        {
            EXPECT_EQ(row.expected.x, result.x);
            EXPECT_EQ(row.expected.y, result.y);
            EXPECT_EQ(row.expected.width, result.width);
            EXPECT_EQ(row.expected.height, result.height);
        }
    }
}

// Placement works on 32-bit signed rectangles: a side of 2^31 - 1 still
// places (only the overlap is touched), one pixel more places nothing.
TEST(ImageBlitter, PlacedCopyTakesSidesUpToTheSignedLimit)
{
    // Held in 64 bits so that kLimit + 1 is really 2^31 and does not overflow.
    const uint64_t kLimit = INT32_MAX;
    const struct
    {
        const char* name;
        uint64_t destinationWidth, destinationHeight, sourceWidth, sourceHeight;
        bool placed;
    } rows[] = {
        {"widest destination", kLimit, 1, 2, 1, true},
        {"tallest destination", 2, kLimit, 2, 1, true},
        {"widest source", 2, 1, kLimit, 1, true},
        {"tallest source", 2, 1, 2, kLimit, true},
        {"destination too wide", kLimit + 1, 1, 2, 1, false},
        {"destination too tall", 2, kLimit + 1, 2, 1, false},
        {"source too wide", 2, 1, kLimit + 1, 1, false},
        {"source too tall", 2, 1, 2, kLimit + 1, false},
    };
    const BlitterPixelFormat layout = GetBlitterPixelFormat(kTexFormatAlpha8);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Only two bytes exist on each side, whatever size the views claim. In the placed rows the
        // overlap is 2 x 1 pixels, exactly these two bytes, so touching more would leave the
        // buffers.
        Bytes source = {7, 9}, destination = {0, 0};
        BlitterImage dst, src;
        // Set up directly because ImageRef takes 32-bit signed sizes and could not express a side
        // of 2^31. Alpha8 has one byte per pixel, so the width doubles as the row size.
        BlitterImage::Init(dst, row.destinationWidth, row.destinationHeight, row.destinationWidth, layout,
                           destination.data());
        BlitterImage::Init(src, row.sourceWidth, row.sourceHeight, row.sourceWidth, layout, source.data());
        Blitter::BlitAt(dst, 0, 0, src);
        EXPECT_EQ(row.placed ? source : Bytes({0, 0}), destination);
    }
}

TEST(ImageBlitter, PlacedCopyClipsToBothImages)
{
    Bytes source(16), destination(64, 0);
    for (int i = 0; i < 16; ++i)
        source[i] = (uint8_t)(i + 1);  // column x, row y holds 1 + x + 4 y
    ImageRef target(8, 8, 8, kTexFormatAlpha8, destination.data());
    // At x = -2 the source loses columns 0 and 1, and at y = 6 only its rows 0 and 1 fit.
    // Destination (0, 6) therefore receives source column 2 of row 0, which is 1 + 2 = 3, and row
    // 7 receives 7 and 8.
    target.BlitImageAt(-2, 6, ImageRef(4, 4, 4, kTexFormatAlpha8, source.data()));
    Bytes expected(64, 0);
    expected[6 * 8 + 0] = 3;
    expected[6 * 8 + 1] = 4;
    expected[7 * 8 + 0] = 7;
    expected[7 * 8 + 1] = 8;
    EXPECT_EQ(expected, destination);
    // This source starts just past the right edge and the next ends just before the bottom-left
    // corner. Neither overlaps, so the image must still match the earlier expectation.
    target.BlitImageAt(8, 0, ImageRef(4, 4, 4, kTexFormatAlpha8, source.data()));
    target.BlitImageAt(-4, -4, ImageRef(4, 4, 4, kTexFormatAlpha8, source.data()));
    EXPECT_EQ(expected, destination);
    // Different layouts convert on the way.
    Bytes rgba(8 * 8 * 4, 0);
    ImageRef(8, 8, 32, kTexFormatRGBA32, rgba.data())
        .BlitImageAt(7, 7, ImageRef(4, 4, 4, kTexFormatAlpha8, source.data()));
    // Only pixel (7, 7), the last four bytes, is covered. It takes source pixel (0, 0), whose
    // Alpha8 value 1 becomes black with alpha 1.
    EXPECT_EQ(Bytes({0, 0, 0, 1}), Bytes(rgba.end() - 4, rgba.end()));
}
}  // namespace
