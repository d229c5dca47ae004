#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKitVehicle.h"

namespace
{
// Sum of the shares, and their moments about the centre in the two axes across gravity (Y).
void ExpectBalanced(const std::vector<PhysicsKitVec3>& wheels, const std::vector<float>& masses, float total)
{
    double sum = 0.0, mx = 0.0, mz = 0.0;
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        sum += masses[i];
        mx += masses[i] * wheels[i].x;
        mz += masses[i] * wheels[i].z;
    }
    EXPECT_NEAR(sum, total, 1e-3 * total);
    EXPECT_NEAR(mx, 0.0, 1e-3 * total);
    EXPECT_NEAR(mz, 0.0, 1e-3 * total);
}

TEST(PhysicsKitVehicle, SprungMassesBalanceWeightAndMoments)
{
    struct Case
    {
        const char* name;
        std::vector<PhysicsKitVec3> wheels;
        std::vector<float> expected;  // empty: only balanced
    };
    const Case cases[] = {
        {"symmetric car",
         {{-0.8f, -0.4f, 1.2f}, {0.8f, -0.4f, 1.2f}, {-0.8f, -0.4f, -1.2f}, {0.8f, -0.4f, -1.2f}},
         {250.0f, 250.0f, 250.0f, 250.0f}},
        {"nose heavy car", {{-0.8f, 0.0f, 1.0f}, {0.8f, 0.0f, 1.0f}, {-0.8f, 0.0f, -2.0f}, {0.8f, 0.0f, -2.0f}}, {}},
        // A single wheel off the centre carries everything; nothing can balance it.
        {"one wheel", {{0.3f, -0.5f, 0.7f}}, {1000.0f}},
        {"two on a line", {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -3.0f}}, {750.0f, 250.0f}},
        {"triangle",
         {{0.0f, 0.0f, 2.0f}, {-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f}},
         {1000.0f / 3.0f, 1000.0f / 3.0f, 1000.0f / 3.0f}},
        {"six wheels",
         {{-1.0f, 0.0f, 2.0f},
          {1.0f, 0.0f, 2.0f},
          {-1.0f, 0.0f, 0.0f},
          {1.0f, 0.0f, 0.0f},
          {-1.0f, 0.0f, -1.0f},
          {1.0f, 0.0f, -1.0f}},
         {}},
        {"all at one point",
         {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
         {1000.0f / 3, 1000.0f / 3, 1000.0f / 3}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> masses(c.wheels.size(), -1.0f);
        ASSERT_TRUE(PhysicsKitVehicleComputeSprungMasses((uint32_t)c.wheels.size(), c.wheels.data(), {0, 0, 0}, 1000.0f,
                                                         1, masses.data()))
            << c.name;
        if (c.wheels.size() > 1)
            ExpectBalanced(c.wheels, masses, 1000.0f);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(masses[i], c.expected[i], 1e-2f) << c.name << " wheel " << i;
    }
}

TEST(PhysicsKitVehicle, SprungMassesRefuseBadCountsAndValues)
{
    std::vector<PhysicsKitVec3> wheels(21, PhysicsKitVec3{1.0f, 0.0f, 1.0f});
    std::vector<float> masses(21, -7.0f);
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(0, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(21, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    wheels[1].x = NAN;
    EXPECT_FALSE(PhysicsKitVehicleComputeSprungMasses(4, wheels.data(), {0, 0, 0}, 1000.0f, 1, masses.data()));
    EXPECT_EQ(masses[0], -7.0f);
    // Twenty is the limit and is taken: all at one point, they share equally.
    wheels[1].x = 1.0f;
    EXPECT_TRUE(PhysicsKitVehicleComputeSprungMasses(20, wheels.data(), {1, 0, 1}, 1000.0f, 1, masses.data()));
    EXPECT_NEAR(masses[19], 50.0f, 1e-3f);
}
}  // namespace
