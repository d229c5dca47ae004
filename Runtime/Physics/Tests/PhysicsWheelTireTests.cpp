#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/WheelCollider.h"

namespace
{
constexpr WheelFrictionCurve kForward{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
constexpr WheelFrictionCurve kSideways{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

struct TireCase
{
    const char* name;
    WheelTireCurves curves;
    float longSlip, latSlip;
    float longForce, latForce;
};

TEST(PhysicsWheelTire, ForcesFollowTheCurvesAndTheFrictionEllipse)
{
    const float load = 1000.0f, radius = 0.5f;
    const float root2 = std::sqrt(2.0f);
    const TireCase cases[] = {
        // u = 0.5 on the rise: 0.5 + 0.25 - 0.125.
        {"rising", {kForward, kSideways}, 0.2f, 0.0f, 625.0f, 0.0f},
        // u = 0.5 on the fall to the asymptote: 1 - 0.5 x (0.75 - 0.25); a negative slip pulls back.
        {"falling, negative", {kForward, kSideways}, -0.6f, 0.0f, -750.0f, 0.0f},
        {"beyond the asymptote", {kForward, kSideways}, 2.0f, 0.0f, 500.0f, 0.0f},
        // The lateral force opposes the lateral slip.
        {"lateral", {kForward, kSideways}, 0.0f, 0.35f, 0.0f, -(1.0f - 0.25f * 0.5f) * load},
        // Both at their extremum: the ellipse scales both by 1/sqrt(2).
        {"ellipse", {kForward, kSideways}, 0.4f, 0.2f, load / root2, -load / root2},
        {"stiffness",
         {{0.4f, 1.0f, 0.8f, 0.5f, 2.0f}, {0.2f, 1.0f, 0.5f, 0.75f, 3.0f}},
         0.4f,
         0.2f,
         2.0f * load / root2,
         -3.0f * load / root2},
        // A curve without a peak gives nothing and takes no share of the ellipse.
        {"zero extremum value", {{0.4f, 0.0f, 0.8f, 0.5f, 1.0f}, kSideways}, 0.4f, 0.2f, 0.0f, -load},
        // Equal extremum and asymptote slips: the fall has no span, the asymptote holds.
        {"no fall", {{0.4f, 1.0f, 0.4f, 0.5f, 1.0f}, kSideways}, 0.4f, 0.0f, 500.0f, 0.0f},
        {"no rise", {{0.0f, 1.0f, 0.8f, 0.5f, 1.0f}, kSideways}, 0.0f, 0.0f, 1000.0f, 0.0f},
        {"not finite", {kForward, kSideways}, NAN, 0.2f, 0.0f, 0.0f},
        {"infinite", {kForward, kSideways}, 0.1f, INFINITY, 0.0f, 0.0f},
    };
    for (const TireCase& c : cases)
    {
        float torque = 1.0f, longForce = 1.0f, latForce = 1.0f, moment = 1.0f;
        WheelTireForce(&c.curves, 1.0f, c.longSlip, c.latSlip, 0.0f, 0.0f, radius, 1.0f / radius, load, 1.0f, load,
                       9.81f, 1.0f / 9.81f, torque, longForce, latForce, moment);
        EXPECT_NEAR(longForce, c.longForce, 1e-2f) << c.name;
        EXPECT_NEAR(latForce, c.latForce, 1e-2f) << c.name;
        EXPECT_NEAR(torque, -c.longForce * radius, 1e-2f) << c.name;
        EXPECT_EQ(moment, 0.0f) << c.name;
        EXPECT_TRUE(std::isfinite(longForce) && std::isfinite(latForce) && std::isfinite(torque)) << c.name;
    }
}
}  // namespace
