// The four-lane math against worked values. The same file is also built
// without SSE (AnimationRuntimePlainMathTests), so both paths answer to one
// table.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/AnimationRuntime/Float4Math.h"

using namespace Kinemot;
using namespace Kinemot::math;

namespace
{
const float kHalfSqrt2 = 0.70710678f;
// A quarter turn about z.
const float4 kQuarterZ = {0, 0, kHalfSqrt2, kHalfSqrt2};

void ExpectFloat4(const float4& expected, const float4& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}
}  // namespace

TEST(AnimationRuntimeFloat4Math, LaneOperationsMatchWorkedValues)
{
    const float4 a = {1, 2, 3, 4}, b = {0.5f, -2, 4, 8};
    struct Case
    {
        const char* name;
        float4 actual, expected;
    } cases[] = {
        {"add", Add(a, b), {1.5f, 0, 7, 12}},
        {"sub", Sub(a, b), {0.5f, 4, -1, -4}},
        {"mul", Mul(a, b), {0.5f, -4, 12, 32}},
        {"div", Div(a, b), {2, -1, 0.75f, 0.5f}},
        {"scale", Scale(a, -0.5f), {-0.5f, -1, -1.5f, -2}},
        // The cross product clears w.
        {"cross", Cross({1, 0, 0, 7}, {0, 1, 0, 9}), {0, 0, 1, 0}},
        {"cross anti", Cross(a, b), {2 * 4 - 3 * -2, 3 * 0.5f - 1 * 4, 1 * -2 - 2 * 0.5f, 0}},
        // i j = k, j i = -k.
        {"quat ij", QuatMul({1, 0, 0, 0}, {0, 1, 0, 0}), {0, 0, 1, 0}},
        {"quat ji", QuatMul({0, 1, 0, 0}, {1, 0, 0, 0}), {0, 0, -1, 0}},
        {"quat general",
         QuatMul(a, b),
         {4 * 0.5f + 1 * 8 + 2 * 4 - 3 * -2, 4 * -2 - 1 * 4 + 2 * 8 + 3 * 0.5f, 4 * 4 + 1 * -2 - 2 * 0.5f + 3 * 8,
          4 * 8 - 1 * 0.5f - 2 * -2 - 3 * 4}},
        {"conjugate", QuatConj(a), {-1, -2, -3, 4}},
        {"normalize quat", NormalizeQuat({0, 0, 3, 4}), {0, 0, 0.6f, 0.8f}},
        {"normalize vector", NormalizeVector({0, 3, 4, 0}), {0, 0.6f, 0.8f, 0}},
        // The rotated vector keeps its own w.
        {"rotate", Rotate(kQuarterZ, {1, 0, 0, 5}), {0, 1, 0, 5}},
        {"x axis", XAxis(kQuarterZ), {0, 1, 0, 0}},
        {"from to", FromTo({1, 0, 0, 0}, {0, 2, 0, 0}), kQuarterZ},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectFloat4(c.expected, c.actual, 1e-5f);
    }
    EXPECT_FLOAT_EQ(30.0f, Dot(a, a));
    EXPECT_NEAR(5.0f, Length({3, 4, 0, 0}), 1e-6f);
    EXPECT_NEAR(0.5f, RSqrt(4.0f), 1e-6f);
    EXPECT_NEAR(1.0f / std::sqrt(3.0f), RSqrt(3.0f), 1e-6f);
}

TEST(AnimationRuntimeFloat4Math, ComposeAndRelativeUndoEachOther)
{
    xform parent;
    parent.t = {1, 0, 0, 0};
    parent.q = kQuarterZ;
    parent.s = {2, 2, 2, 1};
    xform child;
    child.t = {1, 0.5f, 0, 0};
    child.q = {0, 0, 0, 1};
    child.s = {1, 3, 1, 1};

    // The child's offset is scaled, turned a quarter about z, then moved.
    xform global = Compose(parent, child);
    ExpectFloat4({0, 2, 0, 0}, global.t, 1e-5f);
    ExpectFloat4(kQuarterZ, global.q, 1e-5f);
    ExpectFloat4({2, 6, 2, 1}, global.s, 1e-5f);

    xform back = Relative(parent, global);
    ExpectFloat4(child.t, back.t, 1e-5f);
    ExpectFloat4(child.q, back.q, 1e-5f);
    ExpectFloat4(child.s, back.s, 1e-5f);
}
