/*
 * Adds up second-order spherical harmonics lighting and applies a cubic curve to it. The
 * coefficients lie channel after channel, with the constant term first in each block. Adding is
 * linear and works directly on stored values. The curve multiplies functions together, so it first
 * converts to plain projection coefficients and converts back at the end. Because it is not
 * linear, applying it before or after an addition gives different results.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstddef>
#include <cstring>

namespace
{
constexpr int kCount = SphericalHarmonicsL2::kCoefficientCount;

using SphericalHarmonicsDetail::kDirectionalScale;
using SphericalHarmonicsDetail::kSHK;

// Scale between a stored coefficient and the plain projection coefficient of
// the lighting function.
constexpr float kConstantScale = 3.5449078f;

float ProjectionScale(int index)
{
    return kSHK[index] * (index == 0 ? kConstantScale : kDirectionalScale);
}

// The non-zero integrals of Y_i Y_j Y_k over the sphere for i <= j, in this
// basis: the L2 projection of a product of two L2 functions.
struct ProductTerm
{
    // Each pair is listed once with i <= j; Product supplies the mirrored pair.
    unsigned char i, j, k;
    float value;
};

constexpr ProductTerm kProductTerms[] = {
    {0, 0, 0, 0.28209479f},  {0, 1, 1, 0.28209479f},  {0, 2, 2, 0.28209479f},  {0, 3, 3, 0.28209479f},
    {0, 4, 4, 0.28209479f},  {0, 5, 5, 0.28209479f},  {0, 6, 6, 0.28209479f},  {0, 7, 7, 0.28209479f},
    {0, 8, 8, 0.28209479f},  {1, 1, 0, 0.28209479f},  {1, 1, 6, -0.12615663f}, {1, 1, 8, -0.21850969f},
    {1, 2, 5, 0.21850969f},  {1, 3, 4, 0.21850969f},  {1, 4, 3, 0.21850969f},  {1, 5, 2, 0.21850969f},
    {1, 6, 1, -0.12615663f}, {1, 8, 1, -0.21850969f}, {2, 2, 0, 0.28209479f},  {2, 2, 6, 0.25231325f},
    {2, 3, 7, 0.21850969f},  {2, 5, 1, 0.21850969f},  {2, 6, 2, 0.25231325f},  {2, 7, 3, 0.21850969f},
    {3, 3, 0, 0.28209479f},  {3, 3, 6, -0.12615663f}, {3, 3, 8, 0.21850969f},  {3, 4, 1, 0.21850969f},
    {3, 6, 3, -0.12615663f}, {3, 7, 2, 0.21850969f},  {3, 8, 3, 0.21850969f},  {4, 4, 0, 0.28209479f},
    {4, 4, 6, -0.18022375f}, {4, 5, 7, 0.15607835f},  {4, 6, 4, -0.18022375f}, {4, 7, 5, 0.15607835f},
    {5, 5, 0, 0.28209479f},  {5, 5, 6, 0.09011188f},  {5, 5, 8, -0.15607835f}, {5, 6, 5, 0.09011188f},
    {5, 7, 4, 0.15607835f},  {5, 8, 5, -0.15607835f}, {6, 6, 0, 0.28209479f},  {6, 6, 6, 0.18022375f},
    {6, 7, 7, 0.09011188f},  {6, 8, 8, -0.18022375f}, {7, 7, 0, 0.28209479f},  {7, 7, 6, 0.09011188f},
    {7, 7, 8, 0.15607835f},  {7, 8, 7, 0.15607835f},  {8, 8, 0, 0.28209479f},  {8, 8, 6, -0.18022375f},
};

// out is cleared before f and g are read, so it must be a separate array from both.
void Product(const float f[kCount], const float g[kCount], float out[kCount])
{
    for (int k = 0; k < kCount; k++)
        out[k] = 0.0f;
    for (const ProductTerm& term : kProductTerms)
    {
        // The term {1, 2, 5} adds 0.2185 * (f[1] * g[2] + f[2] * g[1]) to out[5]. For i == j the
        // two orders are the same product and must count once.
        float pair = term.i == term.j ? f[term.i] * g[term.i] : f[term.i] * g[term.j] + f[term.j] * g[term.i];
        out[term.k] += term.value * pair;
    }
}
}  // namespace

void SphericalHarmonicsL2::SetZero()
{
    for (float& coefficient : m_Coefficients)
        coefficient = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kTotalCoefficientCount; i++)
        m_Coefficients[i] += other.m_Coefficients[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kTotalCoefficientCount; i++)
        m_Coefficients[i] += other.m_Coefficients[i] * weight;
}

void SphericalHarmonicsL2::AddWeightedL1(const float l1[12], float weight)
{
    for (int channel = 0; channel < kChannelCount; channel++)
    {
        // The input holds four values per channel, the constant and three linear ones. The linear
        // ones are in a different order from the stored coefficients 1 to 3, so the indices below
        // are deliberately not in sequence.
        const float* in = l1 + channel * 4;
        float* sh = m_Coefficients + channel * kCoefficientCount;
        sh[0] += in[0] * weight;
        sh[3] += in[1] * weight;
        sh[1] += in[2] * weight;
        sh[2] += in[3] * weight;
    }
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // Only the constant term of each channel changes, and the colour goes in unscaled.
    for (int channel = 0; channel < kChannelCount; channel++)
        m_Coefficients[channel * kCoefficientCount] += color[channel];
}

// Replaces the function f by 2.3 f - 2.05455 f^2 + 0.754545 f^3, channel by channel. A constant 1
// stays almost exactly 1, while 0.5 becomes about 0.73.
void SphericalHarmonicsL2::ApplyCubicPolynomial()
{
    for (int channel = 0; channel < kChannelCount; channel++)
    {
        float* sh = m_Coefficients + channel * kCoefficientCount;
        float f[kCount], f2[kCount], f3[kCount];
        for (int i = 0; i < kCount; i++)
            f[i] = sh[i] / ProjectionScale(i);
        // The square is cut to second order before it is multiplied again, so for a varying f the
        // cube is an approximation. Separate arrays keep f intact for the second product and the
        // final sum.
        Product(f, f, f2);
        Product(f2, f, f3);
        for (int i = 0; i < kCount; i++)
            sh[i] = (2.3f * f[i] - 2.05455f * f2[i] + 0.754545f * f3[i]) * ProjectionScale(i);
    }
}
