#pragma once

#include <cstdint>

#include "Runtime/Image/TextureFormat.h"

// The kind word of a pixel layout: bits 0-15 hold the bits per pixel.
enum BlitterKindFlags : uint32_t
{
    kBlitterKindBitsMask = 0xFFFFu,
    kBlitterKindLuminance = 1u << 27,
    kBlitterKindColor = 1u << 28,
    kBlitterKindFloat = 1u << 29,
    kBlitterKindHalf = 1u << 30,
    kBlitterKindInteger = 1u << 31,
};

// One pixel layout. Integer layouts read a pixel as one little-endian integer
// and select each channel by its mask; half and float layouts are runs of
// elements, and each mask has one bit set: the element holding the channel.
// An all-zero record means the format has no layout.
struct BlitterPixelFormat
{
    uint32_t kind;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;  // the luminance channel in the luminance class
    uint32_t alphaMask;
    uint8_t bitCount[4];  // blue, green, red, alpha
    uint8_t topBit[4];    // same order; 0xFF for an absent channel

    bool Equals(const BlitterPixelFormat& other) const
    {
        return kind == other.kind && redMask == other.redMask && greenMask == other.greenMask &&
               blueMask == other.blueMask && alphaMask == other.alphaMask;
    }
    uint32_t BitsPerPixel() const { return kind & kBlitterKindBitsMask; }
    uint32_t BytesPerPixel() const { return BitsPerPixel() / 8; }
    bool IsInteger() const { return (kind & kBlitterKindInteger) != 0; }
    bool IsHalf() const { return (kind & kBlitterKindHalf) != 0; }
    bool IsFloat() const { return (kind & kBlitterKindFloat) != 0; }
    bool IsLuminance() const { return (kind & kBlitterKindLuminance) != 0; }
    bool IsEmpty() const { return kind == 0; }
};

// Bit count and index of the highest set bit of a mask (0 and 255 for 0).
void ComputeChannelMaskShifts(uint32_t mask, uint8_t& bitCount, uint8_t& topBit);
void InitBlitterPixelFormat(BlitterPixelFormat& layout, uint32_t bitsPerPixel, uint32_t red, uint32_t green,
                            uint32_t blue, uint32_t alpha, uint32_t kindFlags);
// The layout of a texture format; the all-zero record for formats without one.
BlitterPixelFormat GetBlitterPixelFormat(TextureFormat format);

struct BlitterImage
{
    uint64_t width;
    uint64_t height;
    uint64_t rowBytes;
    BlitterPixelFormat format;
    uint8_t* pixels;

    static void Init(BlitterImage& image, uint64_t width, uint64_t height, uint64_t rowBytes,
                     const BlitterPixelFormat& layout, void* pixels);
    // A temporary with unpadded rows and one spare pixel after the last row.
    static BlitterImage Allocate(uint64_t width, uint64_t height, const BlitterPixelFormat& layout);
    static void Free(BlitterImage& image);
};

enum BlitMode
{
    kBlitCopy = 0,
    kBlitPointScale = 1,
    kBlitBilinearScale = 2,
};

struct SpanConverter;
// One destination row for a span routine. Positions are 16.16 fixed point.
struct BlitterSpan
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* sourceBelow;
    uint32_t count;
    uint32_t xStart;
    uint32_t xStep;
    uint32_t yFraction;
};
typedef void (*BlitterSpanRoutine)(const SpanConverter& converter, const BlitterSpan& span);

// Everything a span routine needs, decided once per blit.
struct SpanConverter
{
    struct Channel
    {
        uint32_t left;
        uint32_t right;
        uint32_t mask;
        // Widening by repeating the top bits: the source channel's width, or 0,
        // and the destination channel the repeated bits may fill.
        uint32_t repeatBits;
        uint32_t repeatMask;
    };
    Channel channels[4];  // red, green, blue, alpha
    uint32_t alphaFill;
    BlitterPixelFormat destinationFormat;
    BlitterPixelFormat sourceFormat;
    uint32_t sourceWidth;
    int operation;
    BlitterSpanRoutine routine;
};

struct Rect32
{
    int32_t x, y, width, height;
};
bool IntersectRects(const Rect32& a, const Rect32& b, Rect32& result);

class Blitter
{
public:
    enum Operation
    {
        kOpPointScale = 1,
        kOpConvert = 2,
        kOpConvertPointScale = 3,
        kOpBilinearScale = 5,
    };

    // Never fails except through the refusals of the half and float paths,
    // which log and leave the destination as it was.
    static void Blit(const BlitterImage& destination, const BlitterImage& source, BlitMode mode);
    static void SetupSpanConverter(SpanConverter& converter, const BlitterPixelFormat& destinationLayout,
                                   const BlitterPixelFormat& sourceLayout, int operation);

    static void BlitFloatFormats(const BlitterImage& destination, const BlitterImage& source, BlitMode mode);
    static void ConvertToFloat(const BlitterImage& destination, const BlitterImage& source);
    static void ConvertFromFloat(const BlitterImage& destination, const BlitterImage& source);
    static bool ScaleBilinearFloat(const BlitterImage& destination, const BlitterImage& source);
    static void ConvertFloatChannels(const BlitterImage& destination, const BlitterImage& source);

    // colour is one word in the BGRA32 layout; flags bit 0 writes colour,
    // bit 1 alpha.
    static void Clear(const BlitterImage& image, uint32_t colour, int channelFlags);
    static void FlipVertical(const BlitterImage& image);
    static void BlitAt(const BlitterImage& destination, int32_t x, int32_t y, const BlitterImage& source);
};

// The blitter's float to half: rounds halves up in magnitude.
uint16_t BlitterFloatToHalf(float value);
float BlitterHalfToFloat(uint16_t half);
uint8_t BlitterFloatToByte(float value);
float BlitterByteToFloat(uint8_t value);
