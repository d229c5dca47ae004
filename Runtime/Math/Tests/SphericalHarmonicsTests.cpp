/*
 * Tests lighting sums held as 27 floats, nine coefficients for each of three colour channels in
 * turn. AddAmbient, AddDirectionalLight, Add and the weighted forms accumulate into them, and
 * ApplyCubicPolynomial then rewrites them in place. Expected values come from worked numbers, from
 * a plain scalar loop that must match bit for bit, and from integration over the sphere with
 * Basis. kK links the stored scale to the basis functions, so the directional and quadrature tests
 * both depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// Matches the signed factors in Basis, times 1 for the first entry, 2/3 for the next three and 1/4
// for the last five: 0.48860251 * 2/3 = 0.325735.
const float kK[9] = {0.2820948f,  -0.32573497f, 0.32573497f, -0.32573497f, 0.2731371f,
                     -0.2731371f, 0.07884789f,  -0.2731371f, 0.13656855f};

// Expects a unit vector, since out[6] takes x * x + y * y + z * z to be 1. The linear terms run y,
// z, x, the order the coefficients use.
void Basis(double x, double y, double z, double out[9])
{
    out[0] = 0.28209479177387814;
    out[1] = -0.4886025119029199 * y;
    out[2] = 0.4886025119029199 * z;
    out[3] = -0.4886025119029199 * x;
    out[4] = 1.0925484305920792 * x * y;
    out[5] = -1.0925484305920792 * y * z;
    out[6] = 0.31539156525252005 * (3 * z * z - 1);
    out[7] = -1.0925484305920792 * x * z;
    out[8] = 0.5462742152960396 * (x * x - y * y);
}

// The light methods add to what is already there, so a test that expects plain values has to start
// from zero.
SphericalHarmonicsL2 Zero()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}

TEST(MathSphericalHarmonics, AmbientGoesToTheConstantTermOnly)
{
    // The alpha goes nowhere: not even into the memory after the coefficients.
    struct Guarded
    {
        SphericalHarmonicsL2 sh;
        float after = 0;
    } guarded;
    SphericalHarmonicsL2& sh = guarded.sh;
    sh = Zero();
    sh.AddAmbient(ColorRGBAf(1, 2, 3, 4));
    // The constant terms of the three channels lie nine floats apart, at 0, 9 and 18. Ambient
    // light enters them unscaled.
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; i++)
        EXPECT_EQ(sh.GetPtr()[i], i == 0 ? 1.0f : i == 9 ? 2.0f : i == 18 ? 3.0f : 0.0f) << i;
    EXPECT_EQ(guarded.after, 0.0f);
}

struct DirectionalCase
{
    Vector3f direction;
    int index;
    float basis;  // the basis function's value in that direction
};

TEST(MathSphericalHarmonics, DirectionalLightWorkedValues)
{
    const DirectionalCase cases[] = {
        {Vector3f(0, 0, 1), 0, 0.2820948f},
        {Vector3f(0, 0, 1), 2, 0.48860252f},
        {Vector3f(0, 0, 1), 6, 0.9461747f * 2.0f / 3.0f},
        {Vector3f(0, 0, 1), 8, 0.0f},
        {Vector3f(1, 0, 0), 3, -0.48860252f},
        {Vector3f(1, 0, 0), 6, -0.9461747f / 3.0f},
        {Vector3f(1, 0, 0), 8, 0.54627424f},
        {Vector3f(0, -1, 0), 1, 0.48860252f},
        {Vector3f(0, -1, 0), 8, -0.54627424f},
        {Vector3f(0.6f, 0.8f, 0), 4, 1.0925485f * 0.48f},
        {Vector3f(0, 0.6f, 0.8f), 5, -1.0925485f * 0.48f},
        {Vector3f(0.6f, 0, 0.8f), 7, -1.0925485f * 0.48f},
    };
    for (const DirectionalCase& c : cases)
    {
        SphericalHarmonicsL2 sh = Zero();
        sh.AddDirectionalLight(c.direction, ColorRGBAf(1, 0.5f, 0));
        // For direction (0, 0, 1) and index 6 the basis value is 0.9461747 * 2 / 3 = 0.630783, and
        // 2.956793 * 0.630783 * 0.07884789 is about 0.14706. The colour (1, 0.5, 0) then gives
        // that, half of it, and exactly zero.
        const float expected = 2.956793f * c.basis * kK[c.index];
        EXPECT_NEAR(sh.GetCoefficient(0, c.index), expected, 1e-6f) << c.index;
        EXPECT_NEAR(sh.GetCoefficient(1, c.index), expected * 0.5f, 1e-6f) << c.index;
        EXPECT_EQ(sh.GetCoefficient(2, c.index), 0.0f) << c.index;
    }
}

// Lighting results are compared to the bit across builds: the four-wide add,
// on the class and on coefficients held elsewhere, must do the plain sum's
// float operations in its order.
TEST(MathSphericalHarmonics, DirectionalLightAddsBitForBitAsThePlainSum)
{
    // The fixed seed repeats the same rounds on each run, so a failing round number can be looked
    // up again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 2000; round++)
    {
        const Vector3f d(unit(random), unit(random), unit(random));
        // The channels differ widely in size, and the starting coefficients are not zero, so a
        // different grouping or rounding of the operations is likely to change some bit.
        const ColorRGBAf color(unit(random) * 4, unit(random), unit(random) * 0.01f, 1.0f);
        float plain[27];
        for (float& v : plain)
            v = unit(random) * 3;
        SphericalHarmonicsL2 sh;
        std::memcpy(sh.GetPtr(), plain, sizeof(plain));
        float outside[27];
        std::memcpy(outside, plain, sizeof(plain));

        // The grouping matters as much as the values: float products are not associative, so these
        // lines and the sum below must keep the order of the tested code.
        const float basis[9] = {0.2820948f,
                                -0.48860252f * d.y,
                                0.48860252f * d.z,
                                -0.48860252f * d.x,
                                1.0925485f * d.x * d.y,
                                -1.0925485f * d.y * d.z,
                                0.9461747f * (d.z * d.z - 1.0f / 3.0f),
                                -1.0925485f * d.x * d.z,
                                0.54627424f * (d.x * d.x - d.y * d.y)};
        for (int ch = 0; ch < 3; ch++)
            for (int i = 0; i < 9; i++)
                plain[ch * 9 + i] += color[ch] * 2.956793f * basis[i] * kK[i];
        sh.AddDirectionalLight(d, color);
        SphericalHarmonicsL2::AddDirectionalLight(outside, d, color);
        // Comparing bytes is stricter than comparing floats: it also tells 0 from -0.
        ASSERT_EQ(0, std::memcmp(plain, sh.GetPtr(), sizeof(plain))) << round;
        ASSERT_EQ(0, std::memcmp(plain, outside, sizeof(plain))) << round;
    }
}

TEST(MathSphericalHarmonics, AccumulationOperations)
{
    SphericalHarmonicsL2 a = Zero();
    SphericalHarmonicsL2 b;
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; i++)
    {
        // With a[i] = i and b[i] = 1, adding b once and then at half weight gives i + 1.5, which
        // is exact in float.
        a.GetPtr()[i] = (float)i;
        b.GetPtr()[i] = 1.0f;
    }
    a.Add(b);
    a.AddWeighted(b, 0.5f);
    EXPECT_EQ(a.GetPtr()[0], 1.5f);
    EXPECT_EQ(a.GetPtr()[26], 27.5f);

    // Per channel a constant then x, y, z terms; y lands at 1, z at 2, x at 3.
    const float l1[12] = {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400};
    SphericalHarmonicsL2 sh = Zero();
    // A quadratic term set beforehand must stay 7, since the L1 add covers just the first four
    // coefficients of a channel.
    sh.GetCoefficient(1, 4) = 7.0f;
    sh.AddWeightedL1(l1, 2.0f);
    // Channel 0 takes 1, 2, 3, 4 at weight 2: the constant becomes 2, x gives 4 at index 3, y
    // gives 6 at index 1 and z gives 8 at index 2.
    const float expected[3][9] = {
        {2, 6, 8, 4, 0, 0, 0, 0, 0}, {20, 60, 80, 40, 7, 0, 0, 0, 0}, {200, 600, 800, 400, 0, 0, 0, 0, 0}};
    for (int ch = 0; ch < 3; ch++)
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(sh.GetCoefficient(ch, i), expected[ch][i]) << ch << " " << i;
}

// p(v) = 2.3v - 2.05455v^2 + 0.754545v^3 on a constant function: the constant
// term alone maps through p.
TEST(MathSphericalHarmonics, CubicPolynomialOfAmbientLight)
{
    for (float level : {0.0f, 0.5f, 1.0f, 3.0f})
    {
        SphericalHarmonicsL2 sh = Zero();
        sh.AddAmbient(ColorRGBAf(level, level * 0.25f, 2.0f));
        sh.ApplyCubicPolynomial();
        const float inputs[3] = {level, level * 0.25f, 2.0f};
        for (int ch = 0; ch < 3; ch++)
        {
            // A coefficient of 1 means a function value of 0.282095. There p is about 0.50226, and
            // dividing by the same factor gives a new coefficient of about 1.7805.
            double v = inputs[ch] * 0.28209479177387814;  // the function's value
            double p = 2.3 * v - 2.05455 * v * v + 0.754545 * v * v * v;
            EXPECT_NEAR(sh.GetCoefficient(ch, 0), p / 0.28209479177387814, 1e-4) << level;
            for (int i = 1; i < 9; i++)
                EXPECT_NEAR(sh.GetCoefficient(ch, i), 0.0f, 1e-6f);
        }
    }
}

// The products projected by quadrature over the sphere (4 Gauss-Legendre
// rings by 8 meridians, exact for the degree-6 integrands here).
TEST(MathSphericalHarmonics, CubicPolynomialMatchesProjectionByQuadrature)
{
    // Four nodes integrate polynomials up to degree 7 exactly, and eight meridians do the same
    // around the axis. Integrands of higher degree would need more of both.
    const double nodes[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    const double weights[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    // Ratio of a stored coefficient to the plain one for the same Basis function. Values are
    // divided by it before the products are formed and multiplied by it afterwards; entry 0 comes
    // to about 1.
    const double scale[9] = {kK[0] * 3.5449078, kK[1] * 2.956793, kK[2] * 2.956793, kK[3] * 2.956793, kK[4] * 2.956793,
                             kK[5] * 2.956793,  kK[6] * 2.956793, kK[7] * 2.956793, kK[8] * 2.956793};

    // Ambient light alone would leave eight coefficients at zero; the two slanted lights bring in
    // the linear and quadratic terms.
    SphericalHarmonicsL2 sh = Zero();
    sh.AddAmbient(ColorRGBAf(0.8f, 0.3f, 1.1f));
    sh.AddDirectionalLight(Normalize(Vector3f(0.3f, 0.9f, -0.4f)), ColorRGBAf(0.7f, 0.2f, 0.4f));
    sh.AddDirectionalLight(Normalize(Vector3f(-0.5f, 0.1f, 0.8f)), ColorRGBAf(0.1f, 0.6f, 0.3f));
    // The copy must come before ApplyCubicPolynomial, which overwrites its input.
    SphericalHarmonicsL2 original = sh;
    sh.ApplyCubicPolynomial();

    for (int ch = 0; ch < 3; ch++)
    {
        // f2 and f3 start at zero because integrate adds into its output.
        double f[9], f2[9] = {}, f3[9] = {};
        for (int i = 0; i < 9; i++)
            f[i] = original.GetCoefficient(ch, i) / scale[i];
        auto integrate = [&](auto&& integrand, double out[9])
        {
            for (int ring = 0; ring < 4; ring++)
            {
                // A ring at height z has radius sqrt(1 - z * z), which keeps the sample points on
                // the unit sphere, as Basis needs.
                double z = nodes[ring], r = std::sqrt(1 - z * z);
                for (int m = 0; m < 8; m++)
                {
                    double phi = 2 * M_PI * m / 8, y[9];
                    Basis(r * std::cos(phi), r * std::sin(phi), z, y);
                    double value = integrand(y) * weights[ring] * 2 * M_PI / 8;
                    for (int k = 0; k < 9; k++)
                        out[k] += value * y[k];
                }
            }
        };
        auto evaluate = [](const double* coefficients, const double* y)
        {
            double sum = 0;
            for (int i = 0; i < 9; i++)
                sum += coefficients[i] * y[i];
            return sum;
        };
        integrate([&](const double* y) { return evaluate(f, y) * evaluate(f, y); }, f2);
        // The cube is built from f2, already cut to nine coefficients, times f. Projecting f * f *
        // f directly would give other values and reach degree 8, beyond this quadrature.
        integrate([&](const double* y) { return evaluate(f2, y) * evaluate(f, y); }, f3);
        for (int i = 0; i < 9; i++)
        {
            double expected = (2.3 * f[i] - 2.05455 * f2[i] + 0.754545 * f3[i]) * scale[i];
            EXPECT_NEAR(sh.GetCoefficient(ch, i), expected, 1e-4) << ch << " " << i;
        }
    }
}
}  // namespace
