/*
 * Compares PerlinNoise2D with a double-precision reference that has its own copy of the table.
 * ReferenceNoise hashes the cell corners with P, takes their gradients with Grad and blends them
 * with Fade and Lerp. Two tests then check properties that need no reference: zeros at whole
 * coordinates, mirror symmetry, repetition, and defined results for huge or non-finite input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Math/PerlinNoise2D.h"

namespace
{
// The published permutation, written out again here so that a slip in the
// engine's table shows.
const int kReference[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask lets callers pass sums beyond the table's end: P(X) + Y + 1 can reach 256 + 255.
int P(int i)
{
    return kReference[i & 255];
}

// The reference three-dimensional gradient, z included.
double Grad(int hash, double x, double y, double z)
{
    // The low four hash bits choose the gradient, with bits 0 and 1 flipping signs. Hash 3 gives
    // -x - y; hash 4 gives x + z, which is just x at z = 0.
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// Rises from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join
// smoothly.
double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// The full three-dimensional improved noise in double precision, taken at
// z = 0 over |x| and |y|.
double ReferenceNoise(double x, double y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    const double z = 0.0;
    // The cell must be taken before x and y are cut down to their fractions. The conversion needs
    // values within int, so this function cannot serve for the huge inputs tested further down.
    const int X = (int)std::floor(x) & 255, Y = (int)std::floor(y) & 255, Z = 0;
    x -= std::floor(x);
    y -= std::floor(y);
    // w is Fade(0) = 0, so the outer Lerp returns its first argument and the layer at z - 1 adds
    // nothing.
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    // The table is chained through x, then y, then z. A and B belong to the columns X and X + 1,
    // and P wraps column 256 back to 0.
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    return Lerp(w,
                Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
                     Lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
                Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
                     Lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
}
}  // namespace

TEST(MathPerlinNoise, MatchesTheReferenceNoiseAtChosenPoints)
{
    const float points[][2] = {{0.5f, 0.5f},    {0.25f, 0.75f},    {1.3f, 2.7f},      {3.14159f, 2.71828f},
                               {10.9f, 0.01f},  {127.5f, 200.25f}, {255.99f, 255.5f}, {256.3f, 17.8f},
                               {1000.1f, 3.3f}, {0.001f, 0.999f},  {41.0f, 0.5f},     {5.5f, 99.0f}};
    for (const auto& point : points)
    {
        SCOPED_TRACE(testing::Message() << point[0] << ", " << point[1]);
        // Both sides receive the same float coordinates, so the tolerance covers the float
        // arithmetic and not the rounding of the input.
        EXPECT_NEAR(PerlinNoise2D(point[0], point[1]), ReferenceNoise(point[0], point[1]), 2e-5);
    }
    // One point in every one of the 256 x 256 cells reaches every entry of
    // both halves of the table.
    int differing = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
        {
            // 5/16 and 11/16 are exact in float and lie off the cell edges, so all four corners
            // carry weight.
            const float x = (float)i + 0.3125f, y = (float)j + 0.6875f;
            differing += std::fabs(PerlinNoise2D(x, y) - ReferenceNoise(x, y)) > 2e-5 ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    // Values reach a good part of the range, not a constant.
    float low = 1.0f, high = -1.0f;
    for (int i = 0; i < 4000; ++i)
    {
        const float n = PerlinNoise2D((float)i * 0.173f, (float)i * 0.0931f);
        low = std::min(low, n);
        high = std::max(high, n);
        ASSERT_LE(std::fabs(n), 1.1f);
    }
    EXPECT_LT(low, -0.5f);
    EXPECT_GT(high, 0.5f);
}

TEST(MathPerlinNoise, IsZeroOnTheLatticeSymmetricAndRepeatsEvery256)
{
    // On a lattice point the offsets and fades are zero, which leaves the near corner's gradient
    // times zero. Both loops run past 256, where cells wrap.
    for (int x = 0; x < 300; x += 7)
        for (int y = 0; y < 300; y += 11)
            EXPECT_EQ(PerlinNoise2D((float)x, (float)y), 0.0f) << x << ", " << y;
    // Binary fractions: a step of 256 keeps them exact in float.
    const float points[][2] = {{0.375f, 0.625f}, {12.25f, 7.75f}, {100.75f, 3.125f}, {2.5f, 250.25f}};
    // A function returning zero everywhere would pass the equalities below, so the four points
    // must also be nonzero.
    int nonZero = 0;
    for (const auto& point : points)
    {
        const float x = point[0], y = point[1], n = PerlinNoise2D(x, y);
        nonZero += n != 0.0f ? 1 : 0;
        EXPECT_EQ(PerlinNoise2D(-x, y), n);
        EXPECT_EQ(PerlinNoise2D(x, -y), n);
        EXPECT_EQ(PerlinNoise2D(-x, -y), n);
        EXPECT_EQ(PerlinNoise2D(x + 256.0f, y), n);
        EXPECT_EQ(PerlinNoise2D(x, y + 512.0f), n);
        EXPECT_EQ(PerlinNoise2D(x + 1024.0f, y + 256.0f), n);
    }
    EXPECT_EQ(nonZero, 4);
}

TEST(MathPerlinNoise, HugeAndNonFiniteInputsStayDefined)
{
    // From 2^24 on floats are whole numbers: the cell wraps like smaller ones.
    EXPECT_EQ(PerlinNoise2D(16777216.0f + 256.0f, 0.5f), PerlinNoise2D(0.0f, 0.5f));
    // 3.0e9 is beyond int, so the coordinate must be wrapped before it is converted. It equals
    // 11718750 * 256, so the expected cell is 0.
    EXPECT_EQ(PerlinNoise2D(3.0e9f, 0.5f), PerlinNoise2D(std::fmod(3.0e9f, 256.0f), 0.5f));
    EXPECT_EQ(PerlinNoise2D(1.0e38f, 0.25f), PerlinNoise2D(std::fmod(1.0e38f, 256.0f), 0.25f));
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // An infinite or NaN coordinate counts as 0 on its own axis, while the other keeps its value.
    EXPECT_EQ(PerlinNoise2D(inf, 0.5f), PerlinNoise2D(0.0f, 0.5f));
    EXPECT_EQ(PerlinNoise2D(0.5f, nan), PerlinNoise2D(0.5f, 0.0f));
}
