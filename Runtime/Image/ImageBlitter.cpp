/*
 * Copies, converts, scales, clears and flips rectangles of pixels described by a layout of channel
 * masks. Blit turns the mode, the sizes and the formats into an operation code: equal layouts
 * without scaling are moved row by row, and integer layouts go through SetupSpanConverter, which
 * picks a span routine and its per-channel shifts, after which Blit calls that routine once per
 * destination row. When either side is half or float, BlitFloatFormats converts channel by channel
 * and scales in 128-bit float. Scaling positions are 16.16 fixed point from ScaleGeometry. The
 * reference layouts and half tables are shared by all calls and built on first use.
 */
#include "Runtime/Image/ImageBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char* const kOnlyRGBAFloat = "Bilinear floating-point blitter is only supported for RGBA float formats";
const char* const kDifferentFormats = "Bilinear floating-point blitter is not supported for different pixel formats";

// Indexes the shared layout table. Those before kRefARGB32 can be found by FindReferenceLayout and
// so select specialised routines; a new entry has to go on the proper side of that line.
enum ReferenceLayout
{
    kRefRGB565,
    kRefBGR24,
    kRefARGB4444,
    kRefBGRA32,
    kRefRGB24,
    kRefRGBA32,
    kRefRGBA4444,
    kRefARGB32,  // not a reference layout: the float paths' direct set needs it
    kRefCount,
    kRefNone = -1,
};

struct ReferenceLayouts
{
    BlitterPixelFormat layouts[kRefCount];
};

// Blits run on the main and render threads at once; the shared layouts are
// built once under the language's thread-safe guard and only read after.
const ReferenceLayouts& GetReferenceLayouts()
{
    static const ReferenceLayouts s_Layouts = []
    {
        ReferenceLayouts r;
        r.layouts[kRefRGB565] = GetBlitterPixelFormat(kTexFormatRGB565);
        r.layouts[kRefBGR24] = GetBlitterPixelFormat(kTexFormatBGR24);
        r.layouts[kRefARGB4444] = GetBlitterPixelFormat(kTexFormatARGB4444);
        r.layouts[kRefBGRA32] = GetBlitterPixelFormat(kTexFormatBGRA32);
        r.layouts[kRefRGB24] = GetBlitterPixelFormat(kTexFormatRGB24);
        r.layouts[kRefRGBA32] = GetBlitterPixelFormat(kTexFormatRGBA32);
        r.layouts[kRefRGBA4444] = GetBlitterPixelFormat(kTexFormatRGBA4444);
        r.layouts[kRefARGB32] = GetBlitterPixelFormat(kTexFormatARGB32);
        return r;
    }();
    return s_Layouts;
}

// Returns the index of an equal layout, or kRefNone. The loop stops after kRefRGBA4444, so ARGB32
// is reported as kRefNone although it has a slot in the table.
int FindReferenceLayout(const BlitterPixelFormat& layout)
{
    const ReferenceLayouts& refs = GetReferenceLayouts();
    for (int i = 0; i < kRefRGBA4444 + 1; ++i)
        if (refs.layouts[i].Equals(layout))
            return i;
    return kRefNone;
}

// Tells whether the float conversions may address the channels of this layout as single bytes.
// Other integer layouts, RGBA32 among them, take a detour through a BGRA32 temporary.
bool IsDirect8BitLayout(const BlitterPixelFormat& layout)
{
    const ReferenceLayouts& refs = GetReferenceLayouts();
    return refs.layouts[kRefBGRA32].Equals(layout) || refs.layouts[kRefARGB32].Equals(layout) ||
           refs.layouts[kRefBGR24].Equals(layout) || refs.layouts[kRefRGB24].Equals(layout);
}

// Channels are numbered 0 red, 1 green, 2 blue and 3 alpha throughout. In integer layouts the mask
// covers bits of the pixel word; in half and float layouts its single set bit numbers an element
// instead.
uint32_t ChannelMask(const BlitterPixelFormat& layout, int channel)
{
    switch (channel)
    {
        case 0:
            return layout.redMask;
        case 1:
            return layout.greenMask;
        case 2:
            return layout.blueMask;
        default:
            return layout.alphaMask;
    }
}

// Channel order red, green, blue, alpha to the record's blue, green, red, alpha.
int RecordIndex(int channel)
{
    // InitBlitterPixelFormat fills bitCount and topBit in this other order, so both arrays have to
    // be indexed through here, while the masks are named fields and do not.
    static const int kIndex[4] = {2, 1, 0, 3};
    return kIndex[channel];
}

// An absent channel yields 255, which is no usable shift, so callers test the channel's mask for
// zero first.
int TopBit(const BlitterPixelFormat& layout, int channel)
{
    return layout.topBit[RecordIndex(channel)];
}

// Assembles the pixel with its first byte lowest and touches exactly the given number of bytes, so
// the last 24-bit pixel of a row does not read past its end. Any count other than 1, 2 or 3 is
// read as 4.
inline uint32_t ReadPixel(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
        case 1:
            return p[0];
        case 2:
            return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
        case 3:
            return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
        default:
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

inline void WritePixel(uint8_t* p, int bytes, uint32_t v)
{
    switch (bytes)
    {
        case 1:
            p[0] = (uint8_t)v;
            break;
        case 2:
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
            break;
        case 3:
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
            p[2] = (uint8_t)(v >> 16);
            break;
        default:
            std::memcpy(p, &v, 4);
            break;
    }
}

// Moves each channel into place and ORs the results over the alpha fill. With RGB565 red going to
// BGR24, 0xF800 shifted left by 8 gives 0xF80000; repeatBits is 5, so 0xF80000 >> 5, masked by
// 0xFF0000, adds 0x070000 and full red becomes 0xFF0000 instead of stopping at 0xF8.
inline uint32_t ConvertPixel(const SpanConverter& c, uint32_t p)
{
    uint32_t out = c.alphaFill;
    for (int i = 0; i < 4; ++i)
    {
        const SpanConverter::Channel& ch = c.channels[i];
        uint32_t v = ((p >> ch.right) << ch.left) & ch.mask;
        if (ch.repeatBits != 0)
            v |= (v >> ch.repeatBits) & ch.repeatMask;
        out |= v;
    }
    return out;
}

// Scale chooses between stepping through the source in 16.16 and reading column i directly. The
// scaled column is not clamped here: ScaleGeometry's point start and step keep it below the source
// width.
template <int SrcBytes, int DstBytes, bool Scale>
void ConvertSpan(const SpanConverter& c, const BlitterSpan& span)
{
    uint8_t* d = span.destination;
    uint32_t x = span.xStart;
    for (uint32_t i = 0; i < span.count; ++i, d += DstBytes)
    {
        uint32_t column = Scale ? (x >> 16) : i;
        WritePixel(d, DstBytes, ConvertPixel(c, ReadPixel(span.source + (size_t)column * SrcBytes, SrcBytes)));
        x += span.xStep;
    }
}

// Point scaling within one format: the pixel is copied as bytes, so the converter is not consulted
// and one size serves both sides.
template <int Bytes>
void PointSpan(const SpanConverter&, const BlitterSpan& span)
{
    uint8_t* d = span.destination;
    uint32_t x = span.xStart;
    for (uint32_t i = 0; i < span.count; ++i, d += Bytes)
    {
        std::memcpy(d, span.source + (size_t)(x >> 16) * Bytes, Bytes);
        x += span.xStep;
    }
}

// The most common upload conversion gets its own loop; its result is the
// generic rule's (bytes copied, alpha filled).
void ConvertRGB24ToRGBA32(const SpanConverter&, const BlitterSpan& span)
{
    const uint8_t* s = span.source;
    uint8_t* d = span.destination;
    uint32_t i = 0;
    // Four pixels from three little-endian words at a time.
    for (; i + 4 <= span.count; i += 4, s += 12, d += 16)
    {
        // The twelve bytes are R0 G0 B0 R1, G1 B1 R2 G2, B2 R3 G3 B3. Each output joins three
        // neighbouring bytes, and a stray fourth byte, such as R1 in out[0], is overwritten by the
        // OR with 0xFF in the alpha byte.
        uint32_t in[3], out[4];
        std::memcpy(in, s, 12);
        out[0] = in[0] | 0xFF000000u;
        out[1] = (in[0] >> 24) | (in[1] << 8) | 0xFF000000u;
        out[2] = (in[1] >> 16) | (in[2] << 16) | 0xFF000000u;
        out[3] = (in[2] >> 8) | 0xFF000000u;
        std::memcpy(d, out, 16);
    }
    for (; i < span.count; ++i, s += 3, d += 4)
    {
        uint32_t v = (uint32_t)s[0] | ((uint32_t)s[1] << 8) | ((uint32_t)s[2] << 16) | 0xFF000000u;
        std::memcpy(d, &v, 4);
    }
}

// Generic bilinear: each channel is filtered in an 8-bit window whose top bit
// is the channel's top bit.
template <int Bytes>
void BilinearSpan(const SpanConverter& c, const BlitterSpan& span)
{
    uint8_t* d = span.destination;
    uint32_t x = span.xStart;
    const uint32_t lastColumn = c.sourceWidth - 1;
    const uint32_t fy = span.yFraction;
    for (uint32_t i = 0; i < span.count; ++i, d += Bytes)
    {
        // The bilinear start and step keep this column within the source, and the last column has
        // itself as its right neighbour, so no pixel beyond the row is read.
        uint32_t column = x >> 16;
        uint32_t right = column < lastColumn ? column + 1 : column;
        uint32_t fx = x & 0xFFFF;
        uint32_t a = ReadPixel(span.source + (size_t)column * Bytes, Bytes);
        uint32_t b = ReadPixel(span.source + (size_t)right * Bytes, Bytes);
        uint32_t cc = ReadPixel(span.sourceBelow + (size_t)column * Bytes, Bytes);
        uint32_t e = ReadPixel(span.sourceBelow + (size_t)right * Bytes, Bytes);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
        {
            const SpanConverter::Channel& ch = c.channels[k];
            if (ch.mask == 0)
                continue;
            // For a channel narrower than 8 bits, the low part of the window holds the pixel bits
            // just below the channel. They take part in the filtering, and the mask drops them
            // when the result is put back. RGBA4444 pixel 0x0A50 gives a green window of 0xA5, for
            // instance.
            uint32_t va = ((a >> ch.right) << ch.left) & 0xFF;
            uint32_t vb = ((b >> ch.right) << ch.left) & 0xFF;
            uint32_t vc = ((cc >> ch.right) << ch.left) & 0xFF;
            uint32_t ve = ((e >> ch.right) << ch.left) & 0xFF;
            // The two weights sum to 65536, so a blend of values up to 255 fits 32 bits and stays
            // at or below 255 after the shift. The fraction is cut off after each of the three
            // blends, not once at the end.
            uint32_t top = (va * (65536 - fx) + vb * fx) >> 16;
            uint32_t bottom = (vc * (65536 - fx) + ve * fx) >> 16;
            uint32_t v = (top * (65536 - fy) + bottom * fy) >> 16;
            out |= ((v >> ch.left) << ch.right) & ch.mask;
        }
        WritePixel(d, Bytes, out);
        x += span.xStep;
    }
}

// Specialised bilinear of RGB565, ARGB4444, BGR24 and BGRA32: each channel at
// its own width, with fractions quantised to FractionBits and truncated after
// each stage.
template <int Bytes, int FractionBits>
void BilinearQuantisedSpan(const SpanConverter& c, const BlitterSpan& span)
{
    const uint32_t n = 1u << FractionBits;
    uint8_t* d = span.destination;
    uint32_t x = span.xStart;
    const uint32_t lastColumn = c.sourceWidth - 1;
    // Keeps just the top FractionBits of the vertical fraction. With 5 bits, a fraction of 0x8000
    // becomes 16 of 32, and blending channel values 31 and 0 gives 31 * 16 / 32 = 15.
    const uint32_t fy = span.yFraction >> (16 - FractionBits);
    for (uint32_t i = 0; i < span.count; ++i, d += Bytes)
    {
        uint32_t column = x >> 16;
        uint32_t right = column < lastColumn ? column + 1 : column;
        uint32_t fx = (x >> (16 - FractionBits)) & (n - 1);
        uint32_t a = ReadPixel(span.source + (size_t)column * Bytes, Bytes);
        uint32_t b = ReadPixel(span.source + (size_t)right * Bytes, Bytes);
        uint32_t cc = ReadPixel(span.sourceBelow + (size_t)column * Bytes, Bytes);
        uint32_t e = ReadPixel(span.sourceBelow + (size_t)right * Bytes, Bytes);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
        {
            uint32_t mask = c.channels[k].mask;
            if (mask == 0)
                continue;
            // The count of trailing zeros is undefined for zero, so absent channels must have been
            // skipped by now. Filtering on values shifted down to bit 0 also keeps alpha at bits
            // 24 to 31 from overflowing the products.
            int low = __builtin_ctz(mask);
            uint32_t va = (a & mask) >> low, vb = (b & mask) >> low;
            uint32_t vc = (cc & mask) >> low, ve = (e & mask) >> low;
            uint32_t top = (va * (n - fx) + vb * fx) / n;
            uint32_t bottom = (vc * (n - fx) + ve * fx) / n;
            uint32_t v = (top * (n - fy) + bottom * fy) / n;
            out |= (v << low) & mask;
        }
        WritePixel(d, Bytes, out);
        x += span.xStep;
    }
}

// An exact halving samples every 2 x 2 block at its middle: both fractions
// are one half, so each 8-bit channel is the truncated mean of the truncated
// means of its block's two rows, byte for byte. Where every channel fills
// whole bytes, the bytes are averaged without unpacking the channels.
inline uint32_t MeanBytesDown(uint32_t a, uint32_t b)
{
    // Since a + b equals 2 * (a & b) + (a ^ b), half the sum needs no ninth bit. Clearing each
    // byte's lowest bit before the shift stops it from falling into the byte below. For bytes 5
    // and 8: 0 + ((13 & 0xFE) >> 1) = 6.
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

#if defined(__SSE2__)
// The averaging instruction rounds up, so one is taken off wherever the two bytes differ in their
// lowest bit, that is, where their sum is odd: 5 and 8 average to 7, then 6, matching the scalar
// version.
inline __m128i MeanBytesDown(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
#endif

// The bytes of one pixel the channels cover, or 0 when a channel's bits are
// not one whole byte (those keep the per-channel rule).
uint32_t WholeByteChannels(const SpanConverter& c, int bytes)
{
    // Expects a converter set up for bilinear scaling, whose shifts place each channel's top bit
    // at bit 7. Alpha8 gives 0xFF and RGB24 gives 0xFFFFFF, while the 5-bit channels of RGB565
    // make the result 0.
    uint32_t keep = 0;
    for (int k = 0; k < 4; ++k)
    {
        const SpanConverter::Channel& ch = c.channels[k];
        if (ch.mask == 0)
            continue;
        if (ch.left != 0 || ch.right % 8 != 0 || (int)ch.right / 8 >= bytes || ch.mask != 0xFFu << ch.right)
            return 0;
        keep |= ch.mask;
    }
    return keep;
}

// Writes count destination pixels from twice as many in each of two source rows. Rounding down per
// stage matters: a block of 1, 2 over 2, 3 gives 1 and 2, then 1, although the mean of all four is
// 2. Averaging the four at once would no longer match the span routines this replaces.
void HalveRowByBytes(const uint8_t* top, const uint8_t* bottom, uint8_t* out, uint32_t count, int bytes, uint32_t keep)
{
    uint32_t i = 0;
    if (bytes == 4)
    {
#if defined(__SSE2__)
        const __m128i keepLanes = _mm_set1_epi32((int)keep);
        for (; i + 4 <= count; i += 4, top += 32, bottom += 32, out += 16)
        {
            const __m128 t0 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)top));
            const __m128 t1 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(top + 16)));
            const __m128 b0 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)bottom));
            const __m128 b1 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(bottom + 16)));
            // From eight pixels in a row, the first shuffle gathers 0, 2, 4, 6 and the second 1,
            // 3, 5, 7, so one byte-wise mean pairs each pixel with its right neighbour. The float
            // casts only reinterpret the bits for the shuffle.
            const __m128i upper = MeanBytesDown(_mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0))),
                                                _mm_castps_si128(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1))));
            const __m128i lower = MeanBytesDown(_mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0))),
                                                _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1))));
            _mm_storeu_si128((__m128i*)out, _mm_and_si128(MeanBytesDown(upper, lower), keepLanes));
        }
#endif
        // Finishes the up to three pixels left by the vector loop, or does the whole row where
        // SSE2 is absent. Both loops must round alike, or the last columns would differ from the
        // rest.
        for (; i < count; ++i, top += 8, bottom += 8, out += 4)
        {
            uint32_t a[2], b[2];
            std::memcpy(a, top, 8);
            std::memcpy(b, bottom, 8);
            const uint32_t v = MeanBytesDown(MeanBytesDown(a[0], a[1]), MeanBytesDown(b[0], b[1])) & keep;
            std::memcpy(out, &v, 4);
        }
        return;
    }
    for (; i < count; ++i, top += 2 * bytes, bottom += 2 * bytes, out += bytes)
        for (int k = 0; k < bytes; ++k)
        {
            const uint32_t upper = ((uint32_t)top[k] + top[k + bytes]) >> 1;
            const uint32_t lower = ((uint32_t)bottom[k] + bottom[k + bytes]) >> 1;
            // Bytes that no channel covers are written as 0, as the span routines do when they
            // build a pixel from its channels alone.
            out[k] = (keep >> (8 * k)) & 0xFF ? (uint8_t)((upper + lower) >> 1) : 0;
        }
}

// Both arguments are bytes per pixel and must lie within 1 to 4, since they index the table less
// one. SetupSpanConverter has turned other sizes away before calling.
template <bool Scale>
BlitterSpanRoutine PickConvertRoutine(int src, int dst)
{
#define VANTU_CONVERT_ROW(S)                                                                                   \
    {                                                                                                          \
        ConvertSpan<S, 1, Scale>, ConvertSpan<S, 2, Scale>, ConvertSpan<S, 3, Scale>, ConvertSpan<S, 4, Scale> \
    }
    static const BlitterSpanRoutine kRoutines[4][4] = {VANTU_CONVERT_ROW(1), VANTU_CONVERT_ROW(2), VANTU_CONVERT_ROW(3),
                                                       VANTU_CONVERT_ROW(4)};
#undef VANTU_CONVERT_ROW
    return kRoutines[src - 1][dst - 1];
}

// Gives the 16.16 position of the first sample and the distance between samples for s source and d
// destination pixels. Both must be non-zero and s at most 0xFFFF, so that s << 16 fits 32 bits.
void ScaleGeometry(uint64_t s, uint64_t d, bool bilinear, uint32_t& start, uint32_t& step)
{
    if (!bilinear)
    {
        // Point sampling takes the middle of each destination pixel's share of the source. From 4
        // to 2 the step is 0x20000 and the start 0x10000, which selects columns 1 and 3. As the
        // step is rounded down, start + (d - 1) * step stays below s << 16.
        step = (uint32_t)((s << 16) / d);
        start = step >> 1;
    }
    else if (d < s)
    {
        // Shrinking centres samples as well, but moves back half a pixel because the fraction
        // blends a column with the next one. From 4 to 2 the positions are 0x8000 and 0x28000:
        // halfway between columns 0 and 1, then between 2 and 3. The step is at least 0x10000
        // here, so the start cannot go below zero.
        step = (uint32_t)((s << 16) / d);
        start = (step >> 1) - 0x8000;
    }
    else
    {
        // Enlarging or keeping the size maps first pixel to first and last towards last. From 2 to
        // 4 the step is 0x10000 / 3 = 0x5555, ending at 0xFFFF, just short of column 1. The max
        // avoids dividing by zero when d is 1.
        start = 0;
        step = (uint32_t)(((s << 16) - 0x10000) / std::max<uint64_t>(d - 1, 1));
    }
}

// Callers rely on this test before dividing by a size or computing height - 1, which would wrap
// round for zero.
bool IsBlank(const BlitterImage& image)
{
    return image.width == 0 || image.height == 0 || image.pixels == nullptr;
}

uint64_t Overlap(uint64_t a, uint64_t b)
{
    return std::min(a, b);
}

// Element index of a channel in a half or float layout, or -1.
int ElementOf(const BlitterPixelFormat& layout, int channel)
{
    // The bit's position is the element number: ARGBFloat has a red mask of 2 and an alpha mask of
    // 1, so red is element 1 and alpha element 0.
    uint32_t mask = ChannelMask(layout, channel);
    return mask == 0 ? -1 : __builtin_ctz(mask);
}

// Byte offset of a channel that fills one whole byte, or -1 when it is absent. BGRA32 red has top
// bit 23 and so lies in byte 2.
int ByteOf(const BlitterPixelFormat& layout, int channel)
{
    return ChannelMask(layout, channel) == 0 ? -1 : TopBit(layout, channel) / 8;
}

const BlitterPixelFormat& BGRA32Layout()
{
    return GetReferenceLayouts().layouts[kRefBGRA32];
}

// One float for each half pattern, and one half exponent for each combination of a float's sign
// and 8-bit exponent, which are the top nine bits of its word.
struct HalfTables
{
    float halfToFloat[65536];
    uint16_t exponent[512];
};

// Built on first use under the language's one-time guard: no static
// initialiser runs code before main.
const HalfTables& GetHalfTables()
{
    static const HalfTables* s_Tables = []
    {
        HalfTables* t = (HalfTables*)VANTU_MALLOC(kMemDefault, sizeof(HalfTables));
        for (uint32_t h = 0; h < 65536; ++h)
            t->halfToFloat[h] = HalfToFloat((uint16_t)h);
        for (uint32_t i = 0; i < 512; ++i)
        {
            // The low eight bits of the index are the float's exponent and bit 8 is its sign. The
            // biases of 127 and 15 differ by 112, so exponents 113 to 141 become 1 to 29. Zero
            // marks an entry that needs the slow path, hence the sign is added to non-zero entries
            // only. Stopping at 141 leaves room for a rounding carry: exponent 30 is still finite.
            uint32_t e = i & 0xFF;
            uint16_t value = 0;
            if (e >= 113 && e <= 141)
                value = (uint16_t)((e - 112) << 10);
            if (value != 0 && (i & 0x100))
                value |= 0x8000;
            t->exponent[i] = value;
        }
        return t;
    }();
    return *s_Tables;
}

// Handles what the exponent table leaves out: results that are subnormal or zero, exponents from
// 142 up, infinity and NaN. Ties in the dropped bits are rounded away from zero, as on the fast
// path.
uint16_t FloatToHalfSlow(uint32_t f)
{
    uint32_t s = (f >> 16) & 0x8000;
    uint32_t e = (f >> 23) & 0xFF;
    uint32_t m = f & 0x7FFFFF;
    if (e <= 112)
    {
        // Below 2^-25 the value is less than half the smallest subnormal half and becomes plain
        // zero, without the sign.
        if (e < 102)
            return 0;
        // Restores the implicit leading one and shifts it to the subnormal scale. For 2^-25 the
        // exponent is 102, shifted is 0x1000, the rounding makes it 0x3000, and the result is 1,
        // the smallest subnormal.
        uint32_t shifted = (m | 0x800000) >> (113 - e);
        if (shifted & 0x1000)
            shifted += 0x2000;
        return (uint16_t)(s | (shifted >> 13));
    }
    // Infinity has an empty mantissa and stays infinity; a NaN keeps the upper ten bits of its
    // payload.
    if (e == 255)
        return (uint16_t)(s | 0x7C00 | (m >> 13));
    if (m & 0x1000)
    {
        // Rounding may overflow the mantissa, which then restarts at zero with the next exponent.
        // For 65520, the exponent is 142 and the mantissa 0x7FF000; the carry makes the exponent
        // 143, and the test below turns that into infinity. 65504 has no bit to round and remains
        // the largest finite half.
        m += 0x2000;
        if (m >= 0x800000)
        {
            m = 0;
            e += 1;
        }
    }
    if (e - 112 >= 31)
        return (uint16_t)(s | 0x7C00);
    return (uint16_t)(s | ((e - 112) << 10) | (m >> 13));
}

float ReadElementFloat(const BlitterPixelFormat& layout, const uint8_t* pixel, int element)
{
    if (layout.IsHalf())
    {
        uint16_t h;
        std::memcpy(&h, pixel + element * 2, 2);
        return BlitterHalfToFloat(h);
    }
    float f;
    std::memcpy(&f, pixel + element * 4, 4);
    return f;
}

// One channel between half and float layouts: same-type bits are copied (NaN
// payloads included), a channel the source lacks is 1.0.
void CopyFloatChannel(const BlitterPixelFormat& dstLayout, uint8_t* element, const BlitterPixelFormat& srcLayout,
                      const uint8_t* srcPixel, int srcElement)
{
    const size_t dstSize = dstLayout.IsHalf() ? 2 : 4, srcSize = srcLayout.IsHalf() ? 2 : 4;
    if (srcElement >= 0 && srcSize == dstSize)
    {
        std::memcpy(element, srcPixel + srcElement * srcSize, dstSize);
        return;
    }
    float value = srcElement < 0 ? 1.0f : ReadElementFloat(srcLayout, srcPixel, srcElement);
    if (dstSize == 2)
    {
        uint16_t h = BlitterFloatToHalf(value);
        std::memcpy(element, &h, 2);
    }
    else
        std::memcpy(element, &value, 4);
}

// Calls fn(destination pixel, source pixel) over the overlapping rectangle;
// pixels are bytes-per-pixel apart and rows rowBytes apart on each side.
template <class Fn>
void ForEachOverlappingPixel(const BlitterImage& dst, const BlitterImage& src, Fn fn)
{
    const uint32_t srcStep = src.format.BytesPerPixel(), dstStep = dst.format.BytesPerPixel();
    uint64_t width = Overlap(src.width, dst.width), height = Overlap(src.height, dst.height);
    for (uint64_t row = 0; row < height; ++row)
    {
        const uint8_t* s = src.pixels + row * src.rowBytes;
        uint8_t* d = dst.pixels + row * dst.rowBytes;
        for (uint64_t i = 0; i < width; ++i, s += srcStep, d += dstStep)
            fn(d, s);
    }
}

// A view borrows the image's pixels and keeps its row stride, so it must not be passed to Free.
// The caller makes sure that the rectangle lies inside the image.
BlitterImage OffsetView(const BlitterImage& image, uint64_t column, uint64_t row, uint64_t width, uint64_t height)
{
    BlitterImage view = image;
    view.pixels = image.pixels + row * image.rowBytes + column * image.format.BytesPerPixel();
    view.width = width;
    view.height = height;
    return view;
}
}  // namespace

uint16_t BlitterFloatToHalf(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, 4);
    // Both zeros give positive zero here and skip the tables.
    if ((f & 0x7FFFFFFF) == 0)
        return 0;
    uint16_t t = GetHalfTables().exponent[f >> 23];
    // Adding rather than OR-ing lets a mantissa that rounds up carry into the exponent. 1.0 has
    // exponent 127 and gives 0x3C00; the float just below 2.0 rounds its mantissa to 0x400, and
    // 0x3C00 + 0x400 is 0x4000, which is 2.0.
    if (t != 0)
        return (uint16_t)(t + (((f & 0x7FFFFF) + 0x1000) >> 13));
    return FloatToHalfSlow(f);
}

float BlitterHalfToFloat(uint16_t half)
{
    return GetHalfTables().halfToFloat[half];
}

uint8_t BlitterFloatToByte(float value)
{
    // The negated comparison is also true for NaN, so NaN becomes 0. Both ends are clamped before
    // the cast because converting an out-of-range float to an integer is undefined. Inside the
    // range the value is rounded to nearest: 0.5 gives 128.
    if (!(value >= 0.0f))
        return 0;
    if (value > 1.0f)
        return 255;
    return (uint8_t)(value * 255.0f + 0.5f);
}

float BlitterByteToFloat(uint8_t value)
{
    // The bits of the float nearest to 1/255. In single precision 255 times it rounds to exactly
    // 1.0, so a full byte survives the trip through float.
    const uint32_t kBits = 0x3B808081;
    float scale;
    std::memcpy(&scale, &kBits, 4);
    return value * scale;
}

// Expects the mask's bits to be contiguous, since the count is the distance between the highest
// and lowest. 0x07E0 has top bit 10 and lowest bit 5, so 6 bits. Zero is handled apart because the
// bit-scan builtins are undefined for it.
void ComputeChannelMaskShifts(uint32_t mask, uint8_t& bitCount, uint8_t& topBit)
{
    if (mask == 0)
    {
        bitCount = 0;
        topBit = 0xFF;
        return;
    }
    topBit = (uint8_t)(31 - __builtin_clz(mask));
    bitCount = (uint8_t)(topBit - __builtin_ctz(mask) + 1);
}

// Sets a layout from its masks and derives the counts and top bits, so masks changed later without
// calling this would leave the shifts stale. The kind word holds the bits per pixel together with
// the type flags.
void InitBlitterPixelFormat(BlitterPixelFormat& layout, uint32_t bitsPerPixel, uint32_t red, uint32_t green,
                            uint32_t blue, uint32_t alpha, uint32_t kindFlags)
{
    layout.kind = (bitsPerPixel & kBlitterKindBitsMask) | kindFlags;
    layout.redMask = red;
    layout.greenMask = green;
    layout.blueMask = blue;
    layout.alphaMask = alpha;
    ComputeChannelMaskShifts(blue, layout.bitCount[0], layout.topBit[0]);
    ComputeChannelMaskShifts(green, layout.bitCount[1], layout.topBit[1]);
    ComputeChannelMaskShifts(red, layout.bitCount[2], layout.topBit[2]);
    ComputeChannelMaskShifts(alpha, layout.bitCount[3], layout.topBit[3]);
}

// Integer masks are written for the pixel as ReadPixel assembles it, lowest byte first, which is
// why RGBA32 has red at 0xFF. Half and float masks are 1, 2, 4 and 8 for elements 0 to 3. A format
// that is not listed gets an all-zero layout.
BlitterPixelFormat GetBlitterPixelFormat(TextureFormat format)
{
    const uint32_t kInt = kBlitterKindInteger | kBlitterKindColor;
    const uint32_t kHalf = kBlitterKindHalf | kBlitterKindColor;
    const uint32_t kFloat = kBlitterKindFloat | kBlitterKindColor;
    BlitterPixelFormat l;
    switch (format)
    {
        case kTexFormatAlpha8:
            InitBlitterPixelFormat(l, 8, 0, 0, 0, 0xFF, kBlitterKindInteger | kBlitterKindLuminance);
            break;
        case kTexFormatARGB4444:
            InitBlitterPixelFormat(l, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, kInt);
            break;
        case kTexFormatRGB24:
            InitBlitterPixelFormat(l, 24, 0xFF, 0xFF00, 0xFF0000, 0, kInt);
            break;
        case kTexFormatRGBA32:
            InitBlitterPixelFormat(l, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kInt);
            break;
        case kTexFormatARGB32:
            InitBlitterPixelFormat(l, 32, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF, kInt);
            break;
        case kTexFormatARGBFloat:
            InitBlitterPixelFormat(l, 128, 2, 4, 8, 1, kFloat);
            break;
        case kTexFormatRGB565:
            InitBlitterPixelFormat(l, 16, 0xF800, 0x07E0, 0x001F, 0, kInt);
            break;
        case kTexFormatBGR24:
            InitBlitterPixelFormat(l, 24, 0xFF0000, 0xFF00, 0xFF, 0, kInt);
            break;
        case kTexFormatRGBA4444:
            InitBlitterPixelFormat(l, 16, 0xF000, 0x0F00, 0x00F0, 0x000F, kInt);
            break;
        case kTexFormatBGRA32:
            InitBlitterPixelFormat(l, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, kInt);
            break;
        case kTexFormatRHalf:
            InitBlitterPixelFormat(l, 16, 1, 0, 0, 0, kHalf);
            break;
        case kTexFormatRGHalf:
            InitBlitterPixelFormat(l, 32, 1, 2, 0, 0, kHalf);
            break;
        case kTexFormatRGBAHalf:
            InitBlitterPixelFormat(l, 64, 1, 2, 4, 8, kHalf);
            break;
        case kTexFormatRFloat:
            InitBlitterPixelFormat(l, 32, 1, 0, 0, 0, kFloat);
            break;
        case kTexFormatRGFloat:
            InitBlitterPixelFormat(l, 64, 1, 2, 0, 0, kFloat);
            break;
        case kTexFormatRGBAFloat:
            InitBlitterPixelFormat(l, 128, 1, 2, 4, 8, kFloat);
            break;
        // Seen as a 16-bit pixel with one 8-bit channel in each byte: green in the low one, red in
        // the high one.
        case kTexFormatYUY2:
            InitBlitterPixelFormat(l, 16, 0xFF00, 0x00FF, 0, 0, kInt);
            break;
        default:
            std::memset(&l, 0, sizeof(l));
            break;
    }
    return l;
}

void BlitterImage::Init(BlitterImage& image, uint64_t width, uint64_t height, uint64_t rowBytes,
                        const BlitterPixelFormat& layout, void* pixels)
{
    image.width = width;
    image.height = height;
    image.rowBytes = rowBytes;
    image.format = layout;
    image.pixels = (uint8_t*)pixels;
}

// Rows are packed without padding, and one pixel more than they need is requested. The caller owns
// the memory and must hand the image to Free.
BlitterImage BlitterImage::Allocate(uint64_t width, uint64_t height, const BlitterPixelFormat& layout)
{
    BlitterImage image;
    uint64_t bytesPerPixel = layout.BytesPerPixel();
    Init(image, width, height, width * bytesPerPixel, layout,
         VANTU_MALLOC(kMemTempAlloc, width * bytesPerPixel * height + bytesPerPixel));
    return image;
}

void BlitterImage::Free(BlitterImage& image)
{
    VANTU_FREE(kMemTempAlloc, image.pixels);
    // The cleared pointer makes the image blank, so a later Blit on it does nothing.
    image.pixels = nullptr;
}

// Fills in the shifts, masks and span routine for one pair of layouts. Clearing the record first
// leaves the routine null on every early return, which Blit takes as nothing to do.
void Blitter::SetupSpanConverter(SpanConverter& c, const BlitterPixelFormat& dst, const BlitterPixelFormat& src,
                                 int operation)
{
    std::memset(&c, 0, sizeof(c));
    c.destinationFormat = dst;
    c.sourceFormat = src;
    c.operation = operation;
    int srcBytes = (int)src.BytesPerPixel(), dstBytes = (int)dst.BytesPerPixel();
    if (src.BitsPerPixel() > 32 || dst.BitsPerPixel() > 32 || srcBytes < 1 || dstBytes < 1)
        return;
    if (operation != kOpPointScale && operation != kOpConvert && operation != kOpConvertPointScale &&
        operation != kOpBilinearScale)
        return;

    // Only the destination layout is consulted here, because Blit keeps the bilinear operation for
    // equal layouts.
    if (operation == kOpBilinearScale)
    {
        // Each channel's 8-bit window: its top bit moved to bit 7.
        for (int k = 0; k < 4; ++k)
        {
            uint32_t mask = ChannelMask(dst, k);
            if (mask == 0)
                continue;
            // RGB565 blue has top bit 4, giving left 3; green has 10, giving right 3; red has 15,
            // giving right 8. At most one of the two shifts is non-zero.
            int shift = 7 - TopBit(dst, k);
            c.channels[k].left = shift > 0 ? shift : 0;
            c.channels[k].right = shift < 0 ? -shift : 0;
            c.channels[k].mask = mask & ((0xFFu >> c.channels[k].left) << c.channels[k].right);
        }
        // The choice affects rounding as well as speed: these four layouts blend with 4, 5 or 8
        // fraction bits, while others, such as RGBA32, use all 16.
        int reference = FindReferenceLayout(dst);
        switch (reference)
        {
            case kRefRGB565:
                c.routine = BilinearQuantisedSpan<2, 5>;
                break;
            case kRefARGB4444:
                c.routine = BilinearQuantisedSpan<2, 4>;
                break;
            case kRefBGR24:
                c.routine = BilinearQuantisedSpan<3, 8>;
                break;
            case kRefBGRA32:
                c.routine = BilinearQuantisedSpan<4, 8>;
                break;
            default:
            {
                static const BlitterSpanRoutine kRoutines[4] = {BilinearSpan<1>, BilinearSpan<2>, BilinearSpan<3>,
                                                                BilinearSpan<4>};
                c.routine = kRoutines[dstBytes - 1];
                break;
            }
        }
        // The quantised routines work from the full channel mask alone. The shifts are kept all
        // the same, since WholeByteChannels tests them before an exact halving.
        if (reference == kRefBGRA32 || reference == kRefBGR24 || reference == kRefRGB565 || reference == kRefARGB4444)
            for (int k = 0; k < 4; ++k)
                c.channels[k].mask = ChannelMask(dst, k);
        return;
    }
    if (operation == kOpPointScale)
    {
        static const BlitterSpanRoutine kRoutines[4] = {PointSpan<1>, PointSpan<2>, PointSpan<3>, PointSpan<4>};
        c.routine = kRoutines[dstBytes - 1];
        return;
    }

    // Conversion: every channel lines up its top bit with the destination's.
    for (int k = 0; k < 4; ++k)
    {
        // A luminance source supplies red, green and blue from its blue mask, and a luminance
        // destination receives no colour, just alpha. Alpha8 has no blue mask either, so
        // converting it to RGBA32 gives black with the source's alpha.
        uint32_t dstMask = ChannelMask(dst, k);
        uint32_t srcMask = (k < 3 && src.IsLuminance()) ? src.blueMask : ChannelMask(src, k);
        int srcTop = (k < 3 && src.IsLuminance()) ? src.topBit[0] : TopBit(src, k);
        if (k < 3 && dst.IsLuminance())
            dstMask = 0;
        if (dstMask == 0 || srcMask == 0)
            continue;
        int shift = TopBit(dst, k) - srcTop;
        SpanConverter::Channel& ch = c.channels[k];
        ch.left = shift > 0 ? shift : 0;
        ch.right = shift < 0 ? -shift : 0;
        // Keeps the bits that exist on both sides. For RGB24 red to RGB565, the shift is 15 - 7 =
        // 8, and 0xFF << 8 cut to 0xF800 drops the three lowest bits without rounding.
        ch.mask = dstMask & ((srcMask >> ch.right) << ch.left);
    }
    // A source without alpha counts as opaque.
    if (dst.alphaMask != 0 && src.alphaMask == 0)
        c.alphaFill = dst.alphaMask;

    // The specialised routines of a few pairs widen by repeating top bits.
    int srcRef = FindReferenceLayout(src), dstRef = FindReferenceLayout(dst);
    auto repeat = [&](int k)
    {
        int bits = src.bitCount[RecordIndex(k)];
        if (c.channels[k].mask != 0 && bits < 8)
        {
            c.channels[k].repeatBits = bits;
            c.channels[k].repeatMask = ChannelMask(dst, k);
        }
    };
    // Widening depends on scaling as well as on the pair. ARGB4444 red 0xF becomes 0xFF in a plain
    // conversion to BGRA32 but 0xF0 in a scaled one, where alpha alone is repeated. Pairs not
    // named here, such as RGB565 to BGRA32, leave the new low bits zero, so full red is 0xF8.
    if (operation == kOpConvert)
    {
        if (srcRef == kRefRGB565 && (dstRef == kRefBGR24 || dstRef == kRefRGB24))
            for (int k = 0; k < 3; ++k)
                repeat(k);
        if ((srcRef == kRefARGB4444 || srcRef == kRefRGBA4444) && (dstRef == kRefBGRA32 || dstRef == kRefRGBA32))
            for (int k = 0; k < 4; ++k)
                repeat(k);
    }
    else if (srcRef == kRefARGB4444 && dstRef == kRefBGRA32)
        repeat(3);

    if (operation == kOpConvert && srcRef == kRefRGB24 && dstRef == kRefRGBA32)
        c.routine = ConvertRGB24ToRGBA32;
    else if (operation == kOpConvert)
        c.routine = PickConvertRoutine<false>(srcBytes, dstBytes);
    else
        c.routine = PickConvertRoutine<true>(srcBytes, dstBytes);
}

// Blank images and empty layouts are ignored. Copying and converting work on the rectangle both
// images share, from the first row and column on, whereas scaling fills the whole destination.
void Blitter::Blit(const BlitterImage& dst, const BlitterImage& src, BlitMode mode)
{
    if (IsBlank(dst) || IsBlank(src) || dst.format.IsEmpty() || src.format.IsEmpty())
        return;
    bool same = dst.format.Equals(src.format);
    bool differs = dst.width != src.width || dst.height != src.height;
    // Bit 0 of the code means scaling and bit 2 means bilinear, so adding 1 asks for point and
    // adding 5 for bilinear scaling. A scale mode between images of the same size adds nothing and
    // remains a copy or conversion.
    int op = same ? 0 : kOpConvert;
    if (mode == kBlitPointScale && differs)
        op += 1;
    if (mode == kBlitBilinearScale && differs)
        op += 5;

    if (op == 0)
    {
        // This runs ahead of the float test, so equal float layouts are moved bit for bit too.
        // memmove allows the source and destination bytes of a row to overlap.
        uint64_t rows = Overlap(src.height, dst.height);
        uint64_t bytes = Overlap(src.width, dst.width) * src.format.BytesPerPixel();
        for (uint64_t row = 0; row < rows; ++row)
            std::memmove(dst.pixels + row * dst.rowBytes, src.pixels + row * src.rowBytes, bytes);
        return;
    }
    if (!dst.format.IsInteger() || !src.format.IsInteger())
    {
        BlitFloatFormats(dst, src, mode);
        return;
    }
    // There is no span routine that filters and converts at once, so a bilinear scale between
    // different integer layouts becomes a point scale with conversion.
    if (op & kOpConvert)
        op &= ~4;
    // 16.16 positions cannot address wider images; such scales write nothing.
    if ((op & 1) && (src.width > 0xFFFF || src.height > 0xFFFF || dst.width > 0xFFFF || dst.height > 0xFFFF))
        return;

    SpanConverter converter;
    SetupSpanConverter(converter, dst.format, src.format, op);
    if (converter.routine == nullptr)
        return;
    converter.sourceWidth = (uint32_t)src.width;

    BlitterSpan span;
    if (!(op & 1))
    {
        // The step stays zero because the unscaled routines count columns themselves, and the row
        // below is set to the same row since nothing is blended.
        span.count = (uint32_t)Overlap(src.width, dst.width);
        span.xStart = 0;
        span.xStep = 0;
        span.yFraction = 0;
        uint64_t rows = Overlap(src.height, dst.height);
        for (uint64_t row = 0; row < rows; ++row)
        {
            span.destination = dst.pixels + row * dst.rowBytes;
            span.source = span.sourceBelow = src.pixels + row * src.rowBytes;
            converter.routine(converter, span);
        }
        return;
    }

    bool bilinear = (op & 4) != 0;
    // Both axes must halve exactly for every sample to fall in the middle of a 2 x 2 block.
    if (bilinear && src.width == 2 * dst.width && src.height == 2 * dst.height)
    {
        const int bytes = (int)dst.format.BytesPerPixel();
        static const BlitterSpanRoutine kByteRoutines[4][2] = {{BilinearSpan<1>, nullptr},
                                                               {BilinearSpan<2>, nullptr},
                                                               {BilinearSpan<3>, BilinearQuantisedSpan<3, 8>},
                                                               {BilinearSpan<4>, BilinearQuantisedSpan<4, 8>}};
        const uint32_t keep = WholeByteChannels(converter, bytes);
        // The shortcut is taken only in place of a routine whose rounding it reproduces: a half is
        // exact in 8 as well as in 16 fraction bits. The null entries cannot match, as the routine
        // was checked above.
        if (keep != 0 &&
            (converter.routine == kByteRoutines[bytes - 1][0] || converter.routine == kByteRoutines[bytes - 1][1]))
        {
            for (uint64_t row = 0; row < dst.height; ++row)
            {
                const uint8_t* top = src.pixels + 2 * row * src.rowBytes;
                HalveRowByBytes(top, top + src.rowBytes, dst.pixels + row * dst.rowBytes, (uint32_t)dst.width, bytes,
                                keep);
            }
            return;
        }
    }
    uint32_t yStart, yStep;
    ScaleGeometry(src.width, dst.width, bilinear, span.xStart, span.xStep);
    ScaleGeometry(src.height, dst.height, bilinear, yStart, yStep);
    span.count = (uint32_t)dst.width;
    uint32_t y = yStart;
    for (uint64_t row = 0; row < dst.height; ++row)
    {
        // Rows are limited to the last one, which also serves as its own row below, so the blend
        // never reads beyond the image. Point routines ignore the row below and the fraction.
        uint64_t r = std::min<uint64_t>(y >> 16, src.height - 1);
        span.source = src.pixels + r * src.rowBytes;
        span.sourceBelow = r + 1 < src.height ? span.source + src.rowBytes : span.source;
        span.yFraction = y & 0xFFFF;
        span.destination = dst.pixels + row * dst.rowBytes;
        converter.routine(converter, span);
        y += yStep;
    }
}

// Blit comes here when at least one side is half or float and there is something to convert or
// scale. Scaling uses ScaleBilinearFloat for either mode, so a point request is filtered as well.
void Blitter::BlitFloatFormats(const BlitterImage& dst, const BlitterImage& src, BlitMode mode)
{
    bool scale =
        (dst.width != src.width || dst.height != src.height) && (mode == kBlitPointScale || mode == kBlitBilinearScale);
    if (src.format.IsInteger() || dst.format.IsInteger())
    {
        // Exactly one side is integer within this block, because two integer layouts stay in Blit.
        const bool toFloat = src.format.IsInteger();
        if (!scale)
        {
            toFloat ? ConvertToFloat(dst, src) : ConvertFromFloat(dst, src);
            return;
        }
        // Only the 128-bit float layouts scale, so a half side is refused
        // before anything is converted.
        if ((toFloat ? dst : src).format.IsHalf())
        {
            ErrorString(kOnlyRGBAFloat);
            return;
        }
        BlitterImage temporary;
        // Filtering is done in float in both directions: an integer source is converted at its own
        // size and then scaled, a float source is scaled first and reduced to integers at the
        // destination size. If the scaler refuses the layout, the destination is left alone, and
        // the temporary is still released.
        if (toFloat)
        {
            temporary = BlitterImage::Allocate(src.width, src.height, dst.format);
            ConvertToFloat(temporary, src);
            ScaleBilinearFloat(dst, temporary);
        }
        else
        {
            temporary = BlitterImage::Allocate(dst.width, dst.height, src.format);
            if (ScaleBilinearFloat(temporary, src))
                ConvertFromFloat(dst, temporary);
        }
        BlitterImage::Free(temporary);
        return;
    }
    if (!scale)
    {
        ConvertFloatChannels(dst, src);
        return;
    }
    if (src.format.IsHalf())
    {
        // Half images do not scale at all; the comparison merely selects which message is
        // reported.
        bool sameHalf = dst.format.IsHalf() && dst.format.Equals(src.format);
        ErrorString(sameHalf ? kOnlyRGBAFloat : kDifferentFormats);
        return;
    }
    if (dst.format.IsHalf())
    {
        ErrorString(kDifferentFormats);
        return;
    }
    ScaleBilinearFloat(dst, src);
}

// Writes each channel as byte / 255 over the shared rectangle. Layouts without whole-byte access
// are first copied into BGRA32, which keeps Blit's widening rules: full RGB565 red arrives as 0xF8
// and so becomes 248 / 255, not 1.0.
void Blitter::ConvertToFloat(const BlitterImage& dst, const BlitterImage& srcIn)
{
    BlitterImage src = srcIn;
    BlitterImage temporary = {};
    if (!IsDirect8BitLayout(src.format))
    {
        temporary = BlitterImage::Allocate(src.width, src.height, BGRA32Layout());
        // Both layouts are integer here, so this call stays on Blit's integer path and does not
        // come back to the float code.
        Blit(temporary, src, kBlitCopy);
        src = temporary;
    }
    int srcBytes[4], dstElements[4];
    for (int k = 0; k < 4; ++k)
    {
        srcBytes[k] = ByteOf(src.format, k);
        dstElements[k] = ElementOf(dst.format, k);
    }
    const bool half = dst.format.IsHalf();
    ForEachOverlappingPixel(dst, src,
                            [&](uint8_t* d, const uint8_t* s)
                            {
                                for (int k = 0; k < 4; ++k)
                                {
                                    if (dstElements[k] < 0)
                                        continue;
                                    // A channel missing from the source reads as 255 and therefore
                                    // ends up as 1.0.
                                    float value = BlitterByteToFloat(srcBytes[k] < 0 ? 255 : s[srcBytes[k]]);
                                    if (half)
                                    {
                                        uint16_t h = BlitterFloatToHalf(value);
                                        std::memcpy(d + dstElements[k] * 2, &h, 2);
                                    }
                                    else
                                        std::memcpy(d + dstElements[k] * 4, &value, 4);
                                }
                            });
    if (temporary.pixels != nullptr)
        BlitterImage::Free(temporary);
}

// The mirror of ConvertToFloat: values are clamped and rounded to bytes, either straight into the
// destination or into a BGRA32 temporary of its size, which Blit then packs into the real layout
// by dropping low bits.
void Blitter::ConvertFromFloat(const BlitterImage& dstIn, const BlitterImage& src)
{
    BlitterImage dst = dstIn;
    BlitterImage temporary = {};
    if (!IsDirect8BitLayout(dst.format))
    {
        temporary = BlitterImage::Allocate(dst.width, dst.height, BGRA32Layout());
        dst = temporary;
    }
    int dstBytes[4], srcElements[4];
    for (int k = 0; k < 4; ++k)
    {
        dstBytes[k] = ByteOf(dst.format, k);
        srcElements[k] = ElementOf(src.format, k);
    }
    ForEachOverlappingPixel(
        dst, src,
        [&](uint8_t* d, const uint8_t* s)
        {
            for (int k = 0; k < 4; ++k)
                if (dstBytes[k] >= 0)
                    d[dstBytes[k]] =
                        srcElements[k] < 0 ? 255 : BlitterFloatToByte(ReadElementFloat(src.format, s, srcElements[k]));
        });
    if (temporary.pixels != nullptr)
    {
        // Has to precede the Free below, and uses dstIn because dst now names the temporary.
        Blit(dstIn, temporary, kBlitCopy);
        BlitterImage::Free(temporary);
    }
}

// Pairs channels by colour and not by position, so RGBAFloat to ARGBFloat reorders the elements,
// and RHalf to RGBAFloat gives red, 1, 1, 1.
void Blitter::ConvertFloatChannels(const BlitterImage& dst, const BlitterImage& src)
{
    int srcElements[4], dstElements[4];
    for (int k = 0; k < 4; ++k)
    {
        srcElements[k] = ElementOf(src.format, k);
        dstElements[k] = ElementOf(dst.format, k);
    }
    ForEachOverlappingPixel(dst, src,
                            [&](uint8_t* d, const uint8_t* s)
                            {
                                for (int k = 0; k < 4; ++k)
                                    if (dstElements[k] >= 0)
                                        CopyFloatChannel(dst.format, d + dstElements[k] * (dst.format.IsHalf() ? 2 : 4),
                                                         src.format, s, srcElements[k]);
                            });
}

// Returns false, after reporting an error, when the layouts differ or are not 128 bits wide. Blank
// images and sizes beyond 16.16 positions return true with nothing written.
bool Blitter::ScaleBilinearFloat(const BlitterImage& dst, const BlitterImage& src)
{
    if (!dst.format.Equals(src.format))
    {
        ErrorString(kDifferentFormats);
        return false;
    }
    if (dst.format.BitsPerPixel() != 128)
    {
        ErrorString(kOnlyRGBAFloat);
        return false;
    }
    if (IsBlank(dst) || IsBlank(src) || src.width > 0xFFFF || src.height > 0xFFFF || dst.width > 0xFFFF ||
        dst.height > 0xFFFF)
        return true;
    uint32_t xStart, xStep, yStart, yStep;
    ScaleGeometry(src.width, dst.width, true, xStart, xStep);
    ScaleGeometry(src.height, dst.height, true, yStart, yStep);
    const uint64_t lastColumn = src.width - 1;
    uint32_t y = yStart;
    for (uint64_t row = 0; row < dst.height; ++row, y += yStep)
    {
        uint64_t r = std::min<uint64_t>(y >> 16, src.height - 1);
        // Pixels are accessed through float pointers, so the pixel memory and the row stride must
        // be aligned for float.
        const float* line = (const float*)(src.pixels + r * src.rowBytes);
        const float* below = r + 1 < src.height ? (const float*)(src.pixels + (r + 1) * src.rowBytes) : line;
        float fy = (float)(y & 0xFFFF) * (1.0f / 65536.0f);
        float* d = (float*)(dst.pixels + row * dst.rowBytes);
        uint32_t x = xStart;
        for (uint64_t i = 0; i < dst.width; ++i, x += xStep, d += 4)
        {
            uint64_t column = std::min<uint64_t>(x >> 16, lastColumn);
            uint64_t right = column < lastColumn ? column + 1 : column;
            float fx = (float)(x & 0xFFFF) * (1.0f / 65536.0f);
            for (int k = 0; k < 4; ++k)
            {
                float a = line[column * 4 + k], b = line[right * 4 + k];
                float c = below[column * 4 + k], e = below[right * 4 + k];
                // Blends along the row first and then between the rows, with untruncated 16-bit
                // fractions. All four elements are treated alike, so their channel order does not
                // matter.
                d[k] = (1.0f - fy) * (a * (1.0f - fx) + b * fx) + fy * (c * (1.0f - fx) + e * fx);
            }
        }
    }
    return true;
}

// Bit 0 of channelFlags selects the colour channels and bit 1 alpha; the rest of each pixel keeps
// its value. Integer layouts only.
void Blitter::Clear(const BlitterImage& image, uint32_t colour, int channelFlags)
{
    if (IsBlank(image) || image.format.IsEmpty())
        return;
    if (!image.format.IsInteger())
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const BlitterPixelFormat& layout = image.format;
    uint32_t writeMask = 0;
    if (channelFlags & 1)
        writeMask |= layout.IsLuminance() ? layout.blueMask : (layout.redMask | layout.greenMask | layout.blueMask);
    if (channelFlags & 2)
        writeMask |= layout.alphaMask;

    // The colour word's channels, top bits 23 (red), 15, 7 and 31 (alpha),
    // lined up with the image's channels.
    static const uint32_t kWordMasks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    static const int kWordTops[4] = {23, 15, 7, 31};
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (k < 3 && layout.IsLuminance())
            continue;
        uint32_t mask = ChannelMask(layout, k);
        if (mask == 0)
            continue;
        // Moves the word's channel so that top bits meet, cutting low bits that do not fit. Colour
        // 0xFFFF8040 on RGB565 gives red 0xF800, green 0x8000 >> 5 = 0x0400 and blue 0x40 >> 3 =
        // 0x08, together 0xFC08.
        int shift = TopBit(layout, k) - kWordTops[k];
        uint32_t moved = shift >= 0 ? (colour << shift) : (colour >> -shift);
        uint32_t wordMask = shift >= 0 ? (kWordMasks[k] << shift) : (kWordMasks[k] >> -shift);
        value |= moved & wordMask & mask;
    }
    const int bytes = (int)layout.BytesPerPixel();
    if (bytes < 1 || bytes > 4)
        return;
    for (uint64_t row = 0; row < image.height; ++row)
    {
        uint8_t* p = image.pixels + row * image.rowBytes;
        for (uint64_t i = 0; i < image.width; ++i, p += bytes)
        {
            // Each pixel is read back so that the bits outside writeMask, including those no
            // channel covers, are preserved.
            uint32_t pixel = ReadPixel(p, bytes);
            WritePixel(p, bytes, (value & writeMask) | (pixel & ~writeMask));
        }
    }
}

// Reverses the row order in place for any layout, since no channel is looked at. Padding between
// rows is not moved.
void Blitter::FlipVertical(const BlitterImage& image)
{
    if (IsBlank(image) || image.format.IsEmpty())
        return;
    const uint64_t rowLength = image.width * image.format.BytesPerPixel();
    // Whole rows are exchanged byte for byte: the same bytes move as with
    // element or pixel units, since every unit lies inside its row.
    uint8_t buffer[256];
    // The indices meet in the middle, so an odd height leaves its centre row untouched.
    for (uint64_t i = 0, j = image.height - 1; i < j; ++i, --j)
    {
        uint8_t* a = image.pixels + i * image.rowBytes;
        uint8_t* b = image.pixels + j * image.rowBytes;
        for (uint64_t done = 0; done < rowLength; done += sizeof(buffer))
        {
            // The last piece may be shorter: a row of 600 bytes moves as 256, 256 and 88.
            size_t n = (size_t)std::min<uint64_t>(sizeof(buffer), rowLength - done);
            std::memcpy(buffer, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, buffer, n);
        }
    }
}

// Returns the area both rectangles cover, or false with result unchanged. {0, 0, 10, 10} and {7,
// 8, 5, 5} give {7, 8, 3, 2}; rectangles that merely share an edge do not intersect.
bool IntersectRects(const Rect32& a, const Rect32& b, Rect32& result)
{
    // The sums are formed in 64 bits, where x + width cannot overflow as it could in 32.
    int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!(ax + a.width > bx && ay + a.height > by && ax <= bx + b.width - 1 && ay <= by + b.height - 1))
        return false;
    int64_t x = std::max(ax, bx), y = std::max(ay, by);
    int64_t right = std::min(ax + a.width - 1, bx + b.width - 1);
    int64_t top = std::min(ay + a.height - 1, by + b.height - 1);
    // Catches empty rectangles that pass the first test: one at x 5 with width 0 against 0 to 9
    // has right 4, which is below x 5.
    if (right < x || top < y)
        return false;
    result.x = (int32_t)x;
    result.y = (int32_t)y;
    result.width = (int32_t)(right - x + 1);
    result.height = (int32_t)(top - y + 1);
    return true;
}

// Copies src with its first pixel at (x, y) in dst, clipped to dst, converting if the formats
// differ. The position may be negative: an 8 x 8 source at (-3, 2) on a 100 x 100 image writes 5 x
// 8 pixels at (0, 2), starting from source column 3.
void Blitter::BlitAt(const BlitterImage& dst, int32_t x, int32_t y, const BlitterImage& src)
{
    // Larger sizes would not survive the casts to the 32-bit rectangle fields below.
    if (IsBlank(dst) || IsBlank(src) || dst.width > INT32_MAX || dst.height > INT32_MAX || src.width > INT32_MAX ||
        src.height > INT32_MAX)
        return;
    Rect32 area;
    if (!IntersectRects(Rect32{0, 0, (int32_t)dst.width, (int32_t)dst.height},
                        Rect32{x, y, (int32_t)src.width, (int32_t)src.height}, area))
        return;
    // Both views have the same size, so Blit handles the whole clipped area.
    BlitterImage dstView = OffsetView(dst, area.x, area.y, area.width, area.height);
    BlitterImage srcView =
        OffsetView(src, (uint64_t)((int64_t)area.x - x), (uint64_t)((int64_t)area.y - y), area.width, area.height);
    Blit(dstView, srcView, kBlitCopy);
}
