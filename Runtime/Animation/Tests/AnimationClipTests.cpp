#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/WrapMode.h"

namespace
{
struct WrapCase
{
    float time;
    float start, stop;
    // Default, PlayOnce, Repeat, PingPong, HoldAtEnd.
    float expected[5];
};

TEST(AnimationWrapMode, WrapTimeInEveryMode)
{
    const int modes[5] = {int(WrapMode::Default), int(WrapMode::PlayOnce), int(WrapMode::Repeat),
                          int(WrapMode::PingPong), int(WrapMode::HoldAtEnd)};
    const WrapCase cases[] = {
        {2.0f, 1, 3, {2, 2, 2, 2, 2}},
        {1.0f, 1, 3, {1, 1, 1, 1, 1}},
        {3.0f, 1, 3, {3, 3, 1, 3, 3}},
        {4.0f, 1, 3, {4, 3, 2, 2, 3}},
        {3.5f, 1, 3, {3.5f, 3, 1.5f, 2.5f, 3}},
        {5.5f, 1, 3, {5.5f, 3, 1.5f, 1.5f, 3}},
        {0.5f, 1, 3, {0.5f, 1, 2.5f, 1.5f, 1}},
        {-3.0f, 1, 3, {-3, 1, 1, 1, 1}},
        // An empty range gives its start, never a value that is not a number.
        {2.0f, 2, 2, {2, 2, 2, 2, 2}},
        {5.0f, 2, 2, {2, 2, 2, 2, 2}},
        {-1.0f, 2, 2, {2, 2, 2, 2, 2}},
    };
    for (const WrapCase& c : cases)
        for (int m = 0; m < 5; ++m)
            EXPECT_FLOAT_EQ(WrapTime(c.time, c.start, c.stop, modes[m]), c.expected[m])
                << "time " << c.time << " range (" << c.start << ", " << c.stop << ") mode " << modes[m];
}

TEST(AnimationWrapMode, UnlistedModesAndNaNKeepTheTime)
{
    for (int mode : {3, 16, -1})
        EXPECT_EQ(WrapTime(4.0f, 1, 3, mode), 4.0f) << mode;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int mode : {0, 1, 2, 4, 8})
        EXPECT_TRUE(std::isnan(WrapTime(nan, 1, 3, mode))) << mode;
}
}  // namespace
