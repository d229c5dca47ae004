#pragma once

#include <cstdint>
#include <cstring>

// Float to half conversion through two tables indexed by the float's biased
// exponent: base[e] + (mantissa >> shift[e]), the sign moved to bit 15. The
// tables are built once at start-up by BuildHalfFloatTables.
struct HalfFloatTables
{
    uint16_t base[256];
    uint8_t shift[256];
    bool built;
};

extern HalfFloatTables gHalfFloatTables;

void BuildHalfFloatTables();

// Rounds toward zero; values beyond the half range become infinities and
// float denormals become zero. NaN stays NaN (a payload whose kept bits would
// all be zero gets its top mantissa bit set, since all-zero would mean
// infinity).
inline uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x007FFFFF;
    uint16_t half = (uint16_t)((bits >> 16) & 0x8000);
    half |= (uint16_t)(gHalfFloatTables.base[exponent] + (mantissa >> gHalfFloatTables.shift[exponent]));
    if (exponent == 0xFF && mantissa != 0 && (half & 0x03FF) == 0)
        half |= 0x0200;
    return half;
}

// Exact: every half value is a float value.
inline float HalfToFloat(uint16_t half)
{
    uint32_t sign = (uint32_t)(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x03FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000 | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Denormal: shift the leading one up to the implicit bit.
        int shift = __builtin_clz(mantissa) - 21;  // leading zeros within the 10-bit field, plus one
        mantissa = (mantissa << shift) & 0x03FF;
        bits = sign | ((uint32_t)(113 - shift) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
