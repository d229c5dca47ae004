#pragma once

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
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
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
