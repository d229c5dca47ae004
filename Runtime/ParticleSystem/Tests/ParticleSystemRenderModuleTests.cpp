/*
 * Runs the colour, colour-by-speed and sheet modules on small hand-made particle sets and compares
 * what they write with values worked out by hand. Apply reads the particle arrays and writes into
 * a separate array, limited to a half-open index range, so some tests also look at neighbouring
 * slots that must stay as they were. Out-of-range settings go through CheckConsistency and are
 * read back afterwards. The helpers fix age, speed, colour and seed, which leaves the setting
 * under test to decide the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Managers/Rand.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
// Particles of one age fraction and speed, all coloured (200, 100, 50, 255).
void MakeTintedParticles(ParticleArrays& particles, size_t count, float age, float speed)
{
    particles.Resize(count);
    for (size_t i = 0; i < count; i++)
    {
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, speed, 0.0f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.startLifetime[i] = 2.0f;
        // Lifetime is the time left, so an age fraction of 0.25 is stored as 2 * 0.75 = 1.5.
        particles.lifetime[i] = 2.0f * (1.0f - age);
        particles.color[i] = ColorRGBA32(200, 100, 50, 255);
        particles.randomSeed[i] = 4321u + 977u * (uint32_t)i;
    }
}

// Black at time 0 to opaque white at time 1.
MinMaxGradient BlackToWhite()
{
    MinMaxGradient gradient;
    gradient.minMaxState = kMinMaxGradientGradient;
    // Only key 0 is replaced; the white end is the one a new gradient already holds.
    gradient.maxGradient.SetKey(0, ColorRGBA32(0, 0, 0, 255));
    return gradient;
}

void SetSheetConstant(UVModule& uv, float value)
{
    uv.frameOverTime.minMaxState = kMinMaxConstant;
    uv.frameOverTime.scalar = value;
}
}  // namespace

TEST(ParticleSystemColorModules, TintsMultiplyTheDrawnCopyByTheGradientMode)
{
    struct Case
    {
        const char* name;
        int16_t mode;
        ColorRGBA32 minColor, maxColor;
        ColorRGBA32 expected;
    };
    // Channels multiply as fractions of 255: 200 * 127 / 255 is 99.6, expected as 100. Giving both
    // random ends the same colour makes the result independent of the draw.
    const Case cases[] = {
        {"white leaves colours", kMinMaxGradientColor, {0, 0, 0, 0}, {255, 255, 255, 255}, {200, 100, 50, 255}},
        {"black clears them", kMinMaxGradientColor, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"equal random colours",
         kMinMaxGradientRandomColors,
         {127, 255, 0, 255},
         {127, 255, 0, 255},
         {100, 100, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleArrays particles;
        MakeTintedParticles(particles, 4, 0.5f, 1.0f);
        ColorModule module;
        module.gradient.minMaxState = c.mode;
        module.gradient.minColor = c.minColor;
        module.gradient.maxColor = c.maxColor;
        ColorRGBA32 colors[4];
        for (size_t i = 0; i < 4; i++)
            colors[i] = particles.color[i];
        // Only [1, 3) is tinted.
        module.Apply(particles, colors, 1, 3);
        EXPECT_EQ(colors[0], ColorRGBA32(200, 100, 50, 255));
        EXPECT_EQ(colors[1], c.expected);
        EXPECT_EQ(colors[2], c.expected);
        EXPECT_EQ(colors[3], ColorRGBA32(200, 100, 50, 255));
        EXPECT_EQ(particles.color[1], ColorRGBA32(200, 100, 50, 255)) << "stored colours never change";
    }

    // Over the age: half way from black to white is about half.
    ParticleArrays particles;
    MakeTintedParticles(particles, 1, 0.5f, 1.0f);
    ColorModule aged;
    aged.gradient = BlackToWhite();
    ColorRGBA32 color = particles.color[0];
    aged.Apply(particles, &color, 0, 1);
    // The grey at time 0.5 is about 127.5, which halves 200 and 100; the tolerance of 1 leaves
    // room for rounding. Alpha is 255 at both ends, so it is compared exactly.
    EXPECT_NEAR(color.r, 100, 1);
    EXPECT_NEAR(color.g, 50, 1);
    EXPECT_EQ(color.a, 255);
}

TEST(ParticleSystemColorModules, SpeedMapsThroughTheRangeAndTheRangeStaysOpen)
{
    struct Case
    {
        float speed;
        int red;
    };
    // Range (0, 10): speed 5 is time 0.5, 20 is clamped to 1.
    const Case cases[] = {{0.0f, 0}, {5.0f, 100}, {10.0f, 200}, {20.0f, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        ParticleArrays particles;
        // At age 0 the gradient would give black, so any red above 0 must come from the speed.
        MakeTintedParticles(particles, 1, 0.0f, c.speed);
        ColorBySpeedModule module;
        module.gradient = BlackToWhite();
        module.range = Vector2f(0.0f, 10.0f);
        ColorRGBA32 color = particles.color[0];
        module.Apply(particles, &color, 0, 1);
        EXPECT_NEAR(color.r, c.red, 1);
    }

    ColorBySpeedModule reversed;
    // Reversed ends are repaired by moving the lower one to 0.001 below the upper, which stays at
    // 1, so the width of the range remains above zero.
    reversed.range = Vector2f(2.0f, 1.0f);
    reversed.CheckConsistency();
    EXPECT_FLOAT_EQ(reversed.range.x, 0.999f);
    EXPECT_EQ(reversed.range.y, 1.0f);
}

TEST(ParticleSystemUVModule, ConsistencyKeepsTheSheetUsable)
{
    struct Case
    {
        int tilesX, tilesY, type, row;
        float cycles, scalar;
        int expectedX, expectedY, expectedType, expectedRow;
        float expectedCycles, expectedScalar;
    };
    // Rows are held to the corrected tile count: row 9 of 4 becomes 3, and row 2 becomes 0 once -3
    // tiles have become 1. Cycles are cut to a whole number of at least 1, so 2.7 gives 2 and 0.5
    // gives 1, and the scalar is held to 0..1.
    const Case cases[] = {
        {4, 4, 1, 9, 2.7f, 0.5f, 4, 4, 1, 3, 2.0f, 0.5f},
        {0, -3, 5, 2, 0.5f, 3.0f, 1, 1, 1, 0, 1.0f, 1.0f},
        {3, 2, -1, -1, 1.9f, -1.0f, 3, 2, 0, 0, 1.0f, 0.0f},
        {2, 8, 0, 7, NAN, 1.0f, 2, 8, 0, 7, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tilesX << "x" << c.tilesY << " row " << c.row << " cycles " << c.cycles);
        UVModule uv;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.animationType = c.type;
        uv.rowIndex = c.row;
        uv.cycles = c.cycles;
        uv.frameOverTime.scalar = c.scalar;
        uv.CheckConsistency();
        int x = 0, y = 0;
        uv.GetTiles(x, y);
        EXPECT_EQ(x, c.expectedX);
        EXPECT_EQ(y, c.expectedY);
        EXPECT_EQ(uv.animationType, c.expectedType);
        EXPECT_EQ(uv.rowIndex, c.expectedRow);
        // A NaN left in cycles would fail here, because NaN compares unequal to everything.
        EXPECT_EQ(uv.cycles, c.expectedCycles);
        EXPECT_EQ(uv.frameOverTime.scalar, c.expectedScalar);
    }
}

TEST(ParticleSystemUVModule, SheetValuesFollowTheCurveCyclesAndRow)
{
    struct Case
    {
        const char* name;
        int tilesX, tilesY, type, row;
        bool randomRow;
        float cycles, constant;
        float expected;
    };
    // In whole-sheet mode the value is the fraction of constant times cycles: 0.3 * 2 = 0.6, and 1
    // * 1 wraps to 0. In row mode it is (row + value) / tilesY: (1 + 0.5) / 2 = 0.75 and (0 + 0.5)
    // / 4 = 0.125. With one row, any random draw gives row 0.
    const Case cases[] = {
        {"constant 1 wraps to the first frame", 4, 2, 0, 0, false, 1.0f, 1.0f, 0.0f},
        {"two cycles of 0.3", 4, 2, 0, 0, false, 2.0f, 0.3f, 0.6f},
        {"second of two rows", 4, 2, 1, 1, false, 1.0f, 0.5f, 0.75f},
        {"first of four rows", 2, 4, 1, 0, false, 1.0f, 0.5f, 0.125f},
        {"one row is the whole sheet", 4, 1, 1, 0, true, 1.0f, 0.4f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleArrays particles;
        MakeTintedParticles(particles, 3, 0.25f, 0.0f);
        UVModule uv;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.animationType = c.type;
        uv.rowIndex = c.row;
        uv.randomRow = c.randomRow;
        uv.cycles = c.cycles;
        SetSheetConstant(uv, c.constant);
        // Sheet values are not negative, so -1 marks a slot that was not written.
        float sheet[3] = {-1.0f, -1.0f, -1.0f};
        uv.Apply(particles, sheet, 1, 3);
        EXPECT_EQ(sheet[0], -1.0f) << "outside the range";
        EXPECT_NEAR(sheet[1], c.expected, 1e-6f);
        EXPECT_NEAR(sheet[2], c.expected, 1e-6f);
    }
}

TEST(ParticleSystemUVModule, RandomRowsComeFromTheParticleSeed)
{
    // The draw is scaled by the row count and cut to a whole number: 0.26 * 4 = 1.04 gives row 1,
    // while 1.0 * 4 = 4 would lie past the end and is held at 3.
    EXPECT_EQ(GetSheetRow(1.0f, 4), 3) << "a draw of exactly 1 is the last row";
    EXPECT_EQ(GetSheetRow(0.0f, 4), 0);
    EXPECT_EQ(GetSheetRow(0.26f, 4), 1);

    ParticleArrays particles;
    MakeTintedParticles(particles, 16, 0.0f, 0.0f);
    UVModule uv;
    uv.tilesX = 2;
    uv.tilesY = 4;
    uv.animationType = kUVAnimationSingleRow;
    uv.randomRow = true;
    // A constant of 0 leaves just the start of the row, so each result is row / 4.
    SetSheetConstant(uv, 0.0f);
    float first[16];
    float again[16];
    uv.Apply(particles, first, 0, 16);
    uv.Apply(particles, again, 0, 16);
    bool rowsDiffer = false;
    for (size_t i = 0; i < 16; i++)
    {
        // The expected row is derived again from the stored seed plus the module's fixed offset,
        // using the first output of a fresh generator. Changing the offset would move particles to
        // other rows.
        Rand random(particles.randomSeed[i] + 0xAF502044u);
        const float q = RandomOutputToFloat(random.Get());
        EXPECT_FLOAT_EQ(first[i], 0.25f * (float)GetSheetRow(q, 4)) << i;
        EXPECT_EQ(first[i], again[i]) << "the same row every frame";
        rowsDiffer = rowsDiffer || first[i] != first[0];
    }
    // Guards against a draw that ignores the seed and puts all sixteen particles in one row.
    EXPECT_TRUE(rowsDiffer);
}
