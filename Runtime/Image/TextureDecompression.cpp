/*
 * Turns one compressed texture level into tightly packed 8-bit RGBA rows. DecompressTextureData
 * checks its arguments and then picks a path: formats made of separate 4x4 blocks are decoded
 * block by block through a small buffer, PVRTC is worked out pixel by pixel because its colours
 * blend across blocks, and ASTC is handed to libastcenc. Each path writes only what fits the
 * destination. The source length is not passed in, so the caller must supply at least the bytes
 * that GetDecompressSourceSize reports. The only state kept between calls is the set of ASTC
 * contexts, each behind its own mutex.
 */
#include "Runtime/Image/TextureDecompression.h"

// Debian ships the shared library, whose functions have C linkage.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
typedef uint8_t Block4x4[16][4];  // pixel x + 4 y, RGBA

inline uint8_t Clamp255(int v)
{
    return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Puts the first byte in bits 63 to 56, so that the bit numbers used by the ETC and EAC code count
// down from the start of the block.
inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline uint64_t ReadLittleEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

inline uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Both ends are included: Bits(v, 63, 60) is the top nibble. The field must be narrower than 64
// bits, or the shift that builds the mask would be undefined.
inline uint32_t Bits(uint64_t v, int high, int low)
{
    return (uint32_t)((v >> low) & ((1ull << (high - low + 1)) - 1));
}

// Widens by repeating the top bits, here and in the three functions below, so that zero stays 0
// and the largest value becomes exactly 255. A plain shift would take 15 only to 240; this gives
// 255, and 8 gives 136.
inline int Extend4(int v)
{
    return (v << 4) | v;
}
inline int Extend5(int v)
{
    return (v << 3) | (v >> 2);
}
inline int Extend6(int v)
{
    return (v << 2) | (v >> 4);
}
inline int Extend7(int v)
{
    return (v << 1) | (v >> 6);
}

// ---- ETC1 / ETC2 colour ----

const int kEtcModifiers[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
                                 {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
// Used by the T and H modes as the step between paint colours, chosen by a 3-bit number.
const int kEtcDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// The two bits of an index are stored 16 bits apart, the high one in the upper half-word. Pixels
// are numbered down the columns, so callers turn i into x = i / 4 and y = i % 4.
inline int EtcPixelIndex(uint64_t block, int i)
{
    return (int)(((block >> (16 + i)) & 1) << 1 | ((block >> i) & 1));
}

// Clamps every channel, so callers can pass sums that have gone below 0 or above 255. It takes x
// and y and stores row by row, which undoes ETC's column order.
void SetPixel(Block4x4& out, int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = out[x + 4 * y];
    p[0] = Clamp255(r);
    p[1] = Clamp255(g);
    p[2] = Clamp255(b);
    p[3] = Clamp255(a);
}

// T and H modes: each pixel's index picks one of four paint colours; without
// the opaque flag index 2 is transparent black.
void WritePaintColours(uint64_t block, bool opaque, const int paint[4][3], Block4x4& out)
{
    for (int i = 0; i < 16; ++i)
    {
        int index = EtcPixelIndex(block, i);
        int x = i / 4, y = i % 4;
        if (!opaque && index == 2)
            SetPixel(out, x, y, 0, 0, 0, 0);
        else
            SetPixel(out, x, y, paint[index][0], paint[index][1], paint[index][2], 255);
    }
}

// punchThrough: the ETC2 RGBA1 rules; etc1: no T, H or planar modes.
void DecodeEtcColour(uint64_t block, bool etc1, bool punchThrough, Block4x4& out)
{
    const bool diff = (block >> 33) & 1;  // the opaque flag under punch-through
    // Under punch-through, bit 33 no longer chooses between individual and differential mode: the
    // block is always differential and the bit tells whether it is fully opaque.
    const bool opaque = !punchThrough || diff;
    const bool flip = (block >> 32) & 1;
    int base[2][3];
    if (!punchThrough && !diff)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Individual mode has two separate 4-bit values per channel, red in bits 63 to 56,
            // green in 55 to 48 and blue in 47 to 40, with the first half's value in the upper
            // nibble.
            base[0][c] = Extend4((int)Bits(block, 63 - 8 * c, 60 - 8 * c));
            base[1][c] = Extend4((int)Bits(block, 59 - 8 * c, 56 - 8 * c));
        }
    }
    else
    {
        int five[3], sum[3];
        for (int c = 0; c < 3; ++c)
        {
            five[c] = (int)Bits(block, 63 - 8 * c, 59 - 8 * c);
            int delta = (int)Bits(block, 58 - 8 * c, 56 - 8 * c);
            // The delta is a 3-bit two's complement number, so 4 to 7 stand for -4 to -1.
            if (delta >= 4)
                delta -= 8;
            // A second base outside 0 to 31 cannot be a real colour, and ETC2 uses this to signal
            // its extra modes. For a first byte of 0xF9, base 31 plus delta 1 gives 32, which
            // selects T mode.
            sum[c] = five[c] + delta;
        }
        // Red, green and blue must be tested in this order. Once one channel overflows, the bits
        // of the later channels hold other fields, and their sums mean nothing.
        if (!etc1 && (sum[0] < 0 || sum[0] > 31))
        {
            // T mode.
            int c1[3] = {Extend4((int)(Bits(block, 60, 59) << 2 | Bits(block, 57, 56))),
                         Extend4((int)Bits(block, 55, 52)), Extend4((int)Bits(block, 51, 48))};
            int c2[3] = {Extend4((int)Bits(block, 47, 44)), Extend4((int)Bits(block, 43, 40)),
                         Extend4((int)Bits(block, 39, 36))};
            // Bit 33 is left out of the distance number because it is the differential or opaque
            // flag. With bits 35 and 34 equal to 01 and bit 32 clear, the number is 2 and the
            // distance 11.
            int d = kEtcDistances[Bits(block, 35, 34) << 1 | Bits(block, 32, 32)];
            int paint[4][3];
            for (int c = 0; c < 3; ++c)
            {
                // The first colour is used as it is, and the other three paints lie around the
                // second colour. With a second red of 136 and distance 11, paint 1 is 147.
                paint[0][c] = c1[c];
                paint[1][c] = std::clamp(c2[c] + d, 0, 255);
                paint[2][c] = c2[c];
                paint[3][c] = std::clamp(c2[c] - d, 0, 255);
            }
            WritePaintColours(block, opaque, paint, out);
            return;
        }
        if (!etc1 && (sum[1] < 0 || sum[1] > 31))
        {
            // H mode.
            int c1[3] = {Extend4((int)Bits(block, 62, 59)),
                         Extend4((int)(Bits(block, 58, 56) << 1 | Bits(block, 52, 52))),
                         Extend4((int)(Bits(block, 51, 51) << 3 | Bits(block, 49, 47)))};
            int c2[3] = {Extend4((int)Bits(block, 46, 43)), Extend4((int)Bits(block, 42, 39)),
                         Extend4((int)Bits(block, 38, 35))};
            // Packs each colour into one number for the comparison below, red being the most
            // significant.
            int v1 = (c1[0] << 16) | (c1[1] << 8) | c1[2], v2 = (c2[0] << 16) | (c2[1] << 8) | c2[2];
            // Only two bits of the distance number are stored. The third comes from which colour
            // is larger, so swapping the two colours in a block changes the distance and not just
            // the order of the paints.
            int d = kEtcDistances[Bits(block, 34, 34) << 2 | Bits(block, 32, 32) << 1 | (v1 >= v2 ? 1 : 0)];
            int paint[4][3];
            for (int c = 0; c < 3; ++c)
            {
                paint[0][c] = std::clamp(c1[c] + d, 0, 255);
                paint[1][c] = std::clamp(c1[c] - d, 0, 255);
                paint[2][c] = std::clamp(c2[c] + d, 0, 255);
                paint[3][c] = std::clamp(c2[c] - d, 0, 255);
            }
            WritePaintColours(block, opaque, paint, out);
            return;
        }
        if (!etc1 && (sum[2] < 0 || sum[2] > 31))
        {
            // Planar mode: always opaque.
            int o[3] = {Extend6((int)Bits(block, 62, 57)),
                        Extend7((int)(Bits(block, 56, 56) << 6 | Bits(block, 54, 49))),
                        Extend6((int)(Bits(block, 48, 48) << 5 | Bits(block, 44, 43) << 3 | Bits(block, 41, 39)))};
            // The low bit of the horizontal red is taken from bit 32, stepping over the flag in
            // bit 33.
            int h[3] = {Extend6((int)(Bits(block, 38, 34) << 1 | Bits(block, 32, 32))),
                        Extend7((int)Bits(block, 31, 25)), Extend6((int)Bits(block, 24, 19))};
            int v[3] = {Extend6((int)Bits(block, 18, 13)), Extend7((int)Bits(block, 12, 6)),
                        Extend6((int)Bits(block, 5, 0))};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // The colour is a plane through the origin at (0, 0), the horizontal colour at
                    // x = 4 and the vertical one at y = 4; adding 2 rounds the division by 4. For
                    // red 150 at the origin and 182 horizontally, pixel (1, 0) is (32 + 600 + 2)
                    // >> 2 = 158. The plane can leave 0 to 255, which SetPixel clamps.
                    int rgb[3];
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = (x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2;
                    SetPixel(out, x, y, rgb[0], rgb[1], rgb[2], 255);
                }
            return;
        }
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = Extend5(five[c]);
            // For ETC2 the sum is known to be in range by now. ETC1 has no extra modes, so there
            // an overflowing sum gets here and wraps: 32 becomes 0 and -1 becomes 31.
            base[1][c] = Extend5(sum[c] & 31);
        }
    }
    const int tables[2] = {(int)Bits(block, 39, 37), (int)Bits(block, 36, 34)};
    for (int i = 0; i < 16; ++i)
    {
        int x = i / 4, y = i % 4;
        // Without the flip bit the halves are left and right, with it top and bottom. The half
        // selects both the base colour and the modifier table.
        int sub = flip ? (y >= 2) : (x >= 2);
        int index = EtcPixelIndex(block, i);
        if (!opaque && index == 2)
        {
            SetPixel(out, x, y, 0, 0, 0, 0);
            continue;
        }
        // In a punch-through block that is not opaque, index 0 gives the bare base colour and
        // index 2 was made transparent above; indices 1 and 3 still use the table.
        int modifier = (!opaque && index == 0) ? 0 : kEtcModifiers[tables[sub]][index];
        SetPixel(out, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
    }
}

// ---- EAC ----

const int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// 8-bit alpha of ETC2 RGBA8 into channel 3.
void DecodeEacAlpha(const uint8_t* p, Block4x4& out, int channel)
{
    uint64_t block = ReadBigEndian64(p);
    int base = p[0], multiplier = p[1] >> 4, table = p[1] & 15;
    for (int i = 0; i < 16; ++i)
    {
        // The 48 index bits follow the two header bytes, three per pixel, so pixel 0 is in bits 47
        // to 45 and pixel 15 in bits 2 to 0.
        int index = (int)((block >> (45 - 3 * i)) & 7);
        // Writes the one channel only, so the colour must already be in the buffer. The position
        // turns the column order of the indices into the buffer's row order. A multiplier of 0
        // makes all pixels equal to the base.
        out[(i / 4) + 4 * (i % 4)][channel] = Clamp255(base + kEacModifiers[table][index] * multiplier);
    }
}

// 11-bit EAC channel, written as a byte.
void DecodeEac11(const uint8_t* p, bool isSigned, Block4x4& out, int channel)
{
    uint64_t block = ReadBigEndian64(p);
    int multiplier = p[1] >> 4, table = p[1] & 15;
    for (int i = 0; i < 16; ++i)
    {
        int index = (int)((block >> (45 - 3 * i)) & 7);
        int modifier = kEacModifiers[table][index];
        // The base is 8 bits scaled by 8, and so are the modifiers. A multiplier of 0 does not
        // switch them off here, as it does for 8-bit alpha, but applies them unscaled for finer
        // steps.
        int scaled = multiplier == 0 ? modifier : modifier * multiplier * 8;
        int byte;
        if (isSigned)
        {
            int base = (int8_t)p[0];
            // Folding -128 into -127 keeps the signed range symmetrical around zero.
            if (base == -128)
                base = -127;
            int v = std::clamp(base * 8 + scaled, -1023, 1023);
            // Maps -1023 to 1023 onto 0 to 255, with half the divisor added for rounding. Zero
            // becomes exactly 128, so a signed texture is stored with an offset and not cut off at
            // 0.
            byte = ((v + 1023) * 255 + 1023) / 2046;
        }
        else
        {
            // Adding 4 puts the base in the middle of its step of 8. For base 128, multiplier 1
            // and modifier -3 this gives 1028 - 24 = 1004, and the byte is 125.
            int v = std::clamp(p[0] * 8 + 4 + scaled, 0, 2047);
            byte = (v * 255 + 1023) / 2047;
        }
        out[(i / 4) + 4 * (i % 4)][channel] = (uint8_t)byte;
    }
}

// ---- DXT / ATC ----

void Unpack565(uint32_t c, int rgb[3])
{
    rgb[0] = Extend5((c >> 11) & 31);
    rgb[1] = Extend6((c >> 5) & 63);
    rgb[2] = Extend5(c & 31);
}

// Fills all four channels, always with alpha 255, so callers that have separate alpha data must
// write it afterwards.
void DecodeDxtColour(const uint8_t* p, bool threeColourAllowed, Block4x4& out)
{
    uint32_t c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
    int a[3], b[3];
    Unpack565(c0, a);
    Unpack565(c1, b);
    // The palette as packed RGBA words: one store per pixel.
    uint32_t palette[4];
    // Red goes into the lowest byte, so on a little-endian machine the bytes copied from a word
    // lie in RGBA order.
    auto pack = [](int r, int g, int bl, uint32_t alpha)
    { return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)bl << 16) | (alpha << 24); };
    palette[0] = pack(a[0], a[1], a[2], 255);
    palette[1] = pack(b[0], b[1], b[2], 255);
    // DXT1 chooses its palette by the order of the two stored colours, and equal ones count as
    // three-colour. DXT3 and DXT5 always use four colours, whatever the order.
    if (c0 > c1 || !threeColourAllowed)
    {
        // The integer division rounds down: red 255 mixed with 0 gives 170 here and 85 in the next
        // entry.
        palette[2] = pack((2 * a[0] + b[0]) / 3, (2 * a[1] + b[1]) / 3, (2 * a[2] + b[2]) / 3, 255);
        palette[3] = pack((a[0] + 2 * b[0]) / 3, (a[1] + 2 * b[1]) / 3, (a[2] + 2 * b[2]) / 3, 255);
    }
    else
    {
        palette[2] = pack((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, 255);
        palette[3] = pack(0, 0, 0, 255);
    }
    // Two bits per pixel, row by row from the lowest bit, so i is already the position in the
    // buffer, unlike in the ETC code.
    uint32_t indices = ReadLittleEndian32(p + 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out[i], &palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeAtcColour(const uint8_t* p, Block4x4& out)
{
    uint32_t c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
    // The first colour has only five bits of green, because its top bit selects the palette below;
    // the second is ordinary 5-6-5.
    int a[3] = {Extend5((c0 >> 10) & 31), Extend5((c0 >> 5) & 31), Extend5(c0 & 31)};
    int b[3];
    Unpack565(c1, b);
    int palette[4][3];
    for (int c = 0; c < 3; ++c)
    {
        // With the mode bit set, the stored colours move to entries 2 and 3, and entry 0 is black.
        // Entry 1 is the first colour less a quarter of the second, held at 0: 255 and 255 give
        // 255 - 63 = 192.
        if (c0 & 0x8000)
        {
            palette[0][c] = 0;
            palette[1][c] = std::max(a[c] - b[c] / 4, 0);
            palette[2][c] = a[c];
            palette[3][c] = b[c];
        }
        else
        {
            palette[0][c] = a[c];
            // The mixes are in eighths, not in thirds as for DXT: 255 and 0 give 159, and the next
            // entry gives 95.
            palette[1][c] = (5 * a[c] + 3 * b[c]) / 8;
            palette[2][c] = (3 * a[c] + 5 * b[c]) / 8;
            palette[3][c] = b[c];
        }
    }
    uint32_t indices = ReadLittleEndian32(p + 4);
    for (int i = 0; i < 16; ++i)
    {
        const int* c = palette[(indices >> (2 * i)) & 3];
        out[i][0] = (uint8_t)c[0];
        out[i][1] = (uint8_t)c[1];
        out[i][2] = (uint8_t)c[2];
        out[i][3] = 255;
    }
}

void DecodeDxt3Alpha(const uint8_t* p, Block4x4& out)
{
    uint64_t bits = ReadLittleEndian64(p);
    // Multiplying by 17 spreads 4 bits over the full byte: 5 becomes 85 and 15 becomes 255.
    for (int i = 0; i < 16; ++i)
        out[i][3] = (uint8_t)(((bits >> (4 * i)) & 15) * 17);
}

void DecodeDxt5Alpha(const uint8_t* p, Block4x4& out)
{
    int a0 = p[0], a1 = p[1];
    int palette[8] = {a0, a1};
    // A larger first value means six steps between the two: 200 and 60 make entry 2 equal to (6 *
    // 200 + 60) / 7 = 180. Otherwise, and also when they are equal, there are four steps and the
    // last two entries are fixed at 0 and 255.
    if (a0 > a1)
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Gathers the six index bytes, lowest first, into 48 bits with three per pixel.
    uint64_t bits = 0;
    for (int i = 7; i >= 2; --i)
        bits = (bits << 8) | p[i];
    for (int i = 0; i < 16; ++i)
        out[i][3] = (uint8_t)palette[(bits >> (3 * i)) & 7];
}

// Decodes one 4x4 block of a 4x4-block format.
void DecodeBlock(TextureFormat format, const uint8_t* p, Block4x4& out)
{
    switch (format)
    {
        case kTexFormatDXT1:
            DecodeDxtColour(p, true, out);
            for (int i = 0; i < 16; ++i)
                out[i][3] = 255;
            break;
        case kTexFormatDXT3:
            // The colour half is second in the block but has to be decoded first, because it sets
            // alpha to 255 for every pixel and would overwrite the real alpha.
            DecodeDxtColour(p + 8, false, out);
            DecodeDxt3Alpha(p, out);
            break;
        case kTexFormatDXT5:
            DecodeDxtColour(p + 8, false, out);
            DecodeDxt5Alpha(p, out);
            break;
        case kTexFormatATC_RGB4:
            DecodeAtcColour(p, out);
            break;
        case kTexFormatATC_RGBA8:
            DecodeAtcColour(p + 8, out);
            DecodeDxt5Alpha(p, out);
            break;
        case kTexFormatETC_RGB4:
            DecodeEtcColour(ReadBigEndian64(p), true, false, out);
            break;
        case kTexFormatETC2_RGB:
            DecodeEtcColour(ReadBigEndian64(p), false, false, out);
            break;
        case kTexFormatETC2_RGBA1:
            DecodeEtcColour(ReadBigEndian64(p), false, true, out);
            break;
        case kTexFormatETC2_RGBA8:
            // The colour comes first for the same reason as in DXT3: SetPixel writes the alpha
            // channel as well.
            DecodeEtcColour(ReadBigEndian64(p + 8), false, false, out);
            DecodeEacAlpha(p, out, 3);
            break;
        // Any format with a block size of 4 and no case of its own ends up here, so a new block
        // format needs a case above or it will be read as EAC.
        default:
        {
            // EAC R and RG.
            const bool isSigned = format == kTexFormatEAC_R_SIGNED || format == kTexFormatEAC_RG_SIGNED;
            // The caller reuses one buffer for all blocks, and EAC writes only red, or red and
            // green. Without clearing, the other channels would keep values from the block before.
            std::memset(out, 0, sizeof(Block4x4));
            for (int i = 0; i < 16; ++i)
                out[i][3] = 255;
            DecodeEac11(p, isSigned, out, 0);
            if (format == kTexFormatEAC_RG || format == kTexFormatEAC_RG_SIGNED)
                DecodeEac11(p + 8, isSigned, out, 1);
            break;
        }
    }
}

bool IsBlockFormat(TextureFormat format)
{
    return GetTextureFormatBlockSize(format) == 4;
}

void DecodeBlocks(TextureFormat format, int width, int height, const uint8_t* source, int dstWidth, int dstHeight,
                  uint8_t* dst)
{
    const int blockBytes = GetCompressedBlockBytes(format);
    // Rounds up, so a level 6 pixels wide has two blocks across, the second only partly used.
    const int across = (width + 3) / 4, down = (height + 3) / 4;
    Block4x4 block;
    for (int by = 0; by < down; ++by)
    {
        if (by * 4 >= dstHeight)
            break;
        // The source moves on in the loop header, so it also advances for blocks that are skipped.
        for (int bx = 0; bx < across; ++bx, source += blockBytes)
        {
            // This must not be a break: the skipped blocks still have to be stepped over to reach
            // the start of the next block row.
            if (bx * 4 >= dstWidth)
                continue;
            DecodeBlock(format, source, block);
            for (int y = 0; y < 4 && by * 4 + y < dstHeight; ++y)
            {
                // Cuts the last column to the destination: with 6 pixels, the second block
                // supplies min(4, 6 - 4) = 2.
                int count = std::min(4, dstWidth - bx * 4);
                std::memcpy(dst + ((size_t)(by * 4 + y) * dstWidth + bx * 4) * 4, block[4 * y], (size_t)count * 4);
            }
        }
    }
}

// ---- PVRTC ----

struct PvrtcColours
{
    int a[4];  // colour A: red, green, blue (5 bits), alpha (4 bits)
    int b[4];
    bool modeFlag;
    // Holds the per-pixel weights: two bits per pixel in the 4-bit formats, and in the 2-bit
    // formats either one bit per pixel or two bits for every other pixel.
    uint32_t modulation;
};

void UnpackPvrtcBlock(const uint8_t* p, PvrtcColours& out)
{
    out.modulation = ReadLittleEndian32(p);
    uint32_t colour = ReadLittleEndian32(p + 4);
    out.modeFlag = colour & 1;
    uint32_t b = colour >> 16, a = colour & 0xFFFF;
    // The top bit of each half marks an opaque colour. A translucent one gives up colour bits for
    // three bits of alpha.
    if (b & 0x8000)
    {
        out.b[0] = (b >> 10) & 31;
        out.b[1] = (b >> 5) & 31;
        out.b[2] = b & 31;
        out.b[3] = 15;
    }
    else
    {
        // Three bits shifted to a 4-bit scale, so translucent alpha ends at 14, just below the 15
        // of an opaque colour.
        out.b[3] = ((b >> 12) & 7) << 1;
        int r = (b >> 8) & 15, g = (b >> 4) & 15, bl = b & 15;
        // Colours are widened to five bits by repeating the top bit, so 15 becomes 31 and both
        // kinds of block can be blended on one scale.
        out.b[0] = (r << 1) | (r >> 3);
        out.b[1] = (g << 1) | (g >> 3);
        out.b[2] = (bl << 1) | (bl >> 3);
    }
    if (a & 0x8000)
    {
        out.a[0] = (a >> 10) & 31;
        out.a[1] = (a >> 5) & 31;
        // Colour A has one bit less of blue than B, because the lowest bit of the word is the mode
        // flag.
        int bl = (a >> 1) & 15;
        out.a[2] = (bl << 1) | (bl >> 3);
        out.a[3] = 15;
    }
    else
    {
        out.a[3] = ((a >> 12) & 7) << 1;
        int r = (a >> 8) & 15, g = (a >> 4) & 15, bl = (a >> 1) & 7;
        out.a[0] = (r << 1) | (r >> 3);
        out.a[1] = (g << 1) | (g >> 3);
        out.a[2] = (bl << 2) | (bl >> 1);
    }
}

// Gives a block's place in memory by interleaving the bits of row and column, row bits in the even
// places, with the spare bits of the longer side put on top. Both counts must be powers of two. In
// an 8x2 grid, column 5 and row 1 interleave to 3, and the rest, 5 >> 1 = 2, adds 2 << 2, giving
// 11.
uint32_t TwiddleIndex(uint32_t column, uint32_t row, uint32_t across, uint32_t down)
{
    uint32_t smaller = std::min(across, down);
    uint32_t index = 0, shift = 0;
    for (uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
    {
        if (row & bit)
            index |= 1u << (2 * shift);
        if (column & bit)
            index |= 1u << (2 * shift + 1);
    }
    // In a square grid no bits are left over, so the choice of the row there adds nothing.
    uint32_t rest = across > down ? column : row;
    return index | ((rest >> shift) << (2 * shift));
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

class PvrtcDecoder
{
public:
    PvrtcDecoder(const uint8_t* source, int width, int height, bool twoBit)
        : m_Source(source), m_TwoBit(twoBit), m_BlockWidth(twoBit ? 8 : 4)
    {
        // At least two blocks are read on each axis, so a 4x4 level in a 4-bit format still takes
        // four blocks, 32 bytes, from the source.
        m_Across = std::max(width / m_BlockWidth, 2);
        m_Down = std::max(height / 4, 2);
        m_GridWidth = m_Across * m_BlockWidth;
        m_GridHeight = m_Down * 4;
    }

    void DecodePixel(int x, int y, uint8_t out[4])
    {
        // A block's colours apply at its centre, so the position is moved back by half a block to
        // find the upper left of the four blocks to blend. Adding the grid width keeps the result
        // positive: x = 0 in a grid of 8 becomes -2 and then 6.
        int gx = ((x - m_BlockWidth / 2) % m_GridWidth + m_GridWidth) % m_GridWidth;
        int gy = ((y - 2) % m_GridHeight + m_GridHeight) % m_GridHeight;
        int column = gx / m_BlockWidth, row = gy / 4;
        // The grid repeats, so the last column blends with the first and the last row with the
        // first.
        int nextColumn = (column + 1) % m_Across, nextRow = (row + 1) % m_Down;
        const PvrtcColours& p = Block(column, row);
        const PvrtcColours& q = Block(nextColumn, row);
        const PvrtcColours& r = Block(column, nextRow);
        const PvrtcColours& s = Block(nextColumn, nextRow);
        // The distance from the centre of the upper left block, from 0 up to one less than the
        // block's size.
        int u = (x + m_BlockWidth / 2) % m_BlockWidth, v = (y + 2) % 4;
        int colourA[4], colourB[4];
        Interpolate(p.a, q.a, r.a, s.a, u, v, colourA);
        Interpolate(p.b, q.b, r.b, s.b, u, v, colourB);
        bool punchThrough = false;
        int w = Weight(x, y, punchThrough);
        for (int k = 0; k < 4; ++k)
            out[k] = (uint8_t)((8 * colourA[k] + (colourB[k] - colourA[k]) * w) >> 3);
        // Only alpha is cleared; the colour stays the even mix of A and B.
        if (punchThrough)
            out[3] = 0;
    }

private:
    const PvrtcColours& Block(int column, int row)
    {
        uint32_t index = TwiddleIndex(column, row, m_Across, m_Down);
        for (int i = 0; i < 4; ++i)
            if (m_CacheValid[i] && m_CacheIndex[i] == index)
                return m_Cache[i];
        int slot = m_NextSlot;
        m_NextSlot = (m_NextSlot + 1) & 3;
        UnpackPvrtcBlock(m_Source + 8 * (size_t)index, m_Cache[slot]);
        m_CacheIndex[slot] = index;
        m_CacheValid[slot] = true;
        return m_Cache[slot];
    }

    void Interpolate(const int* p, const int* q, const int* r, const int* s, int u, int v, int out[4]) const
    {
        for (int k = 0; k < 4; ++k)
        {
            int value;
            if (m_TwoBit)
            {
                int top = 8 * p[k] + u * (q[k] - p[k]);
                int bottom = 8 * r[k] + u * (s[k] - r[k]);
                value = 4 * top + v * (bottom - top);
                // The weighted sum is scaled by the block area, 32 here and 16 for the 4-bit
                // formats. The shifts bring 5-bit colour to at most 248 and 4-bit alpha to at most
                // 240, which the last step can widen to 255.
                value = k < 3 ? value >> 2 : value >> 1;
            }
            else
            {
                int top = 4 * p[k] + u * (q[k] - p[k]);
                int bottom = 4 * r[k] + u * (s[k] - r[k]);
                value = 4 * top + v * (bottom - top);
                if (k < 3)
                    value >>= 1;
            }
            // Adds the top bits back in at the bottom so that full values reach 255: 248 + 7 for
            // colour and 240 + 15 for alpha.
            out[k] = k < 3 ? value + (value >> 5) : value + (value >> 4);
        }
    }

    // Weight of a pixel from its own block; wraps over the grid.
    int StoredWeight(int x, int y, bool& punchThrough)
    {
        // The neighbour lookups pass -1 or one past the edge, so the coordinates are wrapped and
        // never go negative.
        x = (x % m_GridWidth + m_GridWidth) % m_GridWidth;
        y = (y % m_GridHeight + m_GridHeight) % m_GridHeight;
        const PvrtcColours& block = Block(x / m_BlockWidth, y / 4);
        int px = x % m_BlockWidth, py = y % 4;
        static const int kWeights[4] = {0, 3, 5, 8};
        if (!m_TwoBit)
        {
            int index = (block.modulation >> (2 * (py * 4 + px))) & 3;
            if (block.modeFlag)
            {
                // In this mode index 2 has the same weight, 4, as index 1, and differs only in
                // making the pixel transparent.
                punchThrough = index == 2;
                static const int kPunchWeights[4] = {0, 4, 4, 8};
                return kPunchWeights[index];
            }
            return kWeights[index];
        }
        if (!block.modeFlag)
            return ((block.modulation >> (py * 8 + px)) & 1) ? 8 : 0;
        // Two neighbouring pixels share each 2-bit entry, since only those with an even coordinate
        // sum have a weight of their own.
        int index = (block.modulation >> (2 * (py * 4 + px / 2))) & 3;
        return kWeights[index];
    }

    int Weight(int x, int y, bool& punchThrough)
    {
        if (!m_TwoBit)
            return StoredWeight(x, y, punchThrough);
        int gx = x % m_GridWidth, gy = y % m_GridHeight;
        const PvrtcColours& block = Block(gx / m_BlockWidth, gy / 4);
        bool ignored = false;
        // All four direct neighbours of a pixel with an odd sum have an even one, so the mean
        // below is made from stored weights.
        if (!block.modeFlag || ((gx + gy) & 1) == 0)
            return StoredWeight(x, y, ignored);
        // The block's mode flag itself selects the four-neighbour mean.
        int l = StoredWeight(x - 1, y, ignored), r = StoredWeight(x + 1, y, ignored);
        int u = StoredWeight(x, y - 1, ignored), d = StoredWeight(x, y + 1, ignored);
        // Adding 2 rounds to the nearest: weights 5, 8, 8 and 8 give 31 / 4 = 7.
        return (l + r + u + d + 2) / 4;
    }

    const uint8_t* m_Source;
    bool m_TwoBit;
    int m_BlockWidth;
    int m_Across, m_Down, m_GridWidth, m_GridHeight;
    PvrtcColours m_Cache[4];
    uint32_t m_CacheIndex[4] = {};
    bool m_CacheValid[4] = {};
    int m_NextSlot = 0;
};

bool DecodePvrtc(TextureFormat format, int width, int height, const uint8_t* source, int dstWidth, int dstHeight,
                 uint8_t* dst)
{
    // TwiddleIndex interleaves bits and is valid only for power-of-two grids, so other sizes are
    // refused before any output is written.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    bool twoBit = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
    PvrtcDecoder decoder(source, width, height, twoBit);
    // Each pixel is computed by itself, so a smaller destination just shortens the loops and costs
    // nothing for the cropped part.
    int w = std::min(width, dstWidth), h = std::min(height, dstHeight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            decoder.DecodePixel(x, y, dst + ((size_t)y * dstWidth + x) * 4);
    return true;
}

// ---- ASTC ----

// Making a context builds the block size's tables, which costs far more than
// decoding a block row: one decode-only context per block size is kept for
// the process, each used by one thread at a time.
struct AstcContextSlot
{
    Mutex lock;
    astcenc_context* context = nullptr;
    bool tried = false;
};

AstcContextSlot& GetAstcContext(int blockSize)
{
    // Indexed directly by the block's side, the largest being 12; indices that match no ASTC block
    // size stay unused.
    static AstcContextSlot s_Slots[13];
    AstcContextSlot& slot = s_Slots[blockSize];
    // Covers only the creation of the context and is released on return. The caller has to take
    // the same lock again before using the context.
    ScopedMutexLock lock(slot.lock);
    if (!slot.tried)
    {
        // Set before the attempt, so a failure is remembered as a null context and is not tried
        // again on every call.
        slot.tried = true;
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, blockSize, blockSize, 1, ASTCENC_PRE_FASTEST,
                                ASTCENC_FLG_DECOMPRESS_ONLY, &config) == ASTCENC_SUCCESS &&
            astcenc_context_alloc(&config, 1, &slot.context) != ASTCENC_SUCCESS)
            slot.context = nullptr;
    }
    return slot;
}

bool DecodeAstc(TextureFormat format, int width, int height, const uint8_t* source, int dstWidth, int dstHeight,
                uint8_t* dst)
{
    const int n = GetASTCBlockSize(format);
    // The level is decoded whole before it is cropped: refuse levels whose
    // pixels alone would pass 32 bits.
    if ((uint64_t)width * (uint64_t)height * 4 > UINT32_MAX)
        return false;
    AstcContextSlot& slot = GetAstcContext(n);
    // Held until the function returns, so decodes with the same block size run one after another,
    // while different block sizes can run side by side.
    ScopedMutexLock lock(slot.lock);
    if (slot.context == nullptr)
        return false;
    astcenc_context* context = slot.context;
    const size_t bytes = (size_t)width * height * 4;
    uint8_t* pixels = (uint8_t*)VANTU_MALLOC(kMemTempAlloc, bytes);
    void* slices[1] = {pixels};
    astcenc_image image;
    image.dim_x = width;
    image.dim_y = height;
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const bool hasAlpha = HasAlphaTextureFormat(format);
    // For the RGB formats alpha is filled with a constant 1, which is 255 in a byte, whatever the
    // blocks contain.
    astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, hasAlpha ? ASTCENC_SWZ_A : ASTCENC_SWZ_1};
    bool ok = astcenc_decompress_image(context, source, CalculateImageSize(width, height, format), &image, &swizzle,
                                       0) == ASTCENC_SUCCESS;
    if (ok)
    {
        int w = std::min(width, dstWidth), h = std::min(height, dstHeight);
        // The two images have different row lengths, the level's width and the destination's
        // width, so the rows must be copied one at a time.
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + (size_t)y * dstWidth * 4, pixels + (size_t)y * width * 4, (size_t)w * 4);
    }
    // Reached after a failed decode too, so the temporary buffer is released either way; in that
    // case the destination has not been touched.
    VANTU_FREE(kMemTempAlloc, pixels);
    return ok;
}

bool IsPvrtc(TextureFormat format)
{
    // Depends on the PVRTC ids following one another without a gap in the enumeration.
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

bool IsDecodedFormat(TextureFormat format)
{
    return IsBlockFormat(format) || IsPvrtc(format) || GetASTCBlockSize(format) != 0;
}
}  // namespace

// Returns 0 for formats that are not decoded and for sizes that are not positive. Small levels are
// raised to the format's minimum side first, so a 1x1 EAC level still counts as a full block of 8
// bytes.
uint32_t GetDecompressSourceSize(TextureFormat format, int width, int height)
{
    if (!IsDecodedFormat(format) || width <= 0 || height <= 0)
        return 0;
    int minimum = GetTextureFormatMinBlockSize(format);
    return CalculateImageSize(std::max(width, minimum), std::max(height, minimum), format);
}

// Returns false without writing to the destination when it refuses the input or the decode fails.
// The unnamed fourth argument is ignored. The destination needs destinationWidth *
// destinationHeight * 4 bytes, with no padding between rows.
bool DecompressTextureData(TextureFormat format, int width, int height, int, const uint8_t* source,
                           int destinationWidth, int destinationHeight, uint8_t* destination)
{
    if (!IsDecodedFormat(format) || source == nullptr || destination == nullptr || width <= 0 || height <= 0 ||
        destinationWidth <= 0 || destinationHeight <= 0)
        return false;
    // A size of 0 here means a level too large to measure, since the bad formats and sizes were
    // dealt with above. The destination must stay below 4 GB: 65536 * 65536 pixels are refused.
    if (GetDecompressSourceSize(format, width, height) == 0 ||
        (uint64_t)destinationWidth * (uint64_t)destinationHeight * 4 > UINT32_MAX)
        return false;
    if (IsPvrtc(format))
        return DecodePvrtc(format, width, height, source, destinationWidth, destinationHeight, destination);
    if (GetASTCBlockSize(format) != 0)
        return DecodeAstc(format, width, height, source, destinationWidth, destinationHeight, destination);
    // IsDecodedFormat let only known kinds through, so whatever is neither PVRTC nor ASTC at this
    // point has 4x4 blocks.
    DecodeBlocks(format, width, height, source, destinationWidth, destinationHeight, destination);
    return true;
}
