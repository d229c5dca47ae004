#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Math/Gradient.h"

namespace
{
uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return ColorRGBA32(r, g, b, a).GetUInt32();
}

TEST(MathGradient, DefaultGradientAndItsTable)
{
    Gradient gradient;
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(gradient.GetKey(0).GetUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(gradient.GetKey(1).GetUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(gradient.GetKey(2).GetUInt32(), 0u);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);

    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    // Colour and alpha times coincide, so two entries remain.
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(table.times[0], 0u);
    EXPECT_EQ(table.times[1], 65535u);
    EXPECT_EQ(table.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(table.colors[1], 0xFFFFFFFFu);
    EXPECT_EQ(table.reciprocals[1], 257u);
    static_assert(sizeof(OptimizedGradient) == 49 * 4);
}

// Opaque red to transparent blue over the whole range, with alpha reaching 0
// a quarter of the way in: red and blue blend in the even bytes, alpha in the
// odd ones, each to the worked fixed-point value.
TEST(MathGradient, OptimizedTableBlendsInFixedPoint)
{
    Gradient gradient;
    gradient.SetKey(0, ColorRGBA32(255, 0, 0, 255));
    gradient.SetKey(1, ColorRGBA32(0, 0, 255, 0));
    gradient.SetAlphaTime(1, 16384);

    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    ASSERT_EQ(table.count, 3u);
    const uint32_t times[] = {0, 16384, 65535};
    const uint32_t colors[] = {Packed(255, 0, 0, 255), Packed(191, 0, 63, 0), Packed(0, 0, 255, 0)};
    const uint32_t reciprocals[] = {0, 1025, 342};
    for (int k = 0; k < 3; k++)
    {
        EXPECT_EQ(table.times[k], times[k]) << k;
        EXPECT_EQ(table.colors[k], colors[k]) << k;
        if (k > 0)
        {
            EXPECT_EQ(table.reciprocals[k], reciprocals[k]) << k;
        }
    }
}

TEST(MathGradient, KeySlotsPastTheCountsAreNeverRead)
{
    // Two colour keys out of order, so no span holds the clamped time; the
    // third slot holds leftovers that differ between the two gradients.
    Gradient gradients[2];
    for (int g = 0; g < 2; g++)
    {
        Gradient& gradient = gradients[g];
        gradient.SetKey(0, ColorRGBA32(255, 0, 0, 255));
        gradient.SetKey(1, ColorRGBA32(0, 255, 0, 255));
        gradient.SetColorTime(0, 60000);
        gradient.SetColorTime(1, 100);
        gradient.SetKey(2, g == 0 ? ColorRGBA32(0, 0, 255, 255) : ColorRGBA32(9, 9, 9, 255));
        gradient.SetColorTime(2, g == 0 ? 65535 : 0);
        gradient.SetNumColorKeys(2);
    }
    OptimizedGradient tables[2];
    gradients[0].InitializeOptimized(tables[0]);
    gradients[1].InitializeOptimized(tables[1]);
    ASSERT_EQ(tables[0].count, tables[1].count);
    for (uint32_t k = 0; k < tables[0].count; k++)
    {
        EXPECT_EQ(tables[0].times[k], tables[1].times[k]) << k;
        EXPECT_EQ(tables[0].colors[k], tables[1].colors[k]) << k;
    }
}

TEST(MathGradient, ColorBlendCarriesAcrossGreen)
{
    // Green rising while alpha falls exercises the odd-byte pair.
    Gradient gradient;
    gradient.SetKey(0, ColorRGBA32(0, 0, 0, 255));
    gradient.SetKey(1, ColorRGBA32(0, 255, 0, 0));
    gradient.SetNumAlphaKeys(1);  // below two: alpha comes from the colour blend
    gradient.SetColorTime(1, 32768);
    gradient.SetNumColorKeys(2);

    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    ASSERT_EQ(table.count, 2u);
    EXPECT_EQ(table.colors[0], Packed(0, 0, 0, 255));
    EXPECT_EQ(table.colors[1], Packed(0, 255, 0, 0));
}

TEST(MathGradient, ValidateKeysRepairsTooFewAndTooMany)
{
    Gradient gradient;
    gradient.SetKey(0, ColorRGBA32(10, 20, 30, 200));
    gradient.SetKey(1, ColorRGBA32(1, 2, 3, 4));
    gradient.SetColorTime(0, 500);
    gradient.SetColorTime(1, 600);
    gradient.SetNumColorKeys(1);
    gradient.ValidateKeys();
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetKey(1), ColorRGBA32(10, 20, 30, 4));  // the alpha key is untouched
    EXPECT_EQ(gradient.GetColorTime(0), 0);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);

    gradient.SetNumAlphaKeys(0);
    gradient.SetAlphaTime(1, 7);
    gradient.ValidateKeys();
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(gradient.GetKey(1), ColorRGBA32(10, 20, 30, 200));
    EXPECT_EQ(gradient.GetAlphaTime(0), 0);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);

    // A stored count beyond the eight keys would read past them.
    gradient.SetNumColorKeys(200);
    gradient.SetNumAlphaKeys(9);
    gradient.ValidateKeys();
    EXPECT_EQ(gradient.GetNumColorKeys(), 8);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 8);
}
}  // namespace
