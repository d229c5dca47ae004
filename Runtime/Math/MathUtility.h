#pragma once

#include <cmath>

// Constants and small scalar helpers shared by the vector, quaternion and
// matrix types.
constexpr float kPI = 3.14159265358979323846f;
constexpr float kTwoPI = 6.28318530717958647692f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;

inline float Deg2Rad(float degrees)
{
    return degrees * kDeg2Rad;
}

inline float Rad2Deg(float radians)
{
    return radians * kRad2Deg;
}

inline bool CompareApproximately(float a, float b, float epsilon)
{
    return std::fabs(a - b) <= epsilon;
}
