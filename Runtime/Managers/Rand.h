#pragma once

#include <bit>
#include <cstdint>

// Xorshift-128: four 32-bit words of state, one 32-bit output per step.
class Rand
{
public:
    constexpr explicit Rand(uint32_t seed = 0) : x(0), y(0), z(0), w(0) { SetSeed(seed); }

    // x = seed, and each following word is the previous one times 1812433253
    // plus 1 (modulo 2^32).
    constexpr void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    uint32_t x, y, z, w;
};

// An output's low 23 bits as a float in [0, 1]: the scale is the float just
// above 2^-23, so 0x7FFFFF gives exactly 1.0.
inline float RandomOutputToFloat(uint32_t output)
{
    return (float)(output & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
}

// An output's bits 15-22 as a byte.
inline uint8_t RandomOutputToByte(uint32_t output)
{
    return (uint8_t)((output >> 15) & 0xFFu);
}

// The process-wide generator the scripting API's random functions draw from;
// seeded from the calendar time at start-up.
Rand& GetGlobalRandom();
