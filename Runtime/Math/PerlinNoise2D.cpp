/*
 * Computes two-dimensional gradient noise from a fixed permutation table. PerlinNoise2D splits
 * each coordinate into a cell number and a fraction, hashes the four corners of the cell through
 * the table, and blends the corner gradients with smoothed weights. Very large and non-finite
 * inputs are folded first, so that the conversion to integers stays defined. The table is the only
 * shared data and is constant.
 */
#include "Runtime/Math/PerlinNoise2D.h"

#include <cmath>
#include <cstdint>

namespace
{
// The reference permutation, twice over, so that an index plus a cell
// offset of at most 256 never wraps.
constexpr int32_t kPermutation[512] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142, 8,
    99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,
    11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139,
    48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,
    244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135,
    130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147,
    118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213, 119,
    248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110,
    79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162,
    241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121,
    50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215,
    61,  156, 180, 151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219,
    203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,
    46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169,
    200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,
    202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183,
    170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,
    98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,
    191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204,
    176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195,
    78,  66,  215, 61,  156, 180};

// Rises from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells
// join without a crease. Fade(0.5) is 0.125 * 4 = 0.5.
inline float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float Lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

// The three-dimensional gradient of the hash's low four bits, with z = 0.
inline float Gradient(int32_t hash, float a, float b)
{
    // The low two bits choose the signs and the rest choose which offsets take part. A hash of 5
    // gives first = a and second = 0, and its low bit negates the first, so the result is -a.
    const int32_t h = hash & 15;
    const float first = h < 8 ? a : b;
    const float second = h < 4 ? b : (h == 12 || h == 14 ? a : 0.0f);
    return ((h & 1) != 0 ? -first : first) + ((h & 2) != 0 ? -second : second);
}

// From 2^24 on every float is a whole number, so only its place modulo 256
// matters: folding it there keeps the cell and the result, and keeps the
// integer conversion in range. What is not a finite number reads as 0.
inline float FoldLarge(float value)
{
    if (value < 16777216.0f)
        return value;
    return std::isfinite(value) ? std::fmod(value, 256.0f) : 0.0f;
}
}  // namespace

float PerlinNoise2D(float x, float y)
{
    // Taking absolute values mirrors the noise about both axes, and makes the integer cast below
    // round down, since truncation equals floor from 0 up.
    x = std::fabs(x);
    y = std::fabs(y);
    // Written as negated comparisons so that NaN, which fails every comparison, also takes this
    // branch.
    if (!(x < 16777216.0f) || !(y < 16777216.0f))
    {
        x = FoldLarge(x);
        y = FoldLarge(y);
    }
    const int32_t cellX = (int32_t)x, cellY = (int32_t)y;
    // The cell wraps at 256 while the fraction uses the unwrapped cell: x = 300.25 gives cell 44
    // and fraction 0.25.
    const int32_t xi = cellX & 255, yi = cellY & 255;
    float fx = x - (float)cellX, fy = y - (float)cellY;
    fx = fx > 1.0f ? 1.0f : fx;
    fy = fy > 1.0f ? 1.0f : fy;
    const float u = Fade(fx), v = Fade(fy);
    const int32_t* p = kPermutation;
    // A table entry is at most 255 and so is yi, so a + 1 and b + 1 reach at most 511, the last
    // index.
    const int32_t a = p[xi] + yi, b = p[xi + 1] + yi;
    const int32_t aa = p[a], ab = p[a + 1], ba = p[b], bb = p[b + 1];
    // Each corner gets the offset from itself to the point, hence the - 1 on the far sides. The
    // hash names give the x step first: ba is the corner one cell along x, ab one along y.
    const float g1 = Gradient(p[aa], fx, fy);
    const float g2 = Gradient(p[ba], fx - 1.0f, fy);
    const float g3 = Gradient(p[ab], fx, fy - 1.0f);
    const float g4 = Gradient(p[bb], fx - 1.0f, fy - 1.0f);
    return Lerp(v, Lerp(u, g1, g2), Lerp(u, g3, g4));
}
