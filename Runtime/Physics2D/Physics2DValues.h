#pragma once

#include <cmath>

// Stored values of the 2D components are outside input: a value that is not
// a number is replaced by its default instead of reaching the solver.
inline float ClampOrDefault(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

// Clamps like the other serialized checks, letting a NaN through unchanged.
inline float ClampKeepingNaN(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

inline constexpr float kDegreesToRadians2D = 0.017453292f;
inline constexpr float kRadiansToDegrees2D = 57.29578f;
