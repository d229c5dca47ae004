/*
 * Checks the conversions between half and float in both directions: over all 65536 half patterns,
 * then against tables of worked values, and last for NaNs whose payload lies in the bits that a
 * half drops. FloatFromBits supplies float patterns that are awkward to write as literals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/Math/Half.h"

namespace
{
// Copies the bytes because reading an integer through a float pointer would break the aliasing
// rules.
float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(MathHalf, TablesAreBuiltAtStartUp)
{
    EXPECT_TRUE(gHalfFloatTables.built);
}

TEST(MathHalf, EveryHalfRoundTripsThroughFloat)
{
    // The counter is wider than a half; a uint16_t would wrap from 0xFFFF to 0 and the loop would
    // never end.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        uint16_t half = (uint16_t)h;
        float f = HalfToFloat(half);
        bool isNaN = (half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0;
        EXPECT_EQ(std::isnan(f), isNaN) << std::hex << h;
        // Comparing bits, not values, also covers NaNs, whose sign and payload must survive the
        // round trip.
        EXPECT_EQ(FloatToHalf(f), half) << std::hex << h;
    }
}

TEST(MathHalf, HalfToFloatGivesExactValues)
{
    struct Case
    {
        uint16_t half;
        float value;
    };
    const Case cases[] = {
        {0x0000, 0.0f},
        {0x8000, -0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x7BFF, 65504.0f},
        {0x0400, std::ldexp(1.0f, -14)},     // smallest normal
        {0x03FF, std::ldexp(1023.0f, -24)},  // largest denormal
        {0x0001, std::ldexp(1.0f, -24)},     // smallest denormal
        {0x8200, -std::ldexp(1.0f, -15)},    // negative denormal
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases)
    {
        float f = HalfToFloat(c.half);
        EXPECT_EQ(f, c.value) << std::hex << c.half;
        // -0.0f == 0.0f holds, so the sign of zero needs its own check.
        EXPECT_EQ(std::signbit(f), std::signbit(c.value)) << std::hex << c.half;
    }
}

TEST(MathHalf, FloatToHalfTruncatesSaturatesToInfinityAndKeepsNaN)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Truncation shows at 1.5 * 2^-24, which drops to 0x0001, and just below 2^-14, which gives
    // 0x03FF where rounding to nearest would give 0x0400. -2^-20 is 16 steps of 2^-24, hence
    // 0x8010.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},  // rounds toward zero
        {65536.0f, 0x7C00},  // beyond the range: infinity
        {1e30f, 0x7C00},
        {-1e30f, 0xFC00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::nextafter(std::ldexp(1.0f, -14), 0.0f), 0x03FF},  // just below: largest denormal
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.5f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},  // below the smallest denormal
        {-std::ldexp(1.0f, -20), 0x8010},
        {FloatFromBits(0x00000001), 0x0000},  // float denormal
        {FloatFromBits(0x80400000), 0x8000},
        {FloatFromBits(0x7FC00000), 0x7E00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(MathHalf, NaNWhosePayloadWouldVanishStaysNaN)
{
    // The table keeps only the mantissa's top ten bits; a NaN with none of
    // them set must not turn into infinity.
    for (uint32_t bits : {0x7F800001u, 0xFF800001u, 0x7F801FFFu})
    {
        uint16_t half = FloatToHalf(FloatFromBits(bits));
        EXPECT_EQ(half & 0x7C00, 0x7C00) << std::hex << bits;
        EXPECT_NE(half & 0x03FF, 0) << std::hex << bits;
        // The sign moves from bit 31 of the float to bit 15 of the half.
        EXPECT_EQ(half & 0x8000, (bits >> 16) & 0x8000) << std::hex << bits;
    }
}
}  // namespace
