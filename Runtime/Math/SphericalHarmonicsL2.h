#pragma once

#include <cstring>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

// Second-order spherical harmonics lighting, nine coefficients per channel,
// red then green then blue. The coefficients are stored premultiplied for
// irradiance evaluation: coefficient i of a channel carries the factor kSHK[i].
class SphericalHarmonicsL2
{
public:
    static constexpr int kCoefficientCount = 9;
    static constexpr int kChannelCount = 3;
    static constexpr int kTotalCoefficientCount = kCoefficientCount * kChannelCount;

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds a first-order set given per channel as constant, x, y, z terms.
    void AddWeightedL1(const float l1[12], float weight);
    void AddAmbient(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
    {
        AddDirectionalLight(m_Coefficients, direction, color);
    }
    // The same on 27 coefficients held elsewhere (forward lighting folds
    // lights straight into its per-object blocks).
    static inline void AddDirectionalLight(float coefficients[kTotalCoefficientCount], const Vector3f& direction,
                                           const ColorRGBAf& color);
    // Replaces the lighting function f by 2.3f - 2.05455f^2 + 0.754545f^3.
    void ApplyCubicPolynomial();

    float& GetCoefficient(int channel, int index) { return m_Coefficients[channel * kCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return m_Coefficients[channel * kCoefficientCount + index]; }
    float* GetPtr() { return m_Coefficients; }
    const float* GetPtr() const { return m_Coefficients; }

private:
    float m_Coefficients[kTotalCoefficientCount];
};

static_assert(sizeof(SphericalHarmonicsL2) == 27 * 4, "SphericalHarmonicsL2 must stay 27 packed floats");

namespace SphericalHarmonicsDetail
{
// Irradiance convolution folded into each coefficient.
constexpr float kSHK[SphericalHarmonicsL2::kCoefficientCount] = {
    0.2820948f, -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f, -0.2731371f, 0.07884789f, -0.2731371f, 0.13656855f};
// Scale between a stored directional coefficient and the plain projection
// coefficient of the lighting function.
constexpr float kDirectionalScale = 2.956793f;
}  // namespace SphericalHarmonicsDetail

// Inline: forward lighting adds a few lights per object per frame. Four
// coefficients at a time, each lane doing the operations of the plain sum
// (color * scale * basis * k, then the add) in its order, so the result is the
// same to the bit wherever it is inlined.
inline void SphericalHarmonicsL2::AddDirectionalLight(float coefficients[kTotalCoefficientCount],
                                                      const Vector3f& d, const ColorRGBAf& color)
{
    using SphericalHarmonicsDetail::kDirectionalScale;
    using SphericalHarmonicsDetail::kSHK;
    typedef float Lanes __attribute__((vector_size(16)));
    const float basis8 = 0.54627424f * (d.x * d.x - d.y * d.y);
    // Built from the scalars, not copied through memory: a wide load of
    // just-stored floats stalls.
    const Lanes b[2] = {{0.2820948f, -0.48860252f * d.y, 0.48860252f * d.z, -0.48860252f * d.x},
                        {1.0925485f * d.x * d.y, -1.0925485f * d.y * d.z, 0.9461747f * (d.z * d.z - 1.0f / 3.0f),
                         -1.0925485f * d.x * d.z}};
    const Lanes k[2] = {{kSHK[0], kSHK[1], kSHK[2], kSHK[3]}, {kSHK[4], kSHK[5], kSHK[6], kSHK[7]}};
    for (int channel = 0; channel < kChannelCount; channel++)
    {
        float* sh = coefficients + channel * kCoefficientCount;
        const float scaled = color[channel] * kDirectionalScale;
        const Lanes c = {scaled, scaled, scaled, scaled};
        for (int half = 0; half < 2; half++)
        {
            Lanes v;
            std::memcpy(&v, sh + 4 * half, sizeof(v));
            v += c * b[half] * k[half];
            std::memcpy(sh + 4 * half, &v, sizeof(v));
        }
        sh[8] += scaled * basis8 * kSHK[8];
    }
}
