#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstddef>
#include <cstring>

namespace
{
constexpr int kCount = SphericalHarmonicsL2::kCoefficientCount;

// Irradiance convolution folded into each coefficient.
constexpr float kSHK[kCount] = {0.2820948f,  -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                                -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f};

// Scale between a stored coefficient and the plain projection coefficient of
// the lighting function.
constexpr float kConstantScale = 3.5449078f;
constexpr float kDirectionalScale = 2.956793f;

float ProjectionScale(int index)
{
    return kSHK[index] * (index == 0 ? kConstantScale : kDirectionalScale);
}

void EvaluateBasis(const Vector3f& d, float out[kCount])
{
    out[0] = 0.2820948f;
    out[1] = -0.48860252f * d.y;
    out[2] = 0.48860252f * d.z;
    out[3] = -0.48860252f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z - 1.0f / 3.0f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}

// The non-zero integrals of Y_i Y_j Y_k over the sphere for i <= j, in this
// basis: the L2 projection of a product of two L2 functions.
struct ProductTerm
{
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

void Product(const float f[kCount], const float g[kCount], float out[kCount])
{
    for (int k = 0; k < kCount; k++)
        out[k] = 0.0f;
    for (const ProductTerm& term : kProductTerms)
    {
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
    for (int channel = 0; channel < kChannelCount; channel++)
        m_Coefficients[channel * kCoefficientCount] += color[channel];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // Forward lighting adds a few lights per object per frame: four
    // coefficients at a time, each lane doing the operations of the plain
    // sum (color * scale * basis * k, then the add) in its order, so the
    // result is the same to the bit.
    typedef float Lanes __attribute__((vector_size(16)));
    float basis[kCount];
    EvaluateBasis(direction, basis);
    // Built from the scalars, not copied through memory: a wide load of
    // just-stored floats stalls.
    const Lanes b[2] = {{basis[0], basis[1], basis[2], basis[3]}, {basis[4], basis[5], basis[6], basis[7]}};
    const Lanes k[2] = {{kSHK[0], kSHK[1], kSHK[2], kSHK[3]}, {kSHK[4], kSHK[5], kSHK[6], kSHK[7]}};
    for (int channel = 0; channel < kChannelCount; channel++)
    {
        float* sh = m_Coefficients + channel * kCoefficientCount;
        const float scaled = color[channel] * kDirectionalScale;
        const Lanes c = {scaled, scaled, scaled, scaled};
        for (int half = 0; half < 2; half++)
        {
            Lanes v;
            std::memcpy(&v, sh + 4 * half, sizeof(v));
            v += c * b[half] * k[half];
            std::memcpy(sh + 4 * half, &v, sizeof(v));
        }
        sh[8] += scaled * basis[8] * kSHK[8];
    }
}

void SphericalHarmonicsL2::ApplyCubicPolynomial()
{
    for (int channel = 0; channel < kChannelCount; channel++)
    {
        float* sh = m_Coefficients + channel * kCoefficientCount;
        float f[kCount], f2[kCount], f3[kCount];
        for (int i = 0; i < kCount; i++)
            f[i] = sh[i] / ProjectionScale(i);
        Product(f, f, f2);
        Product(f2, f, f3);
        for (int i = 0; i < kCount; i++)
            sh[i] = (2.3f * f[i] - 2.05455f * f2[i] + 0.754545f * f3[i]) * ProjectionScale(i);
    }
}
